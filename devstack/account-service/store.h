#pragma once

#include "database.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>

namespace merovox::accountservice {

struct Member {
    qint64 id = 0;
    qint64 companyId = 0;
    QString email;
    QString passwordHash;
    QString firstName;
    QString lastName;
    QString sipUsername;
    QString kzDeviceUuid;
    QString companyName;
    QString realm;
    QString kzCompanyUuid;
    qint64 serverId = 0;
    QString lang;
};

struct ContactEntry {
    qint64 id = 0;
    QString firstName;
    QString lastName;
    QString companyName;
    int shared = 0;
    QString phoneNumber;
    qint64 ownerId = 0;
};

// The service's data on SQLite: companies, members (with the Kamailio subscriber rows that carry their SIP
// credentials), sign-in sessions and the company address books. Safe to use from several threads.
class Store {
public:
    // Opens the file; a file without the schema is created and seeded with the demo company.
    Store(const QString& path, const QString& demoPassword);

    QList<Member> members();

    std::optional<Member> memberByEmail(const QString& email);
    std::optional<Member> memberByToken(const QString& token, qint64 now);
    std::optional<Member> memberByDevice(const QString& kzCompanyUuid, const QString& kzDeviceUuid);

    QString openSession(qint64 memberId, qint64 now, qint64 lifetimeSeconds);
    void expireAllSessions();

    // Contacts a member sees: the company's extensions and shared entries, and the member's own entries.
    QList<ContactEntry> contactsFor(const Member& member);
    std::optional<ContactEntry> contact(qint64 companyId, qint64 id);
    ContactEntry addContact(const Member& owner, const ContactEntry& entry);
    void updateContact(const ContactEntry& entry);
    void deleteContact(qint64 id);
    int importContacts(const Member& owner, const QList<ContactEntry>& entries);

    void recordPushRegistration(qint64 memberId, const QString& fcmToken, const QString& userAgent,
                                qint64 now);

private:
    void createSchema();
    void seedDemo(const QString& password);
    qint64 addMember(qint64 companyId, const QString& email, const QString& password, const QString& first,
                     const QString& last, const QString& sipUsername, const QString& realm);
    std::optional<Member> memberWhere(const char* condition, std::initializer_list<QVariant> bindings);

    std::mutex m_mutex;
    Database m_db;
};

} // namespace merovox::accountservice
