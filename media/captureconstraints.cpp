/*
 * Reduces browser-style capture constraints to one microphone request. The forms are tried from
 * the most specific to the least: `deviceId`, then the `optional` list, then the default
 * microphone.
 */
#include "captureconstraints.h"

#include <QtCore/QVariantList>

namespace merovox::media {

namespace {

std::optional<CaptureRequest> fromDeviceId(const QVariant& deviceId) {
    if (deviceId.typeId() == QMetaType::QString)
        return CaptureRequest{deviceId.toString(), false};
    // A value that is not a map converts to an empty one and so gives nothing. "exact" wins when
    // "ideal" is present too.
    const QVariantMap forms = deviceId.toMap();
    if (forms.contains(QStringLiteral("exact")))
        return CaptureRequest{forms.value(QStringLiteral("exact")).toString(), true};
    if (forms.contains(QStringLiteral("ideal")))
        return CaptureRequest{forms.value(QStringLiteral("ideal")).toString(), false};
    return std::nullopt;
}

std::optional<CaptureRequest> fromOptional(const QVariantList& optional) {
    // The first entry with a `sourceId` decides; later ones are ignored.
    for (const QVariant& entry : optional) {
        const QVariantMap constraint = entry.toMap();
        if (constraint.contains(QStringLiteral("sourceId")))
            return CaptureRequest{constraint.value(QStringLiteral("sourceId")).toString(), false};
    }
    return std::nullopt;
}

} // namespace

std::optional<CaptureRequest> parseCaptureConstraints(const QVariantMap& constraints) {
    const QVariant audio = constraints.value(QStringLiteral("audio"));
    if (audio.typeId() == QMetaType::Bool)
        return audio.toBool() ? std::optional(CaptureRequest{}) : std::nullopt;
    // A missing or otherwise typed `audio` counts as not asking for audio.
    if (audio.typeId() != QMetaType::QVariantMap)
        return std::nullopt;

    const QVariantMap options = audio.toMap();
    if (options.contains(QStringLiteral("deviceId"))) {
        // A `deviceId` in no known form does not fail the request; the search goes on below.
        if (auto request = fromDeviceId(options.value(QStringLiteral("deviceId"))))
            return request;
    }
    if (auto request = fromOptional(options.value(QStringLiteral("optional")).toList()))
        return request;
    return CaptureRequest{};
}

} // namespace merovox::media
