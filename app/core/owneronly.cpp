/*
 * Creates what is missing and then sets the mode in a separate step, for new and existing paths
 * alike. The first failing step ends the work, and its reason goes out through fail().
 */
#include "owneronly.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace merovox::OwnerOnly {

namespace {

constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool fail(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return false;
}

// Sets the mode exactly: creation modes pass through the umask, a change of mode does not.
bool setMode(const QString& path, QFile::Permissions mode, QString* error) {
    if (QFile::setPermissions(path, mode))
        return true;
    return fail(error, QStringLiteral("the permissions of %1 cannot be set").arg(path));
}

} // namespace

bool makeFolder(const QString& folder, QString* error) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    // Climbs to the nearest existing ancestor; prepending puts parents first for mkdir. With /a
    // present, /a/b/c gives /a/b, then /a/b/c.
    for (QString path = absolute; !QFileInfo::exists(path); path = QFileInfo(path).path()) {
        missing.prepend(path);
        // A root is its own parent, so a root that does not exist would loop forever.
        if (QFileInfo(path).path() == path)
            break;
    }
    for (const QString& path : missing) {
        // mkdir also fails if another process has just created the folder, which is accepted.
        if (!QDir().mkdir(path, kFolderMode) && !QFileInfo(path).isDir())
            return fail(error, QStringLiteral("the folder %1 cannot be created").arg(path));
        if (!setMode(path, kFolderMode, error))
            return false;
    }
    if (!QFileInfo(absolute).isDir())
        return fail(error, QStringLiteral("%1 is not a folder").arg(absolute));
    return setMode(absolute, kFolderMode, error);
}

bool makeFile(const QString& file, QString* error) {
    QFile created(file);
    // NewOnly refuses an existing file, so its content is not truncated; the second check accepts
    // a file that appeared in between.
    if (!QFileInfo::exists(file) && !created.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFileMode) &&
        !QFileInfo::exists(file))
        return fail(error, QStringLiteral("the file %1 cannot be created").arg(file));
    created.close();
    return tighten(file, error);
}

bool tighten(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    return setMode(path, info.isDir() ? kFolderMode : kFileMode, error);
}

} // namespace merovox::OwnerOnly
