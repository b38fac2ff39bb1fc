/*
 * Reads one JSON object from pieces cut at any byte. feed() sends bytes to step() between values
 * and to collect() inside one; collect() gathers the text until ValueEnd finds its end, then
 * keyRead(), memberRead() or contactRead() decodes it and sets the next state. All progress is
 * kept in members, so a key, a number or an escape may continue in the next piece. finish() must
 * come after the last piece, as only then is it known whether the object closed and what "success"
 * said.
 */
#include "contactlistreader.h"

#include "accountanswers.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace merovox {

using accountanswers::badAnswer;
using accountanswers::decodeValue;

namespace {

// How deep Qt's JSON reader lets objects and arrays nest in one document; the answer's object and its
// "data" array count towards it.
constexpr int kNestingLimit = 1024;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Anything but a string, object or array counts as a scalar: a number, true, false, null, or text
// that fails when decoded. The first byte is only looked at here; scan() gets it again.
ContactListReader::ValueEnd::ValueEnd(char first)
    : m_scalar(first != '"' && first != '{' && first != '[') {}

// Counts brackets outside strings. In {"a":"}"} the inner brace is skipped as text, and the last
// one brings the depth back to 0, giving 9 bytes. Bracket kinds are not compared: [} ends here as
// well and fails when decoded.
qsizetype ContactListReader::ValueEnd::scan(const char* bytes, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (m_scalar) {
            // A scalar has no closing mark of its own, so the byte after it ends it and is left to
            // step(): 12, gives 2. With no byte before the comma the value is empty, which
            // decoding refuses.
            if (c == ',' || c == '}' || c == ']' || isSpace(c)) {
                m_whole = true;
                return i;
            }
        } else if (m_inString) {
            if (m_escaped) {
                // The byte after a backslash is passed over whatever it is, so an escaped quote
                // does not end the string.
                m_escaped = false;
            } else if (c == '\\') {
                m_escaped = true;
            } else if (c == '"') {
                m_inString = false;
                if (m_depth == 0) {
                    m_whole = true;
                    return i + 1;
                }
            }
        } else if (c == '"') {
            m_inString = true;
        } else if (c == '{' || c == '[') {
            m_deepest = std::max(m_deepest, ++m_depth);
        } else if (c == '}' || c == ']') {
            if (--m_depth == 0) {
                m_whole = true;
                return i + 1;
            }
        }
    }
    return size;
}

ContactListReader::ContactListReader(Listener listener)
    : m_listener(std::move(listener)) {}

// Either call may take 0 bytes, but it then changes the state, so the loop still moves on.
void ContactListReader::feed(QByteArrayView piece) {
    const char* bytes = piece.data();
    qsizetype size = piece.size();
    while (size > 0) {
        const qsizetype used =
            m_state == State::InKey || m_state == State::InValue || m_state == State::InContact
                ? collect(bytes, size)
                : step(bytes, size);
        bytes += used;
        size -= used;
    }
}

ContactListReader::Verdict ContactListReader::finish() {
    // An empty or cut-off answer stops in an earlier state and is refused here.
    if (m_state != State::AfterObject)
        throw badAnswer();
    // Comes before the check of "data", so a refused request need not carry a list.
    if (!m_success)
        return Verdict::Refused;
    if (m_data != Data::Contacts || !m_contactsValid)
        throw badAnswer();
    return Verdict::Accepted;
}

