/*
 * Feeds SIP text to the parser and checks what comes out, and that bad text is refused. Whole
 * messages go through parseMessage first; after that SipUri, NameAddr, Via and the list helpers
 * get single header values, so a fault in a small form can be told from one in the framing of a
 * message. Tables supply the rows where one rule has many cases. The tests share only constant
 * text, so they can run alone or in any order.
 */
#include <QTest>
#include <sipua/internal/authparams.h>
#include <sipua/internal/nameaddr.h>
#include <sipua/internal/via.h>
#include <sipua/internal/headertext.h>
#include <sipua/internal/parser.h>

using namespace merovox::sipua;

namespace {

// Lets samples be written with a bare \n and turns each into the CRLF that ends a SIP line. The
// text must not hold CRLF already: the \n inside it would be replaced too and give \r\r\n.
QByteArray crlf(QByteArray text) {
    return text.replace("\n", "\r\n");
}

// A 401 to a REGISTER, used by the parsing and the round-trip test. Commas stand both between the
// challenge parameters and inside the quoted nonce, so a careless list split would show. The
// closing \n\n ends the last header and adds the empty line before the body, which is empty as
// Content-Length says.
const QByteArray kChallenge = crlf("SIP/2.0 401 Unauthorized\n"
                                   "Via: SIP/2.0/WSS abc.invalid;branch=z9hG4bK776asdhds;received=127.0.0.1\n"
                                   "From: \"Alex Morgan\" <sip:201@demo.merovox.test>;tag=1928301774\n"
                                   "To: <sip:201@demo.merovox.test>;tag=37GkEhwl6\n"
                                   "Call-ID: a84b4c76e66710\n"
                                   "CSeq: 1 REGISTER\n"
                                   "WWW-Authenticate: Digest realm=\"demo.merovox.test\", "
                                   "nonce=\"Y2xpZW50,bm9uY2U\", qop=\"auth\"\n"
                                   "Content-Length: 0\n\n");

} // namespace

// Qt Test finds the private slots by name. A slot ending in _data is not a test itself: it fills
// the table for the slot it is named after, which then runs once per row. Rename both together, or
// the test loses its rows.
class ParserTest : public QObject {
    Q_OBJECT
private slots:
    void parsesResponseWithChallenge() {
        const auto message = parseMessage(kChallenge);
        // QVERIFY leaves the slot when it fails, so the lines below never read an empty result.
        QVERIFY(message);
        QVERIFY(message->isResponse());
        QCOMPARE(message->statusCode(), 401);
        QCOMPARE(message->reasonPhrase(), "Unauthorized");
        QCOMPARE(message->cseq(), 1u);
        QCOMPARE(message->cseqMethod(), "REGISTER");
        // The branch ends at the next semicolon; the received parameter behind it must not leak
        // in.
        QCOMPARE(message->topViaBranch(), "z9hG4bK776asdhds");
        QCOMPARE(message->toTag(), "37GkEhwl6");
        // A comma inside a quoted challenge parameter does not split the header.
        QCOMPARE(message->headerValues("WWW-Authenticate").size(), 1);
        // Asked for in lower case although the sample writes WWW-Authenticate, so the lookup has
        // to ignore case.
        const auto challenge = AuthParams::parse(message->header("www-authenticate"));
        QVERIFY(challenge);
        QCOMPARE(challenge->value("nonce"), "Y2xpZW50,bm9uY2U");
    }

    // The short names v, i, o and c must be found under their long names, so the code that reads a
    // message needs to know only one spelling. The body is the five bytes that l announces.
    void expandsCompactFormsAndFoldedLines() {
        const auto message = parseMessage(crlf("NOTIFY sip:x@h.invalid;transport=ws SIP/2.0\n"
                                               "v: SIP/2.0/WS proxy.test;branch=z9hG4bK1, SIP/2.0/WS b.test\n"
                                               "f: <sip:pbx@demo.merovox.test>;tag=a\n"
                                               "t: <sip:201@demo.merovox.test>\n"
                                               "i: call-1\n"
                                               "CSeq: 7 NOTIFY\n"
                                               "o: check-sync\n"
                                               "Subject: first part\n"
                                               "\t second part\n"
                                               "c: text/plain\n"
                                               "l: 5\n\nhello"));
        QVERIFY(message);
        QCOMPARE(message->method(), "NOTIFY");
        QCOMPARE(message->header("Event"), "check-sync");
        // The line break, the tab and the space between the two parts become a single space.
        QCOMPARE(message->header("Subject"), "first part second part");
        // One v line with a comma counts as two values, while the commas of a challenge leave it
        // one value.
        QCOMPARE(message->headerValues("Via").size(), 2);
        QCOMPARE(message->header("Content-Type"), "text/plain");
        QCOMPARE(message->body(), "hello");
        QCOMPARE(message->callId(), "call-1");
    }

