#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

class QFileDialog;

namespace merovox {

// Picks the contacts file to import: the desktop's own file chooser where the session has one (the
// freedesktop portal), otherwise Qt's file dialog in a window of its own. Either starts in the home
// folder with "CSV files (*.csv)" chosen and all files one choice away.
class FilePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title MEMBER m_title NOTIFY titleChanged)

public:
    explicit FilePicker(QObject* parent = nullptr);
    ~FilePicker() override;

    // `window` is the window the chooser belongs to.
    Q_INVOKABLE void open(QWindow* window);

signals:
    void titleChanged();
    void picked(const QUrl& file);
    void canceled();

private:
    void openOwnDialog(QWindow* window);

    QString m_title;
    bool m_opening = false;
    QPointer<QFileDialog> m_dialog;
};

} // namespace merovox
