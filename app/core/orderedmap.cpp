/*
 * Holds the entries in a list and finds a key by scanning from the front, so a lookup takes longer
 * as the map grows. insert() keeps keys unique, and the list order carries through to keys() and
 * toJson().
 */
#include "orderedmap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>

namespace merovox {

namespace {

// QJsonObject sorts its keys, so the text is put together here; Qt still does the escaping of each part.
QByteArray encodeJsonValue(const QJsonValue& value) {
    // QJsonDocument takes an array or object, so the value is wrapped and the two brackets cut off
    // again.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

// A repeated key keeps its first place with its last value: a=1, b=2, a=3 gives a=3, b=2.
OrderedMap::OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries)
        insert(key, value);
}

void OrderedMap::insert(const QString& key, const QVariant& value) {
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
    if (found != m_entries.end())
        found->second = value;
    else
        m_entries.append({key, value});
}

bool OrderedMap::contains(const QString& key) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
}

QVariant OrderedMap::value(const QString& key) const {
    for (const auto& [entryKey, entryValue] : m_entries) {
        if (entryKey == key)
            return entryValue;
    }
    // An invalid QVariant, unlike a stored null made by nullable().
    return {};
}

QStringList OrderedMap::keys() const {
    QStringList keys;
    keys.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        keys.append(entry.first);
    return keys;
}

QByteArray OrderedMap::toJson() const {
    QByteArray text = "{";
    for (const auto& [key, value] : m_entries) {
        // A length of 1 is the brace alone, so the first entry gets no comma.
        if (text.size() > 1)
            text += ',';
        text += encodeJsonValue(key) + ':' + encodeJsonValue(QJsonValue::fromVariant(value));
    }
    return text + '}';
}

QVariantMap OrderedMap::toVariantMap() const {
    // QVariantMap sorts by key, so the insertion order ends here.
    QVariantMap map;
    for (const auto& [key, value] : m_entries)
        map.insert(key, value);
    return map;
}

} // namespace merovox
