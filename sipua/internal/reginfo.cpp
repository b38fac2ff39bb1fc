/*
 * Reads registration documents and keeps the state they add up to. readRegInfo yields a whole
 * document or nothing; RegInfoState::apply merges it into a map by registration id if its version
 * is accepted, and isRegistered answers from that map.
 */
#include "reginfo.h"

#include "eventxml.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace merovox::sipua {

namespace {

constexpr QStringView kNamespace = u"urn:ietf:params:xml:ns:reginfo";

std::optional<RegistrationEntry::Phase> readPhase(QStringView text) {
    if (text == u"init")
        return RegistrationEntry::Phase::Init;
    if (text == u"active")
        return RegistrationEntry::Phase::Active;
    if (text == u"terminated")
        return RegistrationEntry::Phase::Terminated;
    return std::nullopt;
}

} // namespace

std::optional<RegInfoDocument> readRegInfo(QByteArrayView body) {
    QXmlStreamReader reader;
    const auto root = openEventDocument(reader, body, kMaxRegInfoBytes, kNamespace, u"reginfo");
    if (!root)
        return std::nullopt;
    RegInfoDocument document;
    document.version = root->version;
    document.fullState = root->fullState;
    while (reader.readNextStartElement()) {
        if (!isElement(reader, kNamespace, u"registration")) {
            // Without the skip the next read would descend into the foreign element instead of
            // moving to its sibling.
            reader.skipCurrentElement();
            continue;
        }
        RegistrationEntry entry;
        entry.id = plainAttribute(reader, u"id").toString();
        entry.aor = plainAttribute(reader, u"aor").toString();
        const auto phase = readPhase(plainAttribute(reader, u"state"));
        // Checked before the append, so 16 registrations pass and a 17th refuses the whole
        // document.
        if (entry.id.isEmpty() || !phase || document.registrations.size() == kMaxRegInfoRegistrations)
            return std::nullopt;
        entry.phase = *phase;
        document.registrations.append(entry);
        reader.skipCurrentElement();
    }
    // The loop also ends on an XML error, so its end alone does not prove the document complete.
    if (!finishEventDocument(reader))
        return std::nullopt;
    return document;
}

RegInfoState::Outcome RegInfoState::apply(const RegInfoDocument& document) {
    const Outcome outcome = m_versions.accept({document.version, document.fullState});
    // A document not applied leaves the map untouched.
    if (outcome != Outcome::Applied)
        return outcome;
    if (document.fullState)
        m_registrations.clear();
    // If an id appears twice, the later phase wins. A terminated registration stays in the map but
    // does not count as registered.
    for (const RegistrationEntry& registration : document.registrations)
        m_registrations[registration.id] = registration.phase;
    return Outcome::Applied;
}

void RegInfoState::applyNothingRegistered() {
    m_registrations.clear();
    // Makes isRegistered answer false instead of unknown although no document has come.
    m_toldNothing = true;
}

void RegInfoState::reset() {
    m_versions.reset();
    m_registrations.clear();
    m_toldNothing = false;
}

std::optional<bool> RegInfoState::isRegistered() const {
    if (!m_versions.hasDocument() && !m_toldNothing)
        return std::nullopt;
    return std::any_of(m_registrations.cbegin(), m_registrations.cend(),
                       [](const auto& entry) { return entry.second == RegistrationEntry::Phase::Active; });
}

} // namespace merovox::sipua
