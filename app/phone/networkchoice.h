#pragma once

#include "networkreachability.h"

#include <memory>

namespace merovox {

// The network state the home shell follows: the system's; in test builds, the one an end-to-end test sets
// when it asks for it (ControlledNetwork).
std::unique_ptr<NetworkReachability> makeNetworkReachability();

} // namespace merovox
