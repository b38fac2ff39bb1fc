#pragma once

#include <QColor>
#include <QIcon>
#include <QQuickPaintedItem>
#include <QUrl>

namespace merovox {

// A picture from the resources drawn in one colour: every pixel keeps its coverage and takes `color`.
// Used for the monochrome icons whose colour follows a state (the active page, mute, hold). The @2x
// variant of the picture is used on HiDPI screens. A transparent `color` draws the picture unchanged.
class TintedIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit TintedIcon(QQuickItem* parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void colorChanged();

private:
    QUrl m_source;
    QColor m_color = Qt::transparent;
    QIcon m_icon;
};

} // namespace merovox
