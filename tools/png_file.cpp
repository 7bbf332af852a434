#include "tools/png_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "numbers/errors.h"
#include "tools/view_record.h"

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

PngEncoder::PngEncoder(ByteSink sink, int32_t width, int32_t height, const Texts& texts)
    : sink_(std::move(sink)), width_(width), row_(static_cast<size_t>(width) * 3) {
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

// Reading: a walk over the chunks of our own rather than the library's reader, which inflates
// and keeps every text chunk it meets before it gives any back. Only the header, the end and
// the text chunks under the key are read whole and checked against their CRC; every other
// chunk is passed over by its length, unread. What a file costs is thus one pass over its chunk
// headers and a few kilobytes, whatever the lengths and chunks it holds.
namespace {

constexpr uint32_t kLongestChunk = 0x7FFFFFFFu;  // a longer length is damage
// The longest text under a key: the longest view record, so that every view the program writes
// reads back; its chunk as long with room for the keyword, an iTXt chunk's tags and what
// compression may add.
constexpr size_t kLongestText = kLongestViewRecordText;
constexpr size_t kLongestKeyedChunk = kLongestText + kLongestText / 64 + 4096;

uint32_t BigEndian(const uint8_t* b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// The bytes of an open file in order, through a buffer; a long skip seeks instead of reading.
class FileBytes {
public:
    explicit FileBytes(int fd) : fd_(fd), buffer_(64 * 1024) {}

    // Exactly size bytes; false at the end of the file or when reading fails (error says why).
    bool Read(void* out, size_t size) {
        if (size <= end_ - at_) {  // most reads: a chunk header in the buffer
            std::memcpy(out, buffer_.data() + at_, size);
            at_ += size;
            return true;
        }
        auto* to = static_cast<uint8_t*>(out);
        while (size > 0) {
            if (at_ == end_ && !Fill()) return false;
            const size_t n = std::min(size, end_ - at_);
            std::memcpy(to, buffer_.data() + at_, n);
            to += n;
            at_ += n;
            size -= n;
        }
        return true;
    }
    // Passes size bytes; a skip beyond the end shows at the next read.
    bool Skip(uint64_t size) {
        if (size <= end_ - at_) {
            at_ += size;
            return true;
        }
        size -= end_ - at_;
        at_ = end_ = 0;
        if (lseek(fd_, static_cast<off_t>(size), SEEK_CUR) < 0) {
            error = errno;
            return false;
        }
        return true;
    }

    // The CRC of the next size bytes, added to sum; false as Read.
    bool Checksum(uint64_t size, uLong& sum) {
        while (size > 0) {
            if (at_ == end_ && !Fill()) return false;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(size, end_ - at_));
            sum = crc32(sum, buffer_.data() + at_, static_cast<uInt>(n));
            at_ += n;
            size -= n;
        }
        return true;
    }
    // Whether every byte has been read (false also when reading fails).
    bool AtEnd() { return at_ == end_ && !Fill() && error == 0; }

    int error = 0;  // errno of a failed read, 0 for the end of the file

private:
    bool Fill() {
        ssize_t n;
        do n = ::read(fd_, buffer_.data(), buffer_.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) error = errno;
        if (n <= 0) return false;
        at_ = 0;
        end_ = static_cast<size_t>(n);
        return true;
    }

    int fd_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, end_ = 0;
};

// A chunk type as the number its four letters make, read as the length is.
constexpr uint32_t TypeCode(const char (&name)[5]) {
    return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
           (uint32_t(uint8_t(name[2])) << 8) | uint8_t(name[3]);
}

struct Chunk {
    uint32_t length = 0;
    uint32_t type = 0;
    uint8_t typeBytes[4] = {};  // for the CRC
    bool Is(const char (&name)[5]) const { return type == TypeCode(name); }
};

// The rest of a chunk whose first bytes are read, and its CRC over the type and all the data.
bool ReadChecked(FileBytes& in, const Chunk& chunk, std::vector<uint8_t>& data) {
    const size_t have = data.size();
    data.resize(chunk.length);
    uint8_t crc[4];
    if (!in.Read(data.data() + have, chunk.length - have) || !in.Read(crc, 4)) return false;
    uLong sum = crc32(0, chunk.typeBytes, 4);
    sum = crc32(sum, data.data(), static_cast<uInt>(data.size()));
    return sum == BigEndian(crc);
}

// A zlib stream inflated, up to the longest text; nothing when damaged or longer.
std::optional<std::string> Inflated(const uint8_t* data, size_t size) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::string text(kLongestText + 1, '\0');  // one more to see a text that is too long
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(text.data());
    z.avail_out = static_cast<uInt>(text.size());
    const int status = inflate(&z, Z_FINISH);
    const bool whole = status == Z_STREAM_END && z.avail_in == 0 && z.total_out <= kLongestText;
    text.resize(z.total_out);
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return text;
}

// The text of a tEXt, zTXt or iTXt chunk after its keyword and its zero; nothing when its
// form is damaged.
std::optional<std::string> TextOf(const Chunk& chunk, const std::vector<uint8_t>& data, size_t at) {
    const auto* p = data.data();
    if (chunk.Is("tEXt")) return std::string(p + at, p + data.size());
    if (chunk.Is("zTXt")) {
        if (at >= data.size() || p[at] != 0) return std::nullopt;  // 0: the one method, deflate
        return Inflated(p + at + 1, data.size() - at - 1);
    }
    // iTXt: compressed or not, the method, a language tag and a translated keyword, each ended
    // by a zero, then the text.
    if (at + 2 > data.size() || p[at] > 1 || p[at + 1] != 0) return std::nullopt;
    const bool compressed = p[at] == 1;
    at += 2;
    for (int field = 0; field < 2; ++field) {
        const auto* zero = static_cast<const uint8_t*>(std::memchr(p + at, 0, data.size() - at));
        if (zero == nullptr) return std::nullopt;
        at = static_cast<size_t>(zero - p) + 1;
    }
    if (compressed) return Inflated(p + at, data.size() - at);
    return std::string(p + at, p + data.size());
}

bool IsTextChunk(const Chunk& chunk) { return chunk.Is("tEXt") || chunk.Is("zTXt") || chunk.Is("iTXt"); }

bool IsChunkType(const uint8_t (&type)[4]) {
    for (const uint8_t c : type) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

std::string CannotBeRead(int error) { return std::string("cannot be read: ") + std::strerror(error); }

}  // namespace

std::optional<std::string> ReadPngText(int fd, const std::string& key, std::string& why) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        why = CannotBeRead(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {  // a FIFO would wait for a writer, a device read on forever
        why = "is not a regular file";
        return std::nullopt;
    }
    FileBytes in(fd);
    const auto damaged = [&] {
        why = in.error != 0 ? CannotBeRead(in.error) : "is damaged";
        return std::nullopt;
    };
    png_byte signature[8] = {};
    if (!in.Read(signature, 8) || png_sig_cmp(signature, 0, 8) != 0) {
        why = in.error != 0 ? CannotBeRead(in.error) : "is not a PNG file";
        return std::nullopt;
    }
    std::optional<std::string> found;
    std::vector<uint8_t> data;
    for (bool first = true;; first = false) {
        uint8_t header[8];
        if (!in.Read(header, 8)) return damaged();
        Chunk chunk;
        chunk.length = BigEndian(header);
        chunk.type = BigEndian(header + 4);
        std::memcpy(chunk.typeBytes, header + 4, 4);
        if (chunk.length > kLongestChunk || !IsChunkType(chunk.typeBytes) || first != chunk.Is("IHDR")) {
            return damaged();
        }
        data.clear();
        if (chunk.Is("IHDR") || chunk.Is("IEND")) {
            if (chunk.length != (first ? 13u : 0u) || !ReadChecked(in, chunk, data)) return damaged();
            if (first && (BigEndian(data.data()) == 0 || BigEndian(data.data() + 4) == 0)) return damaged();
            if (chunk.Is("IEND")) break;
            continue;
        }
        // A text chunk's keyword is read to see whether it is ours; any other chunk is passed.
        const size_t keyed = key.size() + 1;
        if (IsTextChunk(chunk) && chunk.length >= keyed) {
            data.resize(keyed);
            if (!in.Read(data.data(), keyed)) return damaged();
            if (std::memcmp(data.data(), key.c_str(), keyed) == 0) {
                if (found) {
                    why = "holds two views of this program, and which one is meant is unclear";
                    return std::nullopt;
                }
                if (chunk.length > kLongestKeyedChunk) {
                    why = "its view is damaged";
                    return std::nullopt;
                }
                if (!ReadChecked(in, chunk, data)) return damaged();
                found = TextOf(chunk, data, keyed);
                if (!found) {
                    why = "its view is damaged";
                    return std::nullopt;
                }
                continue;
            }
        }
        if (!in.Skip(uint64_t{chunk.length} - data.size() + 4)) return damaged();  // and the CRC
    }
    // The whole file was walked, so a second view after the pixels is not missed.
    if (!found) why = "holds no view of this program";
    return found;
}

std::optional<std::string> ReadPngText(const std::string& path, const std::string& key, std::string& why) {
    // Not blocking: opening a FIFO for reading would wait for a writer before it could be refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = CannotBeRead(errno);
        return std::nullopt;
    }
    auto text = ReadPngText(fd, key, why);
    ::close(fd);
    return text;
}

