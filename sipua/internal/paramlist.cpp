/*
 * Finds parameters by a linear scan that ignores case; value and set go through indexOf, so among
 * duplicates they use the first one, while remove drops every match.
 */
#include "paramlist.h"

namespace merovox::sipua {

qsizetype ParamList::indexOf(QByteArrayView name) const {
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ParamList::has(QByteArrayView name) const {
    return indexOf(name) >= 0;
}

QByteArray ParamList::value(QByteArrayView name) const {
    const qsizetype index = indexOf(name);
    return index < 0 ? QByteArray() : m_items[index].second;
}

void ParamList::set(const QByteArray& name, const QByteArray& value) {
    if (const qsizetype index = indexOf(name); index >= 0)
        m_items[index].second = value;
    else
        m_items.append({name.toLower(), value});
}

void ParamList::remove(QByteArrayView name) {
    m_items.removeIf([&](const auto& item) { return item.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray ParamList::serialize() const {
    QByteArray out;
    for (const auto& [name, value] : m_items) {
        out += ';' + name;
        // A null value writes the bare name, as in ";lr"; an empty value that is not null still
        // writes the equals sign, as in ";x=".
        if (!value.isNull())
            out += '=' + value;
    }
    return out;
}

} // namespace merovox::sipua
