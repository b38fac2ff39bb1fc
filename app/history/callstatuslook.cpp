/*
 * Maps a stored call status to the picture, spoken description and short label of a history card;
 * the three missed outcomes share one picture and differ only in the label.
 */
#include "callstatuslook.h"

#include "core/mycall.h"

namespace merovox {

CallStatusLook callStatusLook(std::optional<qint64> status) {
    const QString missed = QStringLiteral("qrc:/assets/images/missed_call.png");
    const QString missedDescription = QStringLiteral("Missed call");
    // A record without a status is looked up as 0.
    switch (status.value_or(0)) {
    case MyCall::kIncomingFailed:
        return {missed, missedDescription, QStringLiteral("BUSY")};
    case MyCall::kAnswered:
        return {QStringLiteral("qrc:/assets/images/Inbound_call.png"), QStringLiteral("Incoming call"),
                QString()};
    case MyCall::kDoNotDisturb:
        return {missed, missedDescription, QStringLiteral("DND")};
    case MyCall::kCancelled:
        return {missed, missedDescription, QString()};
    default:
        return {QStringLiteral("qrc:/assets/images/outbound_call.png"), QStringLiteral("Outgoing call"),
                QString()};
    }
}

} // namespace merovox
