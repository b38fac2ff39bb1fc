#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace merovox {

// The desktop's own file chooser through the freedesktop portal (org.freedesktop.portal.FileChooser on
// the session bus): asks for one file, offering a filter of its own first. `unavailable` says that the
// session has no such portal, so the caller can offer a chooser of its own.
class PortalFileChooser : public QObject {
    Q_OBJECT

public:
    struct Request {
        // "x11:<window id in hex>", or empty where the portal cannot name the window (Wayland).
        QString parentWindow;
        QString title;
        QString filterName;  // "CSV files"
        QString filterGlob;  // "*.csv"
        QString folder;      // where the chooser starts, when the portal can say so
    };

    explicit PortalFileChooser(QObject* parent = nullptr);

    void open(const Request& request);

signals:
    void chosen(const QUrl& file);
    void canceled();
    void unavailable();

private slots:
    void answered(uint response, const QVariantMap& results);

private:
    void openFile(const Request& request, uint version);
    void listen(const QString& requestPath);
    void stopListening();

    QString m_requestPath;
};

} // namespace merovox
