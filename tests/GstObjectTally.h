#pragma once

#include <gst/gst.h>

#include <map>
#include <string>

#include "tests/WaitFor.h"

/// Counts, per type, the GStreamer objects made minus those freed since the tally began: what a
/// player keeps from each clip shows as growth. Needs the leaks tracer in the environment before
/// GStreamer starts (GST_TRACERS=leaks(filters=GstObject)); without it nothing is counted.
class GstObjectTally {
 public:
  GstObjectTally() {
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* it = tracers; it; it = it->next) {
      if (g_strcmp0(G_OBJECT_TYPE_NAME(it->data), "GstLeaksTracer") == 0) tracer_ = GST_TRACER(gst_object_ref(it->data));
    }
    g_list_free_full(tracers, gst_object_unref);
    if (tracer_) g_signal_emit_by_name(tracer_, "activity-start-tracking");
  }

  ~GstObjectTally() {
    if (!tracer_) return;
    g_signal_emit_by_name(tracer_, "activity-stop-tracking");
    gst_object_unref(tracer_);
  }

  GstObjectTally(const GstObjectTally&) = delete;
  GstObjectTally& operator=(const GstObjectTally&) = delete;

  bool counting() const { return tracer_ != nullptr; }

  /// The growth that stays once the streaming threads of the last clip have wound down.
  std::map<std::string, int> lasting() {
    waitFor([this] { return grown().empty(); }, 2);
    return grown();
  }

  /// The types with more objects made than freed so far, and by how many.
  std::map<std::string, int> grown() {
    GstStructure* checkpoint = nullptr;
    g_signal_emit_by_name(tracer_, "activity-get-checkpoint", &checkpoint);
    add(checkpoint, "objects-created-list", 1);
    add(checkpoint, "objects-removed-list", -1);
    gst_structure_free(checkpoint);
    std::map<std::string, int> grown;
    for (const auto& [type, count] : net_)
      if (count > 0) grown[type] = count;
    return grown;
  }

 private:
  void add(const GstStructure* checkpoint, const char* field, int sign) {
    const GValue* list = gst_structure_get_value(checkpoint, field);
    for (guint i = 0; i < gst_value_list_get_size(list); ++i) {
      const GstStructure* object = gst_value_get_structure(gst_value_list_get_value(list, i));
      net_[gst_structure_get_string(object, "type-name")] += sign;
    }
  }

  GstTracer* tracer_ = nullptr;
  std::map<std::string, int> net_;  ///< each checkpoint reports only what happened since the last
};
