/*
 * Serves the account HTTP API. install() binds each path to a handler method, and those routes run
 * through serve(), which logs the request, applies a matching scripted fault, then calls the
 * handler and sends its Answer as JSON. Handlers for signed-in members turn the bearer token into
 * a Member first, then check the input, and touch the stored data last. The CSV template and the
 * admin routes do not pass through serve(), so faults do not affect them. httplib calls handlers
 * from worker threads, so the store, the log and the fault list are shared between threads.
 */
#include "accountapi.h"

#include "contactscsv.h"
#include "credentials.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cstdio>
#include <httplib.h>

namespace merovox::accountservice {
namespace {

constexpr char kApi[] = "/public/api/mobile";

// Fields of an application/x-www-form-urlencoded body ('+' is a space, %XX a UTF-8 byte).
class Form {
public:
    // Fields keep their order and duplicates are kept too, but value() returns the first match:
    // a=1&a=2 reads as 1.
    explicit Form(const std::string& body) {
        for (const QByteArray& pair : QByteArray::fromStdString(body).split('&')) {
            if (pair.isEmpty())
                continue;
            // Only the first '=' separates, so a=b=c gives the value b=c; a pair without one
            // becomes a name with an empty value.
            const qsizetype eq = pair.indexOf('=');
            m_fields.append({decode(pair.left(eq < 0 ? pair.size() : eq)),
                             eq < 0 ? QString() : decode(pair.mid(eq + 1))});
        }
    }
    // Tells a missing field (std::nullopt) from one sent empty; text() treats the two alike.
    std::optional<QString> value(const char* name) const {
        for (const auto& [key, value] : m_fields)
            if (key == QLatin1String(name))
                return value;
        return std::nullopt;
    }
    QString text(const char* name) const { return value(name).value_or(QString()); }

private:
    static QString decode(QByteArray part) {
        // The plus signs must be replaced before the percent codes are decoded. In the other order
        // the phone number %2B49 would first become +49 and then lose its plus to a space.
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    }
    QList<QPair<QString, QString>> m_fields;
};

// The contact id of a /contacts/<digits> path; none when the digits do not fit an id (no such contact).
std::optional<qint64> contactId(const httplib::Request& request) {
    bool ok = false;
    // The route's pattern lets only digits through, so what can still fail is the range:
    // 9223372036854775808 is one more than a qint64 holds.
    const qint64 id = QByteArray::fromStdString(request.matches[1].str()).toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

QJsonObject failure(const QString& message) {
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
}

// The message key is left out when there is no message, while data is present even when it is
// null.
QJsonObject success(const QJsonValue& data, const QString& message = QString()) {
    QJsonObject body{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}};
    if (!message.isEmpty())
        body.insert(QStringLiteral("message"), message);
    return body;
}

// The contact's own id goes out as a JSON number but the owner's as text, so owner 7 is sent as
// "7"; clients see this difference in type.
QJsonObject contactJson(const ContactEntry& c) {
    return {{QStringLiteral("id"), c.id},
            {QStringLiteral("first_name"), c.firstName},
            {QStringLiteral("last_name"), c.lastName},
            {QStringLiteral("company_name"), c.companyName},
            {QStringLiteral("shared"), c.shared},
            {QStringLiteral("phone_number"), c.phoneNumber},
            {QStringLiteral("owner_id"), QString::number(c.ownerId)}};
}

// A setting that is not configured goes out as JSON null instead of an empty text.
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Compares the exact text, so "01", "true" and a missing field are all refused. So is "3", a value
// that updateContact() and deleteContact() test for but that a client cannot set through a form.
std::optional<int> sharedFlag(const QString& text) {
    if (text == QLatin1String("0") || text == QLatin1String("1"))
        return text.toInt();
    return std::nullopt;
}

// Seconds, to match the unit of the session lifetime that signIn() passes along with it.
qint64 now() {
    return QDateTime::currentSecsSinceEpoch();
}

// Builds the log entry for one request. Headers are an object keyed by name, so of a repeated
// header only the last one stays, while uploaded files are an array and keep repeated field names.
// A file is recorded by its size and SHA-256 instead of its content, and the body of a multipart
// request is left empty.
QJsonObject describe(const httplib::Request& request) {
    QJsonObject headers;
    for (const auto& [name, value] : request.headers)
        headers.insert(QString::fromStdString(name), QString::fromStdString(value));
    QJsonArray files;
    for (const auto& [name, file] : request.files) {
        const QByteArray content = QByteArray::fromStdString(file.content);
        files.append(QJsonObject{
            {QStringLiteral("name"), QString::fromStdString(file.name)},
            {QStringLiteral("filename"), QString::fromStdString(file.filename)},
            {QStringLiteral("content_type"), QString::fromStdString(file.content_type)},
            {QStringLiteral("size"), qint64(content.size())},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())}});
    }
    return {{QStringLiteral("method"), QString::fromStdString(request.method)},
            {QStringLiteral("path"), QString::fromStdString(request.path)},
            {QStringLiteral("headers"), headers},
            {QStringLiteral("body"),
             request.is_multipart_form_data() ? QString() : QString::fromStdString(request.body)},
            {QStringLiteral("files"), files}};
}

