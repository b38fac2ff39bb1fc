#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

namespace merovox {

// The ready-made contacts file: "Merovox-Template.csv" in the user's application data folder, downloaded
// from the template address of the settings the first time it is asked for, and opened with the system's
// program for CSV files. A failed download leaves no file behind, so the next request downloads again.
class ContactsTemplate : public QObject {
    Q_OBJECT

public:
    ContactsTemplate(QString filePath, QUrl source, QObject* parent = nullptr);
    // In the application data folder, from the settings' template address.
    explicit ContactsTemplate(QObject* parent = nullptr);

    QString filePath() const { return m_filePath; }

    // Opens the stored copy at once, or downloads it first (announced by `downloading`).
    void open();

signals:
    void downloading();
    void downloadFailed(const QString& reason);

private:
    void download();
    void launch() const;

    QString m_filePath;
    QUrl m_source;
    QNetworkAccessManager m_network;
    bool m_busy = false;
};

} // namespace merovox
