/*
 * Turns a picture's rows into the bytes of a BMP or PNG file and hands them to an open output. The
 * format is decided first, from the output alone; then the chosen encoder, run inside WriteWhole,
 * pulls the rows from their producer and pushes bytes to the sink. Both public writers differ only
 * in how they make the view record, passed down as a function.
 */
#include "tools/picture_writer.h"

#include <cctype>
#include <functional>

#include "numbers/errors.h"
#include "tools/bmp_writer.h"
#include "tools/png_file.h"
#include "tools/view_record.h"

namespace {

PictureFormat FormatFor(bool direct, const std::string& name) {
    if (direct) return PictureFormat::Bmp;
    const size_t dot = name.rfind('.');
    // A slash after the last dot means the dot belongs to a folder: "out.d/frame" is Unknown, not
    // a file of extension "d/frame".
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return PictureFormat::Unknown;
    std::string extension = name.substr(dot + 1);
    // std::tolower is undefined for negative values, which bytes of a non-ASCII name can be as
    // plain char, hence the cast.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "bmp") return PictureFormat::Bmp;
    if (extension == "png") return PictureFormat::Png;
    return PictureFormat::Unknown;
}

void WritePng(const ByteSink& sink, int32_t width, int32_t height, const PictureRows& rows,
              const std::string& viewRecord, const PictureTexts& extra) {
    PngEncoder::Texts texts{{kViewRecordKey, viewRecord}};
    texts.insert(texts.end(), extra.begin(), extra.end());
    PngEncoder png(sink, width, height, texts);
    // No encoder is asked for: the rows go through one compressed stream in order, so only pixels
    // are of use.
    rows({RowOrder::TopDown, nullptr},
         [&](const uint32_t* pixels, int32_t count, const std::vector<uint8_t>&) { png.Rows(pixels, count); });
    png.End();
}

// The picture in the output's format; the view record is made only for a PNG file.
void WriteWithRecord(OutputFile& output, int32_t width, int32_t height, const PictureRows& rows,
                     const std::function<std::string()>& viewRecord, const PictureTexts& extra) {
    if (width < 1 || height < 1) throw EWriteError(kNoPictureText);
    // Unknown is not refused here: "a.jpg" gets BMP bytes.
    const bool png = FormatOf(output) == PictureFormat::Png;
    WriteWhole(output, [&](const ByteSink& sink) {
        if (png) return WritePng(sink, width, height, rows, viewRecord(), extra);
        WriteBmp(sink, width, height, rows);
    });
}

}  // namespace

PictureFormat FormatOf(const OutputFile& output) { return FormatFor(output.IsDirect(), output.Name()); }

PictureFormat FormatOf(const std::string& name) {
    // "-" must be compared by name, as it has no dot and would otherwise be Unknown.
    return FormatFor(name == kStandardOutputName || IsDirectTarget(name), name);
}

void WritePicture(OutputFile& output, int32_t width, int32_t height, const PictureRows& rows,
                  const ViewWindow& view, const RenderSettings& settings, const PictureTexts& extra) {
    WriteWithRecord(output, width, height, rows, [&] { return ViewRecordText(view, settings); }, extra);
}

void WritePicture(OutputFile& output, int32_t width, int32_t height, const PictureRows& rows,
                  const DeepWindow& view, const RenderSettings& settings, const PictureTexts& extra) {
    WriteWithRecord(output, width, height, rows, [&] { return DeepViewRecordText(view, settings); }, extra);
}
