// From `scripts/run` on a built tree to the program's window on screen, each launch with a stack of its own
// that scripts/run starts and stops. Run it inside the test session:
//
//   scripts/test-env build/release/tests/bench/stack/bench_scripts_run [launches]
//
// Prints each launch and the median.
#include "median.h"
#include "x11windows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <unistd.h>

using namespace merovox::testing;

namespace {

const QString kProgram = QStringLiteral(MEROVOX_SOURCE_DIR "/build/release/bin/merovox");

bool isProgram(qint64 pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == kProgram;
}

bool stackAnswers() {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), 8780);
    return socket.waitForConnected(200);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int launches = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    if (launches <= 0) {
        qCritical("usage: bench_scripts_run [launches], launches a whole number above 0");
        return 2;
    }
    X11Windows display;
    if (!display.isConnected()) {
        qCritical("no X server");
        return 1;
    }
    QList<double> times;
    for (int launch = 1; launch <= launches; ++launch) {
        // A stack left by the launch before would be reused and make this one look faster.
        for (int wait = 0; wait < 100 && stackAnswers(); ++wait)
            QThread::msleep(100);

        QProcess run;
        run.setWorkingDirectory(QStringLiteral(MEROVOX_SOURCE_DIR));
        run.setProgram(QStringLiteral("scripts/run"));
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.setChildProcessModifier([] { ::setsid(); });
        QElapsedTimer clock;
        clock.start();
        run.start();
        // Looks every 20 ms: the start itself keeps both cores busy, and asking the X server much more
        // often would slow down what is measured.
        std::optional<X11Windows::Window> window;
        while (!(window = display.paintedWindow(isProgram)) && clock.elapsed() < 60000)
            QThread::msleep(20);
        const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
        if (!window) {
            ::kill(-static_cast<pid_t>(run.processId()), SIGTERM);
            run.waitForFinished(15000);
            qCritical().noquote() << "launch" << launch << "showed no window:" << run.readAll();
            return 1;
        }
        times.append(milliseconds);
        qInfo("launch %d: %.0f ms", launch, milliseconds);
        // Closing the program ends scripts/run, which stops its stack.
        QProcess::execute(QStringLiteral("pkill"),
                          {QStringLiteral("-TERM"), QStringLiteral("-x"), QStringLiteral("merovox")});
        if (!run.waitForFinished(30000)) {
            qCritical("scripts/run did not end after the program");
            return 1;
        }
    }
    qInfo("scripts/run to the window on screen: median %.0f ms of %d launches", median(times), launches);
    return 0;
}
