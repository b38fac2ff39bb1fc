// The readers of the line-state NOTIFY bodies (dialog-info+xml, reginfo+xml) on bodies as notifiers send
// them and as an attacker would, and the state a subscription's documents build up.
#include <QTest>
#include <sipua/internal/dialoginfo.h>
#include <sipua/internal/reginfo.h>

using namespace merovox::sipua;
using Phase = DialogInfoEntry::Phase;

namespace {

// Builds a dialog-info body around the given root attributes and content. Both go in as raw text
// without escaping, so the tests can also build broken documents. The namespace is always set;
// rows that need it wrong or missing write their own root.
QByteArray document(const QByteArray& attributes, const QByteArray& content = {}) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           "\n<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" " +
           attributes + ">" + content + "</dialog-info>";
}

// The id is not escaped either, which lets one row put an entity reference into it. With an empty
// direction the attribute is left out altogether, not written empty.
QByteArray dialog(const QByteArray& id, const QByteArray& state, const QByteArray& direction = {}) {
    QByteArray element = "<dialog id=\"" + id + "\"";
    if (!direction.isEmpty())
        element += " direction=\"" + direction + "\"";
    return element + "><state>" + state + "</state></dialog>";
}

// Builds the parsed form directly, so that the line-state tests depend on versions and dialogs
// alone and not on the XML reader.
DialogInfoDocument doc(quint32 version, bool full, QList<DialogInfoEntry> dialogs) {
    DialogInfoDocument result;
    result.version = version;
    result.fullState = full;
    result.dialogs = std::move(dialogs);
    return result;
}

// The direction defaults to Recipient, an incoming call. It matters while a call is being set up:
// an Early incoming call makes the line ring, while a Trying outgoing one already makes it busy.
DialogInfoEntry entry(const char* id, Phase phase,
                      DialogInfoEntry::Direction direction = DialogInfoEntry::Direction::Recipient) {
    return {QString::fromLatin1(id), phase, direction};
}

} // namespace

// Tests each format in two steps: a reader turns one body into a document or refuses it whole, and
// a state object then applies documents in order of arrival and derives the status of the line or
// the registration.
class EventBodiesTest : public QObject {
    Q_OBJECT
private slots:
    // The last two columns are compared just for readable rows; in the refused ones, 0 and false
    // are mere fillers.
    void readsBodies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<bool>("fullState");

        QTest::newRow("idle line: full state, no dialog")
            << document(R"(version="0" state="full" entity="sip:901@demo.merovox.test")") << true << 0 << true;
        // Real bodies carry more than the reader needs, such as identities, targets, tags and line
        // breaks. None of it may disturb the count of one dialog.
        QTest::newRow("a notifier's confirmed call")
            << QByteArray(R"(<?xml version="1.0"?>
<dialog-info xmlns="urn:ietf:params:xml:ns:dialog-info" version="3" state="full" entity="sip:901@demo.merovox.test">
  <dialog id="a8f3" call-id="x@y" local-tag="1" remote-tag="2" direction="recipient">
    <state>confirmed</state>
    <local><identity display="Echo">sip:901@demo.merovox.test</identity><target uri="sip:901@h.invalid"/></local>
    <remote><identity>sip:201@demo.merovox.test</identity></remote>
  </dialog>
</dialog-info>)") << true << 1 << true;
        // The reader counts a terminated dialog like any other, hence 2. Removing it is left to
        // DialogInfoState, which needs the entry to know which call ended.
        QTest::newRow("partial state with two dialogs")
            << document(R"(version="7" state="partial")", dialog("a", "early", "recipient") + dialog("b", "terminated"))
            << true << 2 << false;
        // Elements are matched by namespace and local name, so a prefix chosen by the sender makes
        // no difference.
        QTest::newRow("a prefixed namespace")
            << QByteArray(R"(<d:dialog-info xmlns:d="urn:ietf:params:xml:ns:dialog-info" version="1" state="full"><d:dialog id="z"><d:state>trying</d:state></d:dialog></d:dialog-info>)")
            << true << 1 << true;
        // The dialog inside the foreign element must not be counted. A reader that looked for
        // dialog elements at any depth would find 2 here.
        QTest::newRow("extension elements are skipped")
            << document(R"(version="1" state="full")",
                        "<x:ext xmlns:x=\"urn:example\"><dialog id=\"hidden\"/></x:ext>" + dialog("a", "confirmed"))
            << true << 1 << true;

