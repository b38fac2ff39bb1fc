#pragma once

// Why a call's DTLS failed, in words for the log and for the call's end. GStreamer's DTLS elements post only
// a bare "Could not read from resource." and write OpenSSL's own account (the alert the peer sent, or what
// OpenSSL refused) to their debug log: that account is caught on the thread that logs it, which is the
// thread that then posts the element's error.

#include <QtCore/QString>
#include <optional>

namespace merovox::media::dtls {

struct OpenSslError {
    QString reason;                 // OpenSSL's reason: "sslv3 alert handshake failure", "unexpected message"
    std::optional<int> alertNumber; // the alert the peer sent (RFC 5246 section 7.2), when it sent one
    // The alert's description when the peer sent one: "handshake failure".
    QString peerAlert() const;
};

// Reads one line of OpenSSL's error queue as ERR_print_errors writes it.
std::optional<OpenSslError> parseOpenSslError(const QString& line);

// What failed, said for a person: the handshake or the connection after it, our role in it ("active" is
// the client, "passive" the server) and what the peer or OpenSSL said.
QString failureReason(bool handshakeDone, const QString& setupRole, const std::optional<OpenSslError>& error);

// Starts catching the DTLS elements' OpenSSL errors; once per process is enough, more is harmless.
void catchOpenSslErrors();
// The last OpenSSL error caught on the calling thread, taken from it.
std::optional<OpenSslError> takeOpenSslError();

} // namespace merovox::media::dtls
