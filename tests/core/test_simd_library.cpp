// The SIMD library is loaded when the lanes first run, not with the program, so that a run
// that draws nothing in deep mode does not pay for its start; once loaded, the lanes run on
// the best instruction set the processor has, as when it was linked. A program of its own:
// no other test may have run the lanes first.
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "deep/skipping_lanes.h"

namespace {

bool SimdLibraryLoaded() {
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (std::string_view(info->dlpi_name).find("/libhwy.so") != std::string_view::npos) {
                *static_cast<bool*>(found) = true;
            }
            return 0;
        },
        &loaded);
    return loaded;
}

TEST(SimdLibrary, IsLoadedWhenTheLanesFirstRun) {
    EXPECT_FALSE(SimdLibraryLoaded());
    const std::vector<SimdTarget> targets = CompiledSimdTargets();
    EXPECT_TRUE(SimdLibraryLoaded());
    const auto best = std::find_if(targets.begin(), targets.end(), [](const SimdTarget& t) { return t.supported; });
    ASSERT_NE(best, targets.end());  // listed best first
    EXPECT_EQ(LanesTargetName(), best->name);
}

}  // namespace
