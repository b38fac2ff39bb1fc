#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <optional>

namespace merovox::media {

// What a capture asks for, read from constraints in the forms browsers accept:
//   {"audio": true}
//   {"audio": {"optional": [{"sourceId": id}]}}
//   {"audio": {"deviceId": {"exact": id}}}, {"audio": {"deviceId": {"ideal": id}}}, {"audio": {"deviceId":
//   id}}
// An empty `deviceId` means the system's default microphone. Video is never captured.
struct CaptureRequest {
    QString deviceId;
    bool exact = false;
};

// Nothing when the constraints do not ask for audio.
std::optional<CaptureRequest> parseCaptureConstraints(const QVariantMap& constraints);

} // namespace merovox::media
