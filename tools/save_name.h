#pragma once
// The proposed file name of the next save: "Miro", the counter with at least three digits,
// ".bmp" (Miro001.bmp ... Miro999.bmp, Miro1000.bmp).
#include <cstdint>
#include <string>

inline std::string DefaultSaveName(int32_t saveNo) {
    std::string digits = std::to_string(saveNo);
    for (int i = 0; i < 3 && digits.size() < 3; ++i) digits.insert(digits.begin(), '0');
    return "Miro" + digits + ".bmp";
}
