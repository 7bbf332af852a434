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

// Whether the arguments after the program's name ask for the window (not for --render, --help
// or --version): the window's toolkit then takes its own arguments out before they are parsed.
bool AsksForTheWindow(const std::vector<std::string>& arguments);

// The arguments less those the window's toolkit would take ("-platform offscreen",
// "-reverse"), to check the window's own before there is a toolkit to take them out.
std::vector<std::string> WithoutToolkitArguments(const std::vector<std::string>& arguments);

// The arguments after the program's name ("--opt value" or "--opt=value"), once the toolkit's
// own are taken out.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
