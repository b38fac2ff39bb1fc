/*
 * Turns the bytes of one SIP message into a SipMessage, or refuses them with a short reason.
 * parseMessage hands over to MessageParser::parse, which reads the start line, collects the header
 * fields, cuts out the body and only then checks the mandatory fields. Names are looked up in
 * kKnownNames while fields are collected, which gives them their canonical spelling and lets the
 * first occurrence of each checked field be remembered by index. Parsing works on views into the
 * input, but what is stored is copied or static, so the result does not depend on the input
 * buffer.
 */
#include "parser.h"

#include "nameaddr.h"
#include "via.h"
#include "headertext.h"

#include <array>
#include <string_view>

namespace merovox::sipua {

namespace {

// An entry with an empty compact form can be found by its full name only.
struct KnownName {
    QByteArrayView compact;
    QByteArrayView canonical;
};

// The fields the parser checks come first, in the order of TrackedField.
constexpr KnownName kKnownNames[] = {
    {"v", "Via"},
    {"f", "From"},
    {"t", "To"},
    {"i", "Call-ID"},
    {"", "CSeq"},
    {"l", "Content-Length"},
    {"m", "Contact"},
    {"c", "Content-Type"},
    {"", "Max-Forwards"},
    {"", "Route"},
    {"", "Record-Route"},
    {"", "User-Agent"},
    {"", "Server"},
    {"", "Allow"},
    {"k", "Supported"},
    {"", "Require"},
    {"", "Expires"},
    {"", "Min-Expires"},
    {"", "WWW-Authenticate"},
    {"", "Proxy-Authenticate"},
    {"", "Authorization"},
    {"", "Proxy-Authorization"},
    {"e", "Content-Encoding"},
    {"s", "Subject"},
    {"o", "Event"},
    {"u", "Allow-Events"},
    {"r", "Refer-To"},
    {"b", "Referred-By"},
    {"x", "Session-Expires"},
    {"", "Min-SE"},
    {"", "Subscription-State"},
    {"", "Accept"},
    {"a", "Accept-Contact"},
    {"j", "Reject-Contact"},
    {"d", "Request-Disposition"},
    {"y", "Identity"},
    {"n", "Identity-Info"},
    {"", "Unsupported"},
    {"", "Reason"},
    {"", "Date"},
    {"", "Timestamp"},
    {"", "Content-Disposition"},
    {"", "Retry-After"},
    {"", "Warning"},
};

// Indexes into kKnownNames of the fields whose first occurrence the parser checks.
enum TrackedField { kVia, kFrom, kTo, kCallId, kCSeq, kContentLength, kTrackedFieldCount };

constexpr QByteArrayView kKnownMethods[] = {"INVITE",   "ACK",       "BYE",    "CANCEL",  "OPTIONS",
                                            "REGISTER", "INFO",      "NOTIFY", "MESSAGE", "REFER",
                                            "UPDATE",   "SUBSCRIBE", "PRACK",  "PUBLISH"};

// Built at compile time, one flag per byte value. The index is cast to uchar because char may be
// signed, and a byte above 127 would then index before the start of the table.
constexpr auto kTokenChars = [] {
    std::array<bool, 256> table{};
    for (char c = 'a'; c <= 'z'; ++c)
        table[uchar(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c)
        table[uchar(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        table[uchar(c)] = true;
    for (char c : std::string_view("-.!%*_+`'~"))
        table[uchar(c)] = true;
    return table;
}();

bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!kTokenChars[uchar(c)])
            return false;
    return true;
}

// Changes only A to Z and ignores the locale; bytes above 127 pass through as they are.
char toLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (toLowerAscii(a[i]) != toLowerAscii(b[i]))
            return false;
    return true;
}

// The index into kKnownNames of a full or compact header name, or -1.
int knownNameIndex(QByteArrayView name) {
    const int count = int(std::size(kKnownNames));
    // A one-letter name is compared with compact forms only. The size test in the loop comes
    // before front() because many entries have an empty compact form, which has no first
    // character.
    if (name.size() == 1) {
        const char letter = toLowerAscii(name.front());
        for (int i = 0; i < count; ++i)
            if (kKnownNames[i].compact.size() == 1 && kKnownNames[i].compact.front() == letter)
                return i;
        return -1;
    }
    for (int i = 0; i < count; ++i)
        if (equalsIgnoringCase(kKnownNames[i].canonical, name))
            return i;
    return -1;
}

// Text that lives as long as the program, shared without a copy.
QByteArray staticText(QByteArrayView text) {
    // fromRawData keeps the pointer and copies nothing, so only text from the static tables may be
    // passed here. A view into the received data would dangle once that buffer is gone.
    return QByteArray::fromRawData(text.data(), text.size());
}

// A known method shares the table's text and spares an allocation. The comparison is
// case-sensitive, so "invite" is not taken for INVITE but copied as an unknown method.
QByteArray methodText(QByteArrayView method) {
    for (QByteArrayView known : kKnownMethods)
        if (known == method)
            return staticText(known);
    return method.toByteArray();
}

// The next line without its terminator (CRLF or a lone LF); advances `pos` past the terminator.
QByteArrayView nextLine(QByteArrayView data, qsizetype& pos, bool& found) {
    // With "a\r\nb" and pos 0, lf is 2, the line is "a" and pos becomes 3. Without a further LF
    // the rest of the data is the line, found is false and pos ends at data.size(), which is what
    // stops the callers' loops.
    const qsizetype lf = data.indexOf('\n', pos);
    found = lf >= 0;
    const qsizetype end = found ? lf : data.size();
    qsizetype lineEnd = end;
    // The test against pos keeps an empty line from looking at the byte before its own start. At
    // most one CR is removed.
    if (lineEnd > pos && data[lineEnd - 1] == '\r')
        --lineEnd;
    const QByteArrayView line = data.sliced(pos, lineEnd - pos);
    pos = found ? lf + 1 : data.size();
    return line;
}

} // namespace

class MessageParser {
public:
    // Any failure drops the half-built message; only the last check, on From and To, can still
    // hand it out through badRequest.
    static std::optional<SipMessage> parse(QByteArrayView data, QByteArray* error,
                                           std::optional<SipMessage>* badRequest) {
        auto fail = [error](const char* reason) -> std::optional<SipMessage> {
            if (error)
                *error = reason;
            return std::nullopt;
        };

        qsizetype pos = 0;
        // Leading empty lines are allowed before the start line (RFC 3261 section 7.5).
        bool found = false;
        QByteArrayView startLine;
        // Ends at the first line with content, or when no terminator is left, so input made of
        // line breaks alone ends as "empty message".
        do {
            startLine = nextLine(data, pos, found);
        } while (startLine.isEmpty() && found);
        if (startLine.isEmpty())
            return fail("empty message");

        SipMessage message;
        if (startLine.startsWith("SIP/")) {
            // Status-Line = SIP-Version SP Status-Code SP Reason-Phrase
            if (!startLine.startsWith("SIP/2.0 ") || startLine.size() < 11)
                return fail("bad status line");
            // In "SIP/2.0 200 OK" the code is at 8 to 10, index 11 must be a space and the reason
            // starts at 12. The minimum size of 11 makes this slice valid and admits a status line
            // that ends right after the code.
            const auto code = parseNumber(startLine.sliced(8, 3));
            if (!code || *code < 100 || *code > 699 || (startLine.size() > 11 && startLine[11] != ' '))
                return fail("bad status code");
            message.m_statusCode = *code;
            message.m_reasonPhrase =
                startLine.size() > 12 ? startLine.sliced(12).toByteArray() : QByteArray();
        } else {
            // Request-Line = Method SP Request-URI SP SIP-Version
            const qsizetype firstSpace = startLine.indexOf(' ');
            const qsizetype lastSpace = startLine.lastIndexOf(' ');
            // In "INVITE sip:a@b SIP/2.0" the spaces are at 6 and 14, so the URI is the 7
            // characters from index 7. A line with a single space, or with nothing between the
            // two, is refused here; further spaces end up inside the URI and are refused below.
            if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
                return fail("bad request line");
            const QByteArrayView method = startLine.first(firstSpace);
            const QByteArrayView uri = startLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
            if (!isToken(method) || startLine.sliced(lastSpace + 1) != "SIP/2.0" || uri.contains(' ') ||
                !uri.contains(':'))
                return fail("bad request line");
            message.m_method = methodText(method);
            message.m_requestUri = uri.toByteArray();
        }

        // Header fields up to the empty line; a line starting with white space continues the previous one.
        // The first field of each name the checks below read is remembered on the way.
        std::array<qsizetype, kTrackedFieldCount> tracked;
        // Minus one stands for a field not seen. Indexes are kept rather than pointers because
        // m_headers may reallocate while it grows.
        tracked.fill(-1);
        bool sawEmptyLine = false;
        QByteArrayView pendingName;
        QByteArrayView pendingValue;
        QByteArray foldedValue;
        bool havePending = false;
        bool folded = false;
        // Stores the pending field. It has to wait until the next line is known, since that line
        // may continue its value.
        auto flush = [&]() {
            if (!havePending)
                return;
            const int known = knownNameIndex(pendingName);
            // Relies on the checked fields leading kKnownNames. The size before the append is the
            // index the new field gets; a later field of the same name is still appended but does
            // not replace the remembered one.
            if (known >= 0 && known < kTrackedFieldCount && tracked[known] < 0)
                tracked[known] = message.m_headers.size();
            // A folded value is trimmed again because an empty first part or a blank continuation
            // leaves a space at the edge: "Subject:" followed by " x" gives " x" before trimming.
            message.m_headers.append(
                {known >= 0 ? staticText(kKnownNames[known].canonical) : pendingName.toByteArray(),
                 folded ? foldedValue.trimmed() : pendingValue.toByteArray()});
            havePending = false;
        };
        message.m_headers.reserve(16);
        while (pos < data.size()) {
            const QByteArrayView line = nextLine(data, pos, found);
            if (line.isEmpty()) {
                // An empty line counts as the end of the headers only with its terminator; a lone
                // CR at the end of the data does not.
                sawEmptyLine = found;
                break;
            }
            if (line.front() == ' ' || line.front() == '\t') {
                if (!havePending)
                    return fail("continuation line without a header");
                // The first continuation copies the value into a buffer, since the joined text no
                // longer exists as one piece of the input. "Subject: a" followed by " b" becomes
                // "a b".
                if (!folded)
                    foldedValue = pendingValue.toByteArray();
                folded = true;
                foldedValue += ' ';
                foldedValue += line.trimmed();
                continue;
            }
            flush();
            // Splits at the first colon, so colons in the value, as in "To: sip:a@b", stay there.
            // A colon at index 0 means an empty name and is refused.
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return fail("header line without a colon");
            const QByteArrayView name = line.first(colon).trimmed();
            if (!isToken(name))
                return fail("bad header name");
            pendingName = name;
            pendingValue = line.sliced(colon + 1).trimmed();
            havePending = true;
            folded = false;
        }
        // The last field has no following line to flush it.
        flush();

        // The view points into m_headers, so nothing may be appended to the headers while it is in
        // use. An absent field reads as empty, the same as one without a value.
        auto trackedValue = [&](TrackedField field) -> QByteArrayView {
            return tracked[field] < 0 ? QByteArrayView()
                                      : QByteArrayView(message.m_headers.at(tracked[field]).value);
        };
        if (tracked[kContentLength] >= 0) {
            const auto length = parseNumber(trackedValue(kContentLength));
            if (!length)
                return fail("bad Content-Length");
            // pos is just past the empty line here. With a length of 4 and 6 bytes left, the first
            // 4 become the body and the rest is ignored; with 3 left the message is refused. A
            // length of 0 is accepted even without the empty line.
            if (*length > 0 && (!sawEmptyLine || data.size() - pos < *length))
                return fail("body shorter than Content-Length");
            if (*length > 0)
                message.m_body = data.sliced(pos, *length).toByteArray();
        } else if (sawEmptyLine && pos < data.size()) {
            // Without Content-Length everything after the empty line is the body.
            message.m_body = data.sliced(pos).toByteArray();
        }

        for (TrackedField mandatory : {kVia, kCallId, kCSeq}) {
            if (trackedValue(mandatory).isEmpty())
                return fail("missing mandatory header");
        }
        const QByteArrayView cseq = trackedValue(kCSeq);
        const qsizetype space = cseq.indexOf(' ');
        if (space <= 0)
            return fail("bad CSeq");
        // For "314159 INVITE" the number is the first 6 characters and the method follows the
        // space. toUInt also refuses numbers that do not fit 32 bits.
        bool numberOk = false;
        (void)cseq.first(space).toUInt(&numberOk);
        const QByteArrayView cseqMethod = cseq.sliced(space + 1).trimmed();
        if (!numberOk || !isToken(cseqMethod))
            return fail("bad CSeq");
        // Method names are compared with case. A response carries no request method of its own to
        // compare with.
        if (message.isRequest() && cseqMethod != message.m_method)
            return fail("CSeq method differs from the request method");
        if (!Via::isWellFormed(firstHeaderListElement(trackedValue(kVia))))
            return fail("bad Via");
        // This check must stay last: badRequest promises a request whose other fields have already
        // passed. ACK is left out because SIP never answers it.
        if (!NameAddr::isWellFormed(trackedValue(kFrom)) || !NameAddr::isWellFormed(trackedValue(kTo))) {
            if (badRequest && message.isRequest() && message.m_method != "ACK")
                *badRequest = std::move(message);
            return fail("missing or bad From or To");
        }
        return message;
    }
};

std::optional<SipMessage> parseMessage(QByteArrayView data, QByteArray* error,
                                       std::optional<SipMessage>* badRequest) {
    return MessageParser::parse(data, error, badRequest);
}

} // namespace merovox::sipua
