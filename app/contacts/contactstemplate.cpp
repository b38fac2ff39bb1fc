/*
 * Opens a local copy of the contacts template, fetching it first when it is not there yet. open()
 * decides by the file's existence alone; download() stores the body and then goes on to launch(),
 * so both paths end in the same step. The outcome of a download arrives later, in the handler of
 * the reply's finished signal.
 */
#include "contactstemplate.h"

#include "account/replylimits.h"
#include "core/config.h"
#include "core/logcategories.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>

namespace merovox {

ContactsTemplate::ContactsTemplate(QString filePath, QUrl source, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_source(std::move(source)) {
    // Redirects are followed, but not from https to plain http.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ContactsTemplate::ContactsTemplate(QObject* parent)
    : ContactsTemplate(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                           QStringLiteral("/Merovox-Template.csv"),
                       Config::current().templateDownloadUrl, parent) {}

void ContactsTemplate::open() {
    if (QFileInfo::exists(m_filePath)) {
        launch();
        return;
    }
    emit downloading();
    download();
}

void ContactsTemplate::launch() const {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_filePath)))
        qCDebug(lcContacts) << "no program opens" << m_filePath;
}

void ContactsTemplate::download() {
    // While a transfer runs, another open() starts no second one; the running transfer's handler
    // opens the file.
    if (m_busy)
        return;
    m_busy = true;
    QNetworkRequest request(m_source);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (const QString caFile = Config::current().caFile; !caFile.isEmpty())
        tls.addCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
    request.setSslConfiguration(tls);
    QNetworkReply* reply = m_network.get(request);
    ReplyLimits::apply(reply, Config::current().transferTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        m_busy = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // By now redirects have been followed, so this is the final answer's status. Another
        // success code such as 204 also counts as a failure, even though Qt reports no error for
        // it.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            qCDebug(lcContacts) << "template download failed:" << status << reply->errorString();
            emit downloadFailed(reply->errorString());
            return;
        }
        // QSaveFile does not create missing folders.
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        // The data goes to a temporary file that takes the final name only in commit(), so a
        // failed write leaves nothing that open() would take for the stored copy.
        QSaveFile file(m_filePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(reply->readAll()) < 0 || !file.commit()) {
            qCDebug(lcContacts) << "template not stored:" << file.errorString();
            emit downloadFailed(file.errorString());
            return;
        }
        launch();
    });
}

} // namespace merovox
