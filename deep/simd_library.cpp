// The SIMD library's choice of instruction set, from the library loaded the first time the
// lanes ask for it. Loaded with the program, it measures its timer's resolution as it starts,
// some 4 ms of every run, batch or window, though only deep drawings use it; loaded here, only
// they pay. The three entry points the lanes use are defined here and passed on to the library's
// own, of the version its headers give.
#include <dlfcn.h>
#include <hwy/highway.h>
#include <hwy/targets.h>

#include <cstdio>
#include <cstdlib>

namespace {

#define MIROKAN_TEXT_OF(x) #x
#define MIROKAN_TEXT(x) MIROKAN_TEXT_OF(x)
constexpr const char* kLibraryName = "libhwy.so." MIROKAN_TEXT(HWY_MAJOR);
constexpr const char* kSymbolsVersion = "HWY_0";

// A library the program cannot draw without: one that cannot be had ends it, as one missing
// when the program starts would.
[[noreturn]] void CannotLoad(const char* what) {
    std::fprintf(stderr, "mirokan: %s: %s\n", kLibraryName, what);
    std::abort();
}

template <typename Function>
Function EntryPoint(void* library, const char* name) {
    void* entry = dlvsym(library, name, kSymbolsVersion);
    if (entry == nullptr) CannotLoad(dlerror());
    return reinterpret_cast<Function>(entry);
}

struct SimdLibrary {
    hwy::ChosenTarget& (*chosenTarget)();
    int64_t (*supportedTargets)();
    void (*setSupportedTargetsForTest)(int64_t);
};

const SimdLibrary& Library() {
    static const SimdLibrary library = [] {
        void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) CannotLoad(dlerror());
        return SimdLibrary{
            EntryPoint<hwy::ChosenTarget& (*)()>(handle, "_ZN3hwy15GetChosenTargetEv"),
            EntryPoint<int64_t (*)()>(handle, "_ZN3hwy16SupportedTargetsEv"),
            EntryPoint<void (*)(int64_t)>(handle, "_ZN3hwy26SetSupportedTargetsForTestEl"),
        };
    }();
    return library;
}

}  // namespace

namespace hwy {

ChosenTarget& GetChosenTarget() { return Library().chosenTarget(); }
int64_t SupportedTargets() { return Library().supportedTargets(); }
void SetSupportedTargetsForTest(int64_t targets) { Library().setSupportedTargetsForTest(targets); }

}  // namespace hwy
