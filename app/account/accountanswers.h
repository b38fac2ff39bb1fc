#pragma once

#include "core/contact.h"
#include "servicefailure.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <optional>

namespace merovox {

// What the account API answered: any status with its body.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// Reading the account API's answers, apart from the calls that fetch them.
namespace accountanswers {

ServiceFailure badAnswer();

bool isOk(int status);

// Any JSON text, an object, an array or a single value; none when the body is not JSON.
std::optional<QJsonValue> decodeValue(const QByteArray& body);
std::optional<QJsonObject> decodeObject(const QByteArray& body);

// `success` counts when its text form is "true": JSON true and the text "true" both do.
bool succeeded(const QJsonObject& answer);

// Status 200 or 201 with success: true. Other statuses: false. A 200 or 201 without a JSON object: none.
std::optional<bool> accepted(const HttpAnswer& answer);

} // namespace accountanswers

} // namespace merovox
