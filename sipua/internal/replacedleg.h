/*
 * Keeps a dialog together with the media session it solely owns, so destroying the struct destroys
 * that session too.
 */
#pragma once

#include "dialog.h"

#include <sipua/call.h>

namespace merovox::sipua {

struct Call::ReplacedLeg {
    Dialog dialog;
    std::unique_ptr<MediaSession> media;
    SipMessage initialRequest;
    QString remoteIdentity;
    QString remoteDisplayName;
    bool localHold = false;
    bool remoteHold = false;
    bool byeReceived = false;
};

} // namespace merovox::sipua
