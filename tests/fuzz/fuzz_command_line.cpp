// The command line: never crashes, every mode is well formed, and a render it accepts is
// carried out to a whole file of the asked size or refused with a status and a message; the
// file it names is one of the arguments as given.
// The input is the arguments, separated by NUL bytes. Renders are kept tiny and always go to
// a file of our own, whatever name the input gives.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "tools/bmp_writer.h"

namespace {

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back().push_back(static_cast<char>(data[i]));
        }
    }
    return arguments;
}

const std::string& OurFile() {
    static const std::string file = [] {
        char folder[] = "mirokan-fuzz-XXXXXX";  // in the run's folder, removed with it
        if (!mkdtemp(folder)) std::abort();
        return std::string(folder) + "/out.bmp";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> arguments = Arguments(data, size);
    CommandLine line = ParseCommandLine(arguments);
    if (line.mode == CommandLine::Mode::Error && line.error.empty()) std::abort();
    if (line.mode != CommandLine::Mode::Render) return 0;

    BatchOptions& options = line.batch;
    // The file named is one of the arguments, byte for byte, whatever its encoding.
    bool given = false;
    for (const std::string& a : arguments) {
        given = given || a == options.target.file || a == "--render=" + options.target.file || a == "-render=" + options.target.file;
    }
    if (!given) std::abort();
    if (int64_t{options.target.width} * options.target.height > 256 || options.settings.MaxCount > 1024) return 0;
    options.target.file = OurFile();
    options.target.threads = 1 + options.target.threads % 2;
    std::filesystem::remove(options.target.file);
    std::ostringstream err;
    const int status = RunBatchRender(options, err, false);
    const bool exists = std::filesystem::exists(options.target.file);
    if (status == 0) {
        const uintmax_t expected = kBmpHeaderSize + uintmax_t{BmpRowSize(options.target.width)} * options.target.height;
        if (!exists || std::filesystem::file_size(options.target.file) != expected || !err.str().empty()) std::abort();
    } else if (status != 2 || exists || err.str().empty()) {
        std::abort();  // only a view that is not a number may be refused here, and nothing written
    }
    return 0;
}
