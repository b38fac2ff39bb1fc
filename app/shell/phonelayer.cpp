#include "phonelayer.h"

#include "account/accounthttp.h"
#include "account/singledeviceguard.h"
#include "account/userservice.h"
#include "call/calldevices.h"
#include "core/config.h"
#include "core/localstore.h"
#include "core/preferences.h"
#include "homecontroller.h"
#include "phone/phoneservices.h"
#include "phone/sipaccount.h"
#include "settings/audiodevices.h"
#include "shutdown.h"

#include <QCoreApplication>
#include <malloc.h>

namespace merovox {

PhoneServices& composePhoneLayer(Preferences& preferences) {
    // Every call starts a few dozen threads (GStreamer's streaming threads, ICE, the sound server's), and
    // glibc gives new threads heaps of their own, up to eight per core: what a call frees there stays
    // resident, scattered over many heaps that later calls reuse only in part, and resident memory grew
    // with every call. Two heaps serve the calls as fast. The limit holds for heaps made from now on, so it
    // is set before the first call.
    mallopt(M_ARENA_MAX, 2);
    // A company's address book is made of blocks of megabytes, made anew on every refresh. glibc raises
    // its threshold for giving a block memory of its own to the size of the last such block freed, so
    // that the next book came from the heap and its space stayed resident as free heap after it was
    // freed; with the threshold fixed, blocks of a mebibyte and more go back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);

    // The local store belongs to whoever is signed in; it lives until the process ends, as the screens that
    // list from it do. Every account API call works with the preferences, the store and one connection.
    static LocalStore store([&preferences] { return preferences.signedInMember(); });
    LocalStore::install(&store);
    UserService::install({preferences, store, *new AccountHttp(Config::current(), qApp)});

    // The one SIP account with its agent and media engine lives as long as the application object; on the
    // way out the agent ends its calls and un-registers.
    auto* phone = new PhoneServices(Config::current(), preferences, qApp);
    SipAccount& account = phone->account();
    SipAccount::install(&account);
    CallDevices::install(
        new EngineCallDevices([phone]() -> media::MediaEngine& { return phone->engine(); }, phone));
    SingleDeviceGuard::instance();
    AudioDevices::instance().setEngineSource([phone]() -> media::MediaEngine& { return phone->engine(); });
    Shutdown::instance().addStep(phone, [&account] { return account.closeStreamAndWait(); });
    // HomeController is a QML singleton; QML receives this process-wide instance.
    HomeController::instance();
    return *phone;
}

} // namespace merovox
