#pragma once

#include "accounthttp.h"
#include "contactlistreader.h"
#include "core/contactbatches.h"
#include "core/contactbook.h"

#include <QByteArray>
#include <QFuture>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace merovox {

class LocalStore;

// The contacts list while it downloads. The answer's body is taken piece by piece on the connection's
// thread; on the store's thread it is read, written into the contact cache batch by batch and made into the
// book, so that neither the answer nor the list is ever held whole.
class ContactListDownload : public BodyStream,
                            public ContactBatches,
                            public std::enable_shared_from_this<ContactListDownload> {
public:
    using Result = std::optional<SharedContactBook>;

    explicit ContactListDownload(LocalStore& store);

    // Once an accepted status has come (and the body taken): the book of an accepted list, whose cache is
    // then written; none when the service did not accept the request. Fails with badAnswer() when the
    // answer is not a list of contacts; the cache is then left alone, as when the body broke off.
    QFuture<Result> result() const { return m_result; }

    bool wants(int status) override;
    void take(QByteArray piece) override;
    bool full() const override;
    void end(bool whole) override;

    std::optional<Batch> next() override;
    bool whole() const override;

private:
    enum class Outcome { Reading, Accepted, Refused, BadAnswer, BrokenOff };

    LocalStore& m_store;
    QFuture<Result> m_result;

    // Between the two threads.
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<QByteArray> m_pieces;
    qint64 m_waitingBytes = 0;
    bool m_ended = false;
    bool m_bodyWhole = false;
    bool m_failed = false;

    // The store's thread only.
    ContactListReader m_reader;
    Outcome m_outcome = Outcome::Reading;
    QList<Contact> m_batch;
    bool m_fromStart = false;
    ContactBook::Builder m_book;
};

} // namespace merovox
