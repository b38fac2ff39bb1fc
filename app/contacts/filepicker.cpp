/*
 * Runs one file choice at a time, first through the portal and, if that is unavailable, through a
 * Qt dialog. Both report through the same picked and canceled signals, so the user of the picker
 * need not know which one ran.
 */
#include "filepicker.h"

#include "portalfilechooser.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QWindow>

namespace merovox {
namespace {

const QString kFilterName = QStringLiteral("CSV files");
const QString kFilterGlob = QStringLiteral("*.csv");

QString portalWindowName(const QWindow* window) {
    // The id is written in base 16 without a prefix: 255 becomes "x11:ff".
    if (window && QGuiApplication::platformName() == u"xcb")
        return QStringLiteral("x11:%1").arg(window->winId(), 0, 16);
    return {};
}

} // namespace

FilePicker::FilePicker(QObject* parent) : QObject(parent) {}

FilePicker::~FilePicker() {
    // The dialog has no parent to delete it; once it has closed, the QPointer is null and this
    // does nothing.
    delete m_dialog;
}

void FilePicker::open(QWindow* window) {
    // m_opening covers the portal's phase, m_dialog the fallback's.
    if (m_opening || m_dialog)
        return;
    m_opening = true;
    auto* portal = new PortalFileChooser(this);
    const auto done = [this, portal] {
        m_opening = false;
        // Deleted later, because this runs inside a signal of the portal object.
        portal->deleteLater();
    };
    connect(portal, &PortalFileChooser::chosen, this, [this, done](const QUrl& file) {
        done();
        emit picked(file);
    });
    connect(portal, &PortalFileChooser::canceled, this, [this, done] {
        done();
        emit canceled();
    });
    // The window may be gone by the time this answer comes, hence the QPointer.
    connect(portal, &PortalFileChooser::unavailable, this, [this, done, window = QPointer<QWindow>(window)] {
        done();
        openOwnDialog(window);
    });
    // Called after the connections, since unavailable can be emitted before open() returns.
    portal->open({portalWindowName(window), m_title, kFilterName, kFilterGlob, QDir::homePath()});
}

void FilePicker::openOwnDialog(QWindow* window) {
    const QString filters = QStringLiteral("%1 (%2);;All files (*)").arg(kFilterName, kFilterGlob);
    m_dialog = new QFileDialog(nullptr, m_title, QDir::homePath(), filters);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->resize(720, 480);
    // A window of its own, kept above the program's by the window manager.
    m_dialog->winId();
    // windowHandle() is null until winId() has created the native window.
    if (window)
        m_dialog->windowHandle()->setTransientParent(window);
    connect(m_dialog, &QFileDialog::fileSelected, this,
            [this](const QString& file) { emit picked(QUrl::fromLocalFile(file)); });
    connect(m_dialog, &QFileDialog::rejected, this, &FilePicker::canceled);
    m_dialog->open();
}

} // namespace merovox