        QTest::newRow("empty body") << QByteArray() << false << 0 << false;
        QTest::newRow("not XML") << QByteArray("idle") << false << 0 << false;
        QTest::newRow("another root") << QByteArray(R"(<presence xmlns="urn:ietf:params:xml:ns:pidf"/>)") << false
                                      << 0 << false;
        // The name of the root is right but it has no namespace, so it is a different element.
        QTest::newRow("root without the namespace")
            << QByteArray(R"(<dialog-info version="1" state="full"/>)") << false << 0 << false;
        QTest::newRow("no version") << document(R"(state="full")") << false << 0 << false;
        // Versions are unsigned; a minus sign makes the body unreadable and must not wrap round to
        // a large number.
        QTest::newRow("a signed version") << document(R"(version="-1" state="full")") << false << 0 << false;
        // 4294967296 is 2^32, one more than a quint32 can hold. Cut to 32 bits it would become 0
        // and pass for a first document.
        QTest::newRow("a version beyond 32 bits") << document(R"(version="4294967296" state="full")") << false
                                                  << 0 << false;
        QTest::newRow("an unknown state") << document(R"(version="1" state="some")") << false << 0 << false;
        // One bad dialog makes the whole body unreadable. Skipping it would give a full state that
        // silently lacks a call.
        QTest::newRow("a dialog without id")
            << document(R"(version="1" state="full")", "<dialog><state>confirmed</state></dialog>") << false << 0
            << false;
        QTest::newRow("a dialog in an unknown phase")
            << document(R"(version="1" state="full")", dialog("a", "ringing")) << false << 0 << false;
        // Cutting five characters leaves the end tag of the root as "</dialog-". The dialog before
        // it is complete, so the reader may not return a result until it has reached the end of
        // the document.
        QTest::newRow("truncated") << document(R"(version="1" state="full")", dialog("a", "early")).chopped(5)
                                   << false << 0 << false;
        QTest::newRow("an undeclared entity")
            << document(R"(version="1" state="full")", dialog("&boom;", "early")) << false << 0 << false;
        // Here b stands for ten times a, and a for ten letters, so the short id would grow to 100
        // characters; further levels would multiply it again. The body is refused, not expanded.
        QTest::newRow("a DTD declaring entities")
            << QByteArray(R"(<?xml version="1.0"?>
<!DOCTYPE dialog-info [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<dialog-info xmlns="urn:ietf:params:xml:ns:dialog-info" version="1" state="full"><dialog id="&b;"><state>early</state></dialog></dialog-info>)")
            << false << 0 << false;
        // The root element is valid by itself, so the refusal comes from the document type that
        // points to a local file.
        QTest::newRow("an external entity")
            << QByteArray("<!DOCTYPE d SYSTEM \"file:\x2f\x2f/etc/passwd\"><dialog-info "
                          "xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"1\" state=\"full\"/>")
            << false << 0 << false;
        // XML allows one root. The first is complete and readable, so this row checks that
        // whatever follows it is looked at as well.
        QTest::newRow("a second root") << document(R"(version="1" state="full")") + "<dialog-info/>" << false << 0
                                       << false;
        QByteArray many;
        // The loop includes the limit, so it makes kMaxDialogInfoDialogs + 1 dialogs, one more
        // than is accepted, each with its own id.
        for (int i = 0; i <= kMaxDialogInfoDialogs; ++i)
            many += dialog(QByteArray::number(i), "confirmed");
        QTest::newRow("more dialogs than a line has") << document(R"(version="1" state="full")", many) << false
                                                      << 0 << false;
        // The padding alone is as long as the limit, so the markup around it takes the body over.
        // As the padding is an XML comment, the size is the sole reason to refuse it.
        QTest::newRow("larger than the cap")
            << document(R"(version="1" state="full")",
                        "<!--" + QByteArray(kMaxDialogInfoBytes, ' ') + "-->")
            << false << 0 << false;
    }

