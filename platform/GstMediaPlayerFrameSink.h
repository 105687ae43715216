#pragma once

#include <gst/gst.h>

#include <QImage>
#include <functional>

/// A video sink that turns every frame into an image at square pixels and hands it to `onFrame`
/// on a streaming thread. Drawing the picture ourselves works on X11, Wayland and offscreen alike,
/// where a window-handle overlay would not. The caller owns the floating element.
GstElement* makeGstFrameSink(std::function<void(QImage frame)> onFrame);
