/*
 * Sends requests to the account API and turns each reply into one HttpOutcome. The public calls
 * build their request with request() and pass the reply to watch(), which sets the limits, feeds a
 * BodyStream if there is one, and calls Done from the reply's finished signal. A stream that wants
 * the answer gets its pieces first, then end(), and Done comes last.
 */
#include "accounthttp.h"

#include "core/logcategories.h"
#include "replylimits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QTimer>
#include <memory>

namespace merovox {

namespace {

// A streamed answer is read in pieces of this size, with no more than this waiting in the reply.
constexpr qint64 kStreamPieceBytes = 64 * 1024;
constexpr qint64 kStreamBufferBytes = 1024 * 1024;
// readyRead tells of new bytes only, and a full buffer lets none in, so after a pause the pump has
// to look again by itself.
constexpr int kStreamRetryMs = 5;

} // namespace

FormBody& FormBody::add(const QString& name, const QString& value) {
    // The separator goes before every pair but the first: adding a with "b c" and then d with "e"
    // gives a=b%20c&d=e.
    if (!m_encoded.isEmpty())
        m_encoded += '&';
    m_encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return *this;
}

AccountHttp::AccountHttp(const Config& config, QObject* parent)
    : QObject(parent)
    , m_origin(config.accountApiOrigin)
    , m_tls(QSslConfiguration::defaultConfiguration())
    , m_timeoutMs(config.transferTimeoutMs) {
    // The file's certificates join those of the default configuration; they do not replace them.
    if (!config.caFile.isEmpty())
        m_tls.addCaCertificates(QSslCertificate::fromPath(config.caFile, QSsl::Pem));
}

QNetworkRequest AccountHttp::request(const QString& path, const Headers& headers) const {
    QUrl url = m_origin;
    // One slash at the end of the origin's path is dropped, so /api/ and /login give /api/login,
    // not /api//login. The path given must therefore begin with a slash.
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + path);
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // A redirect to another scheme, host or port ends the reply with an error, so the caller's
    // headers stay with the configured origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(m_tls);
    return request;
}

void AccountHttp::post(const QString& path, const Headers& headers, const FormBody& form, Done done) {
    QNetworkRequest r = request(path, headers);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    watch(m_network.post(r, form.encoded()), std::move(done));
}

void AccountHttp::get(const QString& path, const Headers& headers, Done done) {
    watch(m_network.get(request(path, headers)), std::move(done));
}

void AccountHttp::get(const QString& path, const Headers& headers, std::shared_ptr<BodyStream> stream,
                      Done done) {
    watch(m_network.get(request(path, headers)), std::move(done), std::move(stream));
}

void AccountHttp::deleteResource(const QString& path, const Headers& headers, Done done) {
    watch(m_network.deleteResource(request(path, headers)), std::move(done));
}

bool AccountHttp::uploadFile(const QString& path, const Headers& headers, const QString& fieldName,
                             const QString& fileName, Done done) {
    auto file = std::make_unique<QFile>(fileName);
    // Nothing has been sent at this point: the caller gets false and done is not called.
    if (!file->open(QIODevice::ReadOnly))
        return false;
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    QByteArray name = QFileInfo(fileName).fileName().toUtf8();
    // A bare quote would end the quoted file name and a line break would end the header, so
    // a"b.txt is sent as a%22b.txt.
    name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    part.setRawHeader("Content-Disposition",
                      "form-data; name=\"" + fieldName.toUtf8() + "\"; filename=\"" + name + '"');
    part.setRawHeader("Content-Type", "application/octet-stream");
    part.setBodyDevice(file.get());
    // A body device is not owned by its part, yet it must stay open until the upload has read it.
    // The multipart takes the file over here and the reply takes the multipart below, so deleting
    // the reply frees all three.
    file.release()->setParent(multipart);
    multipart->append(part);
    QNetworkReply* reply = m_network.post(request(path, headers), multipart);
    multipart->setParent(reply);
    watch(reply, std::move(done));
    return true;
}

