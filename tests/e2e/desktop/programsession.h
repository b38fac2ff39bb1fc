#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace merovox::testing {

// The real program, started as a user of the test session would start it, with folders of its own: its
// runtime folder (where the single-instance socket lives), preferences and data. Every program started
// from one session shares them, as the starts of one user do.
class ProgramSession {
public:
    ProgramSession();
    ~ProgramSession();

    bool isValid() const { return m_root.isValid(); }
    QString runtimeFolder() const { return m_root.filePath(QStringLiteral("run")); }
    QString socketPath() const { return runtimeFolder() + QStringLiteral("/custom_identifier"); }
    QProcessEnvironment environment() const { return m_environment; }
    void setEnvironmentValue(const QString& name, const QString& value) { m_environment.insert(name, value); }
    // The program to start, by default the one of this build.
    void setProgram(const QString& program) { m_program = program; }

    // Starts the program with `arguments`; the session keeps it and ends it (SIGTERM) at the end.
    QProcess& start(const QStringList& arguments = {});

private:
    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    QString m_program = QStringLiteral(MEROVOX_PROGRAM);
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

} // namespace merovox::testing
