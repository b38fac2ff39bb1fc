/*
 * Prepares one set of folders and one environment, then starts programs in it and ends those still
 * running when the session is destroyed. Each start copies the environment as it is at that
 * moment, so a value set later reaches only later starts.
 */
#include "programsession.h"

#include <QDir>
#include <QFile>
#include <csignal>

namespace merovox::testing {

ProgramSession::ProgramSession()
    : m_environment(QProcessEnvironment::systemEnvironment()) {
    for (const char* folder : {"run", "config", "data"})
        QDir(m_root.path()).mkdir(QString::fromLatin1(folder));
    // The XDG rules ask for a runtime folder that only its owner can enter, mode 0700.
    QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The sound server is found through the runtime folder; keep the test session's.
    const QString sessionRuntime = m_environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // With /run/user/1000 this gives unix:/run/user/1000/pulse/native. A PULSE_SERVER that is
    // already set wins.
    if (!m_environment.contains(QStringLiteral("PULSE_SERVER")) && !sessionRuntime.isEmpty())
        m_environment.insert(QStringLiteral("PULSE_SERVER"),
                             QStringLiteral("unix:") + sessionRuntime + QStringLiteral("/pulse/native"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

ProgramSession::~ProgramSession() {
    for (const auto& program : m_programs) {
        if (program->state() == QProcess::NotRunning)
            continue;
        ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
        // A program that ignores SIGTERM for ten seconds is killed; the second wait collects it.
        if (!program->waitForFinished(10000))
            program->kill();
        program->waitForFinished(5000);
    }
}

QProcess& ProgramSession::start(const QStringList& arguments) {
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(m_environment);
    program->setProgram(m_program);
    program->setArguments(arguments);
    program->start();
    m_programs.push_back(std::move(program));
    // The vector holds pointers, so this reference stays valid when later starts make it grow.
    return *m_programs.back();
}

} // namespace merovox::testing
