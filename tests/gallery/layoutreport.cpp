/*
 * Turns a window into a JSON list of its named controls, found by walking the content item,
 * followed by its open popups, found through the overlay. Both kinds pass through describe, which
 * pairs a rectangle in scene coordinates with the descendants painting outside it. The settled
 * check uses the same popup walk as the report, so a caller can wait for it first and not measure
 * a popup in the middle of its transition.
 */
#include "layoutreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Bounds grow by this much on each side before the comparison: an item ending 0.4 past the edge is
// not reported, one ending 0.6 past it is.
constexpr qreal kTolerance = 0.5;
const QLatin1String kControlPrefix("control:");

QRectF windowRect(const QQuickItem& item) {
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

QJsonObject toJson(const QRectF& rect) {
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()}};
}

// Layout containers usually lack ItemHasContents: they draw nothing, so their size alone must not
// count as overflow. Their children are still visited.
bool paintsSomething(const QQuickItem& item) {
    return item.isVisible() && item.opacity() > 0 && item.width() > 0 && item.height() > 0 &&
           (item.flags() & QQuickItem::ItemHasContents);
}

// The bounds stay those of the control through the whole descent, however deep the item. A hidden
// child is skipped with its subtree; a clipping child is measured, but its children are not, since
// they cannot show outside it.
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
        if (!child->clip())
            collectOverflow(*child, bounds, overflow);
    }
}

// The bounds are passed apart from the item because a popup is measured against its card while the
// walk starts at its popup item.
QJsonObject describe(const QString& name, const QQuickItem& control, const QRectF& bounds) {
    QJsonArray overflow;
    collectOverflow(control, bounds, overflow);
    QJsonObject entry = toJson(bounds);
    entry.insert(QStringLiteral("name"), name);
    entry.insert(QStringLiteral("overflow"), overflow);
    return entry;
}

// The popup that owns an item of the overlay (its QObject parent), or null for the overlay's other items
// such as the dimmed barrier.
const QObject* popupOf(const QQuickItem& item) {
    const QObject* owner = item.parent();
    return owner != nullptr && owner->inherits("QQuickPopup") ? owner : nullptr;
}

QString popupName(const QObject& popup) {
    if (popup.objectName().startsWith(kControlPrefix))
        return popup.objectName().mid(kControlPrefix.size());
    const QString type = QString::fromLatin1(popup.metaObject()->className());
    // "MessageBar_QMLTYPE_12" gives "MessageBar". Without the marker indexOf gives -1, and
    // left(-1) keeps the whole name.
    return type.left(type.indexOf(QLatin1String("_QMLTYPE_")));
}

// A popup as a control: its bounds are its card (the background); the height it needs is its paddings
// around everything its content item holds.
QJsonObject describePopup(const QObject& popup, const QQuickItem& popupItem) {
    const auto* card = popup.property("background").value<QQuickItem*>();
    auto* content = popup.property("contentItem").value<QQuickItem*>();
    QJsonObject entry =
        describe(popupName(popup), popupItem, windowRect(card != nullptr ? *card : popupItem));
    if (content != nullptr) {
        // The union takes in both the children and the implicit height: children from 10 to 130
        // with an implicit height of 100 give 130, and paddings of 12 make 154.
        const QRectF held = content->childrenRect().united(QRectF(0, 0, 0, content->implicitHeight()));
        entry.insert(QStringLiteral("requiredHeight"), popup.property("topPadding").toReal() + held.height() +
                                                           popup.property("bottomPadding").toReal());
    }
    return entry;
}

void collectControls(const QQuickItem& item, QJsonArray& controls) {
    for (const QQuickItem* child : item.childItems()) {
        if (child->objectName().startsWith(kControlPrefix) && child->isVisible())
            controls.append(
                describe(child->objectName().mid(kControlPrefix.size()), *child, windowRect(*child)));
        // Descends into controls too, so a control nested in another gets its own entry after the
        // outer one.
        collectControls(*child, controls);
    }
}

// The overlay holds the window's popups; it is an item of the window's own, beside the scene.
const QQuickItem* overlayOf(QQuickWindow& window) {
    for (const QQuickItem* item : window.contentItem()->childItems()) {
        if (item->inherits("QQuickOverlay"))
            return item;
    }
    return nullptr;
}

template <typename Visit> void forEachOpenPopup(QQuickWindow& window, Visit visit) {
    const QQuickItem* overlay = overlayOf(window);
    if (overlay == nullptr)
        return;
    for (const QQuickItem* item : overlay->childItems()) {
        const QObject* popup = popupOf(*item);
        if (popup != nullptr && popup->property("visible").toBool())
            visit(*popup, *item);
    }
}

} // namespace

QByteArray layoutReport(QQuickWindow& window) {
    QJsonArray controls;
    collectControls(*window.contentItem(), controls);
    forEachOpenPopup(window, [&](const QObject& popup, const QQuickItem& item) {
        controls.append(describePopup(popup, item));
    });
    const QJsonObject report{
        {QStringLiteral("window"), toJson(QRectF(0, 0, window.width(), window.height()))},
        {QStringLiteral("controls"), controls}};
    return QJsonDocument(report).toJson();
}

// True when no popup is open, as nothing is then left to wait for.
bool popupsSettled(QQuickWindow& window) {
    bool settled = true;
    forEachOpenPopup(window, [&](const QObject& popup, const QQuickItem&) {
        settled = settled && popup.property("opened").toBool();
    });
    return settled;
}
