// How the paint box shows a frame, apart from the widget so that it can be tried on
// surfaces alone.
#pragma once

#include <cairo.h>

#include <functional>

#include "platform/canvas.h"

namespace pixvue::gtk {

// A frame painted by paint through PixelCanvas into surface (an image surface of
// CAIRO_FORMAT_RGB24 at the frame's size) and copied one to one onto cr.
void PaintFrame(cairo_surface_t* surface, cairo_t* cr, const std::function<void(Canvas&)>& paint);

}  // namespace pixvue::gtk
