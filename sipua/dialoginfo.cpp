/*
 * Turns a dialog-info XML body into a list of dialogs and folds successive bodies into the state
 * of one line. readDialogInfo() is all or nothing: one unreadable dialog, or broken XML after the
 * last one, refuses the whole document, so a partly read one never reaches apply().
 * DialogInfoState keeps the last applied version and the live dialogs by id, and lineState()
 * derives its answer from these two on every call.
 */
#include "dialoginfo.h"

#include <QXmlStreamReader>

namespace merovox::sipua {

namespace {

constexpr QStringView kNamespace = u"urn:ietf:params:xml:ns:dialog-info";

std::optional<quint32> readVersion(QStringView text) {
    // toUInt() fails beyond 32 bits, so 4294967295 is read and 4294967296 refused, but it lets
    // surrounding white space pass, which the digit check below does not.
    bool ok = false;
    const quint32 version = text.toUInt(&ok);
    // Digits only: no sign, no spaces.
    if (!ok || text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    return version;
}

std::optional<DialogInfoEntry::Phase> readPhase(QStringView text) {
    using Phase = DialogInfoEntry::Phase;
    // Element text may be wrapped in line breaks and indentation, hence the trimming. An unknown
    // word yields nullopt, which makes readDialog() refuse the dialog.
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

// Unlike the phase, an unknown or absent direction refuses nothing: it reads as Unstated, and
// lineState() then counts the dialog as ringing until it is confirmed.
DialogInfoEntry::Direction readDirection(QStringView text) {
    if (text == u"initiator")
        return DialogInfoEntry::Direction::Initiator;
    if (text == u"recipient")
        return DialogInfoEntry::Direction::Recipient;
    return DialogInfoEntry::Direction::Unstated;
}

bool isOurs(const QXmlStreamReader& reader, QStringView name) {
    return reader.namespaceUri() == kNamespace && reader.name() == name;
}

// An attribute without a namespace of its own (the document's attributes are unqualified).
QStringView plainAttribute(const QXmlStreamReader& reader, QStringView name) {
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        if (attribute.namespaceUri().isEmpty() && attribute.name() == name)
            return attribute.value();
    return {};
}

// Reads a <dialog> up to its end element; nullopt when it has no id or no state we know.
std::optional<DialogInfoEntry> readDialog(QXmlStreamReader& reader) {
    DialogInfoEntry entry;
    entry.id = plainAttribute(reader, u"id").toString();
    entry.direction = readDirection(plainAttribute(reader, u"direction"));
    std::optional<DialogInfoEntry::Phase> phase;
    while (reader.readNextStartElement()) {
        // Only the first state element counts; a second one fails the !phase test and is skipped
        // like an extension.
        if (isOurs(reader, u"state") && !phase) {
            phase = readPhase(reader.readElementText(QXmlStreamReader::SkipChildElements));
            if (!phase)
                return std::nullopt;
        } else {
            reader.skipCurrentElement();
        }
    }
    // Broken XML also ends the loop above, so a dialog can look complete here; readDialogInfo()
    // finds the error at its end.
    if (entry.id.isEmpty() || !phase)
        return std::nullopt;
    entry.phase = *phase;
    return entry;
}

} // namespace

std::optional<DialogInfoDocument> readDialogInfo(QByteArrayView body) {
    if (body.size() > kMaxDialogInfoBytes)
        return std::nullopt;
    QXmlStreamReader reader(body.toByteArray());
    // Anything before the root that declares a DTD ends the reading: no entity is declared, none expanded.
    while (!reader.atEnd() && !reader.isStartElement()) {
        reader.readNext();
        if (reader.isDTD())
            return std::nullopt;
    }
    if (!reader.isStartElement() || !isOurs(reader, u"dialog-info"))
        return std::nullopt;

    DialogInfoDocument document;
    const auto version = readVersion(plainAttribute(reader, u"version"));
    const QStringView state = plainAttribute(reader, u"state");
    if (!version || (state != u"full" && state != u"partial"))
        return std::nullopt;
    document.version = *version;
    document.fullState = state == u"full";
    document.entity = plainAttribute(reader, u"entity").toString();

    while (reader.readNextStartElement()) {
        if (!isOurs(reader, u"dialog")) {
            reader.skipCurrentElement();
            continue;
        }
        const auto dialog = readDialog(reader);
        if (!dialog)
            return std::nullopt;
        // Tested before appending: the 64th dialog is still taken, and the 65th refuses the
        // document rather than cutting the list short, which could give a wrong line state.
        if (document.dialogs.size() == kMaxDialogInfoDialogs)
            return std::nullopt;
        document.dialogs.append(*dialog);
    }
    // The rest must be well-formed too (nothing but comments and white space after the root).
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return std::nullopt;
    return document;
}

DialogInfoState::Outcome DialogInfoState::apply(const DialogInfoDocument& document) {
    // With version 5 applied, 4 and 5 are ignored, a partial 6 is applied, a partial 7 asks for
    // the full state and a full 7 is applied despite the gap. Asking leaves version and dialogs as
    // they were.
    if (m_version && document.version <= *m_version)
        return Outcome::Ignored;
    if (!document.fullState && (!m_version || document.version != *m_version + 1))
        return Outcome::NeedsFullState;
    m_version = document.version;
    if (document.fullState)
        m_dialogs.clear();
    for (const DialogInfoEntry& dialog : document.dialogs) {
        if (dialog.phase == DialogInfoEntry::Phase::Terminated)
            m_dialogs.erase(dialog.id);
        else
            m_dialogs[dialog.id] = dialog;
    }
    return Outcome::Applied;
}

void DialogInfoState::reset() {
    m_version.reset();
    m_dialogs.clear();
}

LineState DialogInfoState::lineState() const {
    if (!m_version)
        return LineState::Unknown;
    bool ringing = false;
    // Terminated dialogs are not stored, so an entry here is a live one. One busy dialog outweighs
    // any number of ringing ones, wherever it comes in the map.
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
