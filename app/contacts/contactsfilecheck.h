#pragma once

#include <QString>
#include <QUrl>

namespace merovox {

// The check a contacts file passes before it is uploaded: its name ends in ".csv" (lower case), it can be
// read, and it holds at most 2 MiB. A refusal carries the reason the import page shows.
struct ContactsFileCheck {
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

    QString filePath;
    QString fileName;
    QString error; // empty when the file is accepted

    bool accepted() const { return error.isEmpty(); }

    static ContactsFileCheck of(const QString& filePath);
    // A picked or dropped file; anything but a local file cannot be read.
    static ContactsFileCheck of(const QUrl& url);
    // The reason given for a file whose name does not end in ".csv".
    static QString notCsvError();
};

// "Your file size is 2.4 MB which is more than 2MB Limit": the size in MiB with one decimal, and at least
// 2.1, so that a file just over the limit never reads as 2.0.
QString fileTooLargeText(qint64 bytes);

} // namespace merovox
