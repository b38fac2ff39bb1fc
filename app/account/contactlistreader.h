#pragma once

#include "core/contact.h"

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

namespace merovox {

// Reads the account service's answer to the contacts list while it arrives, piece by piece, holding no more
// of it than the one value being read. The answer is one JSON object: its "success" says whether the
// service accepted the request, its "data" is the array of contact objects. Each contact of "data" goes to
// `take` as soon as it is read; should a later "data" member follow, it replaces the list, as it would in a
// whole document, and `restart` says that the contacts taken so far no longer count.
class ContactListReader {
public:
    enum class Verdict { Accepted, Refused };
    struct Listener {
        std::function<void(Contact&&)> take;
        std::function<void()> restart;
    };

    explicit ContactListReader(Listener listener);

    // Throws accountanswers::badAnswer() as soon as the text read so far cannot begin a JSON object.
    void feed(QByteArrayView piece);
    // At the end of the answer: Accepted when "success" counts as true and "data" held contacts only, Refused
    // when "success" does not count; throws badAnswer() when the answer is not one whole JSON object, or
    // when an accepted answer holds no list of contacts.
    Verdict finish();

private:
    enum class State {
        ByteOrderMark,
        BeforeObject,
        BeforeFirstKey,
        BeforeKey,
        InKey,
        AfterKey,
        BeforeValue,
        InValue,
        AfterValue,
        BeforeFirstContact,
        BeforeContact,
        InContact,
        AfterContact,
        AfterObject,
    };
    // What the latest "data" member held.
    enum class Data { Absent, Contacts, Other };

    // Finds where one JSON value ends, without judging it: its text is judged once it is whole.
    class ValueEnd {
    public:
        explicit ValueEnd(char first);
        // How many of the `size` bytes at `bytes` still belong to the value; whole() once its end is found.
        qsizetype scan(const char* bytes, qsizetype size);
        bool whole() const { return m_whole; }
        // How deep its objects and arrays nested so far.
        int deepest() const { return m_deepest; }

    private:
        bool m_scalar;
        bool m_inString = false;
        bool m_escaped = false;
        int m_depth = 0;
        int m_deepest = 0;
        bool m_whole = false;
    };

    // Reads what comes between values (white space, punctuation) from `bytes`, or starts a value; gives how
    // many bytes it took.
    qsizetype step(const char* bytes, qsizetype size);
    // Reads on in the value being read; gives how many bytes belong to it.
    qsizetype collect(const char* bytes, qsizetype size);
    void startValue(char first, State collecting);
    void keyRead();
    void memberRead();
    void contactRead();

    Listener m_listener;
    State m_state = State::ByteOrderMark;
    qsizetype m_markBytes = 0;
    std::optional<ValueEnd> m_valueEnd;
    State m_collecting = State::InValue;
    QByteArray m_value;
    QString m_key;
    bool m_success = false;
    Data m_data = Data::Absent;
    bool m_contactsValid = false;
};

} // namespace merovox
