#pragma once
// What the command line asks for: the window, a batch render, the usage or the version.
// Arguments are bytes: a file name reaches the file system exactly as it was given, whatever
// its encoding.
#include <functional>
#include <string>
#include <vector>

#include "render/count_engine.h"
#include "batch/batch_render.h"

struct CommandLine {
    enum class Mode { Window, Render, FindMinibrot, Help, Version, Error } mode = Mode::Window;
    BatchOptions batch;
    std::string error;
    std::string note;  // a line to tell before a render that goes ahead (a capped --threads)
};

// Whether the arguments after the program's name ask for the window (not for --render,
// --find-minibrot, --help or --version, in any form the parser takes): the window's toolkit then takes its own
// arguments out before they are parsed. Arguments with a mistake count as the window's, whose
// early check tells it.
bool AsksForTheWindow(const std::vector<std::string>& arguments);

// The arguments less those the window's toolkit takes ("-platform offscreen", "-reverse"),
// to check the window's own before there is a toolkit to take them out. Only a toolkit
// option that wants a value takes the argument after it, so a value such as
// "--view -0.75,-0.1,0.01" stays whole.
std::vector<std::string> WithoutToolkitArguments(const std::vector<std::string>& arguments);

// Whether the window has somewhere to be shown: a display named in the environment, or a
// window system chosen by "-platform" or QT_QPA_PLATFORM that needs none. getenv reads the
// environment (a stand-in in tests).
bool HasADisplay(const std::vector<std::string>& arguments,
                 const std::function<const char*(const char*)>& getenv);

// The arguments after the program's name ("--opt value" or "--opt=value"), once the toolkit's
// own are taken out. A --threads above availableThreads is capped to it, with a note.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             unsigned availableThreads = AvailableThreads());

// The arguments of --render (the file, then its options) as the command line takes them,
// with --threads as given.
ParsedBatch ParseBatchArguments(const std::vector<std::string>& arguments);

// The usage, its options' lines and defaults made from the option table.
std::string UsageText();