    // Case is mixed in long and short names alike, and the accessors must still find their
    // headers.
    void readsHeaderNamesInAnyCase() {
        const auto message = parseMessage(crlf("BYE sip:a@b SIP/2.0\n"
                                               "V: SIP/2.0/WS a.invalid;branch=z9hG4bKx\n"
                                               "F: <sip:a@b>;tag=1\n"
                                               "TO: <sip:c@d>;tag=2\n"
                                               "CALL-id: c-1\n"
                                               "cseq: 3 BYE\n"
                                               "L: 2\n\nok"));
        QVERIFY(message);
        QCOMPARE(message->callId(), "c-1");
        QCOMPARE(message->toTag(), "2");
        QCOMPARE(message->cseq(), 3u);
        QCOMPARE(message->body(), "ok");
    }

    void takesTheBodyByContentLength() {
        // These lines are 5, 26 and 5 bytes long with their CRLF, so Content-Length is 36. With
        // "trailing", 44 bytes follow the empty line, and only the first 36 may become the body.
        const QByteArray sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n";
        // CRLF is written out here: sdp holds it already, and passing the whole through crlf would
        // change the body after its size was taken.
        const QByteArray text =
            "INVITE sip:202@demo.merovox.test SIP/2.0\r\nVia: SIP/2.0/WS a.invalid;branch=z9hG4bKx\r\n"
            "From: <sip:201@demo.merovox.test>;tag=1\r\nTo: <sip:202@demo.merovox.test>\r\n"
            "Call-ID: c\r\nCSeq: 1 INVITE\r\nContent-Type: application/sdp\r\nContent-Length: " +
            QByteArray::number(sdp.size()) + "\r\n\r\n" + sdp + "trailing";
        const auto message = parseMessage(text);
        QVERIFY(message);
        QCOMPARE(message->body(), sdp);
    }

    // Compares the two serialized texts and not the input, so serialize is free to choose its own
    // spelling as long as a second pass changes nothing.
    void roundTripsThroughSerialize() {
        const auto first = parseMessage(kChallenge);
        QVERIFY(first);
        const auto second = parseMessage(first->serialize());
        QVERIFY(second);
        QCOMPARE(second->serialize(), first->serialize());
        // A header lost by the first serialize would be missing from both texts and leave them
        // equal; the count reveals it.
        QCOMPARE(second->headers().size(), first->headers().size());
    }

