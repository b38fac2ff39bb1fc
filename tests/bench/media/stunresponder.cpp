/*
 * Answers STUN Binding requests over a loopback UDP socket with a fixed public address and the
 * sender's real port. The constructor binds the socket, uri() gives out the port it got, and
 * respond() runs from the event loop whenever datagrams arrive. Each reply is built by appending
 * big-endian fields, with the header's length filled in once the attributes are known.
 */
#include "stunresponder.h"

#include <QtCore/QtEndian>
#include <QtNetwork/QNetworkDatagram>

namespace merovox::media::testing {

namespace {

constexpr quint32 MagicCookie = 0x2112A442;

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFF;
    for (char byte : data) {
        // Without the cast, a byte from 0x80 up could be sign-extended and flip the upper 24 bits
        // too.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

void appendU16(QByteArray& out, quint16 value) {
    out.append(char(value >> 8)).append(char(value & 0xFF));
}

void appendU32(QByteArray& out, quint32 value) {
    appendU16(out, quint16(value >> 16));
    appendU16(out, quint16(value & 0xFFFF));
}

} // namespace

StunResponder::StunResponder(bool answers, QHostAddress publicAddress)
    : m_answers(answers)
    , m_publicAddress(std::move(publicAddress)) {
    m_socket.bind(QHostAddress::LocalHost, 0);
    connect(&m_socket, &QUdpSocket::readyRead, this, &StunResponder::respond);
}

QString StunResponder::uri() const {
    return QStringLiteral("stun://127.0.0.1:%1").arg(m_socket.localPort());
}

void StunResponder::respond() {
    // One readyRead can stand for several datagrams, so the queue is emptied. Ignored requests are
    // read as well, or they would stay in it.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram request = m_socket.receiveDatagram();
        const QByteArray data = request.data();
        // A STUN header has 20 bytes; checking the size first keeps the reads at offsets 0 and 4
        // inside the data.
        if (!m_answers || data.size() < 20 || qFromBigEndian<quint16>(data.constData()) != 0x0001)
            continue;
        const bool classic = qFromBigEndian<quint32>(data.constData() + 4) != MagicCookie;
        const quint16 port = quint16(request.senderPort());
        const quint32 address = m_publicAddress.toIPv4Address();
        QByteArray response;
        appendU16(response, 0x0101);
        appendU16(response, 0);
        // The cookie field (or the first word of a classic transaction id) and the transaction id come back.
        response.append(data.mid(4, 16));
        if (classic) {
            // MAPPED-ADDRESS
            appendU16(response, 0x0001);
            appendU16(response, 8);
            appendU16(response, 0x0001);
            appendU16(response, port);
            appendU32(response, address);
            // The length leaves out the header: 32 bytes so far give 12, a 4-byte attribute header
            // and 8 bytes of value.
            qToBigEndian<quint16>(quint16(response.size() - 20), response.data() + 2);
        } else {
            // XOR-MAPPED-ADDRESS, then FINGERPRINT over the message with its final length.
            appendU16(response, 0x0020);
            appendU16(response, 8);
            appendU16(response, 0x0001);
            // The port is masked with the cookie's upper half: 5000 (0x1388) ^ 0x2112 gives
            // 0x329A.
            appendU16(response, quint16(port ^ (MagicCookie >> 16)));
            appendU32(response, address ^ MagicCookie);
            // The extra 8 are the FINGERPRINT attribute still to come, so the length is 32 - 20 +
            // 8 = 20. It must be in place before the checksum, which covers the header.
            qToBigEndian<quint16>(quint16(response.size() - 20 + 8), response.data() + 2);
            const quint32 fingerprint = crc32(response) ^ 0x5354554E;
            appendU16(response, 0x8028);
            appendU16(response, 4);
            appendU32(response, fingerprint);
        }
        m_socket.writeDatagram(response, request.senderAddress(), port);
    }
}

} // namespace merovox::media::testing
