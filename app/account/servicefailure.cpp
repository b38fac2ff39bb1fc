/*
 * Keeps a UTF-8 copy of the message for what() to point to.
 */
#include "servicefailure.h"

namespace merovox {

ServiceFailure::ServiceFailure(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_what(m_message.toUtf8()) {}

} // namespace merovox
