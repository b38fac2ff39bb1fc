#include "callstatuslook.h"

#include "core/mycall.h"

namespace merovox {

CallStatusLook callStatusLook(std::optional<qint64> status) {
    const QString missed = QStringLiteral("qrc:/assets/images/missed_call.png");
    switch (status.value_or(0)) {
    case MyCall::kIncomingFailed:
        return {missed, QStringLiteral("BUSY")};
    case MyCall::kAnswered:
        return {QStringLiteral("qrc:/assets/images/Inbound_call.png"), QString()};
    case MyCall::kDoNotDisturb:
        return {missed, QStringLiteral("DND")};
    case MyCall::kCancelled:
        return {missed, QString()};
    default:
        return {QStringLiteral("qrc:/assets/images/outbound_call.png"), QString()};
    }
}

} // namespace merovox
