#pragma once

#include <QString>

namespace merovox {

// Files and folders that only their owner may open: 0600 files and 0700 folders whatever the process
// umask, for everything the program keeps about its user (preferences, history, contacts, runtime files
// such as sockets). Files and folders that exist already are tightened to the same modes. On failure
// `error` says why.
namespace OwnerOnly {

// Creates `folder` and every missing folder above it with mode 0700; an existing `folder` is tightened to
// 0700. Folders above it that exist already are left as they are.
bool makeFolder(const QString& folder, QString* error = nullptr);

// Creates `file` empty with mode 0600 when it is missing and tightens it to 0600 when it exists. A program
// that writes the file by replacing it (QSaveFile, QSettings) keeps the mode it finds; SQLite gives its
// journal, WAL and shared-memory files the mode of the database file.
bool makeFile(const QString& file, QString* error = nullptr);

// Tightens `path` to 0600 (a file) or 0700 (a folder) when it exists; a missing path is left alone.
bool tighten(const QString& path, QString* error = nullptr);

} // namespace OwnerOnly

} // namespace merovox
