// A picked or dropped file, named by a path or a URL, inside a scratch folder that holds a small CSV file,
// one over the size limit, a text file and a folder named like a CSV file: the check ends, accepts only a
// readable file of at most the limit whose name ends in ".csv", and words every refusal.
#include "contacts/contactsfilecheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using merovox::ContactsFileCheck;

namespace {

const QDir& scratch() {
    static QTemporaryDir folder;
    static const QDir dir = [] {
        const QDir made(folder.path());
        const auto write = [&](const QString& name, qint64 size) {
            QFile file(made.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
                std::abort();
        };
        write(QStringLiteral("contacts.csv"), 64);
        write(QStringLiteral("big.csv"), ContactsFileCheck::kMaxBytes + 1);
        write(QStringLiteral("notes.txt"), 64);
        if (!made.mkdir(QStringLiteral("folder.csv")))
            std::abort();
        return made;
    }();
    return dir;
}

void checkOutcome(const ContactsFileCheck& check) {
    if (check.accepted()) {
        const QFileInfo file(check.filePath);
        if (!check.fileName.endsWith(QLatin1String(".csv")) || !file.isFile() ||
            file.size() > ContactsFileCheck::kMaxBytes)
            std::abort();
    } else if (!check.fileName.isEmpty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkOutcome(ContactsFileCheck::of(scratch().filePath(text)));
    checkOutcome(ContactsFileCheck::of(QUrl(text)));
    checkOutcome(ContactsFileCheck::of(QUrl::fromLocalFile(scratch().filePath(text))));
    if (size >= sizeof(qint64)) {
        qint64 bytes = 0;
        memcpy(&bytes, data, sizeof bytes);
        if (bytes > ContactsFileCheck::kMaxBytes &&
            !merovox::fileTooLargeText(bytes).startsWith(QLatin1String("Your file size is ")))
            std::abort();
    }
    return 0;
}
