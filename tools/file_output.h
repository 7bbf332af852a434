#pragma once
// Writes a file so that it is either there complete or not changed at all: the bytes go to a
// temporary file in the target's folder, which replaces the target only once it is whole.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Calls produce(sink) to obtain the bytes; sink may be called any number of times, and
// raises the write error at the first write that fails.
// Raises EFCreateError ("ﾌｧｲﾙ <path> を作成できません") when the file cannot be made and
// EWriteError ("ｽﾄﾘｰﾑへの書き込みｴﾗｰ") when writing fails part-way; either way nothing is left
// behind and an existing file keeps its contents.
using ByteSink = std::function<void(const uint8_t* data, size_t size)>;
void WriteFileWhole(const std::string& path, const std::function<void(const ByteSink&)>& produce);

std::string CreateErrorText(const std::string& path);
inline constexpr const char* kWriteErrorText = "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";
