#include "account/contactlistreader.h"
#include "account/servicefailure.h"

#include <QTest>

using namespace merovox;

namespace {

// JSON written with single quotes, which C++ literals need not escape.
QByteArray json(const char* text) {
    return QByteArray(text).replace('\'', '"');
}

// What reading an answer gave: the ids of the contacts of an accepted list, "refused", or "bad".
QString readInPieces(const QByteArray& answer, qsizetype pieceSize) {
    QStringList ids;
    ContactListReader reader(
        {[&ids](Contact&& contact) { ids.append(contact.id ? QString::number(*contact.id) : "-"); },
         [&ids] { ids.clear(); }});
    try {
        for (qsizetype at = 0; at < answer.size(); at += pieceSize)
            reader.feed(QByteArrayView(answer).sliced(at, std::min(pieceSize, answer.size() - at)));
        if (reader.finish() == ContactListReader::Verdict::Refused)
            return QStringLiteral("refused");
    } catch (const ServiceFailure& failure) {
        return failure.kind() == ServiceFailure::Kind::BadAnswer ? QStringLiteral("bad")
                                                                 : QStringLiteral("failed otherwise");
    }
    return QStringLiteral("list ") + ids.join(',');
}

} // namespace

class ContactListReaderTest : public QObject {
    Q_OBJECT

private slots:
    void readsAsTheWholeDocumentWouldInAnyPieces_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");

        QTest::newRow("a list") << json("{'success':true,'data':[{'id':1,'first_name':'Ann'},{'id':2}]}")
                                << "list 1,2";
        QTest::newRow("an empty list") << json("{'success':true,'data':[]}") << "list ";
        QTest::newRow("success as the text true") << json("{'success':'true','data':[{'id':3}]}") << "list 3";
        QTest::newRow("success after the list") << json("{'data':[{'id':4}],'success':true}") << "list 4";
        QTest::newRow("success false") << json("{'success':false,'data':[{'id':5}]}") << "refused";
        QTest::newRow("success false after the list")
            << json("{'data':[{'id':5}],'success':false}") << "refused";
        QTest::newRow("success the text True") << json("{'success':'True','data':[]}") << "refused";
        QTest::newRow("no success") << json("{'data':[{'id':5}]}") << "refused";
        QTest::newRow("a refusal need not hold contacts")
            << json("{'success':false,'data':[{'id':'x'}, 7]}") << "refused";
        QTest::newRow("the last success counts")
            << json("{'success':true,'data':[],'success':false}") << "refused";
        QTest::newRow("a later data replaces the list")
            << json("{'data':[{'id':1},{'id':2}],'success':true,'data':[{'id':6}]}") << "list 6";
        QTest::newRow("a later data that is no list")
            << json("{'success':true,'data':[{'id':1}],'data':null}") << "bad";
        QTest::newRow("a key written with an escape")
            << json("{'success':true,'d\\u0061ta':[{'id':7}]}") << "list 7";
        QTest::newRow("brackets and quotes inside texts")
            << json("{'success':true,'data':[{'id':8,'first_name':']}\\'{[,'},{'id':9,'last_name':'\\\\'}]}")
            << "list 8,9";
        QTest::newRow("other members of any shape")
            << json("{'meta':{'a':[1,{'b':']'}],'c':null},'success':true,'n':-1.5e3,'data':[{'id':10}]}")
            << "list 10";
        QTest::newRow("byte order mark and white space")
            << QByteArray("\xEF\xBB\xBF \r\n\t{ \"success\" : true ,\n \"data\" : [ { \"id\" : 11 } ] } \n")
            << "list 11";

        QTest::newRow("an accepted answer without data") << json("{'success':true}") << "bad";
        QTest::newRow("data an object") << json("{'success':true,'data':{'id':1}}") << "bad";
        QTest::newRow("a contact that is no object") << json("{'success':true,'data':[{'id':1},2]}") << "bad";
        QTest::newRow("a value of the wrong type") << json("{'success':true,'data':[{'id':'1'}]}") << "bad";
        QTest::newRow("cut off in the list") << json("{'success':true,'data':[{'id':1},{'id'") << "bad";
        QTest::newRow("cut off after the list") << json("{'success':true,'data':[{'id':1}]") << "bad";
        QTest::newRow("text after the object") << json("{'success':true,'data':[]} x") << "bad";
        QTest::newRow("a second object") << json("{'success':true,'data':[]}{}") << "bad";
        QTest::newRow("a comma after the last contact")
            << json("{'success':true,'data':[{'id':1},]}") << "bad";
        QTest::newRow("a comma after the last member") << json("{'success':true,'data':[],}") << "bad";
        QTest::newRow("a broken contact in a refusal")
            << json("{'success':false,'data':[{'id':1,}]}") << "bad";
        QTest::newRow("a broken member value") << json("{'success':tru,'data':[]}") << "bad";
        QTest::newRow("a list at the top") << json("[{'id':1}]") << "bad";
        QTest::newRow("nothing") << QByteArray() << "bad";
        QTest::newRow("HTML") << QByteArray("<html><body>502</body></html>") << "bad";
        QTest::newRow("half a byte order mark") << QByteArray("\xEF\xBB{}") << "bad";
    }
    void readsAsTheWholeDocumentWouldInAnyPieces() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        for (const qsizetype pieceSize : {qsizetype(1), qsizetype(2), qsizetype(7), answer.size() + 1})
            QCOMPARE(readInPieces(answer, pieceSize), expected);
    }

    // A contact is handed on as soon as it has arrived, not when the answer ends.
    void handsEachContactOnWhenItHasArrived() {
        int taken = 0;
        ContactListReader reader({[&taken](Contact&&) { ++taken; }, [] {}});
        reader.feed(json("{'success':true,'data':[{'id':1},{'id':2"));
        QCOMPARE(taken, 1);
        reader.feed("}");
        QCOMPARE(taken, 2);
        reader.feed("]}");
        QCOMPARE(reader.finish(), ContactListReader::Verdict::Accepted);
    }

    // Nesting deeper than the JSON reader allows fails the answer.
    void refusesNestingBeyondTheReadersLimit() {
        const QByteArray deep = QByteArray(1100, '[') + QByteArray(1100, ']');
        QCOMPARE(readInPieces(json("{'success':false,'x':") + deep + "}", 64), QStringLiteral("bad"));
        QCOMPARE(readInPieces(json("{'success':false,'data':[") + deep + "]}", 64), QStringLiteral("bad"));
    }
};

QTEST_GUILESS_MAIN(ContactListReaderTest)
#include "tst_contactlistreader.moc"
