/*
 * Loads a picture into an icon and draws it stretched over the item, recoloured when the colour
 * has some opacity. setSource() also takes the picture's pixel size as the item's implicit size.
 * Both setters end in update(), so the drawing happens later in paint(), which renders the icon
 * again from the current size, colour and screen ratio.
 */
#include "tintedicon.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QQmlFile>
#include <QQuickWindow>

namespace merovox {

TintedIcon::TintedIcon(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void TintedIcon::setSource(const QUrl& source) {
    if (source == m_source)
        return;
    m_source = source;
    // addFile() adds to what an icon already holds, so without a fresh one the previous picture
    // could still be chosen.
    m_icon = QIcon();
    const QString path = QQmlFile::urlToLocalFileOrQrc(source);
    if (!path.isEmpty()) {
        // addFile() also picks up "name@2x.png" beside the file.
        m_icon.addFile(path);
        const QSize size = QImageReader(path).size();
        setImplicitSize(size.width(), size.height());
    }
    emit sourceChanged();
    update();
}

void TintedIcon::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void TintedIcon::paint(QPainter* painter) {
    if (m_icon.isNull() || width() <= 0 || height() <= 0)
        return;
    // The ratio turns the item's size into screen pixels: a 24 x 24 item at ratio 2 asks for 48 x
    // 48.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize logical(qRound(width()), qRound(height()));
    QPixmap pixmap = m_icon.pixmap(logical, ratio);
    // SourceIn multiplies the colour's alpha by the alpha of the pixel below. A fully transparent
    // colour would therefore wipe the picture out, so it skips this step.
    if (m_color.alpha() > 0) {
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), m_color);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(QRectF(0, 0, width(), height()), pixmap, pixmap.rect());
}

} // namespace merovox
