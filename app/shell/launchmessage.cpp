/*
 * Turns launch arguments into compact JSON and back; decoding checks the size, then the syntax,
 * then that the top level is an array, and converts the elements last.
 */
#include "launchmessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace merovox::launchmessage {

namespace {

QString textOf(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // A JSON document holds an array or an object, so the value was wrapped in an array; cutting
    // the brackets turns [5] into 5.
    return QString::fromUtf8(json.sliced(1, json.size() - 2));
}

} // namespace

QByteArray encode(const QStringList& arguments) {
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> decode(const QByteArray& message) {
    if (message.size() > kMaxSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue& value : document.array())
        arguments.append(textOf(value));
    return arguments;
}

} // namespace merovox::launchmessage
