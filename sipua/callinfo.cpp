// INFO in the dialog and DTMF tones (RFC 2833 events through the media, or dtmf-relay INFO requests).
#include "call.h"

#include "internal/dialog.h"

#include "internal/logging.h"

#include <telephony/dtmf.h>

namespace merovox::sipua {

// Sends INFO requests in the call's dialog and plays DTMF tones, over one of two paths that
// dtmfMode selects. In Info mode the tones leave at once, one request each, through sendDtmfRelay
// and sendInfo, whose responses are not looked at. Otherwise they wait in m_pendingDtmf, and
// m_dtmfTimer has sendNextDtmf hand them to the media one at a time.
bool Call::sendInfo(const QByteArray& contentType, const QByteArray& body) {
    if (m_state != State::Established || !m_context) {
        qCDebug(lcSipua).noquote() << "INFO refused: the call" << m_id << "is not established";
        return false;
    }
    SipMessage info = m_dialog->makeRequest("INFO");
    info.setBody(body, contentType);
    sendInDialog(std::move(info), {});
    return true;
}

bool Call::sendDtmfRelay(const QString& key, int durationMs) {
    return sendInfo("application/dtmf-relay",
                    "Signal=" + key.toUtf8() + "\r\nDuration=" + QByteArray::number(durationMs));
}

bool Call::sendDtmf(const QString& tones, int durationMs) {
    const QString upper = tones.toUpper();
    if (m_state != State::Established || upper.isEmpty() ||
        !std::all_of(upper.begin(), upper.end(), merovox::telephony::isDtmfTone))
        return false;
    if (m_context->dtmfMode == DtmfMode::Info) {
        for (QChar tone : upper)
            sendDtmfRelay(tone, durationMs);
        return true;
    }
    // One duration serves the whole queue, so a later call also changes tones still waiting.
    m_dtmfDurationMs = durationMs;
    m_pendingDtmf += upper;
    // An active timer means a tone or its gap still runs; its callback will reach the new tones.
    if (!m_dtmfTimer.isActive())
        sendNextDtmf();
    return true;
}

void Call::sendNextDtmf() {
    if (m_pendingDtmf.isEmpty() || !m_media)
        return;
    const char tone = char(m_pendingDtmf.front().unicode());
    m_pendingDtmf.remove(0, 1);
    m_media->sendDtmf(tone, m_dtmfDurationMs);
    // The next tone follows once this one and the inter-tone gap are over.
    m_dtmfTimer.start(m_dtmfDurationMs + kDtmfGapMs, [this] { sendNextDtmf(); });
}

} // namespace merovox::sipua
