/*
 * Tests a folder step by step and returns the first obstacle as text.
 */
#include "privatefolder.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace merovox {

QString privateFolderProblem(const QString& folder) {
    if (folder.isEmpty())
        return QStringLiteral("not set");
    struct stat status {};
    // Unlike stat, lstat describes a link itself, which the link test below depends on.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return QStringLiteral("%1 is missing").arg(folder);
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(folder);
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (status.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to user %2").arg(folder).arg(status.st_uid);
    // Mode 0750 leaves 050 here and is refused, shown as 0750; 0700 leaves 0 and passes.
    if ((status.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to others (mode %2)")
            .arg(folder)
            .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

} // namespace merovox
