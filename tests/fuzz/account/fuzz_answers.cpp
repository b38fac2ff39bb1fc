// One answer of the account API (its first byte picks the status, the rest is the body), read the way each
// call reads it: reading ends with a result or a ServiceFailure, never anything else. The contacts list,
// read in pieces as it arrives, reads exactly as the whole document does.
#include "account/accountanswers.h"
#include "account/contactlistreader.h"
#include "account/updatedecision.h"
#include "core/extension.h"
#include "core/user.h"

#include <QJsonArray>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

using namespace merovox;
using namespace merovox::accountanswers;

namespace {

// The parsed user is dropped: what counts is that parsing ends without a crash.
void readLogin(const HttpAnswer& answer) {
    if (!isOk(answer.status))
        return;
    const auto body = decodeObject(answer.body);
    if (!body || !succeeded(*body))
        return;
    const QJsonValue data = body->value(QLatin1String("data"));
    if (data.isObject())
        (void)User::fromJson(data.toObject());
}

// How a contacts answer reads: a list, a refusal, or not the expected JSON.
struct ContactsReading {
    std::optional<QList<Contact>> contacts;
    bool bad = false;
    friend bool operator==(const ContactsReading&, const ContactsReading&) = default;
};

// The answer as one document, the way any JSON reader sees it.
ContactsReading contactsOfDocument(const QByteArray& body) {
    const auto decoded = decodeObject(body);
    if (!decoded)
        return {std::nullopt, true};
    if (!succeeded(*decoded))
        return {};
    const QJsonValue data = decoded->value(QLatin1String("data"));
    if (!data.isArray())
        return {std::nullopt, true};
    QList<Contact> contacts;
    for (const QJsonValue& value : data.toArray()) {
        const auto contact = value.isObject() ? Contact::fromJson(value.toObject()) : std::nullopt;
        if (!contact)
            return {std::nullopt, true};
        contacts.append(*contact);
    }
    return {contacts, false};
}

// The answer read while it arrives, in pieces whose lengths follow from `seed`.
ContactsReading contactsOfPieces(const QByteArray& body, unsigned seed) {
    QList<Contact> contacts;
    ContactListReader reader({[&contacts](Contact&& contact) { contacts.append(std::move(contact)); },
                              [&contacts] { contacts.clear(); }});
    try {
        for (qsizetype at = 0; at < body.size();) {
            const qsizetype length = std::min<qsizetype>(1 + seed % 13, body.size() - at);
            reader.feed(QByteArrayView(body).sliced(at, length));
            at += length;
            seed = seed * 31 + 7;
        }
        if (reader.finish() == ContactListReader::Verdict::Refused)
            return {};
    } catch (const ServiceFailure& failure) {
        if (failure.kind() != ServiceFailure::Kind::BadAnswer)
            std::abort();
        return {std::nullopt, true};
    }
    return {contacts, false};
}

// Read in pieces, the answer says what it says as a whole document.
void readContacts(const HttpAnswer& answer, unsigned seed) {
    if (!isOk(answer.status))
        return;
    const ContactsReading whole = contactsOfDocument(answer.body);
    if (contactsOfPieces(answer.body, seed) != whole)
        std::abort();
    if (whole.contacts) {
        for (const Extension& extension : Extension::fromContacts(*whole.contacts))
            (void)extension.toJson();
    }
}

void readUpload(const HttpAnswer& answer) {
    // Decoded before the status is looked at, so error answers exercise the decoder too.
    if (const auto body = decodeValue(answer.body))
        (void)(isOk(answer.status) && body->isObject() && succeeded(body->toObject()));
}

void readUpdate(const HttpAnswer& answer) {
    const auto body = isOk(answer.status) ? decodeObject(answer.body) : std::nullopt;
    if (!body || !succeeded(*body))
        return;
    // toObject() gives an empty object when "data" is missing or of another type, so the lookup
    // then yields an undefined value and the string check below returns.
    const QJsonValue minVersion =
        body->value(QLatin1String("data")).toObject().value(QLatin1String("min_version"));
    if (!minVersion.isString())
        return;
    // Text from the answer, possibly no version at all; a comparison without a result counts as
    // not due.
    const QString version = minVersion.toString();
    (void)isUpdateDue(version, QStringLiteral("1.2.7"));
    // No version is newer than itself.
    if (isUpdateDue(version, version).value_or(false))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static constexpr std::array statuses{200, 201, 401, 404, 500};
    const HttpAnswer answer{statuses[data[0] % statuses.size()],
                            QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1)};
    readLogin(answer);
    readContacts(answer, data[0]);
    (void)accepted(answer);
    readUpload(answer);
    readUpdate(answer);
    return 0;
}
