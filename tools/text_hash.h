#pragma once
// A 64-bit hash of a text (FNV-1a), to tell texts apart by a short name: the parameters of a
// sequence, a file name too long to be kept whole. No guard against a text made to collide.
#include <cstdint>
#include <string_view>

inline uint64_t TextHash(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}
