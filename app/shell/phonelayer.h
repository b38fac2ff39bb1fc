#pragma once

namespace merovox {

class PhoneServices;
class Preferences;

// The program below its screens, composed once at start-up, after the preferences have been opened and the
// settings made current: the signed-in member's local store (installed; the caller opens it), the account API
// client's context, the one SIP account with its agent and media engine, the call screens' devices, the
// audio settings' engine, the single-device guard, the way out's step for the account, and HomeController.
// Each is reached through its instance() and lives as long as the application object; the screens, or a
// program without screens, drive them.
PhoneServices& composePhoneLayer(Preferences& preferences);

} // namespace merovox
