#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace merovox::sipua {
class Call;
}

namespace merovox {

// The in-call keypad: the digits sent so far, and one INFO (application/dtmf-relay) per key.
class CallKeypad : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A call screen's keypad comes with its controller.")
    Q_PROPERTY(QString text READ text WRITE typeText NOTIFY textChanged)

public:
    // How long each key's tone lasts, as the INFO states it.
    static constexpr int kToneMs = 10;

    using QObject::QObject;

    void setCall(sipua::Call* call) { m_call = call; }

    QString text() const { return m_text; }
    // A key: shown in the field and sent as one INFO.
    Q_INVOKABLE void pressKey(const QString& key);
    // The field typed into with the keyboard; a digit added at the end is sent like its key.
    void typeText(const QString& text);
    Q_INVOKABLE void deleteLastDigit();
    Q_INVOKABLE void clearDigits();

signals:
    void textChanged();

private:
    QPointer<sipua::Call> m_call;
    QString m_text;
};

} // namespace merovox