void AccountHttp::watch(QNetworkReply* reply, Done done, std::shared_ptr<BodyStream> stream) {
    // The limits come first for two reasons: their readyRead slot then counts the waiting bytes
    // before the pump takes them out, and their larger read buffer is set before the pump's small
    // one.
    ReplyLimits::apply(reply, m_timeoutMs);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Hands what has arrived to the stream once it wants the answer, as much as it has room for (all of it
    // at the end). While it is full, the reply's buffer, made small, holds the connection back, and a timer
    // looks again.
    auto streaming = std::make_shared<bool>(false);
    // Shared by the retry timer and both reply signals. It stays an empty function when there is
    // no stream, so it may be called only where stream is set. The function does not capture its
    // own pointer, which would keep it alive for good.
    auto pump = std::make_shared<std::function<void(bool)>>();
    if (stream) {
        auto* retry = new QTimer(reply);
        retry->setSingleShot(true);
        retry->setInterval(kStreamRetryMs);
        *pump = [reply, stream, streaming, retry](bool all) {
            if (!*streaming) {
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // A stream that says no is asked again at the next call; until it says yes the
                // body stays in the reply, where the end of watch() reads it.
                if (!status.isValid() || !stream->wants(status.toInt()))
                    return;
                *streaming = true;
                reply->setReadBufferSize(kStreamBufferBytes);
            }
            while (reply->bytesAvailable() > 0 && (all || !stream->full())) {
                QByteArray piece = reply->read(kStreamPieceBytes);
                // Bytes read out no longer show in bytesAvailable(), so they are reported;
                // otherwise a streamed answer could outgrow the size limit unnoticed.
                ReplyLimits::drained(reply, piece.size());
                stream->take(std::move(piece));
            }
            if (!all && reply->bytesAvailable() > 0)
                retry->start();
        };
        connect(retry, &QTimer::timeout, this, [pump] { (*pump)(false); });
        connect(reply, &QNetworkReply::readyRead, this, [reply, pump] {
            // The size check runs earlier on this same signal and may abort the reply, which
            // finishes it at once. The stream has then had its end() and must get no more pieces.
            if (!reply->isFinished())
                (*pump)(false);
        });
    }
    connect(reply, &QNetworkReply::finished, this,
            [reply, done = std::move(done), timer, stream, streaming, pump] {
                // Deletion waits for the event loop, so the reply can still be read in the rest of
                // this handler.
                reply->deleteLater();
                const QString what = QStringLiteral("%1 %2").arg(
                    QString::fromLatin1(reply->operation() == QNetworkAccessManager::GetOperation ? "GET"
                                        : reply->operation() == QNetworkAccessManager::DeleteOperation
                                            ? "DELETE"
                                            : "POST"),
                    reply->url().path());
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // Errors below 200 are the connection's (refused, reset, timed out, TLS, proxy); the others
                // only restate an HTTP status.
                const bool broken = reply->error() != QNetworkReply::NoError && reply->error() < 200;
                if (stream) {
                    // The rest goes out even if the stream is full, since nothing would fetch it
                    // later. A short answer may be offered to the stream here for the first time,
                    // so streaming is tested only afterwards.
                    if (status.isValid() && !broken)
                        (*pump)(true);
                    if (*streaming)
                        stream->end(status.isValid() && !broken);
                }
                // A status alone is not enough: a 200 whose body then times out is a failure. A
                // plain 404 has error 203, is not broken, and goes to done as an HttpAnswer.
                if (!status.isValid() || broken) {
                    // When the limits aborted the reply, its own error text says only that it was
                    // cancelled, so their reason is preferred.
                    const QString exceeded = ReplyLimits::exceeded(reply);
                    const QString reason = exceeded.isEmpty() ? reply->errorString() : exceeded;
                    qCDebug(lcAccount).noquote()
                        << "account API:" << what << "failed after" << timer->elapsed() << "ms:" << reason;
                    done(NetworkFailure{reason});
                    return;
                }
                qCDebug(lcAccount).noquote() << "account API:" << what << "answered" << status.toInt() << "in"
                                             << timer->elapsed() << "ms";
                done(HttpAnswer{status.toInt(), *streaming ? QByteArray() : reply->readAll()});
            });
}

} // namespace merovox
