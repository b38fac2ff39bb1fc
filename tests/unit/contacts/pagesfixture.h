#pragma once

#include "contacts/contactlistmodel.h"
#include "fakecontactsbackend.h"

#include <QObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>
#include <memory>

class QMimeData;

namespace merovox::testing {

// What the contact page tests work on, seen from QML as `fixture`: the address book model, the account
// service stand-in, files to pick or drop, and drags of files from outside the window.
class ContactPagesFixture : public QObject {
    Q_OBJECT
    // Where the screenshot test writes the pages (MEROVOX_SCREENSHOTS); empty: it writes nothing.
    Q_PROPERTY(QString screenshotFolder READ screenshotFolder CONSTANT)
    Q_PROPERTY(merovox::ContactListModel* contacts READ contacts NOTIFY contactsChanged)
    Q_PROPERTY(merovox::testing::FakeContactsBackend* account READ account CONSTANT)

public:
    static QString screenshotFolder() { return qEnvironmentVariable("MEROVOX_SCREENSHOTS"); }
    ContactPagesFixture();
    ~ContactPagesFixture() override;

    ContactListModel* contacts() { return m_contacts.get(); }
    FakeContactsBackend* account() { return &m_account; }

    // The demo address book, or an empty one; both as the service's answer.
    Q_INVOKABLE void fillContacts();
    // An address book of `count` contacts "Member 1", "Member 2", ..., the user's own, numbered 1001 on.
    Q_INVOKABLE void fillNumberedContacts(int count);
    Q_INVOKABLE void clearContacts();
    // A new address book that the service has not answered yet, for the pages made after this.
    Q_INVOKABLE void forgetContacts();
    // A file of `size` bytes in a scratch folder.
    Q_INVOKABLE QUrl makeFile(const QString& name, qint64 size);
    Q_INVOKABLE QUrl missingFile(const QString& name) const;
    // Files dragged from another program: entering `target` at its centre, then leaving or dropping.
    Q_INVOKABLE void dragEnter(QQuickItem* target, const QVariantList& urls);
    Q_INVOKABLE void dragLeave(QQuickItem* target);
    Q_INVOKABLE void drop(QQuickItem* target, const QVariantList& urls);

signals:
    void contactsChanged();

private:
    static std::unique_ptr<ContactListModel> unanswered();

    std::unique_ptr<ContactListModel> m_contacts = unanswered();
    FakeContactsBackend m_account;
    QTemporaryDir m_files;
    std::unique_ptr<QMimeData> m_dragData;
};

} // namespace merovox::testing
