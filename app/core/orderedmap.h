#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <initializer_list>
#include <optional>
#include <utility>

namespace merovox {

// A map from text keys to values that keeps the order in which its keys were inserted: the JSON form of a
// record, and the two-entry audio device maps, are read both by key and by position.
class OrderedMap {
public:
    using Entry = std::pair<QString, QVariant>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, or appends a new entry.
    void insert(const QString& key, const QVariant& value);

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    const Entry& at(qsizetype index) const { return m_entries.at(index); }
    qsizetype size() const { return m_entries.size(); }
    QStringList keys() const;

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    // Compact JSON text with the keys in their order; a null value is written as JSON null.
    QByteArray toJson() const;
    QVariantMap toVariantMap() const;

    friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

private:
    QList<Entry> m_entries;
};

// The value of an optional record member in its JSON form: null when absent.
template <typename T> QVariant nullable(const std::optional<T>& member) {
    return member ? QVariant::fromValue(*member) : QVariant::fromValue(nullptr);
}

} // namespace merovox
