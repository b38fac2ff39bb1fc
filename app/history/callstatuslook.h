#pragma once

#include <QString>
#include <optional>

namespace merovox {

// How a history card shows a call's outcome: its picture, what the picture says to a screen reader, and the
// small label beside the time ("BUSY" for an incoming call that failed, "DND" for one ended by
// do-not-disturb, none otherwise).
struct CallStatusLook {
    QString picture;
    QString pictureDescription;
    QString label;

    friend bool operator==(const CallStatusLook&, const CallStatusLook&) = default;
};

CallStatusLook callStatusLook(std::optional<qint64> status);

} // namespace merovox
