#pragma once

#include "paramlist.h"

namespace merovox::sipua {

// The ";name=value" parameters of a header value (From, To, Contact, Via, ...); values are read unquoted.
class HeaderParams {
public:
    // Parses "a=1;b;c=\"x\"" (the text after the first ';').
    static HeaderParams parse(QByteArrayView text);

    bool has(QByteArrayView name) const { return m_params.has(name); }
    QByteArray value(QByteArrayView name) const; // unquoted
    void set(const QByteArray& name, const QByteArray& value = {}) { m_params.set(name, value); }
    void remove(QByteArrayView name) { m_params.remove(name); }
    bool isEmpty() const { return m_params.isEmpty(); }
    QByteArray serialize() const { return m_params.serialize(); } // each parameter with its leading ';'

private:
    ParamList m_params;
};

} // namespace merovox::sipua
