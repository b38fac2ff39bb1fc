#include "replylimits.h"

#include <QNetworkReply>
#include <QTimer>

namespace merovox {

void ReplyLimits::apply(QNetworkReply* reply, int deadlineMs, qint64 maxBytes) {
    new ReplyLimits(reply, deadlineMs, maxBytes);
}

QString ReplyLimits::exceeded(const QNetworkReply* reply) {
    const auto* limits = reply->findChild<ReplyLimits*>(QString(), Qt::FindDirectChildrenOnly);
    return limits ? limits->m_reason : QString();
}

void ReplyLimits::drained(QNetworkReply* reply, qint64 bytes) {
    if (auto* limits = reply->findChild<ReplyLimits*>(QString(), Qt::FindDirectChildrenOnly))
        limits->m_drained += bytes;
}

ReplyLimits::ReplyLimits(QNetworkReply* reply, int deadlineMs, qint64 maxBytes)
    : QObject(reply)
    , m_reply(reply)
    , m_maxBytes(maxBytes) {
    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this,
            [this, deadlineMs] { cut(QStringLiteral("no complete answer within %1 ms").arg(deadlineMs)); });
    connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(deadlineMs);
    // The announced length stops an oversized answer before its body; what arrives is counted as well,
    // since an answer need not announce it (chunked, or compressed). Qt reads the network on a thread of
    // its own, which would otherwise go on reading into memory between two counts. What a reader took out
    // while the answer arrived counts too (drained).
    reply->setReadBufferSize(maxBytes + 1);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyLimits::checkSize);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyLimits::checkSize);
}

void ReplyLimits::checkSize() {
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const qint64 size = std::max(announced, m_drained + m_reply->bytesAvailable());
    if (size > m_maxBytes)
        cut(QStringLiteral("an answer of more than %1 bytes").arg(m_maxBytes));
}

void ReplyLimits::cut(const QString& reason) {
    if (!m_reason.isEmpty() || m_reply->isFinished())
        return;
    m_reason = reason;
    m_reply->abort();
}

} // namespace merovox
