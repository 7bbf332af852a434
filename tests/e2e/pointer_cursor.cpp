// The shape of the pointer the X server shows now, as one line that two shapes share only when
// they are the same: its size, its hot spot and a digest of its pixels.
//   pointer_cursor
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "pointer_cursor: no X display\n");
        return 2;
    }
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    if (cursor == nullptr) {
        std::fprintf(stderr, "pointer_cursor: the server gives no pointer image\n");
        XCloseDisplay(display);
        return 2;
    }
    uint64_t digest = 14695981039346656037ull;  // FNV-1a over the ARGB pixels
    for (int i = 0; i < cursor->width * cursor->height; ++i) {
        digest ^= static_cast<uint32_t>(cursor->pixels[i]);
        digest *= 1099511628211ull;
    }
    std::printf("%dx%d+%d+%d %016llx\n", cursor->width, cursor->height, cursor->xhot, cursor->yhot,
                static_cast<unsigned long long>(digest));
    XFree(cursor);
    XCloseDisplay(display);
    return 0;
}
