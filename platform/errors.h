#pragma once
// Errors that leave a handler and are shown in the error box. Toolkit-free, so the pure
// conversions and writers can raise them.
#include <stdexcept>
#include <string>

// A text that is not a number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be created.
class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A write that failed part-way.
class EWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