void sendJson(httplib::Response& response, int status, const QJsonObject& body) {
    response.status = status;
    response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                         "application/json; charset=utf-8");
}

} // namespace

AccountApi::AccountApi(Store& store, ServiceSettings settings, LogoutHook logout)
    : m_store(store)
    , m_settings(std::move(settings))
    , m_logout(std::move(logout)) {}

void AccountApi::install(httplib::Server& server) {
    // Turns a pointer to a handler method into the function httplib calls. The function keeps a
    // plain `this`, so this object must outlive the server's use of its routes.
    const auto route = [this](auto method) {
        return [this, method](const httplib::Request& request, httplib::Response& response) {
            serve(request, response,
                  [this, method](const httplib::Request& r) { return (this->*method)(r); });
        };
    };
    const std::string api = kApi;
    server.Post(api + "/login_mobile", route(&AccountApi::signIn));
    server.Get(api + "/contacts", route(&AccountApi::listContacts));
    server.Post(api + "/contacts", route(&AccountApi::addContact));
    server.Post(api + "/contacts/bulks", route(&AccountApi::importContacts));
    // Group 1 is the id that contactId() reads. Since \d+ cannot match "bulks", an import request
    // never lands here, whatever the order of registration.
    server.Post(api + R"(/contacts/(\d+))", route(&AccountApi::updateContact));
    server.Delete(api + R"(/contacts/(\d+))", route(&AccountApi::deleteContact));
    server.Post(api + "/get_softphone_updates", route(&AccountApi::softphoneUpdates));
    server.Post("/api/kazoo/send_notify_to_kz_device.php", route(&AccountApi::forceLogin));
    server.Post("/api/mobile_softphone/softphone_mobile_fcm_registration.php",
                route(&AccountApi::registerPushToken));
    // httplib reads the route as a regular expression, so the pluses are escaped; a bare "x+"
    // would mean one or more x and the real path would not match.
    server.Get(R"(/app-downloads/Merovox\+Contacts\+Template\.csv)", [this](const httplib::Request& request,
                                                                            httplib::Response& response) {
        m_log.record(describe(request));
        response.set_header("Content-Disposition", "attachment; filename=\"Merovox Contacts Template.csv\"");
        response.set_content(contactsCsvTemplate().toStdString(), "text/csv; charset=utf-8");
    });
    // Without test controls the admin paths are not registered at all, and httplib answers them as
    // unknown paths.
    if (m_settings.testControls)
        installAdmin(server);
}

void AccountApi::serve(const httplib::Request& request, httplib::Response& response, const Handler& handler) {
    // Logged before anything else, so that requests answered by a fault, or refused by a handler,
    // appear in the log too.
    m_log.record(describe(request));
    if (const std::optional<Fault> fault =
            m_faults.take(QString::fromStdString(request.method), QString::fromStdString(request.path))) {
        if (fault->delayMs > 0 && !m_faults.delay(fault->delayMs))
            return;
        // Status 0 marks a fault that only delays: with a delay of 200 ms and status 0 the handler
        // still runs after the wait. Any other status replaces the whole answer, and since the
        // handler is skipped the store stays as it was.
        if (fault->status != 0) {
            response.status = fault->status;
            response.set_content(fault->body.toStdString(), fault->contentType.toStdString());
            return;
        }
    }
    try {
        const Answer answer = handler(request);
        sendJson(response, answer.status, answer.body);
    } catch (const DatabaseError& error) {
        // The database's own words go to the error stream; the client gets a general text in the
        // usual failure shape.
        std::fprintf(stderr, "account-service: %s\n", error.what());
        sendJson(response, 500, failure(QStringLiteral("The service could not complete the request.")));
    }
}

