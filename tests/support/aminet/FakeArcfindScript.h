// FakeArcfindScript: points ARCFIND at tests/support/aminet/fake-arcfind while it lives, with
// a log file of its own, and reads back the argument vectors of the runs so far.
//
//     VxTest::FakeArcfindScript arcfind;
//     arcfind.reply("fail-error");          // what the next runs answer (see the script)
//     ... run the bridge ...
//     EXPECT_EQ(arcfind.runs().back(), (Words{"search", "a'b", "1", "--json"}));
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/BuildPaths.h"

namespace VxTest {

class FakeArcfindScript {
public:
    using Words = std::vector<std::string>;

    FakeArcfindScript() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-fake-arcfind-XXXXXX";
        if (mkdtemp(pattern.data())) dir_ = pattern;
        logPath_ = dir_ + "/argv.log";
        setenv("ARCFIND", script().c_str(), 1);
        setenv("FAKE_ARCFIND_LOG", logPath_.c_str(), 1);
        for (const char* name : {"FAKE_ARCFIND_REPLY", "FAKE_ARCFIND_SLEEP", "FAKE_ARCFIND_SLEEP_ON", "FAKE_ARCFIND_EXIT"})
            unsetenv(name);
    }
    ~FakeArcfindScript() {
        for (const char* name : {"ARCFIND", "FAKE_ARCFIND_LOG", "FAKE_ARCFIND_REPLY", "FAKE_ARCFIND_SLEEP", "FAKE_ARCFIND_SLEEP_ON",
                                 "FAKE_ARCFIND_EXIT"})
            unsetenv(name);
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    FakeArcfindScript(const FakeArcfindScript&) = delete;
    FakeArcfindScript& operator=(const FakeArcfindScript&) = delete;

    static std::string script() { return std::string(VX_SOURCE_DIR) + "/tests/support/aminet/fake-arcfind"; }

    // The canned reply of the next runs; "" goes back to the subcommand's own.
    void reply(const std::string& kind) const { set("FAKE_ARCFIND_REPLY", kind); }
    void sleepSeconds(const std::string& seconds) const { set("FAKE_ARCFIND_SLEEP", seconds); }
    // With a subcommand, only its runs sleep; "" gives every run the sleep again.
    void sleepOnlyIn(const std::string& subcommand) const { set("FAKE_ARCFIND_SLEEP_ON", subcommand); }
    void exitCode(int code) const { set("FAKE_ARCFIND_EXIT", code ? std::to_string(code) : ""); }

    // Every run's argument vector so far, in order.
    std::vector<Words> runs() const {
        std::ifstream in(logPath_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<Words> out;
        Words current;
        std::string all = text.str();
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find('\0', at);
            if (end == std::string::npos) break;
            std::string word = all.substr(at, end - at);
            at = end + 1;
            if (word == "--end--") {
                out.push_back(current);
                current.clear();
            } else {
                current.push_back(word);
            }
        }
        return out;
    }
    const std::string& folder() const { return dir_; }

private:
    static void set(const char* name, const std::string& value) {
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    std::string dir_;
    std::string logPath_;
};

}  // namespace VxTest
