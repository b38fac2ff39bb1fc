#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace merovox::sipua {

struct HeaderField {
    QByteArray name;  // canonical spelling (compact forms expanded)
    QByteArray value; // trimmed, folded lines joined with one space
};

// A SIP request or response (RFC 3261 section 7). Header values are kept as they arrived; NameAddr, Via,
// HeaderParams, AuthParams and the helpers of headertext.h read their structure.
class SipMessage {
public:
    static SipMessage request(const QByteArray& method, const QByteArray& requestUri);
    static SipMessage response(int statusCode, const QByteArray& reasonPhrase);

    bool isRequest() const { return m_statusCode == 0; }
    bool isResponse() const { return m_statusCode != 0; }

    const QByteArray& method() const { return m_method; }
    const QByteArray& requestUri() const { return m_requestUri; }
    void setRequestUri(const QByteArray& uri) { m_requestUri = uri; }
    int statusCode() const { return m_statusCode; }
    const QByteArray& reasonPhrase() const { return m_reasonPhrase; }

    const QList<HeaderField>& headers() const { return m_headers; }
    bool hasHeader(QByteArrayView name) const;
    // The first field of that name, or an empty array.
    QByteArray header(QByteArrayView name) const;
    // Every value of that name in order, comma-separated lists split into their elements.
    QList<QByteArray> headerValues(QByteArrayView name) const;
    void addHeader(const QByteArray& name, const QByteArray& value);
    void prependHeader(const QByteArray& name, const QByteArray& value);
    // Replaces every field of that name by one field (appended when there was none).
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(QByteArrayView name);

    const QByteArray& body() const { return m_body; }
    // Sets the body and its Content-Type; Content-Length is written when the message is serialised.
    void setBody(const QByteArray& body, const QByteArray& contentType = {});

    // CSeq number and method, Call-ID and the tags, read from the headers.
    quint32 cseq() const;
    QByteArray cseqMethod() const;
    QByteArray callId() const { return header("Call-ID"); }
    QByteArray fromTag() const;
    QByteArray toTag() const;
    // The branch parameter of the topmost Via.
    QByteArray topViaBranch() const;

    QByteArray serialize() const;

private:
    friend class MessageParser;
    QByteArray m_method;
    QByteArray m_requestUri;
    int m_statusCode = 0;
    QByteArray m_reasonPhrase;
    QList<HeaderField> m_headers;
    QByteArray m_body;
};

// The standard reason phrase of a status code ("Unknown" for codes without one).
QByteArray reasonPhraseFor(int statusCode);

// A response to `request` (RFC 3261 section 8.2.6): Via, From, To, Call-ID and CSeq copied; `toTag` is added
// to To when it has no tag yet and the status is not 100.
SipMessage makeResponse(const SipMessage& request, int statusCode, const QByteArray& toTag = {},
                        const QByteArray& reasonPhrase = {});

// A CANCEL of `invite` (RFC 3261 section 9.1) or the ACK of its non-2xx final answer (section 17.1.1.3): the
// INVITE's Request-URI, top Via, From, Call-ID, CSeq number and Route set under `method`, with `to` as To
// (the INVITE's own for CANCEL, the answer's for ACK).
SipMessage makeInviteCompanion(const SipMessage& invite, const QByteArray& method, const QByteArray& to);

} // namespace merovox::sipua
