#pragma once

#include "uri.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sipua {

// Helpers for the structure inside header values (RFC 3261 section 25.1).

// Splits a comma-separated header value into its elements, leaving commas inside quoted strings and angle
// brackets alone.
QList<QByteArray> splitHeaderList(QByteArrayView value);
// The first element that splitHeaderList() would give, as a slice of `value`; a null view when there is none.
QByteArrayView firstHeaderListElement(QByteArrayView value);

// The value of a quoted string without its quotes and with its escapes resolved; other text is returned
// unchanged.
QByteArray unquote(QByteArrayView value);
// A quoted string for `text` with '"' and '\' escaped.
QByteArray quote(QByteArrayView text);

// ";name=value" parameters in the order they appear. Names are lower-case; a parameter without a value has a
// null value.
class HeaderParams {
public:
    // Parses "a=1;b;c=\"x\"" (the text after the first ';').
    static HeaderParams parse(QByteArrayView text);

    bool has(QByteArrayView name) const;
    QByteArray value(QByteArrayView name) const; // unquoted
    void set(const QByteArray& name, const QByteArray& value = {});
    void remove(QByteArrayView name);
    bool isEmpty() const { return m_items.isEmpty(); }
    QByteArray serialize() const; // each parameter with its leading ';'

private:
    QList<std::pair<QByteArray, QByteArray>> m_items;
};

// name-addr or addr-spec with header parameters, as in From, To, Contact, Route, Refer-To.
struct NameAddr {
    QString displayName;
    SipUri uri;
    HeaderParams params;

    static std::optional<NameAddr> parse(QByteArrayView value);
    // Whether `value` parses, checked without building the address.
    static bool isWellFormed(QByteArrayView value);
    QByteArray serialize() const; // always the name-addr form
    QByteArray tag() const { return params.value("tag"); }
};

// One Via element.
struct Via {
    QByteArray transport; // "WS", "WSS", "UDP", ...
    QByteArray host;
    int port = 0;
    HeaderParams params;

    static std::optional<Via> parse(QByteArrayView value);
    // Whether `value` parses, checked without building the Via.
    static bool isWellFormed(QByteArrayView value);
    QByteArray serialize() const;
    QByteArray branch() const { return params.value("branch"); }
};

// "Digest a=b, c=\"d\"" style credentials and challenges: the scheme and its comma-separated parameters.
struct AuthParams {
    QByteArray scheme;
    QList<std::pair<QByteArray, QByteArray>> params; // names lower-case, values unquoted

    static std::optional<AuthParams> parse(QByteArrayView value);
    QByteArray value(QByteArrayView name) const;
};

// The event type of an Event header value (RFC 6665 section 8.2.1), without its parameters; empty when the
// value names none.
QByteArray eventPackage(QByteArrayView value);

// A positive decimal number that fits an int, or nullopt.
std::optional<int> parseNumber(QByteArrayView text);

} // namespace sipua