    void readsBodies() {
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        QFETCH(int, dialogs);
        QFETCH(bool, fullState);
        const auto read = readDialogInfo(body);
        QCOMPARE(read.has_value(), readable);
        // Refused rows end here, as there is no document to look into; the comparison above has
        // already checked that the refusal was expected.
        if (!read)
            return;
        QCOMPARE(read->dialogs.size(), dialogs);
        QCOMPARE(read->fullState, fullState);
    }

    void readsTheFieldsOfADialog() {
        // The state text has a space before it and a line break after it, as indented XML often
        // does, and must still be read as confirmed.
        const auto read = readDialogInfo(
            document(R"(version="12" state="partial" entity="sip:902@demo.merovox.test")",
                     dialog("call-1", " confirmed\n", "initiator")));
        QVERIFY(read);
        QCOMPARE(read->version, 12u);
        QCOMPARE(read->entity, QStringLiteral("sip:902@demo.merovox.test"));
        QCOMPARE(read->dialogs.size(), 1);
        QCOMPARE(read->dialogs[0].id, QStringLiteral("call-1"));
        QCOMPARE(read->dialogs[0].phase, Phase::Confirmed);
        QCOMPARE(read->dialogs[0].direction, DialogInfoEntry::Direction::Initiator);
    }

    // Documents in the order they arrive, and the line state after each.
    void buildsTheLineState_data() {
        using Outcome = DialogInfoState::Outcome;
        using Direction = DialogInfoEntry::Direction;
        // The three lists of a row run in parallel: entry i holds a document, the result of
        // applying it and the line state afterwards.
        QTest::addColumn<QList<DialogInfoDocument>>("documents");
        // Outcomes are stored as int, and buildsTheLineState() casts the result of apply() in the
        // same way before comparing.
        QTest::addColumn<QList<int>>("outcomes");
        QTest::addColumn<QList<LineState>>("states");

        // With full documents a call ends by no longer being listed: version 3 has no dialogs, and
        // the line is idle again.
        QTest::newRow("idle, ringing, answered, hung up")
            << QList{doc(0, true, {}), doc(1, true, {entry("a", Phase::Early)}),
                     doc(2, true, {entry("a", Phase::Confirmed)}), doc(3, true, {})}
            << QList{int(Outcome::Applied), int(Outcome::Applied), int(Outcome::Applied), int(Outcome::Applied)}
            << QList{LineState::Idle, LineState::Ringing, LineState::OnCall, LineState::Idle};
        // Nobody has answered yet, but the user of the line is placing the call, so it counts as
        // OnCall and not as Ringing.
        QTest::newRow("placing a call keeps the line busy")
            << QList{doc(0, true, {entry("a", Phase::Trying, Direction::Initiator)})}
            << QList{int(Outcome::Applied)} << QList{LineState::OnCall};
        // A confirmed call outweighs a ringing one. While "a" is up the line stays OnCall; when
        // "a" ends, "b" is still Early and the line shows Ringing; when "b" ends too, it is Idle.
        QTest::newRow("a second call ringing during a call")
            << QList{doc(0, true, {entry("a", Phase::Confirmed)}), doc(1, false, {entry("b", Phase::Early)}),
                     doc(2, false, {entry("a", Phase::Terminated)}), doc(3, false, {entry("b", Phase::Terminated)})}
            << QList{int(Outcome::Applied), int(Outcome::Applied), int(Outcome::Applied), int(Outcome::Applied)}
            << QList{LineState::OnCall, LineState::OnCall, LineState::Ringing, LineState::Idle};
        // After version 5, version 4 is too old, although it is a full document. The second
        // partial 6 is a repeat; if it were applied, "a" would end and the line would show Ringing
        // for "b".
        QTest::newRow("older versions and repeated partial ones are ignored")
            << QList{doc(5, true, {entry("a", Phase::Confirmed)}), doc(4, true, {}),
                     doc(6, false, {entry("b", Phase::Early)}), doc(6, false, {entry("a", Phase::Terminated)})}
            << QList{int(Outcome::Applied), int(Outcome::Ignored), int(Outcome::Applied), int(Outcome::Ignored)}
            << QList{LineState::OnCall, LineState::OnCall, LineState::OnCall, LineState::OnCall};
        // Unlike a partial document, a full one does not depend on what came before, so it may
        // repeat the current version and still replace the state.
        QTest::newRow("a full document of the same version is taken")
            << QList{doc(0, true, {entry("a", Phase::Confirmed)}), doc(0, true, {})}
            << QList{int(Outcome::Applied), int(Outcome::Applied)} << QList{LineState::OnCall, LineState::Idle};
        // After version 1 a partial document must be version 2. Version 3 shows that one was
        // missed, so it changes nothing and the line stays Idle. The full version 4 needs no
        // predecessor and closes the gap.
        QTest::newRow("a partial document after a gap asks for the full state")
            << QList{doc(1, true, {}), doc(3, false, {entry("a", Phase::Confirmed)}),
                     doc(4, true, {entry("a", Phase::Early)})}
            << QList{int(Outcome::Applied), int(Outcome::NeedsFullState), int(Outcome::Applied)}
            << QList{LineState::Idle, LineState::Idle, LineState::Ringing};
        // A partial document lists changes, and without a full one there is nothing to change,
        // whatever its version. The line stays Unknown and does not become Ringing on half the
        // facts.
        QTest::newRow("a partial document first asks for the full state")
            << QList{doc(0, false, {entry("a", Phase::Early)})} << QList{int(Outcome::NeedsFullState)}
            << QList{LineState::Unknown};
        // If the dialogs were merged, the confirmed "a" would keep the line OnCall. Ringing shows
        // that "a" and "b" are gone and just "c" is left.
        QTest::newRow("a full document replaces every dialog")
            << QList{doc(0, true, {entry("a", Phase::Confirmed), entry("b", Phase::Early)}),
                     doc(1, true, {entry("c", Phase::Early)})}
            << QList{int(Outcome::Applied), int(Outcome::Applied)}
            << QList{LineState::OnCall, LineState::Ringing};
    }

