/*
 * Keeps a list of audio inputs and outputs in step with GStreamer's device monitor. The
 * constructor fills it with the devices already present, and later changes reach a bus handler,
 * which describes the device and posts an add or remove through the ThreadBridge. Both paths end
 * in add() and remove(), which identify a device by its id and kind together and signal only real
 * changes.
 */
#include "devicemonitor.h"

#include "gstreamer.h"

#include <QtCore/QDebug>
#include <algorithm>
#include <optional>
#include <vector>

namespace merovox::media {

namespace {

QString stringProperty(GstStructure* properties, const char* name) {
    const char* value = properties ? gst_structure_get_string(properties, name) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// A device with its default flag, which is used only to order the initial list.
struct Described {
    MediaDevice device;
    bool isDefault = false;
};

// Gives nothing for devices that do not belong in the list: monitor sources, which record what an
// output plays, and anything that is neither an audio source nor a sink.
std::optional<Described> describe(GstDevice* device) {
    GstStructure* properties = gst_device_get_properties(device);
    const bool isMonitor = stringProperty(properties, "device.class") == QLatin1String("monitor");
    gboolean isDefault = FALSE;
    if (properties)
        gst_structure_get_boolean(properties, "is-default", &isDefault);
    const QString description = stringProperty(properties, "device.description");
    if (properties)
        gst_structure_free(properties);

    Described result;
    result.isDefault = isDefault;
    if (gst_device_has_classes(device, "Audio/Source")) {
        if (isMonitor)
            return std::nullopt;
        result.device.kind = QString::fromLatin1(MediaDevice::AudioInput);
    } else if (gst_device_has_classes(device, "Audio/Sink")) {
        result.device.kind = QString::fromLatin1(MediaDevice::AudioOutput);
    } else {
        return std::nullopt;
    }

    // PulseAudio's devices carry their stable name as "internal-name"; the element's "device" takes it.
    gchar* internalName = nullptr;
    // Asking for a property that the class lacks would log a GLib warning, so its presence is
    // checked first. Without it `internalName` stays null and the id stays empty.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name"))
        g_object_get(device, "internal-name", &internalName, nullptr);
    result.device.deviceId = QString::fromUtf8(internalName);
    g_free(internalName);

    gchar* displayName = gst_device_get_display_name(device);
    result.device.label = description.isEmpty() ? QString::fromUtf8(displayName) : description;
    g_free(displayName);

    // A device without an internal name is known by its label, so that add() and remove() still
    // have something to match.
    if (result.device.deviceId.isEmpty())
        result.device.deviceId = result.device.label;
    return result;
}

} // namespace

// The order of the members matters: `bus` is obtained from `monitor`, which must therefore be
// built first.
struct DeviceMonitor::Gst {
    GstPtr<GstDeviceMonitor> monitor{gst_device_monitor_new()};
    GstPtr<GstBus> bus{gst_device_monitor_get_bus(monitor.get())};
};

namespace {

// What the bus handler needs, allocated once and owned by the bus through the destroy function
// given with the handler. It shares the bridge, but holds `owner` as a plain pointer.
struct BusContext {
    std::shared_ptr<ThreadBridge> bridge;
    DeviceMonitor* owner;
};

} // namespace

DeviceMonitor::DeviceMonitor(QObject* parent)
    : QObject(parent)
    , m_bridge(std::make_shared<ThreadBridge>(this)) {
    // GStreamer must be initialised before Gst creates the monitor, which is why m_gst is not
    // built in the initialiser list.
    ensureGStreamer();
    m_gst = std::make_unique<Gst>();
    gst_device_monitor_add_filter(m_gst->monitor.get(), "Audio/Source", nullptr);
    gst_device_monitor_add_filter(m_gst->monitor.get(), "Audio/Sink", nullptr);

    auto* context = new BusContext{m_bridge, this};
    // A sync handler runs in the thread that posts the message, so it does not touch the device
    // list itself. It is set before the monitor starts, so that no change is missed.
    gst_bus_set_sync_handler(
        m_gst->bus.get(),
        [](GstBus*, GstMessage* message, gpointer data) {
            const auto type = GST_MESSAGE_TYPE(message);
            if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED) {
                GstDevice* device = nullptr;
                if (type == GST_MESSAGE_DEVICE_ADDED)
                    gst_message_parse_device_added(message, &device);
                else
                    gst_message_parse_device_removed(message, &device);
                // Described while the device is still held; the posted function carries only
                // copied values, so the reference from the message can be dropped at once.
                const auto described = describe(device);
                gst_object_unref(device);
                if (described) {
                    auto* context = static_cast<BusContext*>(data);
                    context->bridge->post([owner = context->owner, device = described->device,
                                           added = type == GST_MESSAGE_DEVICE_ADDED] {
                        if (added)
                            owner->add(device);
                        else
                            owner->remove(device);
                    });
                }
            }
            // GST_BUS_DROP leaves the message to the handler, which must release it. Nothing reads
            // this bus, so passing messages on would only let them pile up.
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        context, [](gpointer data) { delete static_cast<BusContext*>(data); });

    // On failure the object stays usable with an empty list.
    if (!gst_device_monitor_start(m_gst->monitor.get())) {
        qWarning() << "media: the audio device monitor did not start";
        return;
    }
    std::vector<Described> initial;
    GList* found = gst_device_monitor_get_devices(m_gst->monitor.get());
    for (GList* item = found; item; item = item->next) {
        if (auto described = describe(GST_DEVICE(item->data)))
            initial.push_back(std::move(*described));
    }
    g_list_free_full(found, gst_object_unref);
    // Inputs before outputs, the default first within each kind, then by label. With default input
    // "B", input "A" and output "A", the result is B, A, then the output. Devices plugged in later
    // are appended at the end, default or not.
    std::stable_sort(initial.begin(), initial.end(), [](const Described& a, const Described& b) {
        if (a.device.kind != b.device.kind)
            return a.device.kind == QLatin1String(MediaDevice::AudioInput);
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return a.device.label < b.device.label;
    });
    for (const auto& described : initial)
        add(described.device);
}

DeviceMonitor::~DeviceMonitor() {
    // Detached before the monitor stops, because until then the handler can still post work that
    // refers to this object.
    m_bridge->detach();
    gst_device_monitor_stop(m_gst->monitor.get());
    // Replacing the handler also runs its destroy function, which deletes the BusContext.
    gst_bus_set_sync_handler(m_gst->bus.get(), nullptr, nullptr, nullptr);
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
    const auto removed = m_devices.removeIf([&](const MediaDevice& known) {
        return known.deviceId == device.deviceId && known.kind == device.kind;
    });
    // Removing an unknown device, such as one that was never added, stays silent.
    if (removed > 0)
        emit devicesChanged();
}

} // namespace merovox::media