    void dropsMalformedMessages_data() {
        QTest::addColumn<QByteArray>("text");
        // Complete but for CSeq, which the rows using these headers add themselves. Rows that
        // spoil Via, From or To, or leave out Call-ID, write their headers out instead.
        const QByteArray headers = "Via: SIP/2.0/WS a.invalid;branch=z9hG4bKx\nFrom: <sip:a@b>;tag=1\n"
                                   "To: <sip:c@d>\nCall-ID: x\n";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only line breaks") << QByteArray("\r\n\r\n");
        // CSeq names HELLO as well, so the two methods agree and the start line alone is at fault.
        QTest::newRow("garbage start line") << crlf("HELLO\n" + headers + "CSeq: 1 HELLO\n\n");
        QTest::newRow("wrong version") << crlf("OPTIONS sip:a@b SIP/3.0\n" + headers + "CSeq: 1 OPTIONS\n\n");
        // Three digits, but SIP status codes end at 699.
        QTest::newRow("status out of range") << crlf("SIP/2.0 999 Nope\n" + headers + "CSeq: 1 OPTIONS\n\n");
        QTest::newRow("status not a number") << crlf("SIP/2.0 2x0 OK\n" + headers + "CSeq: 1 OPTIONS\n\n");
        QTest::newRow("header without colon") << crlf("OPTIONS sip:a@b SIP/2.0\nVia\n\n");
        // A line that begins with a space continues the header above it, and here there is none.
        QTest::newRow("fold before any header") << crlf("OPTIONS sip:a@b SIP/2.0\n folded\n\n");
        QTest::newRow("bad header name")
            << crlf("OPTIONS sip:a@b SIP/2.0\nVi a: x\n" + headers + "CSeq: 1 OPTIONS\n\n");
        QTest::newRow("missing Call-ID")
            << crlf("OPTIONS sip:a@b SIP/2.0\nVia: SIP/2.0/WS a;branch=z9hG4bKx\nFrom: <sip:a@b>;tag=1\n"
                    "To: <sip:c@d>\nCSeq: 1 OPTIONS\n\n");
        QTest::newRow("CSeq without method") << crlf("OPTIONS sip:a@b SIP/2.0\n" + headers + "CSeq: 1\n\n");
        // The method in CSeq must repeat the one in the start line.
        QTest::newRow("CSeq method differs")
            << crlf("OPTIONS sip:a@b SIP/2.0\n" + headers + "CSeq: 1 INVITE\n\n");
        QTest::newRow("CSeq not a number")
            << crlf("OPTIONS sip:a@b SIP/2.0\n" + headers + "CSeq: x OPTIONS\n\n");
        QTest::newRow("negative length")
            << crlf("OPTIONS sip:a@b SIP/2.0\n" + headers + "CSeq: 1 OPTIONS\nContent-Length: -4\n\nbody");
        // 40 bytes are announced and 4 are there. Passing on the 4 would present a cut-off body as
        // a whole one.
        QTest::newRow("body shorter than length")
            << crlf("OPTIONS sip:a@b SIP/2.0\n" + headers + "CSeq: 1 OPTIONS\nContent-Length: 40\n\nbody");
        // The number does not fit in 32 bits, so the conversion has to fail and not wrap round to
        // some usable length.
        QTest::newRow("huge length") << crlf("OPTIONS sip:a@b SIP/2.0\n" + headers +
                                             "CSeq: 1 OPTIONS\nContent-Length: 99999999999\n\n");
        QTest::newRow("bad Via") << crlf("OPTIONS sip:a@b SIP/2.0\nVia: HTTP/1.1 a\nFrom: <sip:a@b>;tag=1\n"
                                         "To: <sip:c@d>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n");
        QTest::newRow("unclosed angle in From")
            << crlf("OPTIONS sip:a@b SIP/2.0\nVia: SIP/2.0/WS a;branch=z9hG4bKx\nFrom: <sip:a@b;tag=1\n"
                    "To: <sip:c@d>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n");
        QTest::newRow("Via port out of range")
            << crlf("OPTIONS sip:a@b SIP/2.0\nVia: SIP/2.0/WS a.invalid:70000;branch=z9hG4bKx\n"
                    "From: <sip:a@b>;tag=1\nTo: <sip:c@d>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n");
        QTest::newRow("Via without host")
            << crlf("OPTIONS sip:a@b SIP/2.0\nv: SIP/2.0/WS ;branch=z9hG4bKx\nFrom: <sip:a@b>;tag=1\n"
                    "To: <sip:c@d>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n");
        QTest::newRow("To not a SIP URI")
            << crlf("OPTIONS sip:a@b SIP/2.0\nVia: SIP/2.0/WS a;branch=z9hG4bKx\nFrom: <sip:a@b>;tag=1\n"
                    "To: <http://c>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n");
        QTest::newRow("text after the address in From")
            << crlf("OPTIONS sip:a@b SIP/2.0\nVia: SIP/2.0/WS a;branch=z9hG4bKx\nf: <sip:a@b> x;tag=1\n"
                    "To: <sip:c@d>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n");
        // The second length is valid. A parser that looked only at the last one would let this
        // message through.
        QTest::newRow("first of two lengths bad")
            << crlf("OPTIONS sip:a@b SIP/2.0\n" + headers + "CSeq: 1 OPTIONS\nl: x\nContent-Length: 0\n\n");
        // The space gives the start line four parts where a request has three.
        QTest::newRow("request URI with space")
            << crlf("OPTIONS sip:a b@c SIP/2.0\n" + headers + "CSeq: 1 OPTIONS\n\n");
        // The length is passed because the data starts with a zero byte: without it the array
        // would end there and this row would repeat the empty one.
        QTest::newRow("binary junk") << QByteArray("\x00\xff\x01SIP/2.0", 10);
    }

    void dropsMalformedMessages() {
        QFETCH(QByteArray, text);
        QByteArray error;
        QVERIFY(!parseMessage(text, &error));
        // A refusal must come with a reason, whichever check it was that failed.
        QVERIFY(!error.isEmpty());
    }

