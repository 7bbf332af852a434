#pragma once
// A test that renders as the command line asks, into a folder of its own that goes again after
// the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_render.h"
#include "platform/command_line.h"

class RenderTest : public ::testing::Test {
protected:
    // The folder's name begins with the prefix and ends with the process's number.
    explicit RenderTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string In(const std::string& name) const { return (folder / name).string(); }

    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The render the arguments of --render ask for (the file first), its messages in err.
    int Render(const std::vector<std::string>& arguments, bool progress = false) {
        const ParsedBatch parsed = ParseBatchArguments(arguments);
        EXPECT_TRUE(parsed.options) << parsed.error;
        if (!parsed.options) return -1;
        err.str("");
        return RunBatchRender(*parsed.options, err, progress);
    }

    std::filesystem::path folder;
    std::ostringstream err;

private:
    std::string prefix_;
};
