/*
 * Supplies the contact pages' tests with address books, scratch files and file drags. The filling
 * and clearing methods give the current model a whole new list, while forgetting swaps the model
 * itself and signals it so that bindings follow. Drags are Qt events sent straight to the target's
 * window, and a drop first replays the enter and move, sharing their data.
 */
#include "pagesfixture.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QQuickWindow>

namespace merovox::testing {
namespace {

// The result has no parent, so the caller owns it.
QMimeData* uriList(const QVariantList& urls) {
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const QVariant& url : urls)
        list.append(url.toUrl());
    data->setUrls(list);
    return data;
}

QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

ContactPagesFixture::ContactPagesFixture() = default;

// Defined here, where QMimeData is complete; the header only declares it, and the unique_ptr needs
// the full type to delete it.
ContactPagesFixture::~ContactPagesFixture() = default;

void ContactPagesFixture::fillContacts() {
    // "smith" occurs in Ann's and Bob's last names and in Carla's company, but nowhere in Dan's
    // entry, which also has no number.
    m_contacts->setContacts({
        {1, "Ann", "Smith", "Acme", Contact::kNotShared, "+15550100", "17"},
        {2, "Bob", "Smithers", std::nullopt, Contact::kShared, "5550101", "18"},
        {3, "Carla", "Jones", "Blacksmith Forge", Contact::kExtension, "201", "0"},
        {4, "Dan", std::nullopt, std::nullopt, Contact::kShared, std::nullopt, "17"},
    });
}

void ContactPagesFixture::fillNumberedContacts(int count) {
    QList<Contact> contacts;
    for (int n = 1; n <= count; ++n)
        contacts.append({n, "Member", QString::number(n), std::nullopt, Contact::kNotShared,
                            QString::number(1000 + n), "17"});
    m_contacts->setContacts(contacts);
}

void ContactPagesFixture::clearContacts() {
    // Drops the query first, so that it does not filter the next list.
    m_contacts->search(QString());
    m_contacts->setContacts({});
}

void ContactPagesFixture::forgetContacts() {
    // Pages still alive rebind to the new model; the old one goes once their bindings have moved.
    m_contacts.release()->deleteLater();
    m_contacts = unanswered();
    emit contactsChanged();
}

std::unique_ptr<ContactListModel> ContactPagesFixture::unanswered() {
    return std::make_unique<ContactListModel>([] { return std::optional<qint64>(17); });
}

QUrl ContactPagesFixture::makeFile(const QString& name, qint64 size) {
    QFile file(m_files.filePath(name));
    // Resizing sets the length without writing any content.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot make %s", qPrintable(name));
    return QUrl::fromLocalFile(file.fileName());
}

QUrl ContactPagesFixture::missingFile(const QString& name) const {
    return QUrl::fromLocalFile(m_files.filePath(name));
}

void ContactPagesFixture::dragEnter(QQuickItem* target, const QVariantList& urls) {
    // The window may look at the dragged data until the drag ends, so it lives until the next drag.
    m_dragData.reset(uriList(urls));
    QMimeData* data = m_dragData.get();
    QDragEnterEvent enter(centreOf(target), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after delivery, so the enter is handled before the move.
    QCoreApplication::sendEvent(target->window(), &enter);
    QDragMoveEvent move(centreOf(target), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->window(), &move);
}

void ContactPagesFixture::dragLeave(QQuickItem* target) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(target->window(), &leave);
}

void ContactPagesFixture::drop(QQuickItem* target, const QVariantList& urls) {
    dragEnter(target, urls);
    QDropEvent drop(centreOf(target), Qt::CopyAction, m_dragData.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->window(), &drop);
}

} // namespace merovox::testing
