#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <optional>

class QXmlStreamReader;

namespace merovox::sipua {

// What the XML bodies of event packages (dialog-info, reginfo) share: a versioned root in the package's
// namespace, full or partial state, and the same defences, since every body comes from outside.

struct EventDocumentRoot {
    quint32 version = 0;
    bool fullState = true;
};

// Starts reading `body` and reads its root element. nullopt when the body is larger than `maxBytes`, declares
// a DTD (so no entity is ever declared, let alone expanded), is not XML, or its root is not `root` in
// namespace `ns` with a version (digits) and a state ("full" or "partial").
std::optional<EventDocumentRoot> openEventDocument(QXmlStreamReader& reader, QByteArrayView body,
                                                   qsizetype maxBytes, QStringView ns, QStringView root);
// Reads what follows the root's end; false when the document was not well-formed after all.
bool finishEventDocument(QXmlStreamReader& reader);

bool isElement(const QXmlStreamReader& reader, QStringView ns, QStringView name);
// An attribute without a namespace of its own (the documents' attributes are unqualified).
QStringView plainAttribute(const QXmlStreamReader& reader, QStringView name);

// The versions of one subscription's documents (RFC 4235 section 4.1.2, RFC 3680 section 5.2): each is one
// more than the last; an older one, or a partial one repeated, is ignored; a partial one after a gap cannot be
// applied.
class DocumentVersions {
public:
    enum class Outcome { Applied, Ignored, NeedsFullState };

    Outcome accept(const EventDocumentRoot& root);
    void reset() { m_last.reset(); }
    bool hasDocument() const { return m_last.has_value(); }

private:
    std::optional<quint32> m_last;
};

} // namespace merovox::sipua
