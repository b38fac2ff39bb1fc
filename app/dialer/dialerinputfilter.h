#pragma once

#include <QString>
#include <QValidator>
#include <QtQml/qqmlregistration.h>

namespace merovox {

// The number field's filter: of what is typed or pasted only the digits, '-', '*' and '#' (the keys of the
// keypad) are kept; the rest of the text is left as it is. `accepted` is the text before the edit; the field
// keeps it current, and the keypad sets it to the text it writes.
class DialerInputFilter : public QValidator {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString accepted READ accepted WRITE setAccepted NOTIFY acceptedChanged)

public:
    using QValidator::QValidator;

    QString accepted() const { return m_accepted; }
    void setAccepted(const QString& text);

    State validate(QString& input, int& position) const override;

    // `after` with the characters that an edit of `before` brought in filtered; `cursor` follows.
    static QString filtered(const QString& before, const QString& after, int* cursor = nullptr);

signals:
    void acceptedChanged();

private:
    QString m_accepted;
};

} // namespace merovox
