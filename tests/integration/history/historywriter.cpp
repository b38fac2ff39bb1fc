// Writes call history records into the store in <folder> without end, numbered from <first> up, and prints
// "written <n>" once record n is stored. The crash test kills it with SIGKILL at any moment.
//
//   merovox-history-writer <folder> <first>
#include "core/localstore.h"

#include <QCoreApplication>
#include <cstdio>

using namespace merovox;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    LocalStore store([] { return std::optional<qint64>(17); });
    QString error;
    if (!store.open(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "cannot open the store: %s\n", qPrintable(error));
        return 1;
    }
    for (qint64 number = QByteArray(argv[2]).toLongLong();; ++number) {
        store.addCall(MyCall{QStringLiteral("17"), QStringLiteral("Writer"), QString::number(number),
                             MyCall::kOutgoing, currentInstant()});
        std::printf("written %lld\n", static_cast<long long>(number));
        std::fflush(stdout);
    }
}
