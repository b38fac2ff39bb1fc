#pragma once

#include <telephony/callstats.h>

namespace merovox::media {

using telephony::CallStats;

} // namespace merovox::media
