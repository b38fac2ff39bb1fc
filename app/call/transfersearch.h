#pragma once

#include "core/contact.h"
#include "core/extension.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace merovox {

// A decimal number, surrounding white space ignored: optional sign, digits with an optional point and
// fraction (or a point and digits), optional exponent.
bool isNumeric(const QString& text);
// An optional sign and digits only, surrounding white space ignored.
bool isWholeNumber(const QString& text);

// The transfer targets: the company's extensions (from the kind-3 contacts) and the search over them that
// the transfer dialog shows. A number searches inside the extensions' digits, anything else inside the
// members' first names.
class TransferSearch : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY queryChanged)
    Q_PROPERTY(QString extensionQuery READ extensionQuery NOTIFY queryChanged)
    Q_PROPERTY(bool queryIsNumeric READ queryIsNumeric NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY queryChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedExtension READ selectedExtension NOTIFY selectedChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, ExtensionRole };
    // The address book as the program has it; it may have to be fetched first.
    using ContactSource = std::function<QFuture<QList<Contact>>()>;

    // No default constructor: QML would make an instance of its own with it instead of the process's.
    explicit TransferSearch(QObject* parent)
        : QAbstractListModel(parent) {}

    static TransferSearch& instance();
    static TransferSearch* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    void setContactSource(ContactSource source) { m_contacts = std::move(source); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Builds the extensions from the contacts; extensionsReady follows (also when the contacts failed).
    Q_INVOKABLE void getExtensions();
    void setExtensions(const QList<Extension>& extensions);
    const QList<Extension>& extensions() const { return m_extensions; }
    const QList<Extension>& extensionResults() const { return m_results; }

    Q_INVOKABLE void onChanged(const QString& text);
    Q_INVOKABLE void defaultValue();
    Q_INVOKABLE void select(int row);

    bool hasQuery() const { return m_query.has_value(); }
    QString extensionQuery() const { return m_query.value_or(QString()); }
    bool queryIsNumeric() const { return m_query && isNumeric(*m_query); }
    int count() const { return int(m_results.size()); }
    // The typed number the no-match panel transfers to (sign and leading zeros kept); empty while extensions
    // match or when the query is not a whole number.
    Q_INVOKABLE QString typedNumberTarget() const;

    QString selectedName() const;
    QString selectedExtension() const;

    // "first last" of an extension, a missing last name counting as empty.
    static QString displayName(const Extension& extension);

signals:
    void extensionsReady();
    void queryChanged();
    void selectedChanged();

private:
    void setResults(QList<Extension> results, std::optional<QString> query);

    ContactSource m_contacts;
    QList<Extension> m_extensions;
    QList<Extension> m_results;
    std::optional<QString> m_query;
    std::optional<Extension> m_selected;
};

} // namespace merovox
