#pragma once
// A locale for one test: the one named, made the process's own for one category while the
// object lives, and the locale before it restored afterwards.
#include <filesystem>
#include <optional>
#include <string>

class TestLocale {
public:
    // Uses NAME (de_DE.UTF-8, say) for CATEGORY (LC_ALL, LC_NUMERIC). Where it is not installed
    // it is built from the system's locale sources into a folder of this process's own, which
    // needs no root; where neither can be done, Ready() is false and WhyNot() says why.
    TestLocale(int category, const std::string& name);
    ~TestLocale();
    TestLocale(const TestLocale&) = delete;
    TestLocale& operator=(const TestLocale&) = delete;

    bool Ready() const { return why_.empty(); }
    const std::string& WhyNot() const { return why_; }

private:
    bool Build(const std::string& name);

    int category_;
    std::string before_;                        // the category's locale until now
    std::optional<std::string> locpathBefore_;  // where the C library looked for locales
    std::filesystem::path built_;               // the locales built here, if any
    std::string why_;
};
