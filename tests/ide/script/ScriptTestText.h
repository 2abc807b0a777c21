// What the script host's tests share: an environment variable set for a test's life, and the
// lines of printed text that a test compares.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace RiDir::Modules::Extensions {}

namespace ScriptHostTest {

namespace fs = std::filesystem;
namespace Extensions = RiDir::Modules::Extensions;

// An environment variable set for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) kept_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (kept_)
            setenv(name_, kept_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> kept_;
};

// The lines of the text that begin with the prefix, each with its line feed.
inline std::string linesWith(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) out += line + "\n";
    return out;
}

// The text without the script host's lines about its cache.
inline std::string withoutCacheLines(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find("compiled cache: ") == std::string::npos) out += line + "\n";
    return out;
}

}  // namespace ScriptHostTest
