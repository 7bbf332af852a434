#pragma once
// What the command line asks for: the window, a batch render, the usage or the version.
#include <string>
#include <vector>

#include "tools/batch_render.h"

struct CommandLine {
    enum class Mode { Window, Render, Help, Version, Error } mode = Mode::Window;
    BatchOptions batch;
    std::string error;
};

// The arguments after the program's name. Options of our own begin with "--"; anything else
// is left to the window toolkit.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
