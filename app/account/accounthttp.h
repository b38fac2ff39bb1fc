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
    void deleteResource(const QString& path, const Headers& headers, Done done);
    // A multipart form with one file part, streamed from the file. False when the file cannot be read.
    bool uploadFile(const QString& path, const Headers& headers, const QString& fieldName,
                    const QString& fileName, Done done);

private:
    QNetworkRequest request(const QString& path, const Headers& headers) const;
    void watch(QNetworkReply* reply, Done done);

    QNetworkAccessManager m_network;
    QUrl m_origin;
    QSslConfiguration m_tls;
    int m_timeoutMs;
};

} // namespace merovox
