/*
 * Reads dialog-info XML into a document and folds successive documents into the state of one line.
 * Reading is strict: a dialog without an id or with an unknown state refuses the whole document,
 * so `apply` gets only complete entries. `DialogInfoState` keeps the live dialogs by id, and
 * `lineState` works its answer out from them on each call.
 */
#include "dialoginfo.h"

#include "eventxml.h"

#include <QXmlStreamReader>

namespace merovox::sipua {

namespace {

constexpr QStringView kNamespace = u"urn:ietf:params:xml:ns:dialog-info";

std::optional<DialogInfoEntry::Phase> readPhase(QStringView text) {
    using Phase = DialogInfoEntry::Phase;
    const QStringView word = text.trimmed();
    if (word == u"trying")
        return Phase::Trying;
    if (word == u"proceeding")
        return Phase::Proceeding;
    if (word == u"early")
        return Phase::Early;
    if (word == u"confirmed")
        return Phase::Confirmed;
    if (word == u"terminated")
        return Phase::Terminated;
    return std::nullopt;
}

// Unlike an unknown state, an unknown or missing direction is tolerated and becomes Unstated.
DialogInfoEntry::Direction readDirection(QStringView text) {
    if (text == u"initiator")
        return DialogInfoEntry::Direction::Initiator;
    if (text == u"recipient")
        return DialogInfoEntry::Direction::Recipient;
    return DialogInfoEntry::Direction::Unstated;
}

// Reads a <dialog> up to its end element; nullopt when it has no id or no state we know.
std::optional<DialogInfoEntry> readDialog(QXmlStreamReader& reader) {
    DialogInfoEntry entry;
    entry.id = plainAttribute(reader, u"id").toString();
    entry.direction = readDirection(plainAttribute(reader, u"direction"));
    std::optional<DialogInfoEntry::Phase> phase;
    while (reader.readNextStartElement()) {
        // The first state element counts; later ones are skipped like other children. Each child
        // has to be consumed to its end, or the loop would go down into it instead of on to its
        // sibling.
        if (isElement(reader, kNamespace, u"state") && !phase) {
            phase = readPhase(reader.readElementText(QXmlStreamReader::SkipChildElements));
            if (!phase)
                return std::nullopt;
        } else {
            reader.skipCurrentElement();
        }
    }
    if (entry.id.isEmpty() || !phase)
        return std::nullopt;
    entry.phase = *phase;
    return entry;
}

} // namespace

std::optional<DialogInfoDocument> readDialogInfo(QByteArrayView body) {
    QXmlStreamReader reader;
    const auto root = openEventDocument(reader, body, kMaxDialogInfoBytes, kNamespace, u"dialog-info");
    if (!root)
        return std::nullopt;
    DialogInfoDocument document;
    document.version = root->version;
    document.fullState = root->fullState;
    document.entity = plainAttribute(reader, u"entity").toString();

    while (reader.readNextStartElement()) {
        if (!isElement(reader, kNamespace, u"dialog")) {
            reader.skipCurrentElement();
            continue;
        }
        const auto dialog = readDialog(reader);
        // Tested before appending: 64 dialogs are accepted, and a 65th refuses the document rather
        // than being cut off.
        if (!dialog || document.dialogs.size() == kMaxDialogInfoDialogs)
            return std::nullopt;
        document.dialogs.append(*dialog);
    }
    if (!finishEventDocument(reader))
        return std::nullopt;
    return document;
}

DialogInfoState::Outcome DialogInfoState::apply(const DialogInfoDocument& document) {
    // The version is judged before anything changes, so a document that is not applied leaves the
    // known dialogs as they were.
    const Outcome outcome = m_versions.accept({document.version, document.fullState});
    if (outcome != Outcome::Applied)
        return outcome;
    if (document.fullState)
        m_dialogs.clear();
    for (const DialogInfoEntry& dialog : document.dialogs) {
        // For example, a partial document with dialog a terminated and b early removes a, adds or
        // replaces b and leaves c alone. Erasing an id that is not known does nothing.
        if (dialog.phase == DialogInfoEntry::Phase::Terminated)
            m_dialogs.erase(dialog.id);
        else
            m_dialogs[dialog.id] = dialog;
    }
    return Outcome::Applied;
}

// Versions and dialogs go together: dialogs left from the old subscription would otherwise mix
// with a partial document of the new one.
void DialogInfoState::reset() {
    m_versions.reset();
    m_dialogs.clear();
}

LineState DialogInfoState::lineState() const {
    if (!m_versions.hasDocument())
        return LineState::Unknown;
    bool ringing = false;
    // One busy dialog decides at once, wherever it stands in the map: an early incoming call
    // beside a confirmed one gives OnCall. Whatever is neither confirmed nor started by the line
    // counts as ringing, including a dialog of unstated direction.
    for (const auto& [id, dialog] : m_dialogs) {
        // A call being placed already keeps the line busy; one being offered rings it.
        if (dialog.phase == DialogInfoEntry::Phase::Confirmed ||
            dialog.direction == DialogInfoEntry::Direction::Initiator)
            return LineState::OnCall;
        ringing = true;
    }
    return ringing ? LineState::Ringing : LineState::Idle;
}

} // namespace merovox::sipua
