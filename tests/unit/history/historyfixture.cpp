/*
 * Gives the history page tests a fixed listing of calls, by replacing all groups of one model with
 * three days, the same days with one more call, or nothing.
 */
#include "historyfixture.h"

#include <QDateTime>

namespace merovox::testing {
namespace {

MyCall call(const char* number, qint64 status, QDate date, QTime time) {
    const QDateTime moment(date, time);
    return {QStringLiteral("17"), QStringLiteral("Sam Rivera"), QString::fromLatin1(number), status,
            Instant(std::chrono::milliseconds(moment.toMSecsSinceEpoch()))};
}

// A fixed date keeps the listing independent of the clock; the day labels below are plain text and
// have to be changed along with it.
const QDate kToday(2024, 12, 10);

CallHistoryGroups listing(bool withNewCall) {
    CallHistoryDay today{QStringLiteral("Today"),
                         {call("201", MyCall::kIncomingFailed, kToday, {15, 7}),
                          call("202", MyCall::kCancelled, kToday, {11, 30}),
                          call("555", MyCall::kAnswered, kToday, {9, 5})}};
    if (withNewCall)
        today.calls.prepend(call("299", MyCall::kOutgoing, kToday, {16, 0}));
    // The space after 204 is part of the number.
    return {today,
            {QStringLiteral("yesterday"), {call("204 ", MyCall::kOutgoing, kToday.addDays(-1), {20, 0})}},
            {QStringLiteral("Dec 5, 2024"), {call("205", MyCall::kDoNotDisturb, {2024, 12, 5}, {8, 0})}}};
}

} // namespace

void HistoryFixture::fill() {
    m_history.setContactNames(ContactNames({{1, "Ann", "Smith", std::nullopt, 0, "555", "17"}}));
    m_history.setGroups(listing(false));
}

void HistoryFixture::clear() {
    m_history.setGroups({});
}

void HistoryFixture::recordNewCall() {
    m_history.setGroups(listing(true));
}

} // namespace merovox::testing
