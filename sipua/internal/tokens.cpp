/*
 * Makes random identifiers for SIP: branches, tags and Call-IDs are drawn by randomToken(), the
 * instance URN comes from QUuid.
 */
#include "tokens.h"

#include <QRandomGenerator>
#include <QUuid>

namespace merovox::sipua {

QByteArray randomToken(int length) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray token(length, Qt::Uninitialized);
    auto* generator = QRandomGenerator::system();
    // sizeof counts the alphabet's closing NUL, so 37 - 1 = 36 and the index runs from 0 to 35.
    for (char& c : token)
        c = kAlphabet[generator->bounded(int(sizeof kAlphabet - 1))];
    return token;
}

QByteArray newBranch() {
    return "z9hG4bK" + randomToken(16);
}

QByteArray newTag() {
    return randomToken(12);
}

QByteArray newCallId() {
    return randomToken(24);
}

QByteArray newInstanceUrn() {
    return "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

} // namespace merovox::sipua
