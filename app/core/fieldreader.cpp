/*
 * Looks values up in a QVariantMap and hands them out only if they have the type asked for. The
 * typed readers first call present(), then check the stored type and report a mismatch through
 * fail(). An empty result alone does not tell an absent value from a wrong one, so callers must
 * test ok() after reading. The map is held by reference and must outlive the reader.
 */
#include "fieldreader.h"

#include <QDateTime>
#include <chrono>
#include <cmath>
#include <limits>

namespace merovox {

namespace {

QString kindOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QStringLiteral("a truth value");
    case QMetaType::QString:
        return QStringLiteral("text");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return QStringLiteral("a number");
    case QMetaType::QVariantMap:
        return QStringLiteral("an object");
    case QMetaType::QVariantList:
        return QStringLiteral("a list");
    default:
        return QString::fromLatin1(value.typeName());
    }
}

} // namespace

FieldReader::FieldReader(const QVariantMap& map, QString recordName)
    : m_map(map)
    , m_recordName(std::move(recordName)) {}

const QVariant* FieldReader::present(const QString& key) const {
    const auto found = m_map.constFind(key);
    // Missing and null are treated alike here, so the callers need a single test. The returned
    // pointer leads into the map itself.
    if (found == m_map.constEnd() || found->isNull())
        return nullptr;
    return &*found;
}

void FieldReader::fail(const QString& key, const QVariant& value, const char* expected) {
    if (m_error.isEmpty()) {
        // A typical message reads: Contact: "id" holds text where a whole number is expected.
        m_error = QStringLiteral("%1: \"%2\" holds %3 where %4 is expected")
                      .arg(m_recordName, key, kindOf(value), QLatin1String(expected));
    }
}

std::optional<QString> FieldReader::text(const QString& key) {
    const QVariant* value = present(key);
    if (!value)
        return std::nullopt;
    // Nothing is converted: the number 5 is an error here and does not become "5".
    if (value->typeId() != QMetaType::QString) {
        fail(key, *value, "text");
        return std::nullopt;
    }
    return value->toString();
}

std::optional<qint64> FieldReader::number(const QString& key) {
    const QVariant* value = present(key);
    if (!value)
        return std::nullopt;
    switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value->toLongLong();
    case QMetaType::ULongLong:
        // A larger value does not fit into qint64 and would come out negative.
        if (value->toULongLong() <= static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return value->toLongLong();
        break;
    case QMetaType::Double: {
        // JSON has one number type; only whole numbers are accepted.
        const double number = value->toDouble();
        // The limit lies just below 2^53 = 9007199254740992, up to which a double holds whole
        // numbers exactly. 12.0 gives 12 and 12.5 is refused; NaN fails the first test and
        // infinity the second.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return static_cast<qint64>(number);
        break;
    }
    default:
        break;
    }
    fail(key, *value, "a whole number");
    return std::nullopt;
}

std::optional<Instant> FieldReader::dateTime(const QString& key) {
    const QVariant* value = present(key);
    if (!value)
        return std::nullopt;
    if (value->metaType() == QMetaType::fromType<Instant>())
        return value->value<Instant>();
    // Converting through milliseconds since the epoch keeps the moment whatever the time zone of
    // the QDateTime. Date text is not parsed and ends in the error below.
    if (value->typeId() == QMetaType::QDateTime && value->toDateTime().isValid())
        return Instant(std::chrono::milliseconds(value->toDateTime().toMSecsSinceEpoch()));
    fail(key, *value, "a date-time");
    return std::nullopt;
}

} // namespace merovox
