/*
 * Plays the far end of a SIP call so that tests can drive the agent message by message. One of the
 * two call starters brings a call to ringing or established and keeps the INVITE that opened it;
 * requests built later take their dialog headers from that stored INVITE. Messages the agent sends
 * wait in a queue and are used up as they are read, while its call events pile up in callEvents
 * until a test clears them. An incoming call left ringing has no ourTag yet, so the test must copy
 * it from the 200 before it builds further requests.
 */
#pragma once

#include "agentharness.h"

#include <QTest>
#include <sipua/testing/fakemedia.h>

// A registered agent with a fake media engine, the call events it reports, and a scripted far end that speaks
// in the dialog of the call under test.
class CallHarness : public AgentHarness {
public:
    merovox::sipua::testing::FakeMediaFactory media{&clock};
    QList<std::pair<merovox::sipua::Call*, merovox::sipua::CallEvent>> callEvents;
    merovox::sipua::SipMessage ourInvite;  // outgoing calls: our INVITE as sent
    merovox::sipua::SipMessage peerInvite; // incoming calls: the INVITE the peer sent
    QByteArray ourTag;            // incoming calls: our To tag
    // Raised before use, so the first request of the peer has CSeq 101, well above the 1 of its
    // INVITE.
    quint32 peerCseq = 100;
    int peerBranch = 0;

    CallHarness() {
        agent.setMediaFactory(&media);
        QObject::connect(&agent, &merovox::sipua::UserAgent::callEvent,
                         [this](merovox::sipua::Call* call, const merovox::sipua::CallEvent& event) {
                             callEvents.append({call, event});
                         });
    }

    QList<merovox::sipua::CallEvent::Kind> kinds() const {
        QList<merovox::sipua::CallEvent::Kind> list;
        for (const auto& [call, event] : callEvents)
            list.append(event.kind);
        return list;
    }

    // Contact and Record-Route go only on 101 to 299, the answers that can set up a dialog. The
    // agent's later requests are addressed and routed by them, so the BYE tests depend on these
    // two values.
    static merovox::sipua::SipMessage reply(const merovox::sipua::SipMessage& request, int status,
                                            const QByteArray& sdp = {}) {
        merovox::sipua::SipMessage response = merovox::sipua::testing::answer(request, status);
        if (status > 100 && status < 300) {
            response.addHeader("Contact", "<sip:202@peer.invalid;transport=ws>");
            response.addHeader("Record-Route", "<sip:127.0.0.1:5060;transport=ws;lr>");
        }
        if (!sdp.isEmpty())
            response.setBody(sdp, "application/sdp");
        return response;
    }

    // Places a call to 202 and brings it to the state the peer's answers lead to: "ringing" (180) or
    // "established" (200 and our ACK).
    merovox::sipua::Call* outgoing(const QByteArray& upTo = "established") {
        merovox::sipua::Call* call =
            agent.call(QStringLiteral("202"), std::make_shared<merovox::sipua::testing::FakeStream>());
        auto invite = next("INVITE");
        if (!call || !invite)
            return nullptr;
        ourInvite = *invite;
        peer().sendMessage(reply(ourInvite, 100));
        peer().sendMessage(reply(ourInvite, 180));
        if (upTo == "established") {
            peer().sendMessage(reply(
                ourInvite, 200,
                merovox::sipua::testing::FakeMediaFactory::sdp(merovox::sipua::MediaDirection::SendRecv)));
            // Reading the ACK here also proves that the agent took the 200.
            if (!next("ACK"))
                return nullptr;
        }
        return call;
    }

    // The peer calls us; "ringing" or "established" (answered by us and acknowledged by the peer).
    merovox::sipua::Call* incoming(const QByteArray& upTo = "established",
                                   const QList<merovox::sipua::HeaderField>& extra = {}) {
        // Branch, Call-ID and From tag are fixed, so a harness can take one incoming call; a
        // second INVITE would look like a repeat of the first.
        peerInvite = merovox::sipua::SipMessage::request("INVITE", "sip:ours@x.invalid;transport=ws");
        peerInvite.addHeader("Via", "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bKinvite");
        peerInvite.addHeader("From", "\"Sam Rivera\" <sip:202@demo.merovox.test>;tag=caller");
        peerInvite.addHeader("To", "<sip:201@demo.merovox.test>");
        peerInvite.addHeader("Call-ID", "incoming-1");
        peerInvite.addHeader("CSeq", "1 INVITE");
        peerInvite.addHeader("Contact", "<sip:202@peer.invalid;transport=ws>");
        for (const auto& field : extra)
            peerInvite.addHeader(field.name, field.value);
        peerInvite.setBody(
            merovox::sipua::testing::FakeMediaFactory::sdp(merovox::sipua::MediaDirection::SendRecv),
            "application/sdp");
        peer().sendMessage(peerInvite);
        // No event loop runs between sending and this check: the agent has to report the call
        // while the INVITE is being delivered.
        if (callEvents.isEmpty())
            return nullptr;
        merovox::sipua::Call* call = callEvents.last().first;
        if (upTo == "established") {
            call->answer(std::make_shared<merovox::sipua::testing::FakeStream>());
            std::optional<merovox::sipua::SipMessage> ok;
            // Empties the queue, so the 100 and 180 are gone for an established call. With
            // "ringing" they stay queued for the test to read or clear.
            while (auto message = peer().takeMessage())
                if (message->isResponse() && message->statusCode() == 200)
                    ok = message;
            if (!ok)
                return nullptr;
            ourTag = ok->toTag();
            // An ACK carries the CSeq number of its INVITE, here 1, so the counter is left alone.
            peer().sendMessage(peerRequest("ACK", 1));
        }
        return call;
    }

    // A request of the far end in the dialog of the current call.
    merovox::sipua::SipMessage peerRequest(const QByteArray& method, quint32 cseq = 0) {
        merovox::sipua::SipMessage request =
            merovox::sipua::SipMessage::request(method, "sip:ours@x.invalid;transport=ws");
        request.addHeader("Via",
                          "SIP/2.0/WS 127.0.0.1:5060;branch=z9hG4bKpeer" + QByteArray::number(++peerBranch));
        // An INVITE from the peer wins if there is one. On calls we placed, From and To swap
        // sides, and "peer-tag" has to equal the tag in the peer's answers.
        if (!peerInvite.method().isEmpty()) {
            request.addHeader("From", peerInvite.header("From"));
            request.addHeader("To", peerInvite.header("To") + ";tag=" + ourTag);
            request.addHeader("Call-ID", peerInvite.callId());
        } else {
            request.addHeader("From", ourInvite.header("To") + ";tag=peer-tag");
            request.addHeader("To", ourInvite.header("From"));
            request.addHeader("Call-ID", ourInvite.callId());
        }
        request.addHeader("CSeq", QByteArray::number(cseq ? cseq : ++peerCseq) + ' ' + method);
        return request;
    }

    // The next response the agent sent.
    std::optional<merovox::sipua::SipMessage> nextResponse() {
        while (auto message = peer().takeMessage())
            if (message->isResponse())
                return message;
        return std::nullopt;
    }
};
