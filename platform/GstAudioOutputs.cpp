#include <gst/gst.h>

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <thread>

#include "platform/AudioOutputs.h"
#include "platform/GstAudioSink.h"

namespace {

/// Which provider listed a device (ListedOutput::providerRank).
int providerRank(GstDevice* device) {
  const std::string type = G_OBJECT_TYPE_NAME(device);
  if (type == "GstPulseDevice") return 0;
  if (type == "GstPipeWireDevice") return 1;
  return 2;
}

std::string stringProperty(GObject* object, const char* property) {
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(object), property)) return {};
  gchar* value = nullptr;
  g_object_get(object, property, &value, nullptr);
  std::string result = value ? value : "";
  g_free(value);
  return result;
}

/// The name that stays the same across restarts: PulseAudio's sink name and ALSA's device string
/// are the providers' internal names; PipeWire's own provider gives the node's name.
std::string stableName(GstDevice* device) {
  std::string name = stringProperty(G_OBJECT(device), "internal-name");
  if (!name.empty()) return name;
  if (GstStructure* properties = gst_device_get_properties(device)) {
    if (const gchar* node = gst_structure_get_string(properties, "node.name")) name = node;
    gst_structure_free(properties);
  }
  if (!name.empty()) return name;
  gchar* display = gst_device_get_display_name(device);
  name = display ? display : "";
  g_free(display);
  return name;
}

std::vector<AudioOutput> listOutputs(GstDeviceMonitor* monitor) {
  std::vector<ListedOutput> listed;
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* it = devices; it; it = it->next) {
    auto* device = GST_DEVICE(it->data);
    const std::string name = stableName(device);
    gchar* display = gst_device_get_display_name(device);
    listed.push_back({{name, display && *display ? display : name, std::make_shared<GstOutputDevice>(device)},
                      providerRank(device)});
    g_free(display);
  }
  g_list_free_full(devices, gst_object_unref);
  return distinctOutputs(std::move(listed));
}

class GstAudioOutputList final : public AudioOutputList {
 public:
  GstAudioOutputList() : monitor_(gst_device_monitor_new()) {
    gst_device_monitor_add_filter(monitor_, "Audio/Sink", nullptr);
    watcher_ = std::thread([this] { watch(); });
  }

  ~GstAudioOutputList() override {
    stopping_ = true;
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    gst_bus_post(bus, gst_message_new_application(nullptr, gst_structure_new_empty("stop")));
    gst_object_unref(bus);
    watcher_.join();
    gst_object_unref(monitor_);
  }

  std::vector<AudioOutput> outputs() const override { return outputs_; }
  bool ready() const override { return ready_; }
  void setChangedHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

 private:
  /// Runs on the watcher thread: starting the monitor can wait on a sound server, and the bus
  /// needs no main loop when it is read here.
  void watch() {
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    const bool started = gst_device_monitor_start(monitor_);
    handOver(started ? listOutputs(monitor_) : std::vector<AudioOutput>{});
    while (started && !stopping_) {
      GstMessage* message = gst_bus_timed_pop(bus, GST_CLOCK_TIME_NONE);
      if (!message) continue;
      const GstMessageType type = GST_MESSAGE_TYPE(message);
      gst_message_unref(message);
      if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED ||
          type == GST_MESSAGE_DEVICE_CHANGED) {
        // Several devices often come or go together; the list is taken once they have.
        while (GstMessage* more = gst_bus_timed_pop(bus, 50 * GST_MSECOND)) gst_message_unref(more);
        if (!stopping_) handOver(listOutputs(monitor_));
      }
    }
    if (started) gst_device_monitor_stop(monitor_);
    gst_object_unref(bus);
  }

  void handOver(std::vector<AudioOutput> outputs) {
    QMetaObject::invokeMethod(
        &events_,
        [this, outputs = std::move(outputs)]() mutable {
          outputs_ = std::move(outputs);
          ready_ = true;
          if (handler_) handler_();
        },
        Qt::QueuedConnection);
  }

  GstDeviceMonitor* monitor_;
  QObject events_;  ///< receives the lists that the watcher hands to the user-interface thread
  std::vector<AudioOutput> outputs_;
  bool ready_ = false;
  std::function<void()> handler_;
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace

std::unique_ptr<AudioOutputList> createAudioOutputList() { return std::make_unique<GstAudioOutputList>(); }
