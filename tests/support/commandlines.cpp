/*
 * Answers standard input line by line from the event loop: each readiness signal triggers one
 * read, bytes gather in a buffer, and complete lines are answered in order on standard output.
 */
#include "commandlines.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

namespace merovox::testing {

CommandLines::CommandLines(std::function<QString(const QString&)> answer, QObject* parent)
    : QObject(parent), m_answer(std::move(answer)), m_input(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&m_input, &QSocketNotifier::activated, this, &CommandLines::readInput);
}

void CommandLines::readInput() {
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
        m_input.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    // A read can end inside a line or a UTF-8 character, so decoding waits for the newline:
    // "ab\ncd" answers "ab" and keeps "cd".
    m_pending.append(chunk, got);
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        const QByteArray reply = (m_answer(line) + QLatin1Char('\n')).toUtf8();
        std::fwrite(reply.constData(), 1, static_cast<size_t>(reply.size()), stdout);
        // Output to a pipe is buffered; without the flush a driver waiting for its answer would
        // hang.
        std::fflush(stdout);
    }
}

} // namespace merovox::testing
