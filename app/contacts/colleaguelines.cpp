/*
 * Keeps one process-wide table from line to state and tells listeners which line changed. Unknown
 * is stored as absence, so a line never reported and a line set back to Unknown look the same to
 * stateOf.
 */
#include "colleaguelines.h"

#include "core/extension.h"

#include <QJSEngine>

namespace merovox {

ColleagueLines& ColleagueLines::instance() {
    static ColleagueLines lines(nullptr);
    return lines;
}

ColleagueLines* ColleagueLines::create(QQmlEngine*, QJSEngine*) {
    ColleagueLines* lines = &instance();
    // The instance is a function-local static, so the QML engine must not take it over and delete
    // it.
    QJSEngine::setObjectOwnership(lines, QJSEngine::CppOwnership);
    return lines;
}

QStringList ColleagueLines::linesToWatch(const QList<Contact>& contacts, const QString& ownExtension) {
    QStringList lines;
    for (const Extension& extension : Extension::fromContacts(contacts))
        if (extension.member_extension != ownExtension && !lines.contains(extension.member_extension))
            lines.append(extension.member_extension);
    return lines;
}

void ColleagueLines::setState(const QString& line, State state) {
    if (stateOf(line) == state)
        return;
    if (state == Unknown)
        m_states.remove(line);
    else
        m_states.insert(line, state);
    emit lineChanged(line);
}

void ColleagueLines::clear() {
    // The keys are copied first: the table is then already empty when a listener answers
    // lineChanged by asking stateOf.
    const QStringList lines = m_states.keys();
    m_states.clear();
    for (const QString& line : lines)
        emit lineChanged(line);
}

QString ColleagueLines::textFor(int state) {
    switch (state) {
    case Offline:
        return QStringLiteral("Offline");
    case Idle:
        return QStringLiteral("Idle");
    case Ringing:
        return QStringLiteral("Ringing");
    case OnCall:
        return QStringLiteral("On a call");
    default:
        return {};
    }
}

} // namespace merovox
