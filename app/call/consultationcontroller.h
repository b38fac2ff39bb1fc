#pragma once

#include "consultation.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace merovox {

// The call screen's side of an attended transfer: "Consult" (a target from the transfer search, a typed
// number, or a waiting call), then "Complete transfer", "Back to ..." or hanging up the consultation; and
// what the screen shows of the consultation while it lasts. Each call screen has one.
class ConsultationController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("each call screen has its own")
    // The member consults: the first call is on hold and the screen shows both calls.
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool canComplete READ canComplete NOTIFY changed)
    Q_PROPERTY(bool completing READ completing NOTIFY changed)
    // The consultation's far party, and where it stands ("Dialing", "Consulting", "Transferring").
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString number READ number NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)

public:
    using NameLookup = std::function<QString(const QString& number, const QString& fallback)>;

    explicit ConsultationController(QObject* parent = nullptr);
    ~ConsultationController() override;

    // The screen's call, and what a consultation needs; without a clock nobody can consult.
    void setUp(sipua::Call* first, Consultation::Services services, telephony::Clock* clock, NameLookup names);

    bool active() const;
    bool canComplete() const;
    bool completing() const;
    QString name() const;
    QString number() const;
    QString statusLine() const;
    // The consultation, while it lives, for the screen to go on with when the first call ends.
    sipua::Call* keptCall() const { return m_consultation ? m_consultation->keptCall() : nullptr; }

    Q_INVOKABLE void consult(const QString& target);
    Q_INVOKABLE void consultWaiting(QObject* waitingCall);
    Q_INVOKABLE void complete();
    Q_INVOKABLE void back();
    Q_INVOKABLE void hangUp();

signals:
    void changed();

private:
    Consultation* consultation();
    ConsultationPhase phase() const;

    QPointer<sipua::Call> m_first;
    Consultation::Services m_services;
    telephony::Clock* m_clock = nullptr;
    NameLookup m_names;
    std::unique_ptr<Consultation> m_consultation;
};

} // namespace merovox
