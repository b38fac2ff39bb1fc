#pragma once

#include "accountanswers.h"
#include "core/config.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <memory>
#include <variant>

namespace merovox {

// The connection failed or broke before an answer, or the answer did not fit the request's limits (see
// ReplyLimits).
struct NetworkFailure {
    QString reason;
};

using HttpOutcome = std::variant<HttpAnswer, NetworkFailure>;

// Form fields in their order, encoded as application/x-www-form-urlencoded UTF-8.
class FormBody {
public:
    FormBody& add(const QString& name, const QString& value);
    QByteArray encoded() const { return m_encoded; }

private:
    QByteArray m_encoded;
};

// Takes an answer's body piece by piece as it arrives, instead of its being held whole, once it wants the
// answer; the answer's Done then gets an empty body.
class BodyStream {
public:
    virtual ~BodyStream() = default;
    // Asked whenever a part of an answer arrives, until it says yes.
    virtual bool wants(int status) = 0;
    virtual void take(QByteArray piece) = 0;
    // While it holds as much as it will take for now, the rest waits in the reply, which then holds the
    // connection back; the last pieces are given all the same.
    virtual bool full() const = 0;
    // The body taken has ended: whole, or broken off (the connection, the limits). Comes before the Done.
    virtual void end(bool whole) = 0;
};

// The transport of every account API call: one connection pool for the process, the origin and TLS trust
// of the settings, the limits of ReplyLimits on every request (the settings' time-out as its deadline). It
// logs method, path, status and time, never a header or a body.
class AccountHttp : public QObject {
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Done = std::function<void(const HttpOutcome&)>;

    explicit AccountHttp(const Config& config, QObject* parent = nullptr);

    void post(const QString& path, const Headers& headers, const FormBody& form, Done done);
    void get(const QString& path, const Headers& headers, Done done);
    // A GET whose body `stream` may take as it arrives.
    void get(const QString& path, const Headers& headers, std::shared_ptr<BodyStream> stream, Done done);
    void deleteResource(const QString& path, const Headers& headers, Done done);
    // A multipart form with one file part, streamed from the file. False when the file cannot be read.
    bool uploadFile(const QString& path, const Headers& headers, const QString& fieldName,
                    const QString& fileName, Done done);

private:
    QNetworkRequest request(const QString& path, const Headers& headers) const;
    void watch(QNetworkReply* reply, Done done, std::shared_ptr<BodyStream> stream = nullptr);

    QNetworkAccessManager m_network;
    QUrl m_origin;
    QSslConfiguration m_tls;
    int m_timeoutMs;
};

} // namespace merovox
