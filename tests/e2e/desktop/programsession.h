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

    // Starts the program with `arguments`; the session keeps it and ends it (SIGTERM) at the end.
    QProcess& start(const QStringList& arguments = {});

private:
    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

} // namespace merovox::testing