    void buildsTheLineState() {
        QFETCH(QList<DialogInfoDocument>, documents);
        QFETCH(QList<int>, outcomes);
        QFETCH(QList<LineState>, states);
        DialogInfoState state;
        // Before any document the state is Unknown, which is not the same as Idle: Idle has to be
        // reported by the notifier.
        QCOMPARE(state.lineState(), LineState::Unknown);
        // The index runs over the documents, so a row must have at least as many outcomes and
        // states.
        for (qsizetype i = 0; i < documents.size(); ++i) {
            QCOMPARE(int(state.apply(documents[i])), outcomes[i]);
            QCOMPARE(state.lineState(), states[i]);
        }
    }

    void readsRegistrationBodies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("registered"); // -1: unreadable, 0: not registered, 1: registered
        // The text stops inside the start tag of the root, so each row goes on with the attributes
        // and has to close the tag itself.
        const QByteArray open = R"(<?xml version="1.0"?><reginfo xmlns="urn:ietf:params:xml:ns:reginfo" )";
        QTest::newRow("a registered device")
            << open + R"(version="0" state="full"><registration aor="sip:901@demo.merovox.test" id="a" state="active"><contact id="c" state="active" event="registered"><uri>sip:x@y.invalid</uri></contact></registration></reginfo>)"
            << 1;
        QTest::newRow("registration ended")
            << open + R"(version="3" state="full"><registration aor="sip:901@demo.merovox.test" id="a" state="terminated"/></reginfo>)"
            << 0;
        // The state init means that no contact has been registered yet. For the result it counts
        // the same as terminated.
        QTest::newRow("never registered")
            << open + R"(version="0" state="full"><registration aor="sip:901@demo.merovox.test" id="a" state="init"/></reginfo>)"
            << 0;
        // A full document without registrations is a valid answer, "not registered", and must not
        // be taken for an unreadable body.
        QTest::newRow("no registration at all") << open + R"(version="0" state="full"/>)" << 0;
        // An unknown state is refused, not read as unregistered, so that a value the reader does
        // not know cannot turn into a wrong status.
        QTest::newRow("a registration in an unknown state")
            << open + R"(version="0" state="full"><registration aor="sip:a@b" id="a" state="up"/></reginfo>)" << -1;
        QTest::newRow("a registration without id")
            << open + R"(version="0" state="full"><registration aor="sip:a@b" state="active"/></reginfo>)" << -1;
        // Well-formed, versioned and full, but with the root of the other format, so the
        // registration reader has to turn it down.
        QTest::newRow("a dialog-info body")
            << document(R"(version="1" state="full")") << -1;
        // The declared entity is not even used. The declaration alone is enough for the body to be
        // refused.
        QTest::newRow("a DTD")
            << QByteArray(R"(<!DOCTYPE reginfo [<!ENTITY a "x">]><reginfo xmlns="urn:ietf:params:xml:ns:reginfo" version="0" state="full"/>)")
            << -1;
        // Spaces between elements mean nothing in this format, so just the size can cause the
        // refusal. The padding has the length of the limit, and the markup comes on top.
        QTest::newRow("larger than the cap")
            << open + R"(version="0" state="full">)" + QByteArray(kMaxRegInfoBytes, ' ') + "</reginfo>" << -1;
    }

    void readsRegistrationBodies() {
        QFETCH(QByteArray, body);
        QFETCH(int, registered);
        const auto read = readRegInfo(body);
        // Maps the three values of the column to readability: -1 expects no document, 0 and 1
        // expect one.
        QCOMPARE(read.has_value(), registered >= 0);
        if (!read)
            return;
        RegInfoState state;
        // Every readable row is a full document, which a fresh state accepts at any version.
        QCOMPARE(state.apply(*read), RegInfoState::Outcome::Applied);
        // The result is an optional whose empty value means not known yet. After an applied
        // document it must hold a value, so false is expected here, not an empty optional.
        QCOMPARE(state.isRegistered(), std::optional<bool>(registered == 1));
    }

    // Follows one state through a series of versions. Each call relies on the version reached by
    // the calls before it, so the order of the lines cannot be changed.
    void registrationsChangeByVersion() {
        // Makes a document with a single registration, so that each step below changes one id at
        // one version.
        const auto registration = [](quint32 version, bool full, const char* id, RegistrationEntry::Phase phase) {
            RegInfoDocument document;
            document.version = version;
            document.fullState = full;
            document.registrations = {{QString::fromLatin1(id), QStringLiteral("sip:901@demo.merovox.test"), phase}};
            return document;
        };
        using Phase = RegistrationEntry::Phase;
        using Outcome = RegInfoState::Outcome;
        RegInfoState state;
        QCOMPARE(state.isRegistered(), std::nullopt);
        QCOMPARE(state.apply(registration(0, true, "a", Phase::Active)), Outcome::Applied);
        QCOMPARE(state.apply(registration(1, false, "b", Phase::Terminated)), Outcome::Applied);
        QCOMPARE(state.isRegistered(), true); // another registration ended, "a" is still there
        // The state is at version 1 by now, so a full document of version 0 arrives too late and
        // must not end "a".
        QCOMPARE(state.apply(registration(0, true, "a", Phase::Terminated)), Outcome::Ignored);
        QCOMPARE(state.apply(registration(1, false, "a", Phase::Terminated)), Outcome::Ignored);
        // Version 2 is due, so a partial 5 leaves a gap. It must not move the version forward
        // either, or the partial 2 in the next step would be ignored as old.
        QCOMPARE(state.apply(registration(5, false, "a", Phase::Terminated)), Outcome::NeedsFullState);
        QCOMPARE(state.apply(registration(2, false, "a", Phase::Terminated)), Outcome::Applied);
        // "a" and "b" have both ended, so the answer is a definite false, not the empty value from
        // before the first document.
        QCOMPARE(state.isRegistered(), false);
    }

    // A new subscription counts its versions from the start again. Without reset() the full
    // document 0 would be older than 9 and be ignored, leaving the line OnCall for good.
    void aNewSubscriptionNumbersAfresh() {
        DialogInfoState state;
        QCOMPARE(state.apply(doc(9, true, {entry("a", Phase::Confirmed)})), DialogInfoState::Outcome::Applied);
        state.reset();
        // reset() forgets the dialogs as well as the version. The old call may have ended in the
        // meantime, so the line is Unknown until the new subscription reports.
        QCOMPARE(state.lineState(), LineState::Unknown);
        QCOMPARE(state.apply(doc(0, true, {})), DialogInfoState::Outcome::Applied);
        QCOMPARE(state.lineState(), LineState::Idle);
    }
};

// The readers and states are plain functions and values that need no event loop, so the tests run
// without an application object.
QTEST_APPLESS_MAIN(EventBodiesTest)
#include "tst_eventbodies.moc"
