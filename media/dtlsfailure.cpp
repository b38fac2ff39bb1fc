#include "dtlsfailure.h"

#include <QtCore/QStringList>
#include <gst/gst.h>
#include <mutex>

namespace merovox::media::dtls {

namespace {

// GStreamer's debug category of a DTLS connection, and the words it puts before each OpenSSL error line.
constexpr auto ConnectionCategory = "dtlsconnection";
constexpr auto ErrorPrefix = "ssl error: ";

thread_local std::optional<OpenSslError> caughtOnThisThread;

void catchLogged(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*, gint, GObject*,
                 GstDebugMessage* message, gpointer) {
    if (level > GST_LEVEL_WARNING ||
        g_strcmp0(gst_debug_category_get_name(category), ConnectionCategory) != 0)
        return;
    const QString text = QString::fromUtf8(gst_debug_message_get(message));
    // The connection says that it failed, then hands over OpenSSL's queue oldest first: the first line after
    // its own word is the cause.
    if (!text.startsWith(QLatin1String(ErrorPrefix)))
        caughtOnThisThread.reset();
    else if (!caughtOnThisThread)
        caughtOnThisThread = parseOpenSslError(text.mid(qstrlen(ErrorPrefix)));
}

} // namespace

QString OpenSslError::peerAlert() const {
    if (!alertNumber)
        return {};
    for (const char* prefix : {"sslv3 alert ", "tlsv1 alert "}) {
        if (reason.startsWith(QLatin1String(prefix)))
            return reason.mid(qstrlen(prefix));
    }
    return reason;
}

std::optional<OpenSslError> parseOpenSslError(const QString& line) {
    // [thread:]error:code:library:function:reason:file:line[:data], where OpenSSL 3 leaves the function empty
    // and the data of a received alert is "SSL alert number N".
    const QString trimmed = line.trimmed();
    const qsizetype start = trimmed.indexOf(QLatin1String("error:"));
    if (start < 0)
        return std::nullopt;
    const QStringList fields = trimmed.mid(start).split(QLatin1Char(':'));
    if (fields.size() < 5 || fields[4].trimmed().isEmpty())
        return std::nullopt;
    OpenSslError error{fields[4].trimmed(), std::nullopt};
    constexpr QLatin1String AlertData("SSL alert number ");
    const QString data = fields.size() > 7 ? fields.mid(7).join(QLatin1Char(':')).trimmed() : QString();
    if (data.startsWith(AlertData)) {
        bool read = false;
        const int number = data.mid(AlertData.size()).toInt(&read);
        if (read)
            error.alertNumber = number;
    }
    return error;
}

QString failureReason(bool handshakeDone, const QString& setupRole,
                      const std::optional<OpenSslError>& error) {
    QString reason = handshakeDone ? QStringLiteral("the DTLS connection failed")
                                   : QStringLiteral("the DTLS handshake failed");
    QStringList circumstances;
    if (setupRole == QLatin1String("active"))
        circumstances << QStringLiteral("we were the client");
    else if (setupRole == QLatin1String("passive"))
        circumstances << QStringLiteral("we were the server");
    if (error && error->alertNumber)
        circumstances << QStringLiteral("the peer sent the alert \"%1\" (%2)")
                             .arg(error->peerAlert())
                             .arg(*error->alertNumber);
    else if (error)
        circumstances << QStringLiteral("OpenSSL: %1").arg(error->reason);
    if (!circumstances.isEmpty())
        reason += QStringLiteral(" (") + circumstances.join(QStringLiteral("; ")) + QLatin1Char(')');
    return reason;
}

void catchOpenSslErrors() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_debug_add_log_function(catchLogged, nullptr, nullptr);
        // Without a debug setting of its own GStreamer drops these lines before any log function sees them.
        if (gst_debug_get_default_threshold() < GST_LEVEL_ERROR)
            gst_debug_set_threshold_for_name(ConnectionCategory, GST_LEVEL_ERROR);
    });
}

std::optional<OpenSslError> takeOpenSslError() {
    return std::exchange(caughtOnThisThread, std::nullopt);
}

} // namespace merovox::media::dtls
