#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace merovox {

// The application-wide holder through which the contacts list hands the contact the user tapped to the
// edit page. One instance for the process; QML gets the same one.
class NavBarController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantMap contactToEdit READ contactToEdit NOTIFY contactToEditChanged)

public:
    static NavBarController& instance();
    static NavBarController* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    QVariantMap contactToEdit() const { return m_contactToEdit; }
    // The contact as its JSON map (ContactListModel::contactAt).
    Q_INVOKABLE void editContact(const QVariantMap& contact);

signals:
    void contactToEditChanged();

private:
    // Only instance() makes one: Qt 6.4 would build QML's own copy from a public default constructor.
    NavBarController() = default;

    QVariantMap m_contactToEdit;
};

} // namespace merovox
