/*
 * Walks a window's item tree and writes the controls it finds, each with the descendants that
 * paint outside it, as JSON. layoutReport starts collectControls at the content item; each visible
 * control then starts a second walk, collectOverflow, which measures its descendants against that
 * control's rectangle. The rectangles are in scene coordinates, so they compare directly.
 */
#include "layout_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Slack on each side, so that rounding is not reported: with bounds from 0 to 100, an edge at
// 100.4 passes and one at 100.6 does not.
constexpr qreal kTolerance = 0.5;

QRectF windowRect(const QQuickItem& item) {
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

QJsonObject toJson(const QRectF& rect) {
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()}};
}

bool paintsSomething(const QQuickItem& item) {
    return item.isVisible() && item.opacity() > 0 && item.width() > 0 && item.height() > 0 &&
           (item.flags() & QQuickItem::ItemHasContents);
}

void collectOverflow(const QQuickItem& item, const QRectF& bounds, QJsonArray& overflow) {
    for (const QQuickItem* child : item.childItems()) {
        if (!child->isVisible())
            continue;
        if (paintsSomething(*child)) {
            const QRectF rect = windowRect(*child);
            if (!bounds.adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance).contains(rect)) {
                QJsonObject entry = toJson(rect);
                entry.insert(QStringLiteral("item"), QString::fromLatin1(child->metaObject()->className()));
                overflow.append(entry);
            }
        }
        // A clipping child cuts off what its own children draw beyond it, so only the child itself
        // is measured.
        if (!child->clip())
            collectOverflow(*child, bounds, overflow);
    }
}

void collectControls(const QQuickItem& item, QJsonArray& controls) {
    for (const QQuickItem* child : item.childItems()) {
        if (child->objectName().startsWith(QLatin1String("control:")) && child->isVisible()) {
            const QRectF bounds = windowRect(*child);
            QJsonArray overflow;
            collectOverflow(*child, bounds, overflow);
            QJsonObject entry = toJson(bounds);
            // The prefix has eight characters, so "control:dial" gives "dial".
            entry.insert(QStringLiteral("name"), child->objectName().mid(8));
            entry.insert(QStringLiteral("overflow"), overflow);
            controls.append(entry);
        }
        collectControls(*child, controls);
    }
}

} // namespace

QByteArray layoutReport(QQuickWindow& window) {
    QJsonArray controls;
    collectControls(*window.contentItem(), controls);
    const QJsonObject report{
        {QStringLiteral("window"), toJson(QRectF(0, 0, window.width(), window.height()))},
        {QStringLiteral("controls"), controls}};
    return QJsonDocument(report).toJson();
}
