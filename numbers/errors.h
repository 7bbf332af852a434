#pragma once
// Errors that leave a handler and are shown in the error box. Toolkit-free, so the pure
// conversions and writers can raise them.
#include <cstddef>
#include <stdexcept>
#include <string>

// A text that is not a number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be created; Cause is the system's reason (an errno value), 0 for none.
class EFCreateError : public std::runtime_error {
public:
    explicit EFCreateError(const std::string& text, int cause = 0)
        : std::runtime_error(text), Cause(cause) {}
    int Cause;
};

// A write that failed part-way, with the system's reason as above.
class EWriteError : public std::runtime_error {
public:
    explicit EWriteError(const std::string& text, int cause = 0)
        : std::runtime_error(text), Cause(cause) {}
    int Cause;
};

// A view beyond the deepest or largest one deep zoom holds.
class EDeepLimit : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Memory that could not be had; Bytes is how much was asked for.
class EOutOfMemory : public std::runtime_error {
public:
    EOutOfMemory(const std::string& text, size_t bytes) : std::runtime_error(text), Bytes(bytes) {}
    size_t Bytes;
};
