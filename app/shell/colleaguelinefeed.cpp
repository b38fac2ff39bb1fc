/*
 * Carries line states from the SIP agent to the shared ColleagueLines. The address book decides
 * which lines the agent watches, at construction and after each contactListChanged; the states
 * come back through lineStateChanged and are translated by shownState().
 */
#include "colleaguelinefeed.h"

#include "contacts/colleaguelines.h"
#include "homecontroller.h"

#include <sipua/useragent.h>

namespace merovox {

namespace {

ColleagueLines::State shownState(sipua::LineState state) {
    switch (state) {
    case sipua::LineState::Unknown:
        return ColleagueLines::Unknown;
    case sipua::LineState::Offline:
        return ColleagueLines::Offline;
    case sipua::LineState::Idle:
        return ColleagueLines::Idle;
    case sipua::LineState::Ringing:
        return ColleagueLines::Ringing;
    case sipua::LineState::OnCall:
        return ColleagueLines::OnCall;
    }
    return ColleagueLines::Unknown;
}

} // namespace

ColleagueLineFeed::ColleagueLineFeed(sipua::UserAgent& agent, QString ownExtension, QObject* parent)
    : QObject(parent)
    , m_agent(agent)
    , m_ownExtension(std::move(ownExtension)) {
    // Connected before the first watchBook(), so that a state reported while the lines are being
    // set is not missed.
    connect(&agent, &sipua::UserAgent::lineStateChanged, this, [](const QString& line, sipua::LineState state) {
        ColleagueLines::instance().setState(line, shownState(state));
    });
    connect(&HomeController::instance(), &HomeController::contactListChanged, this, &ColleagueLineFeed::watchBook);
    watchBook();
}

ColleagueLineFeed::~ColleagueLineFeed() {
    // Uses the agent, which therefore has to outlive this object. Watching ends before the states
    // are cleared, since the connection is still live here.
    m_agent.setWatchedLines({});
    ColleagueLines::instance().clear();
}

void ColleagueLineFeed::watchBook() {
    m_agent.setWatchedLines(ColleagueLines::linesToWatch(HomeController::instance().contactList(), m_ownExtension));
}

} // namespace merovox
