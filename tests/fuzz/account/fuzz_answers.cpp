// One answer of the account API (its first byte picks the status, the rest is the body), read the way each
// call reads it: reading ends with a result or a ServiceFailure, never anything else.
#include "account/accountanswers.h"
#include "account/updatedecision.h"
#include "core/extension.h"
#include "core/user.h"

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

void readContacts(const HttpAnswer& answer) {
    const auto body = isOk(answer.status) ? decodeObject(answer.body) : std::nullopt;
    if (!body)
        return;
    try {
        if (const auto contacts = acceptedContacts(answer, *body)) {
            for (const Extension& extension : Extension::fromContacts(*contacts))
                (void)extension.toJson();
        }
    } catch (const ServiceFailure& failure) {
        // The status was found to be ok above, so a body that cannot be used is the one failure
        // allowed here; another kind aborts, which the fuzzer reports as a crash.
        if (failure.kind() != ServiceFailure::Kind::BadAnswer)
            std::abort();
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
    // The first byte must exist, since it is read below to choose the status.
    if (size == 0)
        return 0;
    // A first byte of 7 gives 7 % 5 = 2, hence 401. An input of one byte gives an empty body.
    static constexpr std::array statuses{200, 201, 401, 404, 500};
    const HttpAnswer answer{statuses[data[0] % statuses.size()],
                            QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1)};
    // Each reader gets the same answer whatever its status, so their early returns are covered as
    // well.
    readLogin(answer);
    readContacts(answer);
    (void)accepted(answer);
    readUpload(answer);
    readUpdate(answer);
    return 0;
}
