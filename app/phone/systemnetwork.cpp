/*
 * Reports link state from Qt's QNetworkInformation and resolves host names under a time limit. The
 * constructor reads the state once and then follows its changes, passing each on as linkChanged.
 * Look-ups do not depend on that state: each has its own timer, and the first of answer and
 * timeout calls the callback.
 */
#include "systemnetwork.h"

#include "core/logcategories.h"

#include <QHostInfo>
#include <QNetworkInformation>
#include <QTimer>
#include <memory>

namespace merovox {
namespace {

bool isLink(QNetworkInformation::Reachability reachability) {
    // Unknown, local and site reachability count as a link too; whether names resolve beyond it is
    // left to a look-up.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

QNetworkInformation* loadNetworkInformation() {
    if (QNetworkInformation::instance())
        return QNetworkInformation::instance();
    // NetworkManager knows best where it runs; GLib's monitor serves everywhere else.
    for (const QString& backend : {QStringLiteral("networkmanager"), QStringLiteral("glib")}) {
        // QNetworkInformation is one instance for the whole process, so the first backend that
        // loads is kept, and the feature-based load below is tried only when both names fail.
        if (QNetworkInformation::load(backend))
            return QNetworkInformation::instance();
    }
    if (QNetworkInformation::load(QNetworkInformation::Feature::Reachability))
        return QNetworkInformation::instance();
    return nullptr;
}

} // namespace

SystemNetwork::SystemNetwork(std::chrono::milliseconds lookUpLimit, QObject* parent)
    : NetworkReachability(parent)
    , m_lookUpLimit(lookUpLimit) {
    QNetworkInformation* information = loadNetworkInformation();
    // Without a backend nothing is connected, so linkChanged is not emitted and m_hasLink keeps
    // its initial value.
    if (!information) {
        qCDebug(lcPhone) << "No network information backend: the network counts as connected";
        return;
    }
    m_hasLink = isLink(information->reachability());
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                const bool up = isLink(reachability);
                // Stored before the signal, so a slot that asks hasLink() gets the new state.
                m_hasLink = up;
                emit linkChanged(up);
            });
}

bool SystemNetwork::hasLink() const {
    return m_hasLink;
}

void SystemNetwork::lookUpHost(const QString& host, std::function<void(bool found)> done) {
    // Shared because both the answer and the timeout handler need the one callback.
    auto callback = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto* limit = new QTimer(this);
    limit->setSingleShot(true);
    // The timer is also the context of the look-up: if this object is destroyed, its child timer
    // goes too and `done` is not called.
    const int id = QHostInfo::lookupHost(host, limit, [callback, limit](const QHostInfo& info) {
        limit->stop();
        limit->deleteLater();
        (*callback)(info.error() == QHostInfo::NoError && !info.addresses().isEmpty() &&
                    !info.addresses().first().isNull());
    });
    // Aborting the look-up keeps a late answer from calling back a second time, just as the answer
    // stops the timer. deleteLater() is used because the timer is still emitting its signal here.
    connect(limit, &QTimer::timeout, this, [callback, limit, id] {
        QHostInfo::abortHostLookup(id);
        limit->deleteLater();
        (*callback)(false);
    });
    limit->start(m_lookUpLimit);
}

} // namespace merovox
