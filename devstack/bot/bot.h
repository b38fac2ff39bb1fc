#pragma once

#include "sendloss.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <sipua/call.h>

namespace merovox::sipua {
class UserAgent;
}

namespace merovox::media {
class MediaEngine;
}

namespace merovox::bot {

// A member that answers every call at once with its microphone, and that places and steers calls on
// request. The operations act on the newest call that has not ended; each answers an error text, empty on
// success. Transfers asked of it are declined, or, once accepted, carried out: it calls the target and
// tells the referrer how that call went; a
// target with Replaces (an attended transfer) takes the target's call with the referrer over.
class Bot final : public QObject {
    Q_OBJECT
public:
    Bot(sipua::UserAgent& agent, media::MediaEngine& engine, QString microphone, QObject* parent = nullptr);

    QString call(const QString& target, QString* callId);
    // A call to `target` whose INVITE carries `replaces` ("callid;to-tag=a;from-tag=b"): what a transferee
    // sends, here with whatever dialog the caller names (a test of the far end's checks).
    QString callReplacing(const QString& target, const QByteArray& replaces, QString* callId);
    QString hangup();
    QString hold();
    QString unhold();
    QString sendDtmf(const QString& tones);
    QString sendInfo(const QByteArray& contentType, const QByteArray& body);
    QString refer(const QString& target);
    void setAcceptsTransfers(bool accepts) { m_acceptsTransfers = accepts; }
    // Drops this share in percent of the audio packets the bot sends, in every call, as a lossy path would.
    void setSendLoss(int percent);
    // "idle", or "<call id> <state>" with state one of pending, established, held.
    QString status() const;
    // Who the bot talks to: the far parties of its established calls ("901 902"), or "none".
    QString peers() const;

signals:
    // Every event of every call, as one line of text: "<kind> <originator>[ <cause>]".
    void callEventText(const QString& text);

private:
    void onCallEvent(sipua::Call* call, const sipua::CallEvent& event);
    sipua::Call* current() const;
    sipua::MediaStreamPtr capture();
    void carryOutTransfer(sipua::Call* referrer, const QString& target);

    sipua::UserAgent& m_agent;
    media::MediaEngine& m_engine;
    SendLoss m_sendLoss;
    QString m_microphone;
    QList<QPointer<sipua::Call>> m_calls;
    bool m_acceptsTransfers = false;
};

} // namespace merovox::bot
