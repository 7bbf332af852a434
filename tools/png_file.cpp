#include "tools/png_file.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include "platform/errors.h"

// The library reports an error by jumping back to the call that set the jump; nothing that
// needs a destructor lives between that call and the library.
template <typename Work>
void PngEncoder::Guarded(Work&& work) {
    if (setjmp(png_jmpbuf(png_)) != 0) {
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        throw EWriteError(kWriteErrorText);
    }
    work();
}

PngEncoder::PngEncoder(const ByteSink& sink, int32_t width, int32_t height, const Texts& texts)
    : sink_(sink), width_(width), row_(static_cast<size_t>(width) * 3) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngEncoder::Fail, nullptr);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) throw EWriteError(kWriteErrorText);
    std::vector<png_text> chunks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(texts[i].first.c_str());
        chunks[i].text = const_cast<char*>(texts[i].second.c_str());
        chunks[i].text_length = texts[i].second.size();
    }
    Guarded([&] {
        png_set_write_fn(png_, this, &PngEncoder::Write, &PngEncoder::Flush);
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // The rows are compressed in order, on one thread: a quick filter and level.
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_level(png_, 1);
        if (!chunks.empty()) png_set_text(png_, info_, chunks.data(), static_cast<int>(chunks.size()));
        png_write_info(png_, info_);
    });
}

PngEncoder::~PngEncoder() { png_destroy_write_struct(&png_, &info_); }

void PngEncoder::Rows(const uint32_t* pixels, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r, pixels += width_) {
        for (int32_t x = 0; x < width_; ++x) {
            row_[3 * static_cast<size_t>(x)] = static_cast<png_byte>(pixels[x] >> 16);
            row_[3 * static_cast<size_t>(x) + 1] = static_cast<png_byte>(pixels[x] >> 8);
            row_[3 * static_cast<size_t>(x) + 2] = static_cast<png_byte>(pixels[x]);
        }
        Guarded([&] { png_write_row(png_, row_.data()); });
    }
}

void PngEncoder::End() {
    Guarded([&] { png_write_end(png_, nullptr); });
}

void PngEncoder::Write(png_structp png, png_bytep data, size_t size) {
    auto* self = static_cast<PngEncoder*>(png_get_io_ptr(png));
    try {
        self->sink_(data, size);
    } catch (...) {
        self->failure_ = std::current_exception();
        png_error(png, "the sink failed");
    }
}

void PngEncoder::Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

namespace {

struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

void Quiet(png_structp, png_const_charp) {}
void Jump(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Reads the chunks before the pixels; false when the library finds the file damaged.
bool ReadInfo(ReadState& s, std::FILE* file) {
    if (setjmp(png_jmpbuf(s.png)) != 0) return false;
    png_init_io(s.png, file);
    png_set_sig_bytes(s.png, 8);
    png_read_info(s.png, s.info);
    return true;
}

}  // namespace

std::optional<std::string> ReadPngText(const std::string& path, const std::string& key, std::string& why) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        why = "cannot be read";
        return std::nullopt;
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        why = "is not a PNG file";
        return std::nullopt;
    }
    ReadState s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &Jump, &Quiet);
    if (s.png != nullptr) s.info = png_create_info_struct(s.png);
    if (s.png == nullptr || s.info == nullptr || !ReadInfo(s, file.get())) {
        why = "is damaged";
        return std::nullopt;
    }
    png_textp texts = nullptr;
    const int count = png_get_text(s.png, s.info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        if (key == texts[i].key) return std::string(texts[i].text, texts[i].text_length);
    }
    why = "holds no view of this program";
    return std::nullopt;
}
