/*
 * Picks the controlled network when test controls are built in and the environment names a state
 * file, otherwise the system's.
 */
#include "networkchoice.h"

#include "systemnetwork.h"

#ifdef MEROVOX_TEST_CONTROLS
#include "controllednetwork.h"
#endif

namespace merovox {

std::unique_ptr<NetworkReachability> makeNetworkReachability() {
#ifdef MEROVOX_TEST_CONTROLS
    if (auto controlled = ControlledNetwork::fromEnvironment())
        return controlled;
#endif
    return std::make_unique<SystemNetwork>();
}

} // namespace merovox
