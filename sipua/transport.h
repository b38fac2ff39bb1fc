#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUrl>

namespace merovox::sipua {

// The frame pipe to the SIP server: one SIP message per frame (RFC 7118). Implementations report what the
// connection does; the agent owns the policy (reconnection, close codes of its own closes).
class Transport : public QObject {
    Q_OBJECT
public:
    // Close codes of `closed` besides the WebSocket close code of a clean close.
    static constexpr int kBrokenWithError = 1002; // an open connection broke with an error
    static constexpr int kCannotOpen = 500;       // the connection could not be opened at all

    using QObject::QObject;

    virtual void open(const QUrl& url) = 0;
    // Closes without a `closed` signal.
    virtual void close() = 0;
    virtual void sendText(const QByteArray& frame) = 0;
    // The address this computer's end of the open connection uses; null when it is not open or not known.
    virtual QHostAddress localAddress() const { return {}; }

signals:
    void opened();
    void closed(int code);
    void textReceived(const QByteArray& frame);
    void binaryReceived(const QByteArray& frame);
};

} // namespace merovox::sipua
