#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>

namespace merovox::testing {

// The line protocol of the test tools that other languages drive: each line read from standard input is
// answered with the one line `answer` returns for it (the line as read, without its newline); the end of
// input quits the application.
class CommandLines : public QObject {
    Q_OBJECT

public:
    explicit CommandLines(std::function<QString(const QString& line)> answer, QObject* parent = nullptr);

private:
    void readInput();

    std::function<QString(const QString&)> m_answer;
    QSocketNotifier m_input;
    QByteArray m_pending;
};

} // namespace merovox::testing
