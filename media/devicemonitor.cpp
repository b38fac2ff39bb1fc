#include "devicemonitor.h"

#include "gstreamer.h"
#include "logging.h"

#include <algorithm>
#include <map>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <vector>

namespace merovox::media {

namespace {

// How long after the sound server went away (or could not be reached) it is tried again.
constexpr pa_usec_t RetryAfter = 2 * PA_USEC_PER_SEC;

struct Listed {
    MediaDevice device;
    bool isDefault = false;
};

MediaDevice describe(const char* name, const char* description, const char* kind) {
    MediaDevice device;
    device.deviceId = QString::fromUtf8(name);
    device.kind = QString::fromLatin1(kind);
    device.label = description && *description ? QString::fromUtf8(description) : device.deviceId;
    return device;
}

bool sameDevice(const MediaDevice& a, const MediaDevice& b) {
    return a.deviceId == b.deviceId && a.kind == b.kind;
}

} // namespace

// The sound server's side of the monitor: a context on a threaded main loop of its own. Its callbacks run on
// that loop's thread (or under its lock) and hand what changed to the monitor's thread. Each connection lists
// every device once and then follows devices that come and go; when the server goes away, it is tried again
// until it is back, and the list it then gives replaces the one from before.
struct DeviceMonitor::Pulse {
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    pa_context* context = nullptr;
    pa_time_event* retry = nullptr;
    std::shared_ptr<ThreadBridge> bridge;
    DeviceMonitor* owner = nullptr;
    // The first connection has listed its devices (into `firstList`), or failed: the monitor's constructor
    // waits for this.
    bool settled = false;
    MediaDeviceList firstList;
    QString defaultSink;
    QString defaultSource;
    // Removals name only the index, so the devices seen are kept by it, per facility.
    std::map<uint32_t, MediaDevice> sinks;
    std::map<uint32_t, MediaDevice> sources;
    // While a connection lists its devices they are collected here, to be put in order.
    bool listing = false;
    std::vector<Listed> listed;

    ~Pulse();
    void connect();
    void closeContext();
    void retryLater();
    void listAll();
    void finishListing();
    void found(std::map<uint32_t, MediaDevice>& known, uint32_t index, const MediaDevice& device,
               bool isDefault);
    void lost(std::map<uint32_t, MediaDevice>& known, uint32_t index);
    void source(const pa_source_info& info);
    void sink(const pa_sink_info& info);
    MediaDeviceList inOrder();
    void settle();

    static void stateChanged(pa_context* context, void* data);
    static void serverInfo(pa_context*, const pa_server_info* info, void* data);
    static void sourceListed(pa_context* context, const pa_source_info* info, int last, void* data);
    static void sinkListed(pa_context*, const pa_sink_info* info, int last, void* data);
    static void sourceFound(pa_context*, const pa_source_info* info, int last, void* data);
    static void sinkFound(pa_context*, const pa_sink_info* info, int last, void* data);
    static void event(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* data);
};

namespace {

void drop(pa_operation* operation) {
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

DeviceMonitor::Pulse::~Pulse() {
    if (!loop)
        return;
    pa_threaded_mainloop_stop(loop);
    closeContext();
    pa_threaded_mainloop_free(loop);
}

void DeviceMonitor::Pulse::closeContext() {
    if (!context)
        return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

void DeviceMonitor::Pulse::connect() {
    closeContext();
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Merovox");
    pa_context_set_state_callback(context, stateChanged, this);
    pa_context_set_subscribe_callback(context, event, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        settle();
        retryLater();
    }
}

void DeviceMonitor::Pulse::retryLater() {
    if (retry)
        return;
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), RetryAfter);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    retry = api->time_new(
        api, &when,
        [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
            auto* pulse = static_cast<Pulse*>(data);
            api->time_free(event);
            pulse->retry = nullptr;
            pulse->connect();
        },
        this);
}

// Subscribes first, so that nothing that comes during the listing is missed; the defaults come before the
// devices, so that the list can put them first.
void DeviceMonitor::Pulse::listAll() {
    listing = true;
    listed.clear();
    sinks.clear();
    sources.clear();
    drop(pa_context_subscribe(context,
                              pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
                              nullptr, nullptr));
    drop(pa_context_get_server_info(context, serverInfo, this));
}

void DeviceMonitor::Pulse::found(std::map<uint32_t, MediaDevice>& known, uint32_t index,
                                 const MediaDevice& device, bool isDefault) {
    known[index] = device;
    if (listing)
        listed.push_back({device, isDefault});
    else
        bridge->post([owner = owner, device] { owner->add(device); });
}

void DeviceMonitor::Pulse::lost(std::map<uint32_t, MediaDevice>& known, uint32_t index) {
    const auto seen = known.find(index);
    if (seen == known.end())
        return;
    const MediaDevice device = seen->second;
    known.erase(seen);
    if (listing)
        std::erase_if(listed, [&](const Listed& item) { return sameDevice(item.device, device); });
    else
        bridge->post([owner = owner, device] { owner->remove(device); });
}

// Microphones first, each kind with the server's default first.
MediaDeviceList DeviceMonitor::Pulse::inOrder() {
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.device.kind != b.device.kind)
            return a.device.kind == QLatin1String(MediaDevice::AudioInput);
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return a.device.label < b.device.label;
    });
    MediaDeviceList devices;
    for (const Listed& item : listed) {
        if (std::none_of(devices.cbegin(), devices.cend(),
                         [&](const auto& known) { return sameDevice(known, item.device); }))
            devices.append(item.device);
    }
    listed.clear();
    return devices;
}

void DeviceMonitor::Pulse::finishListing() {
    listing = false;
    if (settled)
        bridge->post([owner = owner, devices = inOrder()] { owner->replace(devices); });
    else
        firstList = inOrder();
    settle();
}

