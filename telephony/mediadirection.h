#pragma once

namespace merovox::telephony {

// The direction of the audio stream as SDP states it (RFC 3264), seen from the side that states it.
enum class MediaDirection { SendRecv, SendOnly, RecvOnly, Inactive };

constexpr bool sends(MediaDirection direction) {
    return direction == MediaDirection::SendRecv || direction == MediaDirection::SendOnly;
}

constexpr bool receives(MediaDirection direction) {
    return direction == MediaDirection::SendRecv || direction == MediaDirection::RecvOnly;
}

// The same stream seen from the other side: what one side sends, the other receives.
constexpr MediaDirection reversed(MediaDirection direction) {
    switch (direction) {
    case MediaDirection::SendOnly:
        return MediaDirection::RecvOnly;
    case MediaDirection::RecvOnly:
        return MediaDirection::SendOnly;
    default:
        return direction;
    }
}

constexpr MediaDirection directionOf(bool send, bool receive) {
    if (send)
        return receive ? MediaDirection::SendRecv : MediaDirection::SendOnly;
    return receive ? MediaDirection::RecvOnly : MediaDirection::Inactive;
}

// What an answerer may state: no more than it wants and no more than the offer allows.
constexpr MediaDirection answerDirection(MediaDirection offered, MediaDirection wanted) {
    const MediaDirection allowed = reversed(offered);
    return directionOf(sends(allowed) && sends(wanted), receives(allowed) && receives(wanted));
}

} // namespace merovox::telephony
