#pragma once

#include "instant.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace merovox {

// Reads the typed members of one record from its JSON-like map. A missing key or a null value gives an
// absent member; a value of another type is a format error that spoils the whole record. The first error
// is kept; it names the record and the key, never the value (values may be secrets).
class FieldReader {
public:
    FieldReader(const QVariantMap& map, QString recordName);

    std::optional<QString> text(const QString& key);
    std::optional<qint64> number(const QString& key);
    std::optional<Instant> dateTime(const QString& key);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    const QVariant* present(const QString& key) const;
    void fail(const QString& key, const QVariant& value, const char* expected);

    const QVariantMap& m_map;
    QString m_recordName;
    QString m_error;
};

} // namespace merovox
