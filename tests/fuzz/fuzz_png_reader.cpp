// Reading the view of a PNG file: the reader never crashes, refuses with a reason, and a record
// it accepts, normal or deep, reads back as the same record from the text the writer makes of it.
// Once, before the inputs: the writer's records of the views at the deep limit's edges (the
// deepest width, the largest numbers with it, edges that overflowed) are read back in every
// chunk form as written, and a view just past the limit is refused by the writer.
// The first byte chooses what the rest is. Even: a whole file. Odd: the text of a view chunk,
// put into a sound file as tEXt, zTXt, iTXt or compressed iTXt (by the byte's next two bits),
// which the reader must give back as it was.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "nav/deep_geometry.h"
#include "numbers/deep_limit.h"
#include "numbers/errors.h"
#include "tools/png_file.h"
#include "tools/view_record.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void Append32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Append32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Append32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

std::vector<uint8_t> Compressed(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::vector<uint8_t> out(size);
    if (compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()) != Z_OK) std::abort();
    out.resize(size);
    return out;
}

// A 1 x 1 PNG whose only text is this view text, in the chunk form chosen.
std::vector<uint8_t> FileWithView(const std::string& text, int form) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(file, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
    std::vector<uint8_t> data(kViewRecordKey, kViewRecordKey + std::strlen(kViewRecordKey) + 1);
    const auto append = [&](const std::vector<uint8_t>& bytes) { data.insert(data.end(), bytes.begin(), bytes.end()); };
    const std::vector<uint8_t> plain(text.begin(), text.end());
    switch (form) {
        case 0: append(plain); AppendChunk(file, "tEXt", data); break;
        case 1: append({0}); append(Compressed(text)); AppendChunk(file, "zTXt", data); break;
        case 2: append({0, 0, 'e', 'n', 0, 0}); append(plain); AppendChunk(file, "iTXt", data); break;
        default: append({1, 0, 0, 0}); append(Compressed(text)); AppendChunk(file, "iTXt", data); break;
    }
    AppendChunk(file, "IDAT", Compressed(std::string(4, '\0')));
    AppendChunk(file, "IEND", {});
    return file;
}

bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// The text the reader gives of a file, from the scratch file.
std::optional<std::string> ReadBack(int fd, const std::vector<uint8_t>& file, std::string& why) {
    Check(ftruncate(fd, 0) == 0);
    Check(pwrite(fd, file.data(), file.size(), 0) == static_cast<ssize_t>(file.size()));
    Check(lseek(fd, 0, SEEK_SET) == 0);
    return ReadPngText(fd, kViewRecordKey, why);
}

DeepWindow TypedAtTheEdge(const std::string& left, const std::string& top, const std::string& width) {
    const TypedDeepView typed = ReadTypedDeepView({left, top, width}, ".", TypedPlace::Edges, 2, 1);
    Check(typed.view.has_value());
    return *typed.view;
}

// Just inside the limit: 2^-1000000 is 1.01003405919803022470...e-301030, 2^1000000 is
// 9.90065622929589825069...e301029.
void CheckTheLimitsEdges(int fd) {
    const std::string deepest = "1.0100340591980302248e-301030", largest = "9.9006562292958982506e301029";
    ViewWindow overflowed;
    SetDefaultView(overflowed, 2);
    overflowed.Cx2 = std::numeric_limits<long double>::infinity();
    const DeepWindow views[] = {TypedAtTheEdge("-0.75", "0.1", deepest), TypedAtTheEdge(largest, "-" + largest, deepest),
                                DeepWindowOf(overflowed)};
    for (const DeepWindow& view : views) {
        const std::string written = DeepViewRecordText(view, RenderSettings{});
        for (int form = 0; form < 4; ++form) {
            std::string why;
            const auto read = ReadBack(fd, FileWithView(written, form), why);
            Check(read && *read == written);
            const auto record = ParseDeepViewRecord(*read);
            Check(record && DeepViewRecordText(record->view, record->settings) == written);
        }
    }
    Check(!ReadTypedDeepView({"-0.75", "0.1", "1.0100340591980302247e-301030"}, ".", TypedPlace::Edges, 2, 1).view);
    DeepWindow past = views[0];
    SetWindowPrecision(past, PrecisionOfWindow(past) + 8);
    BigFloat half(past.Cx2.Precision());
    mpfr_sub(half.Raw(), past.Cx2.Raw(), past.Cx1.Raw(), MPFR_RNDN);
    mpfr_div_2ui(half.Raw(), half.Raw(), 1, MPFR_RNDN);
    mpfr_sub(past.Cx2.Raw(), past.Cx2.Raw(), half.Raw(), MPFR_RNDN);
    bool refused = false;
    try {
        DeepViewRecordText(past, RenderSettings{});
    } catch (const EDeepLimit&) {
        refused = true;
    }
    Check(refused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int fd = memfd_create("png", MFD_CLOEXEC);
    Check(fd >= 0);
    static const bool edgesChecked = (CheckTheLimitsEdges(fd), true);
    Check(edgesChecked);
    const bool viewText = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<uint8_t> file = viewText ? FileWithView(text, (data[0] >> 1) & 3)
                                               : std::vector<uint8_t>(data + 1, data + size);
    std::string why;
    const auto read = ReadBack(fd, file, why);
    Check(read.has_value() == why.empty());
    if (viewText && text.size() <= 16 * 1024) Check(read && *read == text);  // well inside the bound
    if (!read) return 0;
    if (const auto deep = ParseDeepViewRecord(*read)) {
        // A deep record reads back from the writer's text of it as the same numbers, in the
        // same precision.
        const std::string written = DeepViewRecordText(deep->view, deep->settings);
        const auto again = ParseDeepViewRecord(written);
        Check(again.has_value());
        for (const auto& [a, b] : {std::pair{&again->view.Cx1, &deep->view.Cx1}, {&again->view.Cy1, &deep->view.Cy1},
                                   {&again->view.Cx2, &deep->view.Cx2}}) {
            Check(*a == *b && a->Precision() == b->Precision());
        }
        Check(again->settings == deep->settings);
        Check(DeepViewRecordText(again->view, again->settings) == written);
        Check(!ParseViewRecord(*read));
        return 0;
    }
    const auto record = ParseViewRecord(*read);
    if (!record) return 0;
    const std::string written = ViewRecordText(record->view, record->settings);
    const auto again = ParseViewRecord(written);
    Check(again.has_value());
    Check(SameBits(again->view.Cx1, record->view.Cx1) && SameBits(again->view.Cy1, record->view.Cy1) &&
          SameBits(again->view.Cx2, record->view.Cx2));
    Check(again->settings == record->settings);
    Check(ViewRecordText(again->view, again->settings) == written);
    return 0;
}
