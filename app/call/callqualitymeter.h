#pragma once

#include "callquality.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <sipua/media.h>

namespace merovox::sipua {
class Call;
}

namespace merovox {

// Reads a call's quality figures every two seconds while active and rates them. The loss is that of the
// last interval, so that a call recovers its rating once the network does; the rating is unknown until the
// far end's first report gives a round-trip time.
class CallQualityMeter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* call READ callObject WRITE setCall NOTIFY callChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool known READ known NOTIFY ratingChanged)
    Q_PROPERTY(QString level READ level NOTIFY ratingChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY ratingChanged)
    Q_PROPERTY(QString details READ details NOTIFY ratingChanged)

public:
    static constexpr int kIntervalMs = 2000;

    explicit CallQualityMeter(QObject* parent = nullptr);

    QObject* callObject() const;
    void setCall(QObject* call);
    bool active() const { return m_timer.isActive(); }
    void setActive(bool active);

    bool known() const { return m_figures.has_value(); }
    // "good", "fair" or "poor"; empty while unknown.
    QString level() const;
    QString accessibleName() const;
    QString details() const;

    // One reading of the call's figures (totals since its media started).
    void take(const sipua::CallStats& stats);

signals:
    void callChanged();
    void activeChanged();
    void ratingChanged();

private:
    void read();

    QPointer<sipua::Call> m_call;
    QTimer m_timer;
    qint64 m_lostBefore = 0;
    quint64 m_receivedBefore = 0;
    std::optional<CallQualityFigures> m_figures;
};

} // namespace merovox