std::optional<PngSize> CheckWholePng(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = CannotBeRead(errno);
        return std::nullopt;
    }
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    FileBytes in(fd);
    std::optional<PngSize> size;
    const auto walk = [&]() -> bool {
        png_byte signature[8] = {};
        if (!in.Read(signature, 8) || png_sig_cmp(signature, 0, 8) != 0) return false;
        for (bool first = true;; first = false) {
            uint8_t header[8];
            if (!in.Read(header, 8)) return false;
            Chunk chunk;
            chunk.length = BigEndian(header);
            chunk.type = BigEndian(header + 4);
            std::memcpy(chunk.typeBytes, header + 4, 4);
            if (chunk.length > kLongestChunk || !IsChunkType(chunk.typeBytes) || first != chunk.Is("IHDR")) return false;
            if (first) {
                std::vector<uint8_t> data;
                if (chunk.length != 13 || !ReadChecked(in, chunk, data)) return false;
                size = PngSize{BigEndian(data.data()), BigEndian(data.data() + 4)};
                continue;
            }
            uLong sum = crc32(0, chunk.typeBytes, 4);
            uint8_t crc[4];
            if (!in.Checksum(chunk.length, sum) || !in.Read(crc, 4) || sum != BigEndian(crc)) return false;
            if (chunk.Is("IEND")) return chunk.length == 0 && in.AtEnd();
        }
    };
    const bool whole = regular && walk();
    if (!whole) why = !regular ? "is not a regular file" : in.error != 0 ? CannotBeRead(in.error) : "is not a whole PNG file";
    ::close(fd);
    if (!whole) return std::nullopt;
    return size;
}
