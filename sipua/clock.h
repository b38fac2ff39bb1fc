#pragma once

#include <telephony/clock.h>

namespace merovox::sipua {

// The agent's timers run on the clock it is given (QtClock in the program, a manual clock in tests).
using merovox::telephony::Clock;
using merovox::telephony::Timer;

} // namespace merovox::sipua