void DeviceMonitor::Pulse::settle() {
    settled = true;
    pa_threaded_mainloop_signal(loop, 0);
}

void DeviceMonitor::Pulse::stateChanged(pa_context* context, void* data) {
    auto* pulse = static_cast<Pulse*>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        pulse->listAll();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        pulse->listing = false;
        pulse->settle();
        pulse->retryLater();
        break;
    default:
        break;
    }
}

void DeviceMonitor::Pulse::serverInfo(pa_context* context, const pa_server_info* info, void* data) {
    auto* pulse = static_cast<Pulse*>(data);
    if (info) {
        pulse->defaultSink = QString::fromUtf8(info->default_sink_name);
        pulse->defaultSource = QString::fromUtf8(info->default_source_name);
    }
    drop(pa_context_get_source_info_list(context, sourceListed, pulse));
}

void DeviceMonitor::Pulse::sourceListed(pa_context* context, const pa_source_info* info, int last,
                                        void* data) {
    auto* pulse = static_cast<Pulse*>(data);
    if (last)
        drop(pa_context_get_sink_info_list(context, sinkListed, pulse));
    else
        pulse->source(*info);
}

void DeviceMonitor::Pulse::sinkListed(pa_context*, const pa_sink_info* info, int last, void* data) {
    auto* pulse = static_cast<Pulse*>(data);
    if (last)
        pulse->finishListing();
    else
        pulse->sink(*info);
}

void DeviceMonitor::Pulse::sourceFound(pa_context*, const pa_source_info* info, int last, void* data) {
    if (!last)
        static_cast<Pulse*>(data)->source(*info);
}

void DeviceMonitor::Pulse::sinkFound(pa_context*, const pa_sink_info* info, int last, void* data) {
    if (!last)
        static_cast<Pulse*>(data)->sink(*info);
}

void DeviceMonitor::Pulse::source(const pa_source_info& info) {
    // An output's monitor is no microphone.
    if (info.monitor_of_sink != PA_INVALID_INDEX)
        return;
    const MediaDevice device = describe(info.name, info.description, MediaDevice::AudioInput);
    found(sources, info.index, device, device.deviceId == defaultSource);
}

void DeviceMonitor::Pulse::sink(const pa_sink_info& info) {
    const MediaDevice device = describe(info.name, info.description, MediaDevice::AudioOutput);
    found(sinks, info.index, device, device.deviceId == defaultSink);
}

// Only devices that come and go matter: changes of a device (its volume, its state as programs play and
// stop) are not asked about.
void DeviceMonitor::Pulse::event(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                                 void* data) {
    auto* pulse = static_cast<Pulse*>(data);
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const bool sink = facility == PA_SUBSCRIPTION_EVENT_SINK;
    if (!sink && facility != PA_SUBSCRIPTION_EVENT_SOURCE)
        return;
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE)
        pulse->lost(sink ? pulse->sinks : pulse->sources, index);
    else if (kind == PA_SUBSCRIPTION_EVENT_NEW)
        drop(sink ? pa_context_get_sink_info_by_index(context, index, sinkFound, pulse)
                  : pa_context_get_source_info_by_index(context, index, sourceFound, pulse));
}

DeviceMonitor::DeviceMonitor(QObject* parent)
    : QObject(parent)
    , m_bridge(std::make_shared<ThreadBridge>(this))
    , m_pulse(std::make_unique<Pulse>()) {
    m_pulse->bridge = m_bridge;
    m_pulse->owner = this;
    if (!m_pulse->loop || pa_threaded_mainloop_start(m_pulse->loop) < 0) {
        qCWarning(lcMedia) << "the audio device monitor did not start";
        return;
    }
    // The first list is there when the monitor is: the constructor waits for it (or for the server's
    // failure).
    pa_threaded_mainloop_lock(m_pulse->loop);
    m_pulse->connect();
    while (!m_pulse->settled)
        pa_threaded_mainloop_wait(m_pulse->loop);
    if (pa_context_get_state(m_pulse->context) != PA_CONTEXT_READY)
        qCWarning(lcMedia) << "the audio devices cannot be followed:"
                           << pa_strerror(pa_context_errno(m_pulse->context));
    m_devices = std::move(m_pulse->firstList);
    pa_threaded_mainloop_unlock(m_pulse->loop);
}

DeviceMonitor::~DeviceMonitor() {
    m_bridge->detach();
}

bool DeviceMonitor::contains(const QString& deviceId, const QString& kind) const {
    return std::any_of(m_devices.cbegin(), m_devices.cend(), [&](const MediaDevice& device) {
        return device.deviceId == deviceId && device.kind == kind;
    });
}

void DeviceMonitor::add(const MediaDevice& device) {
    // The kind is part of the identity, so an input and an output with the same id can both be
    // listed.
    if (contains(device.deviceId, device.kind))
        return;
    m_devices.append(device);
    emit devicesChanged();
}

void DeviceMonitor::remove(const MediaDevice& device) {
    if (m_devices.removeIf([&](const MediaDevice& known) { return sameDevice(known, device); }) > 0)
        emit devicesChanged();
}

// A new connection's list: devices gone since are dropped, the others keep their places, and new ones follow.
void DeviceMonitor::replace(const MediaDeviceList& devices) {
    const auto gone = m_devices.removeIf([&](const MediaDevice& known) {
        return std::none_of(devices.cbegin(), devices.cend(),
                            [&](const MediaDevice& device) { return sameDevice(known, device); });
    });
    bool added = false;
    for (const MediaDevice& device : devices) {
        if (!contains(device.deviceId, device.kind)) {
            m_devices.append(device);
            added = true;
        }
    }
    if (gone > 0 || added)
        emit devicesChanged();
}

} // namespace merovox::media
