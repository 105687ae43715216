/*
 * Builds a video sink bin that converts decoded frames to BGRx at square pixels and hands each one
 * to a callback as a QImage. makeGstFrameSink parses the pipeline and wires the appsink's
 * new-sample signal to onNewSample. It passes a heap-held copy of the callback as the signal's
 * user data. onNewSample pulls the sample, and frameImage maps it and copies it into an image the
 * callback can keep.
 */
#include "platform/GstMediaPlayerFrameSink.h"

#include <gst/video/video.h>

#include "platform/Exception.h"

namespace {

using FrameCallback = std::function<void(QImage)>;

// max-buffers=1 with drop=true keeps only the newest frame when the callback lags, and
// emit-signals=true is what makes new-sample fire at all.
constexpr char kDescription[] =
    "videoconvert ! videoscale ! video/x-raw,format=BGRx,pixel-aspect-ratio=1/1 ! "
    "appsink name=frames max-buffers=1 drop=true emit-signals=true enable-last-sample=false";

QImage frameImage(GstSample* sample) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) return {};
  // BGRx in memory is QImage's 32-bit RGB on a little-endian machine; copy out of GStreamer's buffer.
  QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
               GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
  // The first image only wraps the mapped buffer, which is invalid after the unmap below, so a
  // deep copy is returned.
  QImage copy = image.copy();
  gst_video_frame_unmap(&frame);
  return copy;
}

GstFlowReturn onNewSample(GstElement* sink, gpointer data) {
  GstSample* sample = nullptr;
  g_signal_emit_by_name(sink, "pull-sample", &sample);
  // No sample from pull-sample means the appsink has reached end of stream or is flushing.
  if (!sample) return GST_FLOW_EOS;
  QImage image = frameImage(sample);
  gst_sample_unref(sample);
  // A frame whose caps or mapping failed gives a null image and is skipped rather than passed on.
  if (!image.isNull()) (*static_cast<FrameCallback*>(data))(std::move(image));
  return GST_FLOW_OK;
}

}  // namespace

GstElement* makeGstFrameSink(std::function<void(QImage frame)> onFrame) {
  GError* error = nullptr;
  GstElement* bin = gst_parse_bin_from_description(kDescription, TRUE, &error);
  if (error) {
    std::string message = std::string("Video output: ") + error->message;
    g_error_free(error);
    // Parsing can return a partly built bin together with an error, so it is released before
    // throwing.
    if (bin) gst_object_unref(bin);
    throw Exception(message);
  }
  GstElement* appsink = gst_bin_get_by_name(GST_BIN(bin), "frames");
  // The destroy notify deletes the heap callback when the handler is disconnected or the appsink
  // is finalized.
  g_signal_connect_data(appsink, "new-sample", G_CALLBACK(onNewSample), new FrameCallback(std::move(onFrame)),
                        [](gpointer data, GClosure*) { delete static_cast<FrameCallback*>(data); },
                        GConnectFlags(0));
  // gst_bin_get_by_name returned a new reference, and the bin keeps the appsink alive.
  gst_object_unref(appsink);
  return bin;
}
