#pragma once

#include <QChar>

namespace merovox::telephony {

// The sixteen DTMF tones in the order of their telephone-event codes (RFC 4733 section 3.2): 0-9, *, #, A-D.
inline constexpr char16_t kDtmfTones[] = u"0123456789*#ABCD";

// The telephone-event code of a tone (letters in either case), or -1 when the character is no tone.
constexpr int dtmfEvent(QChar tone) {
    const char16_t upper =
        tone >= u'a' && tone <= u'd' ? char16_t(tone.unicode() - u'a' + u'A') : tone.unicode();
    for (int event = 0; event < 16; ++event) {
        if (kDtmfTones[event] == upper)
            return event;
    }
    return -1;
}

constexpr bool isDtmfTone(QChar tone) {
    return dtmfEvent(tone) >= 0;
}

// The tone of a telephone-event code, or a null character for a code that is no tone.
constexpr QChar dtmfTone(int event) {
    return event >= 0 && event < 16 ? QChar(kDtmfTones[event]) : QChar();
}

} // namespace merovox::telephony
