#pragma once

#include "phone/ringtoneplayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace merovox {

class Preferences;

// The state of the call-options page: the call-waiting and do-not-disturb switches, stored as they change,
// and the ringtone choice with its preview. The preview plays through the program's one ringtone player
// and stops when another ringtone is chosen or the page closes.
class CallOptions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool callWaiting READ callWaiting WRITE setCallWaiting NOTIFY callWaitingChanged)
    Q_PROPERTY(bool dnd READ dnd WRITE setDnd NOTIFY dndChanged)
    Q_PROPERTY(QStringList ringtoneNames READ ringtoneNames CONSTANT)
    // The chosen ringtone, "Default Ringtone" when none is chosen.
    Q_PROPERTY(QString ringtone READ ringtone NOTIFY ringtoneChanged)
    Q_PROPERTY(bool previewing READ previewing NOTIFY previewingChanged)
    Q_PROPERTY(merovox::RingtonePlayer* player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    // Over the process's preferences.
    explicit CallOptions(QObject* parent = nullptr);
    explicit CallOptions(Preferences& preferences, QObject* parent = nullptr);
    ~CallOptions() override;

    // Reads the stored choices: call waiting (on when never stored) and do-not-disturb (off when never
    // stored) are stored again when they differ from the switches' first position, off; so the first visit
    // stores call waiting as on.
    Q_INVOKABLE void open();

    bool callWaiting() const { return m_callWaiting; }
    // Stores the value under "callwaiting", then announces it.
    void setCallWaiting(bool on);
    bool dnd() const { return m_dnd; }
    // Stores the value under "DND", then announces it.
    void setDnd(bool on);

    QStringList ringtoneNames() const;
    QString ringtone() const;
    // Ends a running preview and stores the choice under "ringtones".
    Q_INVOKABLE void chooseRingtone(const QString& name);
    bool previewing() const { return m_previewing; }
    // Plays the chosen ringtone once, or stops the preview that is playing.
    Q_INVOKABLE void togglePreview();

    RingtonePlayer* player() const { return m_player; }
    void setPlayer(RingtonePlayer* player);

signals:
    void callWaitingChanged();
    void dndChanged();
    void ringtoneChanged();
    void previewingChanged();
    void playerChanged();

private:
    void setPreviewing(bool previewing);
    void stopPreview();

    Preferences& m_preferences;
    QPointer<RingtonePlayer> m_player;
    bool m_callWaiting = false;
    bool m_dnd = false;
    std::optional<QString> m_ringtone;
    bool m_previewing = false;
};

} // namespace merovox
