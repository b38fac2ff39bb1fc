#pragma once

#include <QByteArray>
#include <QList>

namespace merovox::sipua {

// "name=value" parameters in the order they appear, as URIs, header values, challenges and credentials carry
// them: names are lower-case and matched without regard to case; a parameter without a value has a null
// value.
class ParamList {
public:
    bool has(QByteArrayView name) const;
    // The value as written (quotes included); null when the parameter is absent or has no value.
    QByteArray value(QByteArrayView name) const;
    void set(const QByteArray& name, const QByteArray& value = {});
    void remove(QByteArrayView name);
    // As a parser reads them: `name` already lower-case, duplicates kept.
    void append(QByteArray name, QByteArray value) { m_items.append({std::move(name), std::move(value)}); }
    bool isEmpty() const { return m_items.isEmpty(); }
    // Each parameter with a leading ';'.
    QByteArray serialize() const;

private:
    qsizetype indexOf(QByteArrayView name) const;

    QList<std::pair<QByteArray, QByteArray>> m_items;
};

} // namespace merovox::sipua
