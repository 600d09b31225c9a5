// The window's identity on an X desktop. GLUT sets neither a window class
// nor an icon, so a dock could not match the window to its desktop entry
// (StartupWMClass=Tonvask) and would show it without Tonvask's icon. Both
// are set here on the X window behind the current GLX drawable, which is
// the one GLUT has just created and made current.
//
// The icon is the PNG installed with the program, handed over as
// _NET_WM_ICON: width, height, then ARGB pixels, each in a long, which is
// what task bars read. Without the file the window simply has no icon of
// its own.
#include "platform/window_identity.hpp"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <vector>

// The PNG at `path` as _NET_WM_ICON's longs, or nothing when it cannot be
// read. libpng's simplified reader converts any PNG to 8-bit RGBA.
static std::vector<unsigned long> iconData(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    // A window icon is small; anything else in that place is not one.
    if (image.width == 0 || image.height == 0 || image.width > 512 || image.height > 512) {
        png_image_free(&image);
        return {};
    }
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    std::vector<unsigned long> data = {image.width, image.height};
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        data.push_back(static_cast<unsigned long>(rgba[i + 3]) << 24 |
                       static_cast<unsigned long>(rgba[i]) << 16 |
                       static_cast<unsigned long>(rgba[i + 1]) << 8 | rgba[i + 2]);
    return data;
}

void identifyWindow(const std::string& iconPath) {
    Display* display = glXGetCurrentDisplay();
    Window window = glXGetCurrentDrawable();
    if (!display || !window) return;
    char instance[] = "tonvask", className[] = "Tonvask";
    XClassHint hint{instance, className};
    XSetClassHint(display, window, &hint);
    std::vector<unsigned long> icon = iconData(iconPath);
    if (!icon.empty())
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(icon.data()),
                        static_cast<int>(icon.size()));
    XFlush(display);
}
