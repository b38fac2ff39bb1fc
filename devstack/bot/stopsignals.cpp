#include "stopsignals.h"

#include "botlogging.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace merovox::bot {

StopSignals::StopSignals(QObject* parent)
    : QObject(parent) {
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGTERM);
    sigaddset(&stopSet, SIGINT);
    // Blocked in this (the main) thread before any other starts, so every thread inherits the mask and the
    // stopSet wait in the descriptor.
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    m_fd = signalfd(-1, &stopSet, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_fd < 0) {
        qCWarning(lcBot, "no signalfd, SIGTERM ends the bot without un-registering");
        pthread_sigmask(SIG_UNBLOCK, &stopSet, nullptr);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info{};
        while (::read(m_fd, &info, sizeof info) == ssize_t(sizeof info))
            emit stopRequested();
    });
}

StopSignals::~StopSignals() {
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace merovox::bot
