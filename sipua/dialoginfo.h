#pragma once

#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QString>
#include <map>
#include <optional>

namespace merovox::sipua {

// What a colleague's line is doing, as the dialog event package and the registrar tell it.
enum class LineState {
    Unknown, // nothing heard yet, or the subscription is gone
    Offline, // no device registered
    Idle,
    Ringing, // a call offered to the line, not answered yet
    OnCall,  // a call in progress, or one the line is placing
};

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

// Reads a NOTIFY body of the dialog event package. The body comes from outside: it is refused when larger
// than kMaxBodyBytes, when it carries a DTD (so no entity is ever declared, let alone expanded), when it is not
// well-formed, or when the root's version or state is missing; it holds at most kMaxDialogs dialogs. Elements
// and attributes of other namespaces are skipped, as the package allows extensions.
std::optional<DialogInfoDocument> readDialogInfo(QByteArrayView body);

inline constexpr qsizetype kMaxDialogInfoBytes = 64 * 1024;
inline constexpr int kMaxDialogInfoDialogs = 64;

// The dialogs of one subscription as its notifications build them up: a full document replaces what is
// known, a partial one changes the dialogs it names; a terminated dialog is forgotten. Documents come with a
// version that grows by one each time; an older or repeated one is ignored, and a partial one after a gap
// cannot be applied (the subscriber asks for the full state again).
class DialogInfoState {
public:
    enum class Outcome { Applied, Ignored, NeedsFullState };

    Outcome apply(const DialogInfoDocument& document);
    // A new subscription numbers its documents afresh.
    void reset();

    bool hasState() const { return m_version.has_value(); }
    // Idle, Ringing or OnCall once a document was applied; Unknown before.
    LineState lineState() const;

private:
    std::optional<quint32> m_version;
    std::map<QString, DialogInfoEntry> m_dialogs;
};

} // namespace merovox::sipua

Q_DECLARE_METATYPE(merovox::sipua::LineState)
