#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace merovox::sipua {
class Call;
}

namespace merovox {

// A call waiting behind the call on screen, as the waiting list shows it.
struct WaitingCall {
    QString id;
    QString remoteIdentity;
    QString remoteDisplayName;
    QPointer<sipua::Call> call;

    static WaitingCall of(sipua::Call* call);
};

// The live-call state of the whole run: the calls that wait behind the call on screen (call waiting), in the
// order they came, and whether a call screen is open. The waiting list is a list model for the call screen.
class CallController : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool callScreenOpen READ callScreenOpen WRITE setCallScreenOpen NOTIFY callScreenOpenChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NumberRole, DisplayNameRole, CallRole };
    static constexpr int kCapacity = 4;

    // No default constructor: QML would make an instance of its own with it instead of the process's.
    explicit CallController(QObject* parent)
        : QAbstractListModel(parent) {}

    static CallController& instance();
    static CallController* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return m_queue.size(); }
    const QList<WaitingCall>& callQueue() const { return m_queue; }
    // The call at a position of the list; null when there is none or it is gone.
    Q_INVOKABLE QObject* callAt(int index) const;

    // Appends the call while the list holds fewer than kCapacity calls.
    void addCallToQueuefromList(const WaitingCall& call);
    // Removes every entry of that identifier.
    void removeCallToQueuefromList(const QString& id);
    Q_INVOKABLE void removeCall(int index);

    bool callScreenOpen() const { return m_callScreenOpen; }
    void setCallScreenOpen(bool open);

    // Asks the call screen to answer `call` (from outside the screen, e.g. a desktop notification): the call
    // on screen, or one waiting behind it.
    void requestAnswer(QObject* call) { emit answerRequested(call); }
    // The call screen has sent its answer on its way (the agent reports it accepted once the answer has
    // left, which may wait for the media's candidates); the ringtone need not wait for that.
    void announceAnswering(QObject* call) { emit answering(call); }
    // A call screen places a consultation: the calls placed meanwhile are consultations.
    void setPlacingConsultation(bool placing) { m_placingConsultation = placing; }
    bool isPlacingConsultation() const { return m_placingConsultation; }

signals:
    void answerRequested(QObject* call);
    void answering(QObject* call);
    void countChanged();
    void callScreenOpenChanged();

private:
    QList<WaitingCall> m_queue;
    bool m_callScreenOpen = false;
    bool m_placingConsultation = false;
};

} // namespace merovox