    // Port 0 means that the URI names no port, and an empty transport that it has no such
    // parameter.
    void parsesUris_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("transport");
        QTest::newRow("plain") << QByteArray("sip:201@demo.merovox.test") << QByteArray("201")
                               << QByteArray("demo.merovox.test") << 0 << QByteArray();
        QTest::newRow("port and params")
            << QByteArray("sip:a@127.0.0.1:5062;transport=ws;lr") << QByteArray("a")
            << QByteArray("127.0.0.1") << 5062 << QByteArray("ws");
        QTest::newRow("no user") << QByteArray("sip:demo.merovox.test") << QByteArray()
                                 << QByteArray("demo.merovox.test") << 0 << QByteArray();
        // The brackets stay in the host, as they keep the colons of the address apart from the one
        // before the port. The parameter value keeps its case: WSS is not lowered.
        QTest::newRow("ipv6") << QByteArray("sips:bob@[::1]:5061;transport=WSS") << QByteArray("bob")
                              << QByteArray("[::1]") << 5061 << QByteArray("WSS");
        // What follows the question mark must end up in neither the host nor the parameters.
        QTest::newRow("headers") << QByteArray("sip:c@h?Replaces=x%40y&X=1") << QByteArray("c")
                                 << QByteArray("h") << 0 << QByteArray();
    }

    void parsesUris() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        QFETCH(QByteArray, transport);
        const auto uri = SipUri::parse(text);
        QVERIFY(uri);
        QCOMPARE(uri->user, user);
        QCOMPARE(uri->host, host);
        QCOMPARE(uri->port, port);
        QCOMPARE(uri->params.value("transport"), transport);
        // As with messages, the written form is parsed and written again, and must then be stable.
        QCOMPARE(SipUri::parse(uri->serialize())->serialize(), uri->serialize());
    }

    void rejectsBadUris_data() {
        QTest::addColumn<QByteArray>("text");
        // Each string is both the row's name and its input. An empty user before the @ is refused,
        // although a URI without any @ is fine, as the "no user" row shows.
        for (const char* bad : {"", "sip:", "http://host", "sip:@host", "sip:a@", "sip:a@host:99999",
                                "sip:a@host:x", "sip:a@ho st", "sip:a@[::1"})
            QTest::newRow(bad) << QByteArray(bad);
    }

    void rejectsBadUris() {
        QFETCH(QByteArray, text);
        QVERIFY(!SipUri::parse(text));
    }

    void readsNameAddrForms_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<QByteArray>("tag");
        // In the header itself the inner quotes are escaped by a backslash; the name must come out
        // with the quotes and without the backslashes.
        QTest::newRow("quoted with escapes")
            << QByteArray("\"Kim \\\"K\\\" Lee\" <sip:203@d.test>;tag=9") << QStringLiteral("Kim \"K\" Lee")
            << QByteArray("sip:203@d.test") << QByteArray("9");
        // Inside the angle brackets the parameter belongs to the URI, so it is still there when
        // the URI is written and the tag is empty.
        QTest::newRow("token name") << QByteArray("Sam Rivera <sip:202@d.test;transport=ws>")
                                    << QStringLiteral("Sam Rivera")
                                    << QByteArray("sip:202@d.test;transport=ws") << QByteArray();
        // Without brackets the semicolon ends the URI. Read as a URI parameter, the tag that
        // identifies the dialog would be lost.
        QTest::newRow("addr-spec params are header params")
            << QByteArray("sip:201@d.test;tag=x") << QString() << QByteArray("sip:201@d.test")
            << QByteArray("x");
        // C3 B6 is a single ö in UTF-8, so the name has four characters; read as Latin-1 it would
        // have five.
        QTest::newRow("utf-8 name") << QByteArray("\"J\xc3\xb6rg\" <sip:1@d>") << QStringLiteral(u"Jörg")
                                    << QByteArray("sip:1@d") << QByteArray();
    }

    void readsNameAddrForms() {
        QFETCH(QByteArray, text);
        QFETCH(QString, displayName);
        QFETCH(QByteArray, uri);
        QFETCH(QByteArray, tag);
        const auto address = NameAddr::parse(text);
        QVERIFY(address);
        QCOMPARE(address->displayName, displayName);
        QCOMPARE(address->uri.serialize(), uri);
        QCOMPARE(address->tag(), tag);
    }

    void splitsListsOutsideQuotesAndBrackets() {
        // Cutting at every comma would give six pieces. The commas in the quotes and in the
        // brackets do not count and the blank element is dropped, which leaves three.
        const auto items = splitHeaderList(R"("A, B" <sip:a@b;x=1,2>;q=1, <sip:c@d>, , sip:e@f)");
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[1], "<sip:c@d>");
    }

    // The parser only checks these forms; the check and the full parse must agree.
    void checksAgreeWithParsing_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("via") << QByteArray("via") << QByteArray("SIP/2.0/WS a.invalid;branch=z9hG4bK1")
                             << true;
        // Spaces around the slashes, lower case, an IPv6 host with a port and a parameter without
        // a value are all allowed.
        QTest::newRow("via spaced") << QByteArray("via") << QByteArray(" sip / 2.0 / ws [::1]:5060 ;rport")
                                    << true;
        QTest::newRow("via no transport") << QByteArray("via") << QByteArray("SIP/2.0/ a.invalid") << false;
        QTest::newRow("via bad port") << QByteArray("via") << QByteArray("SIP/2.0/WS a:x") << false;
        QTest::newRow("via no host") << QByteArray("via") << QByteArray("SIP/2.0/WS ;rport") << false;
        QTest::newRow("name-addr") << QByteArray("addr") << QByteArray("\"A, B\" <sip:a@b:5060>;tag=1")
                                   << true;
        QTest::newRow("addr-spec") << QByteArray("addr") << QByteArray("sips:a@b;tag=1") << true;
        // The quote never closes, so no address can be found behind the name.
        QTest::newRow("addr open quote") << QByteArray("addr") << QByteArray("\" <sip:a@b>") << false;
        QTest::newRow("addr bad uri") << QByteArray("addr") << QByteArray("<sip:@b>") << false;
        QTest::newRow("addr unclosed") << QByteArray("addr") << QByteArray("<sip:a@b") << false;
        QTest::newRow("addr trailing text") << QByteArray("addr") << QByteArray("<sip:a@b> x") << false;
        // An upper-case scheme, a password, a parameter without a value and a header part in one
        // URI.
        QTest::newRow("uri") << QByteArray("uri") << QByteArray("SIP:a:pw@b;lr?h=1") << true;
        QTest::newRow("uri bad host") << QByteArray("uri") << QByteArray("sip:a@b/c") << false;
        QTest::newRow("uri ipv6 junk") << QByteArray("uri") << QByteArray("sip:[::1]x") << false;
    }

    // Both functions are compared with the table and not with each other, so a failure tells which
    // of the two is wrong. A kind other than via and addr means a URI.
    void checksAgreeWithParsing() {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, text);
        QFETCH(bool, wellFormed);
        if (kind == "via") {
            QCOMPARE(Via::isWellFormed(text), wellFormed);
            QCOMPARE(Via::parse(text).has_value(), wellFormed);
        } else if (kind == "addr") {
            QCOMPARE(NameAddr::isWellFormed(text), wellFormed);
            QCOMPARE(NameAddr::parse(text).has_value(), wellFormed);
        } else {
            QCOMPARE(SipUri::isWellFormed(text), wellFormed);
            QCOMPARE(SipUri::parse(text).has_value(), wellFormed);
        }
    }

    void findsTheFirstListElement() {
        // Blank elements in front are skipped, and the spaces around the element are trimmed.
        QCOMPARE(firstHeaderListElement(" , SIP/2.0/WS a, SIP/2.0/WS b"), "SIP/2.0/WS a");
        QCOMPARE(firstHeaderListElement("\"x,y\" <sip:a@b;p=1,2>, <sip:c@d>"), "\"x,y\" <sip:a@b;p=1,2>");
        // With no element at all the result is null, not merely empty.
        QVERIFY(firstHeaderListElement(" , ,").isNull());
    }

    // The transport comes out in upper case although the text has wss, unlike the URI parameter
    // above, which keeps its case.
    void readsVia() {
        const auto via =
            Via::parse("SIP / 2.0 / wss abc.invalid:443 ;branch=z9hG4bKq;received=1.2.3.4;rport");
        QVERIFY(via);
        QCOMPARE(via->transport, "WSS");
        QCOMPARE(via->host, "abc.invalid");
        QCOMPARE(via->port, 443);
        QCOMPARE(via->branch(), "z9hG4bKq");
        // rport stands without a value here, so its presence is what counts.
        QVERIFY(via->params.has("rport"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output has to be included after
// the class, since the class is declared in a .cpp file.
QTEST_GUILESS_MAIN(ParserTest)
#include "tst_parser.moc"