// Finds the member whose session token the request carries, or nothing. A missing header reads as
// an empty text, which simply differs from the scheme. The scheme must match in case and include
// its space: "Bearer abc" looks up "abc".
std::optional<Member> AccountApi::authenticated(const httplib::Request& request) {
    const std::string header = request.get_header_value("Authorization");
    static const std::string scheme = "Bearer ";
    if (header.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    return m_store.memberByToken(QString::fromStdString(header.substr(scheme.size())), now());
}

AccountApi::Answer AccountApi::signIn(const httplib::Request& request) {
    const Form form(request.body);
    const std::optional<Member> member = m_store.memberByEmail(form.text("email"));
    // Hash even for an unknown address, so that timing does not tell which addresses exist.
    static const QString decoy = hashPassword(QStringLiteral("decoy"));
    // The password check stands left of && so that it runs for unknown addresses as well. The
    // member test after it is still needed: without it, an unknown address with the decoy's
    // password would pass and the code below would read an empty optional.
    const bool valid = verifyPassword(form.text("password"), member ? member->passwordHash : decoy) && member;
    if (!valid)
        return {401, failure(QStringLiteral("These credentials do not match our records."))};

    const QString token = m_store.openSession(member->id, now(), m_settings.tokenLifetimeSeconds);
    // Trimming removes the joining space when one name is empty: "" and "Lee" give "Lee", not "
    // Lee".
    const QString fullName =
        QStringList{member->firstName, member->lastName}.join(QLatin1Char(' ')).trimmed();
    return {200, success(QJsonObject{{QStringLiteral("username"), member->sipUsername},
                                     {QStringLiteral("realm"), member->realm},
                                     {QStringLiteral("server_id"), member->serverId},
                                     {QStringLiteral("server_url"), textOrNull(m_settings.sipPrimary)},
                                     {QStringLiteral("server_failover"), textOrNull(m_settings.sipFailover)},
                                     {QStringLiteral("company_name"), member->companyName},
                                     {QStringLiteral("lang"), member->lang},
                                     {QStringLiteral("token"), token},
                                     {QStringLiteral("member_id"), member->id},
                                     {QStringLiteral("member_first_name"), member->firstName},
                                     {QStringLiteral("member_last_name"), member->lastName},
                                     {QStringLiteral("full_name"), fullName},
                                     {QStringLiteral("kz_company_uuid"), member->kzCompanyUuid},
                                     {QStringLiteral("kz_device_uuid"), member->kzDeviceUuid}})};
}

AccountApi::Answer AccountApi::listContacts(const httplib::Request& request) {
    const std::optional<Member> member = authenticated(request);
    if (!member)
        return {401, failure(QStringLiteral("Unauthenticated."))};
    QJsonArray list;
    for (const ContactEntry& contact : m_store.contactsFor(*member))
        list.append(contactJson(contact));
    return {200, success(list)};
}

AccountApi::Answer AccountApi::addContact(const httplib::Request& request) {
    const std::optional<Member> member = authenticated(request);
    if (!member)
        return {401, failure(QStringLiteral("Unauthenticated."))};
    const Form form(request.body);
    // The values follow the field order of ContactEntry. The first 0 is the id, which is not known
    // yet, and the second is the shared flag, filled in once it has been checked.
    ContactEntry entry{0,
                       form.text("first_name").trimmed(),
                       form.text("last_name").trimmed(),
                       form.text("company_name").trimmed(),
                       0,
                       form.text("phone_number").trimmed(),
                       member->id};
    const std::optional<int> shared = sharedFlag(form.text("shared"));
    // The texts are already trimmed, so a name or number made only of spaces counts as missing.
    if (entry.firstName.isEmpty() || entry.phoneNumber.isEmpty() || !shared)
        return {422,
                failure(QStringLiteral("first_name and phone_number are required and shared is 0 or 1."))};
    entry.shared = *shared;
    // The answer is built from the entry the store returns, because the local one still has id 0.
    return {201, success(contactJson(m_store.addContact(*member, entry)))};
}

AccountApi::Answer AccountApi::updateContact(const httplib::Request& request) {
    const std::optional<Member> member = authenticated(request);
    if (!member)
        return {401, failure(QStringLiteral("Unauthenticated."))};
    const std::optional<qint64> id = contactId(request);
    // The lookup is limited to the member's company, so an id from another company looks the same
    // as one that does not exist.
    std::optional<ContactEntry> entry = id ? m_store.contact(member->companyId, *id) : std::nullopt;
    // This test must come before the 403 below, so that a colleague's private contact is not
    // revealed. For a contact of member 7, member 8 gets 404 while shared is 0 and 403 when it is
    // 1; member 7 gets 403 only when it is 3.
    if (!entry || (entry->shared == 0 && entry->ownerId != member->id))
        return {404, failure(QStringLiteral("No such contact."))};
    if (entry->ownerId != member->id || entry->shared == 3)
        return {403, failure(QStringLiteral("Only the owner may change this contact."))};
    const Form form(request.body);
    const std::optional<int> shared = sharedFlag(form.text("shared"));
    // The form replaces the whole contact: a last_name or company_name left out is cleared, not
    // kept. The changes are made on a local copy, so the 422 below leaves the stored contact
    // untouched.
    entry->firstName = form.text("first_name").trimmed();
    entry->lastName = form.text("last_name").trimmed();
    entry->companyName = form.text("company_name").trimmed();
    entry->phoneNumber = form.text("phone_number").trimmed();
    if (entry->firstName.isEmpty() || entry->phoneNumber.isEmpty() || !shared)
        return {422,
                failure(QStringLiteral("first_name and phone_number are required and shared is 0 or 1."))};
    entry->shared = *shared;
    m_store.updateContact(*entry);
    return {200, success(contactJson(*entry))};
}

AccountApi::Answer AccountApi::deleteContact(const httplib::Request& request) {
    const std::optional<Member> member = authenticated(request);
    if (!member)
        return {401, failure(QStringLiteral("Unauthenticated."))};
    const std::optional<qint64> id = contactId(request);
    const std::optional<ContactEntry> entry = id ? m_store.contact(member->companyId, *id) : std::nullopt;
    // Same order as in updateContact(): 404 for what the member may not see, then 403 for what
    // they may see but not delete.
    if (!entry || (entry->shared == 0 && entry->ownerId != member->id))
        return {404, failure(QStringLiteral("No such contact."))};
    if (entry->ownerId != member->id || entry->shared == 3)
        return {403, failure(QStringLiteral("Only the owner may delete this contact."))};
    m_store.deleteContact(entry->id);
    return {200, success(QJsonValue::Null, QStringLiteral("Contact deleted."))};
}

AccountApi::Answer AccountApi::importContacts(const httplib::Request& request) {
    const std::optional<Member> member = authenticated(request);
    if (!member)
        return {401, failure(QStringLiteral("Unauthenticated."))};
    if (!request.has_file("contacts"))
        return {422, failure(QStringLiteral("Attach the CSV file as the form field \"contacts\"."))};
    // The parser gives either an error text or the complete list. The store is called only with a
    // complete list, so a file with an error imports nothing.
    const auto parsed =
        parseContactsCsv(QByteArray::fromStdString(request.get_file_value("contacts").content));
    if (const QString* error = std::get_if<QString>(&parsed))
        return {422, failure(*error)};
    // The number reported is the one the store returns, not the number of rows parsed.
    const int imported = m_store.importContacts(*member, std::get<QList<ContactEntry>>(parsed));
    return {200, success(QJsonObject{{QStringLiteral("imported"), imported}},
                         QStringLiteral("%1 contacts imported.").arg(imported))};
}

AccountApi::Answer AccountApi::forceLogin(const httplib::Request& request) {
    // The two identifiers come only with a sign-in of the member, so knowing them is the credential here.
    const Form form(request.body);
    const std::optional<Member> member =
        m_store.memberByDevice(form.text("kz_company_uuid"), form.text("kz_device_uuid"));
    if (!member)
        return {404, failure(QStringLiteral("No such device."))};
    std::printf("force login requested for %s@%s\n", qPrintable(member->sipUsername),
                qPrintable(member->realm));
    // Standard output is buffered in blocks when it goes to a file or pipe, so without the flush
    // the line could appear much later.
    std::fflush(stdout);
    // The hook is optional: without one the request still succeeds, and only a hook that returns
    // false leads to the 502.
    if (m_logout && !m_logout(*member))
        return {502, failure(QStringLiteral("The PBX did not log the other device out."))};
    return {200, success(QJsonValue::Null, QStringLiteral("The other device has been notified."))};
}

AccountApi::Answer AccountApi::softphoneUpdates(const httplib::Request& request) {
    static const QRegularExpression platform(QStringLiteral("^[1-4]$"));
    // The platform code is checked but does not change the answer, which comes from the settings
    // alone. No sign-in is needed, so a client can ask before it has a token.
    if (!platform.match(Form(request.body).text("device_id")).hasMatch())
        return {422, failure(QStringLiteral("device_id must be a platform code from 1 to 4."))};
    return {200, success(QJsonObject{{QStringLiteral("min_version"), m_settings.minVersion},
                                     {QStringLiteral("force_update"), m_settings.forceUpdate},
                                     {QStringLiteral("app_url"), m_settings.appUrl}})};
}

AccountApi::Answer AccountApi::registerPushToken(const httplib::Request& request) {
    const QByteArray presented = QByteArray::fromStdString(request.get_header_value("Authorization"));
    // This route expects the service's own push token, not a member's session token. When none is
    // configured every request is refused; otherwise a header with just the scheme would equal the
    // expected text.
    if (m_settings.pushToken.isEmpty() || !secretsEqual(presented, "Bearer " + m_settings.pushToken))
        return {401, failure(QStringLiteral("Unauthenticated."))};
    const Form form(request.body);
    const std::optional<Member> member = m_store.memberByEmail(form.text("member_email"));
    // The email finds the member, and the id and company must then belong to the same one; a
    // mismatch gets the same answer as an unknown email. The id is compared as text, so "07" does
    // not match member 7.
    if (!member || QString::number(member->id) != form.text("member_id") ||
        member->kzCompanyUuid != form.text("kz_company_uuid"))
        return {404, failure(QStringLiteral("No such member."))};
    if (form.text("fcm_token").isEmpty())
        return {422, failure(QStringLiteral("fcm_token is required."))};
    m_store.recordPushRegistration(member->id, form.text("fcm_token"), form.text("user_agent"), now());
    return {200, success(QJsonValue::Null, QStringLiteral("Registered."))};
}

void AccountApi::installAdmin(httplib::Server& server) {
    server.Post("/__admin/faults", [this](const httplib::Request& request, httplib::Response& response) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body));
        // A single fault may be sent without an array around it. A body that is not valid JSON
        // also ends up here as one empty object, which Fault::fromJson() then judges.
        const QJsonArray list = document.isArray() ? document.array() : QJsonArray{document.object()};
        QList<Fault> faults;
        for (const QJsonValue& value : list) {
            const std::optional<Fault> fault = Fault::fromJson(value.toObject());
            if (!fault)
                return sendJson(response, 400,
                                failure(QStringLiteral("A fault needs a path and sane values.")));
            faults.append(*fault);
        }
        // Faults are added only after the whole list has been read, so one bad entry leaves the
        // active faults as they were.
        for (const Fault& fault : faults)
            m_faults.add(fault);
        sendJson(response, 200, success(QJsonValue::Null));
    });
    server.Delete("/__admin/faults", [this](const httplib::Request&, httplib::Response& response) {
        m_faults.clear();
        sendJson(response, 200, success(QJsonValue::Null));
    });
    // Admin requests are not logged themselves, so reading the log does not add to it.
    server.Get("/__admin/requests", [this](const httplib::Request&, httplib::Response& response) {
        sendJson(response, 200, success(m_log.all()));
    });
    server.Delete("/__admin/requests", [this](const httplib::Request&, httplib::Response& response) {
        m_log.clear();
        sendJson(response, 200, success(QJsonValue::Null));
    });
    server.Post("/__admin/expire-sessions", [this](const httplib::Request&, httplib::Response& response) {
        m_store.expireAllSessions();
        sendJson(response, 200, success(QJsonValue::Null));
    });
}

} // namespace merovox::accountservice
