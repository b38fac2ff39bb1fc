/*
 * Holds the extensions a call can be transferred to and filters them as the user types.
 * getExtensions() fills the full list and signals when done; onChanged() filters that list into
 * the rows the model exposes. Refilling the list does not rerun the current query. The selection
 * is kept apart from the rows.
 */
#include "transfersearch.h"

#include "core/whenfinished.h"

#include <QJSEngine>
#include <QRegularExpression>

namespace merovox {

bool isNumeric(const QString& text) {
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+(\.\d+)?|\.\d+)([eE][+-]?\d+)?$)"));
    return number.match(text.trimmed()).hasMatch();
}

bool isWholeNumber(const QString& text) {
    static const QRegularExpression whole(QStringLiteral(R"(^[+-]?\d+$)"));
    return whole.match(text.trimmed()).hasMatch();
}

TransferSearch& TransferSearch::instance() {
    static TransferSearch search(nullptr);
    return search;
}

TransferSearch* TransferSearch::create(QQmlEngine*, QJSEngine*) {
    TransferSearch* search = &instance();
    // The instance is a static object, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(search, QJSEngine::CppOwnership);
    return search;
}

int TransferSearch::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant TransferSearch::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_results.size())
        return {};
    const Extension& extension = m_results.at(index.row());
    if (role == NameRole)
        return displayName(extension);
    if (role == ExtensionRole)
        return extension.member_extension;
    return {};
}

QHash<int, QByteArray> TransferSearch::roleNames() const {
    return {{NameRole, "name"}, {ExtensionRole, "extension"}};
}

void TransferSearch::getExtensions() {
    // Without a source the signal comes before this method returns, so callers must connect first.
    if (!m_contacts) {
        emit extensionsReady();
        return;
    }
    whenFinished(m_contacts(), this, [this](QFuture<QList<Contact>> contacts) {
        // result() rethrows a failed fetch's exception. The list is then emptied, and the signal
        // still follows so that nobody waits forever.
        try {
            setExtensions(Extension::fromContacts(contacts.result()));
        } catch (...) {
            setExtensions({});
        }
        emit extensionsReady();
    });
}

void TransferSearch::setExtensions(const QList<Extension>& extensions) {
    m_extensions = extensions;
}

void TransferSearch::onChanged(const QString& text) {
    const QString query = text.toLower();
    // An empty query is stored as no query, so hasQuery() turns false.
    if (query.isEmpty()) {
        setResults({}, std::nullopt);
        return;
    }
    const bool byNumber = isNumeric(query);
    QList<Extension> results;
    for (const Extension& extension : m_extensions) {
        // For "12" the extensions 112 and 120 match. For text, an extension without a first name
        // never matches.
        const bool matches = byNumber ? extension.member_extension.contains(query)
                                      : extension.member_name && extension.member_name->toLower().contains(query);
        if (matches)
            results.append(extension);
    }
    setResults(std::move(results), query);
}

void TransferSearch::defaultValue() {
    setResults({}, std::nullopt);
}

void TransferSearch::setResults(QList<Extension> results, std::optional<QString> query) {
    beginResetModel();
    m_results = std::move(results);
    m_query = std::move(query);
    endResetModel();
    emit queryChanged();
}

void TransferSearch::select(int row) {
    // Stores a copy, so the selection outlives the next search. A row out of range clears it.
    m_selected = row >= 0 && row < m_results.size() ? std::optional(m_results.at(row)) : std::nullopt;
    emit selectedChanged();
}

// The query "0123" with no matching extension gives "0123", while "1.5" gives an empty string.
QString TransferSearch::typedNumberTarget() const {
    return m_results.isEmpty() && m_query && isWholeNumber(*m_query) ? m_query->trimmed() : QString();
}

QString TransferSearch::selectedName() const {
    return m_selected ? displayName(*m_selected) : QString();
}

QString TransferSearch::selectedExtension() const {
    return m_selected ? m_selected->member_extension : QString();
}

QString TransferSearch::displayName(const Extension& extension) {
    return extension.member_name.value_or(QString()) + QLatin1Char(' ') + extension.lastName.value_or(QString());
}

} // namespace merovox
