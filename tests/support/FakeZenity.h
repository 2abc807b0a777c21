// FakeZenity: a stand-in folder chooser put first on PATH for a whole test program.
//
// The toolkit's folder requester runs the `zenity` it finds on PATH while the process starts,
// so a test program defines one of these at namespace scope with init_priority(101), before
// any other static initialiser runs. The fake answers what FAKE_ZENITY_ANSWER says, or
// cancels when that is unset, and keeps the arguments of its last run, one a line.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace VxTest {

class FakeZenity {
public:
    // prefix names the temporary folder ("/tmp/<prefix>-zenity-XXXXXX") the script lives in.
    explicit FakeZenity(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-zenity-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        std::string script = dir_ + "/zenity";
        std::ofstream(script) << "#!/bin/sh\n"
                                 ": > \"${0%/*}/args\"\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"${0%/*}/args\"; done\n"
                                 "[ -n \"$FAKE_ZENITY_ANSWER\" ] || exit 1\n"
                                 "printf '%s\\n' \"$FAKE_ZENITY_ANSWER\"\n";
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        setenv("PATH", (dir_ + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    ~FakeZenity() {
        if (dir_.empty()) return;
        std::remove((dir_ + "/zenity").c_str());
        std::remove((dir_ + "/args").c_str());
        rmdir(dir_.c_str());
    }
    FakeZenity(const FakeZenity&) = delete;
    FakeZenity& operator=(const FakeZenity&) = delete;

    const std::string& dir() const { return dir_; }
    // The arguments of the last run, without the program's own name.
    std::vector<std::string> lastArguments() const {
        std::ifstream in(dir_ + "/args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::string dir_;
};

}  // namespace VxTest
