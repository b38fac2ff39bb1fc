#pragma once

#include <QObject>
#include <QString>

class QNetworkReply;

namespace merovox {

// What a server may hold or send for one request: an answer complete within a deadline from the start,
// however slowly it trickles in, and no larger than a cap. Past either the reply is aborted.
class ReplyLimits : public QObject {
    Q_OBJECT

public:
    // Large enough for the address book of a company of 100,000 entries.
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024 * 1024;

    static void apply(QNetworkReply* reply, int deadlineMs, qint64 maxBytes = kMaxAnswerBytes);
    // Counts `bytes` that were read out of `reply` as part of its answer.
    static void drained(QNetworkReply* reply, qint64 bytes);
    // Why the limits aborted `reply`, or an empty text when they did not.
    static QString exceeded(const QNetworkReply* reply);

private:
    ReplyLimits(QNetworkReply* reply, int deadlineMs, qint64 maxBytes);
    void cut(const QString& reason);
    void checkSize();

    QNetworkReply* m_reply;
    qint64 m_maxBytes;
    qint64 m_drained = 0;
    QString m_reason;
};

} // namespace merovox
