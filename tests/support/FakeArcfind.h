// FakeArcfind: a stand-in for the `arcfind` Aminet client, named by the ARCFIND variable while
// it lives.
//
// Each run appends its arguments to the log, one a line, and a line "--" after them; prints
// the reply the test set (reply()) on standard output and ends with the status it set. A run
// whose first argument is "download" also writes "archive bytes" to its third argument, the
// target, as the real tool does.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace VxTest {

class FakeArcfind {
public:
    FakeArcfind() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-arcfind-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        std::string script = dir_ + "/arcfind";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "d=\"${0%/*}\"\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/log\"; done\n"
                                 "printf -- '--\\n' >> \"$d/log\"\n"
                                 "if [ \"$1\" = download ]; then printf 'archive bytes' > \"$3\"; fi\n"
                                 "cat \"$d/reply\" 2>/dev/null\n"
                                 "exit \"$(cat \"$d/status\" 2>/dev/null || echo 0)\"\n";
        chmod(script.c_str(), 0755);
        setenv("ARCFIND", script.c_str(), 1);
    }
    ~FakeArcfind() {
        unsetenv("ARCFIND");
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    FakeArcfind(const FakeArcfind&) = delete;
    FakeArcfind& operator=(const FakeArcfind&) = delete;

    void reply(const std::string& text, int status = 0) const {
        std::ofstream(dir_ + "/reply", std::ios::binary) << text;
        std::ofstream(dir_ + "/status") << status;
    }
    // Every run's arguments so far.
    std::string log() const {
        std::ifstream in(dir_ + "/log");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    const std::string& folder() const { return dir_; }

private:
    std::string dir_;
};

}  // namespace VxTest
