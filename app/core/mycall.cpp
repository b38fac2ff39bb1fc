/*
 * Converts a call-history entry from and to keyed values, with the same five keys in both
 * directions. Reading goes through one FieldReader, whose state is checked once after the last
 * field, so an error it reports yields no entry rather than a partly filled one.
 */
#include "mycall.h"

#include "fieldreader.h"

namespace merovox {

std::optional<MyCall> MyCall::fromJson(const QVariantMap& map, QString* error) {
    FieldReader read(map, QStringLiteral("MyCall"));
    MyCall call;
    call.id = read.text(QStringLiteral("id"));
    call.full_name = read.text(QStringLiteral("full_name"));
    call.phone_number = read.text(QStringLiteral("phone_number"));
    call.call_status = read.number(QStringLiteral("call_status"));
    call.time = read.dateTime(QStringLiteral("time"));
    if (!read.ok()) {
        if (error)
            *error = read.error();
        return std::nullopt;
    }
    return call;
}

OrderedMap MyCall::toJson() const {
    return {
        {QStringLiteral("id"), nullable(id)},
        {QStringLiteral("full_name"), nullable(full_name)},
        {QStringLiteral("phone_number"), nullable(phone_number)},
        {QStringLiteral("call_status"), nullable(call_status)},
        {QStringLiteral("time"), nullable(time)},
    };
}

} // namespace merovox
