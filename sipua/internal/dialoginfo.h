#pragma once

#include "eventxml.h"

#include <sipua/linestate.h>

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <map>
#include <optional>

namespace merovox::sipua {

// One <dialog> of a dialog-info document (RFC 4235 section 4.1.2).
struct DialogInfoEntry {
    enum class Phase { Trying, Proceeding, Early, Confirmed, Terminated };
    enum class Direction { Unstated, Initiator, Recipient };

    QString id;
    Phase phase = Phase::Trying;
    Direction direction = Direction::Unstated;
};

// An application/dialog-info+xml body.
struct DialogInfoDocument {
    quint32 version = 0;
    bool fullState = true;
    QString entity;
    QList<DialogInfoEntry> dialogs;
};

// Reads a NOTIFY body of the dialog event package under the rules of openEventDocument; a document holds at
// most kMaxDialogInfoDialogs dialogs, each with an id and a state. Elements of other namespaces are skipped,
// as the package allows extensions.
std::optional<DialogInfoDocument> readDialogInfo(QByteArrayView body);

inline constexpr qsizetype kMaxDialogInfoBytes = 64 * 1024;
inline constexpr int kMaxDialogInfoDialogs = 64;

// The dialogs of one subscription as its notifications build them up: a full document replaces what is
// known, a partial one changes the dialogs it names; a terminated dialog is forgotten. Versions are checked
// by DocumentVersions.
class DialogInfoState {
public:
    using Outcome = DocumentVersions::Outcome;

    Outcome apply(const DialogInfoDocument& document);
    // A new subscription numbers its documents afresh.
    void reset();

    // Idle, Ringing or OnCall once a document was applied; Unknown before.
    LineState lineState() const;

private:
    DocumentVersions m_versions;
    std::map<QString, DialogInfoEntry> m_dialogs;
};

} // namespace merovox::sipua
