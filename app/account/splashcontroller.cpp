/*
 * Chooses the first screen after two waits in a row: for the preferences, then for the account
 * service's version answer. Each run of start() that gets through both ends in one signal, either
 * unreachable() with texts for the failure or decided() with the screen. The preferences must be
 * ready first, because the stored user and the remember choice come from them.
 */
#include "splashcontroller.h"

#include "core/preferences.h"
#include "core/whenfinished.h"
#include "userservice.h"

namespace merovox {

void SplashController::start() {
    Preferences& preferences = Preferences::instance();
    whenFinished(preferences.whenReady(), this, [this, &preferences](QFuture<void>) {
        whenFinished(UserService().getSoftphoneUpdates(), this,
                     [this, &preferences](QFuture<std::optional<QJsonObject>> answer) {
                         try {
                             // Read for its exception alone: whether an update is due does not
                             // matter here, and UpdateCheck asks for that itself.
                             answer.result();
                         } catch (const ServiceFailure& failure) {
                             const FailureTexts texts = failureTexts(failure.kind());
                             emit unreachable(texts.title, texts.text);
                             return;
                         } catch (...) {
                             const FailureTexts texts = failureTexts(ServiceFailure::Kind::Other);
                             emit unreachable(texts.title, texts.text);
                             return;
                         }
                         emit decided(destination(preferences.getUser().has_value(), preferences.remember()));
                     });
    });
}

SplashController::Destination SplashController::destination(bool hasStoredUser, bool remember) {
    // Both are needed: a stored user without the remember choice still goes to SignIn.
    return hasStoredUser && remember ? Home : SignIn;
}

SplashController::FailureTexts SplashController::failureTexts(ServiceFailure::Kind kind) {
    if (kind == ServiceFailure::Kind::Network)
        return {QStringLiteral("No internet connection"), QStringLiteral(" ")};
    return {QStringLiteral("something wrong"), QStringLiteral("Please try again later")};
}

} // namespace merovox
