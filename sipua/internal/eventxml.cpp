/*
 * Reads the frame that event package documents share and decides by version number whether a
 * document can be used. A caller opens a body with a size limit, reads the elements from the same
 * reader, then lets the reader run to the end to learn whether the rest was well-formed. The
 * root's version and state feed the version check, which is separate from the parsing and
 * remembers the last accepted version between documents.
 */
#include "eventxml.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace merovox::sipua {

namespace {

std::optional<quint32> readVersion(QStringView text) {
    // Digits only: no sign, no spaces.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    // toUInt() reports overflow through `ok`, so 4294967296 is refused instead of wrapping to 0.
    bool ok = false;
    const quint32 version = text.toUInt(&ok);
    return ok ? std::optional(version) : std::nullopt;
}

} // namespace

std::optional<EventDocumentRoot> openEventDocument(QXmlStreamReader& reader, QByteArrayView body,
                                                   qsizetype maxBytes, QStringView ns, QStringView root) {
    if (body.size() > maxBytes)
        return std::nullopt;
    reader.addData(body.toByteArray());
    // A DTD can only stand before the root, so checking each token up to the first start element
    // catches it before any content is read.
    while (!reader.atEnd() && !reader.isStartElement()) {
        reader.readNext();
        if (reader.isDTD())
            return std::nullopt;
    }
    if (!reader.isStartElement() || !isElement(reader, ns, root))
        return std::nullopt;
    const auto version = readVersion(plainAttribute(reader, u"version"));
    const QStringView state = plainAttribute(reader, u"state");
    if (!version || (state != u"full" && state != u"partial"))
        return std::nullopt;
    return EventDocumentRoot{*version, state == u"full"};
}

bool finishEventDocument(QXmlStreamReader& reader) {
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

bool isElement(const QXmlStreamReader& reader, QStringView ns, QStringView name) {
    return reader.namespaceUri() == ns && reader.name() == name;
}

QStringView plainAttribute(const QXmlStreamReader& reader, QStringView name) {
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        if (attribute.namespaceUri().isEmpty() && attribute.name() == name)
            return attribute.value();
    return {};
}

DocumentVersions::Outcome DocumentVersions::accept(const EventDocumentRoot& root) {
    // A full document of the last version again is taken: it can only repeat the state, and some notifiers
    // (Kamailio's registration publisher) never count past 0.
    if (m_last && (root.version < *m_last || (root.version == *m_last && !root.fullState)))
        return Outcome::Ignored;
    // After version 4 a partial 5 is applied, but a partial 7 is not. m_last then stays 4, so a
    // partial 8 asks for the full state again.
    if (!root.fullState && (!m_last || root.version != *m_last + 1))
        return Outcome::NeedsFullState;
    m_last = root.version;
    return Outcome::Applied;
}

} // namespace merovox::sipua
