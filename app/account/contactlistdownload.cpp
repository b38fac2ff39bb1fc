/*
 * Carries the contacts list from the connection's thread to the store's thread. wants() starts the
 * store's work, take() and end() fill a queue under the mutex, and next() empties it into the
 * reader and hands out the contacts as batches. The final outcome is kept in m_outcome, from which
 * the continuation behind result() makes the book, an empty result or an exception.
 */
#include "contactlistdownload.h"

#include "accountanswers.h"
#include "core/localstore.h"

#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace merovox {

using accountanswers::badAnswer;
using accountanswers::isOk;

namespace {

// A threshold, not a hard cap: the piece that crosses it is still queued, and so are the last
// pieces of an answer.
constexpr qint64 kMostWaitingBytes = 2 * 1024 * 1024;

} // namespace

ContactListDownload::ContactListDownload(LocalStore& store)
    : m_store(store)
    , m_reader({[this](Contact&& contact) {
                    // The book takes its copy first, because the next line moves the contact away.
                    m_book.append(contact);
                    m_batch.append(std::move(contact));
                },
                [this] {
                    m_batch.clear();
                    // Makes next() hand out a batch even when it is empty, so that the restart is
                    // passed on before more contacts are read.
                    m_fromStart = true;
                    m_book = ContactBook::Builder();
                }}) {}

bool ContactListDownload::wants(int status) {
    if (!isOk(status))
        return false;
    // The book's index is made once the list is whole, away from the store's thread.
    m_result = m_store.replaceContacts(shared_from_this())
                   .then(QtFuture::Launch::Async, [self = shared_from_this()]() -> Result {
                       // Read without the lock: this runs once the store's future is done. The
                       // captured self keeps the object alive until then.
                       switch (self->m_outcome) {
                       case Outcome::Accepted:
                           return self->m_book.build();
                       case Outcome::Refused:
                           return std::nullopt;
                       // A body that broke off ends here too, with the same exception as a
                       // malformed one.
                       default:
                           throw badAnswer();
                       }
                   });
    return true;
}

void ContactListDownload::take(QByteArray piece) {
    {
        const std::lock_guard lock(m_mutex);
        // After a failure nothing reads the queue any more, so later pieces are dropped instead of
        // piling up.
        if (m_failed)
            return;
        m_waitingBytes += piece.size();
        m_pieces.push_back(std::move(piece));
    }
    m_arrived.notify_one();
}

bool ContactListDownload::full() const {
    // The store's thread reads more slowly than the service sends: the answer waits in the connection
    // rather than here.
    const std::lock_guard lock(m_mutex);
    return m_waitingBytes >= kMostWaitingBytes;
}

void ContactListDownload::end(bool whole) {
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        m_bodyWhole = whole;
    }
    m_arrived.notify_one();
}

std::optional<ContactBatches::Batch> ContactListDownload::next() {
    while (m_outcome == Outcome::Reading) {
        std::deque<QByteArray> pieces;
        bool bodyWhole = false;
        {
            std::unique_lock lock(m_mutex);
            // Blocks the store's thread until there is something to do. Waking with no pieces can
            // only mean that the body has ended.
            m_arrived.wait(lock, [this] { return !m_pieces.empty() || m_ended; });
            pieces.swap(m_pieces);
            m_waitingBytes = 0;
            bodyWhole = m_bodyWhole;
        }
        try {
            for (QByteArray& piece : pieces) {
                m_reader.feed(piece);
                piece.clear();
            }
            // Pieces that came together with the end are fed first; the next round finds the queue
            // empty and settles the outcome.
            if (pieces.empty()) {
                if (!bodyWhole)
                    m_outcome = Outcome::BrokenOff;
                else
                    m_outcome = m_reader.finish() == ContactListReader::Verdict::Accepted ? Outcome::Accepted
                                                                                          : Outcome::Refused;
            }
        } catch (const ServiceFailure&) {
            // The exception stops here and is remembered as an outcome; result() throws a new one
            // later.
            m_outcome = Outcome::BadAnswer;
            const std::lock_guard lock(m_mutex);
            m_failed = true;
            m_pieces.clear();
        }
        // A piece may end inside a contact and complete none, in which case the loop waits for
        // more. After a failure, contacts read in the same round are not handed out.
        if (m_outcome == Outcome::Reading && (!m_batch.isEmpty() || m_fromStart))
            return Batch{std::exchange(m_batch, {}), std::exchange(m_fromStart, false)};
    }
    m_batch.clear();
    return std::nullopt;
}

bool ContactListDownload::whole() const {
    return m_outcome == Outcome::Accepted;
}

} // namespace merovox
