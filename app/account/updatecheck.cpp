/*
 * Asks the account service for a due update and turns the answer into one signal with the prompt's
 * text, the forced flag and the download address.
 */
#include "updatecheck.h"

#include "core/logcategories.h"
#include "core/whenfinished.h"
#include "updatedecision.h"
#include "userservice.h"

#include <QDesktopServices>
#include <QJsonObject>

namespace merovox {

void UpdateCheck::run() {
    whenFinished(UserService().getSoftphoneUpdates(), this, [this](QFuture<std::optional<QJsonObject>> answer) {
        std::optional<QJsonObject> due;
        try {
            due = answer.result();
        } catch (...) {
            // A failed check is no news about versions, so nothing is announced.
            return;
        }
        // None means that this program is not older than the minimum version.
        if (!due)
            return;
        const QJsonObject data = due->value(QLatin1String("data")).toObject();
        // force_update must be a whole number; anything else fails the check.
        const std::optional<bool> forced = isUpdateForced(data.value(QLatin1String("force_update")));
        if (!forced)
            return;
        emit updateDue(QStringLiteral("New version is available ") +
                           data.value(QLatin1String("min_version")).toString(),
                       *forced, QUrl(data.value(QLatin1String("app_url")).toString()));
    });
}

void UpdateCheck::openDownloadPage(const QUrl& url) {
    // The address comes from the service's answer, and openUrl would hand other schemes, such as
    // file, to whatever program is registered for them.
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    if (!web || !QDesktopServices::openUrl(url))
        qCDebug(lcAccount).noquote() << "Could not launch" << url.toString();
}

} // namespace merovox