qsizetype ContactListReader::step(const char* bytes, qsizetype size) {
    const char c = *bytes;
    if (m_state == State::ByteOrderMark) {
        // A document may begin with UTF-8's byte order mark.
        static constexpr char kMark[] = "\xEF\xBB\xBF";
        // The count of matched bytes is a member because the mark itself may be split between
        // pieces.
        if (c == kMark[m_markBytes]) {
            if (++m_markBytes == 3)
                m_state = State::BeforeObject;
            return 1;
        }
        if (m_markBytes > 0)
            throw badAnswer();
        // No mark: the same byte goes on below as the first of the document.
        m_state = State::BeforeObject;
    }
    if (isSpace(c)) {
        qsizetype spaces = 1;
        while (spaces < size && isSpace(bytes[spaces]))
            ++spaces;
        return spaces;
    }
    switch (m_state) {
    case State::BeforeObject:
        if (c != '{')
            throw badAnswer();
        m_state = State::BeforeFirstKey;
        return 1;
    case State::BeforeFirstKey:
        // Allowed only straight after the opening brace; after a comma the state is BeforeKey, so
        // {"a":1,} is refused.
        if (c == '}') {
            m_state = State::AfterObject;
            return 1;
        }
        [[fallthrough]];
    case State::BeforeKey:
        if (c != '"')
            throw badAnswer();
        startValue(c, State::InKey);
        // The quote is not taken, since collect() needs it as part of the key's text.
        return 0;
    case State::AfterKey:
        if (c != ':')
            throw badAnswer();
        m_state = State::BeforeValue;
        return 1;
    case State::BeforeValue:
        // Only an array under "data" is read element by element. Any other member's value is
        // gathered whole before it is decoded.
        if (m_key == QLatin1String("data") && c == '[') {
            m_data = Data::Contacts;
            m_contactsValid = true;
            m_listener.restart();
            m_state = State::BeforeFirstContact;
            return 1;
        }
        startValue(c, State::InValue);
        return 0;
    case State::AfterValue:
        if (c != ',' && c != '}')
            throw badAnswer();
        m_state = c == ',' ? State::BeforeKey : State::AfterObject;
        return 1;
    case State::BeforeFirstContact:
        if (c == ']') {
            m_state = State::AfterValue;
            return 1;
        }
        [[fallthrough]];
    // In [{},] the closing bracket comes here as the start of a contact. It gives an empty scalar,
    // and contactRead() throws.
    case State::BeforeContact:
        startValue(c, State::InContact);
        return 0;
    case State::AfterContact:
        if (c != ',' && c != ']')
            throw badAnswer();
        m_state = c == ',' ? State::BeforeContact : State::AfterValue;
        return 1;
    // Reached after the closing brace: white space may follow the object, anything else is an
    // error.
    default:
        throw badAnswer();
    }
}

void ContactListReader::startValue(char first, State collecting) {
    m_valueEnd.emplace(first);
    // Unlike clear(), resizing to 0 can keep the allocated memory for the next contact.
    m_value.resize(0);
    m_state = collecting;
}

// The depth is checked on every piece, before the value is whole, because the value is decoded
// without its outer levels and Qt would count too few. A contact nested 1022 deep makes 1024 and
// passes; 1023 throws.
qsizetype ContactListReader::collect(const char* bytes, qsizetype size) {
    const qsizetype used = m_valueEnd->scan(bytes, size);
    m_value.append(bytes, used);
    // The answer's object holds the value; a contact is held by "data" as well.
    if (m_valueEnd->deepest() + (m_state == State::InContact ? 2 : 1) > kNestingLimit)
        throw badAnswer();
    if (!m_valueEnd->whole())
        return used;
    switch (m_state) {
    case State::InKey:
        keyRead();
        break;
    case State::InValue:
        memberRead();
        break;
    default:
        contactRead();
        break;
    }
    return used;
}

void ContactListReader::keyRead() {
    const std::optional<QJsonValue> key = decodeValue(m_value);
    if (!key)
        throw badAnswer();
    m_key = key->toString();
    m_state = State::AfterKey;
}

void ContactListReader::memberRead() {
    const std::optional<QJsonValue> value = decodeValue(m_value);
    if (!value)
        throw badAnswer();
    // The latest "success" wins, and a value such as 1 sets it back to false. Members with other
    // names are decoded only to check that they are JSON.
    if (m_key == QLatin1String("success")) {
        m_success = (value->isBool() && value->toBool()) ||
                    (value->isString() && value->toString() == QLatin1String("true"));
    } else if (m_key == QLatin1String("data")) {
        // Not an error yet: "success" may still come and refuse the request, or a later "data" may
        // bring a list. finish() decides.
        m_data = Data::Other;
        m_listener.restart();
    }
    m_state = State::AfterValue;
}

void ContactListReader::contactRead() {
    m_state = State::AfterContact;
    if (!m_value.startsWith('{')) {
        if (!decodeValue(m_value))
            throw badAnswer();
        // Valid JSON that is no contact spoils the list without throwing, for the same reason.
        // Until another "data" array starts, later elements are only checked as JSON and no longer
        // reach the listener.
        m_contactsValid = false;
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_value, &error);
    if (error.error != QJsonParseError::NoError)
        throw badAnswer();
    if (!m_contactsValid)
        return;
    std::optional<Contact> contact = Contact::fromJson(document.object());
    if (!contact) {
        m_contactsValid = false;
        return;
    }
    m_listener.take(std::move(*contact));
}

} // namespace merovox
