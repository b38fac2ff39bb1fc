/*
 * Turns the raw bytes of one SIP message into a SipMessage, or refuses them with a short reason.
 * Parsing is one forward pass over a shared position: start line, header lines, then the body,
 * each stage starting where the last one stopped. Header names get their canonical spelling on the
 * way in, so later lookups need not know the short forms. The mandatory headers are checked at the
 * end, so a returned message has a top Via, a From and a To that parse, and a CSeq with a number
 * and a method.
 */
#include "parser.h"

#include "header_values.h"

namespace sipua {

namespace {

// An empty compact text means there is no one-letter form to match.
struct KnownName {
    QByteArrayView compact;
    QByteArrayView canonical;
};

// The canonical texts must live as long as the program, because canonicalHeaderName() returns
// arrays that point straight at them.
constexpr KnownName kKnownNames[] = {
    {"v", "Via"},
    {"f", "From"},
    {"t", "To"},
    {"i", "Call-ID"},
    {"", "CSeq"},
    {"m", "Contact"},
    {"l", "Content-Length"},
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

// Plain ASCII comparisons keep the result independent of the locale and refuse bytes above 127.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '!':
    case '%':
    case '*':
    case '_':
    case '+':
    case '`':
    case '\'':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// The next line without its terminator (CRLF or a lone LF); advances `pos` past the terminator.
QByteArrayView nextLine(QByteArrayView data, qsizetype& pos, bool& found) {
    // For "ab\r\ncd" the first call finds the LF at 3, drops the CR, returns "ab" and sets pos to
    // 4. The second finds no LF, returns "cd" with found false and sets pos to 6. The line is a
    // view into data, not a copy.
    const qsizetype lf = data.indexOf('\n', pos);
    found = lf >= 0;
    const qsizetype end = found ? lf : data.size();
    qsizetype lineEnd = end;
    // The test against pos keeps an empty line from looking at the byte before it, which belongs
    // to the previous line.
    if (lineEnd > pos && data[lineEnd - 1] == '\r')
        --lineEnd;
    const QByteArrayView line = data.sliced(pos, lineEnd - pos);
    pos = found ? lf + 1 : data.size();
    return line;
}

} // namespace

QByteArray canonicalHeaderName(QByteArrayView name) {
    // Known names point at static text: no allocation on the hot path.
    for (const KnownName& known : kKnownNames) {
        if (name.size() == known.canonical.size() && known.canonical.compare(name, Qt::CaseInsensitive) == 0)
            return QByteArray::fromRawData(known.canonical.data(), known.canonical.size());
        if (name.size() == 1 && known.compact.size() == 1 &&
            known.compact.compare(name, Qt::CaseInsensitive) == 0)
            return QByteArray::fromRawData(known.canonical.data(), known.canonical.size());
    }
    // An unknown name is copied, since the view may point into a buffer that goes away before the
    // message does.
    return name.toByteArray();
}

class MessageParser {
public:
    static std::optional<SipMessage> parse(QByteArrayView data, QByteArray* error) {
        auto fail = [error](const char* reason) -> std::optional<SipMessage> {
            // The caller may pass no error text; on success a given one is left untouched.
            if (error)
                *error = reason;
            return std::nullopt;
        };

        qsizetype pos = 0;
        // Leading empty lines are allowed before the start line (RFC 3261 section 7.5).
        bool found = false;
        QByteArrayView startLine;
        // Each pass that repeats has moved pos beyond an LF, so input made of nothing but line
        // ends runs out and is refused as empty.
        do {
            startLine = nextLine(data, pos, found);
        } while (startLine.isEmpty() && found);
        if (startLine.isEmpty())
            return fail("empty message");

        SipMessage message;
        // No valid method can begin this way, because "/" is not a token character.
        if (startLine.startsWith("SIP/")) {
            // Status-Line = SIP-Version SP Status-Code SP Reason-Phrase
            if (!startLine.startsWith("SIP/2.0 ") || startLine.size() < 11)
                return fail("bad status line");
            // In "SIP/2.0 200 OK" the version and its space take 8 bytes, the code sits at 8 to
            // 10, a space at 11, and the phrase starts at 12. A line that ends right after the
            // code is accepted with an empty phrase.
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
            // In "INVITE sip:a@b SIP/2.0" the spaces are at 6 and 14, so the URI is the 7 bytes
            // from 7. This refuses a line with fewer than two spaces, an empty method or an empty
            // URI.
            if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
                return fail("bad request line");
            const QByteArrayView method = startLine.first(firstSpace);
            const QByteArrayView uri = startLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
            // Cutting at the outermost spaces leaves a surplus space inside the URI, where it is
            // caught.
            if (!isToken(method) || startLine.sliced(lastSpace + 1) != "SIP/2.0" || uri.contains(' ') ||
                !uri.contains(':'))
                return fail("bad request line");
            message.m_method = method.toByteArray();
            message.m_requestUri = uri.toByteArray();
        }

        // Header fields up to the empty line; a line starting with white space continues the previous one.
        bool sawEmptyLine = false;
        // A header is held back until the next line shows whether its value goes on. The name can
        // be a view because data stays valid during the parse; the value is owned because folded
        // lines are appended to it.
        QByteArrayView pendingName;
        QByteArray pendingValue;
        bool havePending = false;
        auto flush = [&]() {
            if (havePending)
                message.m_headers.append({canonicalHeaderName(pendingName), pendingValue.trimmed()});
            havePending = false;
        };
        message.m_headers.reserve(16);
        while (pos < data.size()) {
            const QByteArrayView line = nextLine(data, pos, found);
            if (line.isEmpty()) {
                // An empty line cut off before its LF does not count as the end of the headers,
                // and no body is taken after it. Otherwise pos now stands at the first body byte.
                sawEmptyLine = found;
                break;
            }
            if (line.front() == ' ' || line.front() == '\t') {
                if (!havePending)
                    return fail("continuation line without a header");
                pendingValue += ' ';
                pendingValue += line.trimmed();
                continue;
            }
            // Stores the finished header before its name and value are overwritten.
            flush();
            const qsizetype colon = line.indexOf(':');
            // Using the first colon leaves later ones in the value, as in "To: sip:a@b". Position
            // 0 would mean an empty name.
            if (colon <= 0)
                return fail("header line without a colon");
            const QByteArrayView name = line.first(colon).trimmed();
            if (!isToken(name))
                return fail("bad header name");
            pendingName = name;
            pendingValue = line.sliced(colon + 1).trimmed().toByteArray();
            havePending = true;
        }
        // The last header has no following header line to push it out.
        flush();

        const QByteArray contentLength = message.header("Content-Length");
        // Null means the header is absent; the body is then whatever follows the empty line.
        if (!contentLength.isNull()) {
            const auto length = parseNumber(contentLength);
            if (!length)
                return fail("bad Content-Length");
            // With 4 announced and 6 bytes left, the body is the first 4 and the rest is ignored;
            // with 3 left the message is refused.
            if (*length > 0 && (!sawEmptyLine || data.size() - pos < *length))
                return fail("body shorter than Content-Length");
            if (*length > 0)
                message.m_body = data.sliced(pos, *length).toByteArray();
        } else if (sawEmptyLine && pos < data.size()) {
            message.m_body = data.sliced(pos).toByteArray();
        }

        for (const char* mandatory : {"Via", "From", "To", "Call-ID", "CSeq"}) {
            // A header that is present but empty counts as missing too.
            if (message.header(mandatory).isEmpty())
                return fail("missing mandatory header");
        }
        const QByteArray cseq = message.header("CSeq");
        const qsizetype space = cseq.indexOf(' ');
        if (space <= 0)
            return fail("bad CSeq");
        bool numberOk = false;
        // toUInt() also fails above 4294967295, so a number that cseq() could not hold is refused
        // here.
        cseq.first(space).toUInt(&numberOk);
        const QByteArrayView cseqMethod = QByteArrayView(cseq).sliced(space + 1).trimmed();
        if (!numberOk || !isToken(cseqMethod))
            return fail("bad CSeq");
        // SIP methods are case-sensitive, so the comparison is exact. A response has no method of
        // its own to compare.
        if (message.isRequest() && cseqMethod != message.m_method)
            return fail("CSeq method differs from the request method");
        // Tests the topmost Via and drops the result; further hops are not looked at.
        if (!Via::parse(splitHeaderList(message.header("Via")).value(0)))
            return fail("bad Via");
        // Parsed here just as a test; fromTag() and toTag() parse the text again on demand.
        if (!NameAddr::parse(message.header("From")) || !NameAddr::parse(message.header("To")))
            return fail("bad From or To");
        return message;
    }
};

std::optional<SipMessage> parseMessage(QByteArrayView data, QByteArray* error) {
    return MessageParser::parse(data, error);
}

} // namespace sipua
