/*
 * Copies a rectangle of the X root window into tightly packed RGB bytes, opening its own
 * connection for the call and closing it again on success and on a failed read.
 */
#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool CaptureXScreen(const std::string& display, int x, int y, int w, int h, std::vector<unsigned char>& rgb) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    if (!img) {
        XCloseDisplay(d);
        return false;
    }
    rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const unsigned long p = XGetPixel(img, i, j);
            unsigned char* o = &rgb[(static_cast<size_t>(j) * w + i) * 3];
            // The fixed shifts need red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
            // pixel 0x102030 gives 16, 32, 48.
            o[0] = static_cast<unsigned char>((p & img->red_mask) >> 16);
            o[1] = static_cast<unsigned char>((p & img->green_mask) >> 8);
            o[2] = static_cast<unsigned char>(p & img->blue_mask);
        }
    XDestroyImage(img);
    XCloseDisplay(d);
    return true;
}
