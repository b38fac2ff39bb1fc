/*
 * Reacts to the SIP agent's call events and carries out the operations asked of the bot.
 * onCallEvent() is the entry for events: it turns each into a line of text, answers incoming calls
 * and adds new calls to m_calls, from which current() picks the one that hangup(), hold() and the
 * like act on. call(), callReplacing() and carryOutTransfer() place calls through the agent, with
 * a stream from capture(). m_calls holds guarded pointers and does not own the calls, so an entry
 * turns null when its call is deleted.
 */
#include "bot.h"

#include "botlogging.h"

#include <callmedia/enginestream.h>
#include <iterator>
#include <media/mediaengine.h>
#include <sipua/internal/replaces.h>
#include <sipua/internal/targeturi.h>
#include <sipua/useragent.h>

namespace merovox::bot {

namespace sipua = merovox::sipua;

using callmedia::EngineStream;
using sipua::Call;
using sipua::CallEvent;

Q_LOGGING_CATEGORY(lcBot, "merovox.bot")

namespace {

QString kindText(CallEvent::Kind kind) {
    // Indexed by the enum value, so the order must follow CallEvent::Kind. The assertion compares
    // only the length with the last kind, Reconnected: it catches a missing name, but not two
    // swapped ones. Control clients match on these words too.
    static const char* const kNames[] = {"none",     "stream", "unmuted", "muted",     "connecting",
                                         "progress", "failed", "ended",   "accepted",  "confirmed",
                                         "refer",    "hold",   "unhold",  "initiation", "replaced",
                                         "reconnecting", "reconnected"};
    static_assert(std::size(kNames) == CallEvent::Reconnected + 1);
    return QString::fromLatin1(kNames[kind]);
}

const QString kNoCall = QStringLiteral("no call");

} // namespace

Bot::Bot(sipua::UserAgent& agent, media::MediaEngine& engine, QString microphone, QObject* parent)
    : QObject(parent)
    , m_agent(agent)
    , m_engine(engine)
    , m_microphone(std::move(microphone)) {
    // Installed once for the engine; setSendLoss() later changes just the percentage.
    m_engine.setSendFilter(m_sendLoss.filter());
    connect(&m_agent, &sipua::UserAgent::callEvent, this, &Bot::onCallEvent);
}

sipua::MediaStreamPtr Bot::capture() {
    // "exact" asks for this very device rather than a preferred one, which matters when several
    // bots run side by side, each with its own microphone.
    const QVariantMap exact{{QStringLiteral("exact"), m_microphone}};
    const QVariantMap audio{{QStringLiteral("deviceId"), exact}};
    return EngineStream::wrap(m_engine.getUserMedia({{QStringLiteral("audio"), audio}}));
}

void Bot::onCallEvent(Call* call, const CallEvent& event) {
    QString text = kindText(event.kind) + QLatin1Char(' ') + event.originatorText();
    if (event.cause != sipua::CallCause::None)
        text += QLatin1Char(' ') + event.causeText();
    if (!event.referTarget.isEmpty())
        text += QLatin1Char(' ') + event.referTarget;
    qCInfo(lcBot, "call %s: %s", qPrintable(call->id()), qPrintable(text));
    // Listeners hear of an event before the bot acts on it, so the initiation line of an incoming
    // call goes out ahead of the bot's answer to it.
    emit callEventText(text);

    if (event.kind == CallEvent::Refer && m_acceptsTransfers)
        carryOutTransfer(call, event.referTarget);
    if (event.kind != CallEvent::CallInitiation)
        return;
    // Ended and deleted calls leave before the append. The list stays in order of initiation,
    // newest last, which current() relies on.
    m_calls.removeIf([](const QPointer<Call>& known) { return !known || known->isEnded(); });
    m_calls.append(call);
    connect(call, &Call::infoReceived, this, [this](const QByteArray&, const QByteArray& body) {
        emit callEventText(QStringLiteral("info ") + QString::fromUtf8(body).simplified());
    });
    connect(call, &Call::toneReceived, this,
            [this](QChar tone) { emit callEventText(QStringLiteral("tone ") + tone); });
    // Outgoing calls pass here as well, since nothing else fills m_calls; they got their stream
    // when they were placed.
    if (call->direction() == Call::Direction::Incoming)
        call->answer(capture());
}

Call* Bot::current() const {
    // Walks back from the newest entry: with call A live and a later call B ended, the result is
    // A.
    for (auto call = m_calls.crbegin(); call != m_calls.crend(); ++call) {
        if (*call && !(*call)->isEnded())
            return *call;
    }
    return nullptr;
}

QString Bot::call(const QString& target, QString* callId) {
    Call* call = m_agent.call(target, capture());
    // On a refusal callId keeps what the caller had in it; it is written only once there is a
    // call.
    if (!call)
        return QStringLiteral("call refused (not registered or unusable target)");
    *callId = call->id();
    return {};
}

QString Bot::callReplacing(const QString& target, const QByteArray& replaces, QString* callId) {
    const auto parsed = sipua::Replaces::parse(replaces);
    auto uri = sipua::targetUri(target, *sipua::SipUri::parse("sip:" + m_agent.settings().uri.toUtf8()));
    if (!parsed || !uri)
        return QStringLiteral("call-replacing needs a target and callid;to-tag=...;from-tag=...");
    const QByteArray referTo = sipua::referToReplacing(*uri, *parsed);
    // The Replaces value travels inside the Refer-To value, which is handed on without its first
    // and last character: of 40 characters, the 38 in between.
    Call* call = m_agent.callForTransfer(QString::fromUtf8(referTo.mid(1, referTo.size() - 2)), capture());
    if (!call)
        return QStringLiteral("call refused (not registered or unusable target)");
    *callId = call->id();
    return {};
}

QString Bot::hangup() {
    Call* call = current();
    if (!call)
        return kNoCall;
    return call->hangup() ? QString() : QStringLiteral("hang-up refused");
}

QString Bot::hold() {
    Call* call = current();
    if (!call)
        return kNoCall;
    return call->hold() ? QString() : QStringLiteral("hold refused");
}

QString Bot::unhold() {
    Call* call = current();
    if (!call)
        return kNoCall;
    return call->unhold() ? QString() : QStringLiteral("unhold refused");
}

QString Bot::sendDtmf(const QString& tones) {
    Call* call = current();
    if (!call)
        return kNoCall;
    return call->sendDtmf(tones) ? QString() : QStringLiteral("tones refused");
}

QString Bot::sendInfo(const QByteArray& contentType, const QByteArray& body) {
    Call* call = current();
    if (!call)
        return kNoCall;
    return call->sendInfo(contentType, body) ? QString() : QStringLiteral("INFO refused");
}

QString Bot::refer(const QString& target) {
    Call* call = current();
    if (!call)
        return kNoCall;
    return call->refer(target) ? QString() : QStringLiteral("REFER refused");
}

void Bot::carryOutTransfer(Call* referrer, const QString& target) {
    Call* onward = m_agent.callForTransfer(target, capture());
    if (!onward)
        return;
    // The transfer is taken only once the onward call exists, so a call that could not be placed
    // leaves the REFER untaken.
    referrer->takeTransfer();
    // The referrer is the connection's context: when it is deleted the connection goes too, and
    // the captured pointer is not used afterwards.
    connect(onward, &Call::event, referrer, [referrer](const CallEvent& event) {
        if (event.kind == CallEvent::Confirmed)
            referrer->reportTransfer(200);
        else if (event.kind == CallEvent::Failed)
            referrer->reportTransfer(event.statusCode >= 300 ? event.statusCode : 503);
    });
}

void Bot::setSendLoss(int percent) {
    m_sendLoss.setPercent(percent);
}

QString Bot::peers() const {
    QStringList peers;
    for (const QPointer<Call>& call : m_calls)
        if (call && call->isEstablished())
            peers.append(call->remoteIdentity());
    return peers.isEmpty() ? QStringLiteral("none") : peers.join(QLatin1Char(' '));
}

QString Bot::status() const {
    const Call* call = current();
    if (!call)
        return QStringLiteral("idle");
    // Hold is tested first, so an established call on hold reads "held"; "pending" is what remains
    // when neither test holds.
    const char* state = call->isOnHold() ? "held" : call->isEstablished() ? "established" : "pending";
    return call->id() + QLatin1Char(' ') + QLatin1String(state);
}

} // namespace merovox::bot
