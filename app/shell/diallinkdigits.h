#pragma once

#include <QString>
#include <QStringView>

namespace merovox {

// Turns a dial link ("tel:+1 (555) 010-9999", "sip:201@pbx.example", "callto:%2B4930123") into the digits
// to dial, in their order. Spaces go first, so that an encoded space ("%20") is dropped whole, however it
// is spaced; then every character that is not an ASCII digit goes, scheme names, letters, punctuation and
// the non-digits of a host included. Other percent escapes keep their digits ("%2B" leaves a 2), and the
// digits of a host address stay. A link without digits gives the empty text.
QString normalizeDialLink(QStringView link);

} // namespace merovox
