// Which of the given cursor files the X server's pointer shows now: the name of the first whose
// black pixels (and inverting ones, which the window shows black) and hot spot are the
// pointer's, or "other".
//   pointer_cursor CURSOR.cur...
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/cursor_file.h"

namespace {

constexpr unsigned long kOpaqueBlack = 0xff000000ul;

bool ShowsBlack(CursorPixel pixel) { return pixel == CursorPixel::Black || pixel == CursorPixel::Invert; }

bool IsShown(const CursorImage& file, const XFixesCursorImage& pointer) {
    if (file.width != pointer.width || file.height != pointer.height || file.hotX != pointer.xhot ||
        file.hotY != pointer.yhot) {
        return false;
    }
    for (int y = 0; y < file.height; ++y) {
        for (int x = 0; x < file.width; ++x) {
            const unsigned long argb = pointer.pixels[y * pointer.width + x] & 0xfffffffful;
            if (ShowsBlack(file.At(x, y)) != (argb == kOpaqueBlack)) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "pointer_cursor: no X display\n";
        return 2;
    }
    XFixesCursorImage* pointer = XFixesGetCursorImage(display);
    if (pointer == nullptr) {
        std::cerr << "pointer_cursor: the server gives no pointer image\n";
        XCloseDisplay(display);
        return 2;
    }
    std::string shown = "other";
    for (int i = 1; i < argc && shown == "other"; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto file = ReadCursorFile(bytes);
        if (!file) {
            std::cerr << "pointer_cursor: " << argv[i] << " is no cursor file\n";
            return 2;
        }
        if (IsShown(*file, *pointer)) shown = argv[i];
    }
    std::cout << shown << "\n";
    XFree(pointer);
    XCloseDisplay(display);
    return 0;
}
