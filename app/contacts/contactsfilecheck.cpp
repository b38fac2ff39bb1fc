/*
 * Checks a contacts file by name, then readability, then size, and stops at the first failure, so
 * a file reports one reason. The URL form turns its argument into a path and joins the same
 * checks.
 */
#include "contactsfilecheck.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace merovox {
namespace {

const QString kUnreadable = QStringLiteral("The file cannot be read");

} // namespace

QString fileTooLargeText(qint64 bytes) {
    // Works in tenths of a MiB: 2097153 bytes, one over the limit, round to 20 and are raised to
    // 21, giving "2.1", while 2516582 bytes give 24 and "2.4".
    const double tenths = std::max(std::round(double(bytes) * 10 / (1024 * 1024)), 21.0);
    return QStringLiteral("Your file size is %1 MB which is more than 2MB Limit").arg(tenths / 10, 0, 'f', 1);
}

QString ContactsFileCheck::notCsvError() {
    return QStringLiteral("The file uploaded is not a CSV file");
}

ContactsFileCheck ContactsFileCheck::of(const QString& filePath) {
    ContactsFileCheck check{filePath, QString(), QString()};
    const QFileInfo file(filePath);
    const QString name = file.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only what follows the last dot counts, and case matters: "list.csv.txt" and "LIST.CSV" are
    // both refused.
    if (dot < 0 || QStringView(name).mid(dot + 1) != QLatin1String("csv")) {
        check.error = notCsvError();
        return check;
    }
    // A missing file or a folder named "x.csv" ends here.
    if (!file.isFile() || !file.isReadable()) {
        check.error = kUnreadable;
        return check;
    }
    const qint64 size = file.size();
    // Exactly 2097152 bytes still pass.
    if (size > kMaxBytes) {
        check.error = fileTooLargeText(size);
        return check;
    }
    // Set only on acceptance, so a refused check has an empty file name.
    check.fileName = name;
    return check;
}

ContactsFileCheck ContactsFileCheck::of(const QUrl& url) {
    // What is not a local file is not found on disk, and is refused as unreadable when its name is right.
    return of(url.isLocalFile() ? url.toLocalFile() : url.toString());
}

} // namespace merovox
