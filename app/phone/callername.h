#pragma once

#include <QString>

namespace merovox::sipua {
class Call;
}

namespace merovox {

// A display name as the far end sent it, made fit to show and store: control characters become spaces,
// the characters that reorder text (bidirectional marks, embeddings, overrides and isolates) go, runs of
// white space become one space, and the ends are trimmed. Other text, right-to-left scripts and emoji
// sequences included, stays as it came.
QString cleanDisplayName(const QString& name);

// The call's far-end display name, cleaned.
QString callerDisplayName(const sipua::Call& call);

} // namespace merovox
