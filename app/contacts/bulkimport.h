#pragma once

#include "contactstemplate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace merovox {

class ContactsBackend;

// The bulk import page's state: the start view, a checked file (ready or refused), the upload. An upload
// ends in the start view whatever its answer, and says how it went through `uploadFinished`.
class BulkImport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    Q_PROPERTY(bool dragging READ dragging WRITE setDragging NOTIFY draggingChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY viewChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY viewChanged)
    Q_PROPERTY(QString importError READ importError NOTIFY viewChanged)
    Q_PROPERTY(bool notCsv READ notCsv NOTIFY viewChanged)

public:
    enum class View { Start, Ready, Refused, Importing };
    Q_ENUM(View)

    explicit BulkImport(QObject* parent = nullptr);
    BulkImport(ContactsBackend& backend, ContactsTemplate* contactsTemplate, QObject* parent = nullptr);

    View view() const { return m_view; }
    bool dragging() const { return m_dragging; }
    void setDragging(bool dragging);
    QString filePath() const { return m_filePath; }
    QString fileName() const { return m_fileName; }
    QString importError() const { return m_importError; }
    bool notCsv() const;

    // Before the picker opens: the last outcome is forgotten.
    Q_INVOKABLE void forgetFile();
    Q_INVOKABLE void chooseFile(const QUrl& file);
    // Only the first of several dropped files is taken.
    Q_INVOKABLE void dropFiles(const QList<QUrl>& files);
    Q_INVOKABLE void upload();
    Q_INVOKABLE void openTemplate();

signals:
    void viewChanged();
    void draggingChanged();
    void uploadFinished(bool imported);
    void templateDownloading();

private:
    void show(View view);

    ContactsBackend& m_backend;
    ContactsTemplate* m_template;
    View m_view = View::Start;
    bool m_dragging = false;
    QString m_filePath;
    QString m_fileName;
    QString m_importError;
};

} // namespace merovox
