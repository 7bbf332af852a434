/*
 * Switches one locale category for the object's lifetime, building the locale with localedef when
 * the first setlocale fails. The constructor saves the old locale and LOCPATH before changing
 * either, and the destructor puts both back. Both are process-wide, so objects must nest.
 */
#include "test_locale.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>

TestLocale::TestLocale(int category, const std::string& name) : category_(category) {
    const char* before = std::setlocale(category, nullptr);
    before_ = before ? before : "C";
    if (const char* locpath = std::getenv("LOCPATH")) locpathBefore_ = locpath;
    if (std::setlocale(category, name.c_str())) return;
    if (!Build(name)) return;
    if (!std::setlocale(category, name.c_str())) why_ = "the " + name + " built from the system's sources cannot be used";
}

// The C library finds a locale it was not given in the folders of LOCPATH.
bool TestLocale::Build(const std::string& name) {
    // Set before anything can fail, so the destructor also removes a half-made folder.
    built_ = std::filesystem::temp_directory_path() / ("mirokan-locales-" + std::to_string(getpid()));
    std::error_code error;
    std::filesystem::create_directories(built_, error);
    // de_DE.UTF-8 gives de_DE; a name without a dot is kept whole.
    const std::string source = name.substr(0, name.find('.'));
    const std::string command =
        "localedef -i " + source + " -f UTF-8 '" + (built_ / name).string() + "' >/dev/null 2>&1";
    if (error || std::system(command.c_str()) != 0) {
        why_ = name + " is not installed, and localedef cannot build it here (scripts/setup --tests installs "
                      "the package locales, which has the sources)";
        return false;
    }
    setenv("LOCPATH", built_.c_str(), 1);
    return true;
}

TestLocale::~TestLocale() {
    std::setlocale(category_, before_.c_str());
    if (locpathBefore_) {
        setenv("LOCPATH", locpathBefore_->c_str(), 1);
    } else {
        // An unset LOCPATH is not the same as an empty one.
        unsetenv("LOCPATH");
    }
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    if (!built_.empty()) std::filesystem::remove_all(built_, ignored);
}
