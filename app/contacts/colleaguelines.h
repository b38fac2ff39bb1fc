#pragma once

#include "core/contact.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace merovox {

// The line states of the company's members as the PBX tells them, for their contact cards, the dialer's
// match and the transfer search. The home session feeds it from the agent; screens ask by number.
class ColleagueLines : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum State { Unknown, Offline, Idle, Ringing, OnCall };
    Q_ENUM(State)

    // No default constructor: QML would make an instance of its own with it instead of the process's.
    explicit ColleagueLines(QObject* parent)
        : QObject(parent) {}

    static ColleagueLines& instance();
    static ColleagueLines* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // The lines worth watching: the extensions among the contacts (each once), the member's own left out.
    static QStringList linesToWatch(const QList<Contact>& contacts, const QString& ownExtension);

    void setState(const QString& line, State state);
    // Every line unknown again (signed out).
    void clear();

    Q_INVOKABLE int stateOf(const QString& number) const { return m_states.value(number, Unknown); }
    // The word a screen shows for a state; empty for Unknown.
    Q_INVOKABLE static QString textFor(int state);

signals:
    void lineChanged(const QString& line);

private:
    QHash<QString, State> m_states;
};

} // namespace merovox
