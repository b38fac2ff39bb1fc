// The device list across the sound server's life: a server that is restarted (or starts only after the
// program) is listed again, with the devices it has now, without a restart of the program.

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <media/mediaengine.h>

using namespace merovox::media;

namespace {

// A PulseAudio server of the test's own, on a socket in a folder of its own, with one null sink. The test
// session's server is shared with tests that run beside this one, so it is never the one stopped.
class PrivateSoundServer {
public:
    PrivateSoundServer() {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
    }
    ~PrivateSoundServer() { stop(); }

    QString address() const { return QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("native")); }

    bool start(const QString& sink) {
        const QString script = m_folder.filePath(QStringLiteral("server.pa"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("load-module module-native-protocol-unix\n"
                                  "load-module module-null-sink sink_name=%1\n")
                       .arg(sink)
                       .toUtf8());
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.path());
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("no-bus")));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                         QStringLiteral("-n"), QStringLiteral("-F"), script});
        if (!m_process.waitForStarted())
            return false;
        // Ready once a client gets its sink's name back.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QProcess list;
            QProcessEnvironment client = QProcessEnvironment::systemEnvironment();
            client.insert(QStringLiteral("PULSE_SERVER"), address());
            list.setProcessEnvironment(client);
            list.start(QStringLiteral("pactl"),
                       {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
            if (list.waitForFinished() && list.readAllStandardOutput().contains(sink.toUtf8()))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Gone at once, as a crashed server is.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

bool listed(const MediaEngine& engine, const QString& id) {
    const auto devices = engine.devices();
    return std::any_of(devices.cbegin(), devices.cend(), [&](const MediaDevice& device) {
        return device.deviceId == id && device.kind == QLatin1String(MediaDevice::AudioOutput);
    });
}

} // namespace

class SoundServerRestartTest : public QObject {
    Q_OBJECT

private slots:
    void restartedServerIsListedAgain();
    void serverStartedLaterIsListed();

private:
    PrivateSoundServer m_server;
};

void SoundServerRestartTest::restartedServerIsListedAgain() {
    qputenv("PULSE_SERVER", m_server.address().toUtf8());
    QVERIFY(m_server.start(QStringLiteral("merovox_before_restart")));
    MediaEngine engine;
    QVERIFY(listed(engine, QStringLiteral("merovox_before_restart")));
    QSignalSpy changed(&engine, &MediaEngine::devicesChanged);

    m_server.stop();
    QVERIFY(m_server.start(QStringLiteral("merovox_after_restart")));
    QTRY_VERIFY_WITH_TIMEOUT(listed(engine, QStringLiteral("merovox_after_restart")), 10000);
    QVERIFY(!listed(engine, QStringLiteral("merovox_before_restart")));
    QVERIFY(!changed.isEmpty());
    m_server.stop();
}

void SoundServerRestartTest::serverStartedLaterIsListed() {
    qputenv("PULSE_SERVER", m_server.address().toUtf8());
    m_server.stop();
    MediaEngine engine;
    QVERIFY(engine.devices().isEmpty());
    QVERIFY(m_server.start(QStringLiteral("merovox_started_later")));
    QTRY_VERIFY_WITH_TIMEOUT(listed(engine, QStringLiteral("merovox_started_later")), 10000);
    m_server.stop();
}

QTEST_GUILESS_MAIN(SoundServerRestartTest)
#include "tst_soundserverrestart.moc"
