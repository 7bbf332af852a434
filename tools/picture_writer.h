#pragma once
// Writing a picture file, for the window's save and for a render without a window alike: the
// format is chosen here, from the output, and the file is either BMP (24-bit, exactly as it
// always was) or PNG, which also keeps the view and settings the picture was drawn with.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nav/deep_window.h"
#include "render/view_state.h"
#include "tools/file_output.h"
#include "tools/picture_rows.h"

inline constexpr const char* kNoPictureText = "保存する画像がありません";

// A picture file's format. An output written into directly (standard output, a device, a
// FIFO) has no extension to go by and gets BMP; any other file is known by its name's
// extension, in any case.
enum class PictureFormat { Bmp, Png, Unknown };
// Once the output is open.
PictureFormat FormatOf(const OutputFile& output);
// Before anything is opened, by the name the output would be opened with
// (kStandardOutputName for standard output).
PictureFormat FormatOf(const std::string& name);

// Writes the picture to the output in its format, PNG for a name ending in .png, BMP for any
// other, and completes the output (see OutputFile::Commit). The rows are asked for in the
// order the format stores them. A picture without pixels is refused before a byte is written:
// its file would be a header that no reader accepts.
// A PNG file keeps the extra texts too, each a text chunk of its own after the view's (a
// frame's place in its sequence); a BMP file has no room for them.
using PictureTexts = std::vector<std::pair<std::string, std::string>>;  // key, text
void WritePicture(OutputFile& output, int32_t width, int32_t height, const PictureRows& rows,
                  const ViewWindow& view, const RenderSettings& settings, const PictureTexts& extra = {});
// The same for a picture of deep zoom: its PNG file keeps the deep view, every digit of it.
void WritePicture(OutputFile& output, int32_t width, int32_t height, const PictureRows& rows,
                  const DeepWindow& view, const RenderSettings& settings, const PictureTexts& extra = {});
