#pragma once

#include "framework/image.h"
#include "platform/gtk/gobject_ptr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace gtk {

// A pixbuf of the image's straight RGBA pixels; empty when the pixels do not match the size.
inline GObjectPtr<GdkPixbuf> pixbuf_from_image(fw::Image const& image)
{
    if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t(image.width) * image.height * 4)
        return {};
    auto* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    auto* pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width), int(image.height), int(image.width * 4));
    g_bytes_unref(bytes);
    return GObjectPtr<GdkPixbuf>::adopt(pixbuf);
}

}
