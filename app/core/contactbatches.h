#pragma once

#include "contact.h"

#include <QList>
#include <optional>

namespace merovox {

// A list of contacts handed over in batches while it is read, so that nobody need hold it whole.
class ContactBatches {
public:
    struct Batch {
        QList<Contact> contacts;
        // The batches before this one are no part of the list.
        bool fromStart = false;
    };

    virtual ~ContactBatches() = default;
    // The next batch, waiting for it if need be; none once there are no more.
    virtual std::optional<Batch> next() = 0;
    // Once next() has given none: whether the batches made a whole list.
    virtual bool whole() const = 0;
};

} // namespace merovox
