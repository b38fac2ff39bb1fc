#include "devicemonitor.h"

#include "gstreamer.h"

#include <QtCore/QDebug>
#include <algorithm>
#include <map>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <vector>

namespace merovox::media {

namespace {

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

} // namespace

// The sound server's side of the monitor: a context on a threaded main loop of its own. Its callbacks run
// on that loop's thread (or under its lock), and hand what changed to the monitor's thread.
struct DeviceMonitor::Pulse {
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    pa_context* context = nullptr;
    std::shared_ptr<ThreadBridge> bridge;
    DeviceMonitor* owner = nullptr;
    QString defaultSink;
    QString defaultSource;
    // Removals name only the index, so the devices seen are kept by it, per facility.
    std::map<uint32_t, MediaDevice> sinks;
    std::map<uint32_t, MediaDevice> sources;
    // While the first listing runs its devices are collected here, so that they can be put in order.
    bool listing = true;
    std::vector<Listed> listed;

    bool connect();
    bool run(pa_operation* operation);
    void found(std::map<uint32_t, MediaDevice>& known, uint32_t index, const MediaDevice& device,
               bool isDefault);
    void lost(std::map<uint32_t, MediaDevice>& known, uint32_t index);

    static void stateChanged(pa_context*, void* data);
    static void succeeded(pa_context*, int, void* data);
    static void serverInfo(pa_context*, const pa_server_info* info, void* data);
    static void sinkInfo(pa_context*, const pa_sink_info* info, int last, void* data);
    static void sourceInfo(pa_context*, const pa_source_info* info, int last, void* data);
    static void event(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* data);
};

bool DeviceMonitor::Pulse::connect() {
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Merovox");
    pa_context_set_state_callback(context, stateChanged, this);
    pa_context_set_subscribe_callback(context, event, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state))
            return false;
        pa_threaded_mainloop_wait(loop);
    }
}

bool DeviceMonitor::Pulse::run(pa_operation* operation) {
    if (!operation)
        return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        pa_threaded_mainloop_wait(loop);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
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
    bridge->post([owner = owner, device = seen->second] { owner->remove(device); });
    known.erase(seen);
}

void DeviceMonitor::Pulse::stateChanged(pa_context*, void* data) {
    pa_threaded_mainloop_signal(static_cast<Pulse*>(data)->loop, 0);
}

void DeviceMonitor::Pulse::succeeded(pa_context*, int, void* data) {
    pa_threaded_mainloop_signal(static_cast<Pulse*>(data)->loop, 0);
}

void DeviceMonitor::Pulse::serverInfo(pa_context*, const pa_server_info* info, void* data) {
    auto* pulse = static_cast<Pulse*>(data);
    if (info) {
        pulse->defaultSink = QString::fromUtf8(info->default_sink_name);
        pulse->defaultSource = QString::fromUtf8(info->default_source_name);
    }
    pa_threaded_mainloop_signal(pulse->loop, 0);
}

void DeviceMonitor::Pulse::sinkInfo(pa_context*, const pa_sink_info* info, int last, void* data) {
    auto* pulse = static_cast<Pulse*>(data);
    if (last) {
        pa_threaded_mainloop_signal(pulse->loop, 0);
        return;
    }
    const MediaDevice device = describe(info->name, info->description, MediaDevice::AudioOutput);
    pulse->found(pulse->sinks, info->index, device, device.deviceId == pulse->defaultSink);
}

void DeviceMonitor::Pulse::sourceInfo(pa_context*, const pa_source_info* info, int last, void* data) {
    auto* pulse = static_cast<Pulse*>(data);
    if (last) {
        pa_threaded_mainloop_signal(pulse->loop, 0);
        return;
    }
    // An output's monitor is no microphone.
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    const MediaDevice device = describe(info->name, info->description, MediaDevice::AudioInput);
    pulse->found(pulse->sources, info->index, device, device.deviceId == pulse->defaultSource);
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
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        pulse->lost(sink ? pulse->sinks : pulse->sources, index);
    } else if (kind == PA_SUBSCRIPTION_EVENT_NEW) {
        pa_operation* operation = sink ? pa_context_get_sink_info_by_index(context, index, sinkInfo, pulse)
                                       : pa_context_get_source_info_by_index(context, index, sourceInfo, pulse);
        if (operation)
            pa_operation_unref(operation);
    }
}

DeviceMonitor::DeviceMonitor(QObject* parent)
    : QObject(parent)
    , m_bridge(std::make_shared<ThreadBridge>(this))
    , m_pulse(std::make_unique<Pulse>()) {
    m_pulse->bridge = m_bridge;
    m_pulse->owner = this;
    if (!m_pulse->loop || pa_threaded_mainloop_start(m_pulse->loop) < 0) {
        qWarning() << "media: the audio device monitor did not start";
        return;
    }
    pa_threaded_mainloop_lock(m_pulse->loop);
    const bool listed =
        m_pulse->connect() &&
        m_pulse->run(pa_context_subscribe(m_pulse->context,
                                          pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK |
                                                                 PA_SUBSCRIPTION_MASK_SOURCE),
                                          Pulse::succeeded, m_pulse.get())) &&
        m_pulse->run(pa_context_get_server_info(m_pulse->context, Pulse::serverInfo, m_pulse.get())) &&
        m_pulse->run(pa_context_get_source_info_list(m_pulse->context, Pulse::sourceInfo, m_pulse.get())) &&
        m_pulse->run(pa_context_get_sink_info_list(m_pulse->context, Pulse::sinkInfo, m_pulse.get()));
    if (!listed)
        qWarning() << "media: the audio devices cannot be followed:"
                   << pa_strerror(pa_context_errno(m_pulse->context));
    std::vector<Listed> initial = std::move(m_pulse->listed);
    m_pulse->listing = false;
    pa_threaded_mainloop_unlock(m_pulse->loop);

    // Microphones first, each kind with the system default first.
    std::stable_sort(initial.begin(), initial.end(), [](const Listed& a, const Listed& b) {
        if (a.device.kind != b.device.kind)
            return a.device.kind == QLatin1String(MediaDevice::AudioInput);
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return a.device.label < b.device.label;
    });
    for (const auto& device : initial)
        add(device.device);
}

DeviceMonitor::~DeviceMonitor() {
    m_bridge->detach();
    if (!m_pulse->loop)
        return;
    pa_threaded_mainloop_stop(m_pulse->loop);
    if (m_pulse->context) {
        pa_context_set_state_callback(m_pulse->context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_pulse->context, nullptr, nullptr);
        pa_context_disconnect(m_pulse->context);
        pa_context_unref(m_pulse->context);
    }
    pa_threaded_mainloop_free(m_pulse->loop);
}

bool DeviceMonitor::contains(const QString& deviceId, const QString& kind) const {
    return std::any_of(m_devices.cbegin(), m_devices.cend(), [&](const MediaDevice& device) {
        return device.deviceId == deviceId && device.kind == kind;
    });
}

void DeviceMonitor::add(const MediaDevice& device) {
    if (contains(device.deviceId, device.kind))
        return;
    m_devices.append(device);
    emit devicesChanged();
}

void DeviceMonitor::remove(const MediaDevice& device) {
    const auto removed = m_devices.removeIf([&](const MediaDevice& known) {
        return known.deviceId == device.deviceId && known.kind == device.kind;
    });
    if (removed > 0)
        emit devicesChanged();
}

} // namespace merovox::media
