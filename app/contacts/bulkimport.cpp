/*
 * Takes a contacts file through check and upload, with m_view deciding what is allowed: only a
 * file that passed chooseFile reaches Ready, and upload starts from nowhere else. The file
 * properties share viewChanged, so their fields are written before show is called.
 */
#include "bulkimport.h"

#include "contactsbackend.h"
#include "contactsfilecheck.h"
#include "core/logcategories.h"
#include "core/whenfinished.h"


namespace merovox {
BulkImport::BulkImport(QObject* parent)
    : BulkImport(ContactsBackend::current(), nullptr, parent) {}

// A template made here is a child of this object and goes with it; one passed in keeps the parent
// it has.
BulkImport::BulkImport(ContactsBackend& backend, ContactsTemplate* contactsTemplate, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_template(contactsTemplate ? contactsTemplate : new ContactsTemplate(this)) {
    connect(m_template, &ContactsTemplate::downloading, this, &BulkImport::templateDownloading);
}

bool BulkImport::notCsv() const {
    return m_importError == ContactsFileCheck::notCsvError();
}

void BulkImport::setDragging(bool dragging) {
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    emit draggingChanged();
}

void BulkImport::show(View view) {
    m_view = view;
    // Sent even when the view stays the same, since a second refused file in a row can bring
    // another path and error.
    emit viewChanged();
}

void BulkImport::forgetFile() {
    m_importError.clear();
    show(View::Start);
}

// A refused file replaces the path and the error, while m_fileName stays that of the last accepted
// one.
void BulkImport::chooseFile(const QUrl& file) {
    const ContactsFileCheck check = ContactsFileCheck::of(file);
    m_filePath = check.filePath;
    m_importError = check.error;
    if (check.accepted())
        m_fileName = check.fileName;
    show(check.accepted() ? View::Ready : View::Refused);
}

void BulkImport::dropFiles(const QList<QUrl>& files) {
    setDragging(false);
    if (!files.isEmpty())
        chooseFile(files.first());
}

void BulkImport::upload() {
    // Importing is not Ready, so a second call during an upload does nothing.
    if (m_view != View::Ready)
        return;
    show(View::Importing);
    whenFinished(m_backend.uploadContacts(m_filePath), this, [this](QFuture<bool> done) {
        bool imported = false;
        try {
            // result() rethrows what the request threw; imported then stays false, and a failure
            // ends like a refusal.
            imported = done.result();
        } catch (const std::exception& failure) {
            qCDebug(lcContacts) << "contacts upload failed:" << failure.what();
        } catch (...) {
            qCDebug(lcContacts) << "contacts upload failed";
        }
        show(View::Start);
        emit uploadFinished(imported);
    });
}

void BulkImport::openTemplate() {
    m_template->open();
}

} // namespace merovox
