// The picture the engine computes for the view a person reaches from the default view by an
// optional rubber-band drag and some zooms in, written as the BMP that saving writes.
//   expected_picture OUT.bmp WIDTH HEIGHT ZOOMS_IN [PRESS_X PRESS_Y RELEASE_X RELEASE_Y]
#include <cstdlib>
#include <iostream>

#include "nav/band.h"
#include "nav/zoom.h"
#include "batch/batch_render.h"

int main(int argc, char* argv[]) {
    if (argc != 5 && argc != 9) {
        std::cerr << "usage: expected_picture OUT.bmp W H ZOOMS_IN [PRESS_X PRESS_Y RELEASE_X RELEASE_Y]\n";
        return 2;
    }
    BatchTarget o;
    o.file = argv[1];
    o.width = std::atoi(argv[2]);
    o.height = std::atoi(argv[3]);
    ViewWindow view;
    SetDefaultView(view, o.width);
    if (argc == 9)
        ZoomToSelection(view, {std::atoi(argv[5]), std::atoi(argv[6])}, {std::atoi(argv[7]), std::atoi(argv[8])},
                        o.width, o.height);
    for (int i = std::atoi(argv[4]); i > 0; --i) ZoomInView(view, o.width, o.height);
    return RenderViewToFile(view, RenderSettings{}, o, std::cerr, false);
}
