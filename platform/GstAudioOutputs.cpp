#include <gst/gst.h>

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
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

/// What the list and its watcher thread share. It lives as long as either of them: a watcher still
/// waiting on a sound server that does not answer is left behind when the list goes.
struct Watch {
  Watch() : monitor(gst_device_monitor_new()) { gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr); }
  ~Watch() { gst_object_unref(monitor); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  GstDeviceMonitor* monitor;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  /// Takes each new list on the user-interface thread; null once the list has gone.
  std::function<void(std::vector<AudioOutput>)> receiver;  ///< guarded by mutex
};

/// Runs on the watcher thread: starting the monitor can wait on a sound server, and the bus
/// needs no main loop when it is read here.
void watch(const std::shared_ptr<Watch>& shared) {
  Watch& w = *shared;
  auto handOver = [&w](std::vector<AudioOutput> outputs) {
    const std::lock_guard lock(w.mutex);
    if (w.receiver) w.receiver(std::move(outputs));
  };
  GstBus* bus = gst_device_monitor_get_bus(w.monitor);
  const bool started = gst_device_monitor_start(w.monitor);
  handOver(started ? listOutputs(w.monitor) : std::vector<AudioOutput>{});
  while (started && !w.stopping) {
    GstMessage* message = gst_bus_timed_pop(bus, GST_CLOCK_TIME_NONE);
    if (!message) continue;
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    gst_message_unref(message);
    if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED ||
        type == GST_MESSAGE_DEVICE_CHANGED) {
      // Several devices often come or go together; the list is taken once they have.
      while (GstMessage* more = gst_bus_timed_pop(bus, 50 * GST_MSECOND)) gst_message_unref(more);
      if (!w.stopping) handOver(listOutputs(w.monitor));
    }
  }
  if (started) gst_device_monitor_stop(w.monitor);
  gst_object_unref(bus);
}

class GstAudioOutputList final : public AudioOutputList {
 public:
  GstAudioOutputList() : watch_(std::make_shared<Watch>()) {
    watch_->receiver = [this](std::vector<AudioOutput> outputs) {
      QMetaObject::invokeMethod(
          &events_,
          [this, outputs = std::move(outputs)]() mutable {
            outputs_ = std::move(outputs);
            ready_ = true;
            if (handler_) handler_();
          },
          Qt::QueuedConnection);
    };
    std::packaged_task<void()> task([shared = watch_] { watch(shared); });
    watched_ = task.get_future();
    watcher_ = std::thread(std::move(task));
  }

  ~GstAudioOutputList() override {
    {
      const std::lock_guard lock(watch_->mutex);
      watch_->receiver = nullptr;
    }
    watch_->stopping = true;
    GstBus* bus = gst_device_monitor_get_bus(watch_->monitor);
    gst_bus_post(bus, gst_message_new_application(nullptr, gst_structure_new_empty("stop")));
    gst_object_unref(bus);
    // The program's end must not wait on a sound server that hangs.
    if (watched_.wait_for(kStopWait) == std::future_status::ready) {
      watcher_.join();
    } else {
      watcher_.detach();
    }
  }

  std::vector<AudioOutput> outputs() const override { return outputs_; }
  bool ready() const override { return ready_; }
  void setChangedHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

 private:
  static constexpr std::chrono::seconds kStopWait{2};

  std::shared_ptr<Watch> watch_;
  QObject events_;  ///< receives the lists that the watcher hands to the user-interface thread
  std::vector<AudioOutput> outputs_;
  bool ready_ = false;
  std::function<void()> handler_;
  std::future<void> watched_;
  std::thread watcher_;
};

}  // namespace

std::unique_ptr<AudioOutputList> createAudioOutputList() { return std::make_unique<GstAudioOutputList>(); }
