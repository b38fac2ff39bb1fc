/*
 * Turns the statuses and bodies of account API answers into values that callers can test. The
 * decoders give none for text that does not parse; accepted() runs the status check, the object
 * decoder and the success test in that order.
 */
#include "accountanswers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace merovox::accountanswers {

ServiceFailure badAnswer() {
    return ServiceFailure(ServiceFailure::Kind::BadAnswer,
                          QStringLiteral("The answer is not the expected JSON."));
}

bool isOk(int status) {
    return status == 200 || status == 201;
}

// QJsonDocument reads only objects and arrays at the top, so the body is read as the one element of an array.
std::optional<QJsonValue> decodeValue(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &error);
    // An empty body becomes [] with no element and the body 1,2 becomes two, so both give none
    // although the wrapped text parses.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

std::optional<QJsonObject> decodeObject(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool succeeded(const QJsonObject& answer) {
    const QJsonValue value = answer.value(QLatin1String("success"));
    return (value.isBool() && value.toBool()) ||
           (value.isString() && value.toString() == QLatin1String("true"));
}

std::optional<bool> accepted(const HttpAnswer& answer) {
    // The status settles this alone: a 500 whose body is not JSON gives false, not none.
    if (!isOk(answer.status))
        return false;
    const std::optional<QJsonObject> body = decodeObject(answer.body);
    if (!body)
        return std::nullopt;
    return succeeded(*body);
}

} // namespace merovox::accountanswers
