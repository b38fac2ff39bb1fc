/*
 * Keeps the keypad's text and sends a tone for each key while there is a call. Keys and typed
 * digits meet in pressKey; other edits change only the text.
 */
#include "callkeypad.h"

#include <sipua/call.h>

namespace merovox {

void CallKeypad::pressKey(const QString& key) {
    m_text += key;
    emit textChanged();
    if (m_call)
        m_call->sendDtmfRelay(key, kToneMs);
}

void CallKeypad::typeText(const QString& text) {
    if (text == m_text)
        return;
    // From "12", "123" sends 3, but "132" just replaces the text and sends nothing.
    const bool oneMoreDigit = text.size() == m_text.size() + 1 && text.startsWith(m_text);
    if (oneMoreDigit) {
        const QChar typed = text.back();
        // Any other character is not kept; the signal makes the field read the old text again.
        if (typed >= QLatin1Char('0') && typed <= QLatin1Char('9'))
            pressKey(typed);
        else
            emit textChanged();
        return;
    }
    m_text = text;
    emit textChanged();
}

void CallKeypad::deleteLastDigit() {
    if (m_text.isEmpty())
        return;
    m_text.chop(1);
    emit textChanged();
}

void CallKeypad::clearDigits() {
    if (m_text.isEmpty())
        return;
    m_text.clear();
    emit textChanged();
}

} // namespace merovox
