// The file and folder requesters over a fake chooser: a script that records its arguments
// and answers with what the test put beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/process/Environment.h"
#include "toolkit/host/RequesterProgram.h"

using namespace Vx;
using namespace Vx::Uix;
using Vx::Lang::String;

namespace {

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

// Owns a temporary folder holding an executable shell script named zenity. Each run of the script
// empties the args file beside it before writing, so args() reports the latest run alone. Until a
// test calls answer(), the script prints nothing and exits with 1.
class FakeChooser {
public:
    FakeChooser() {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/vx-requester-XXXXXX";
        dir_ = mkdtemp(pattern);
        answer("", 1);
    }
    ~FakeChooser() { Vx::IO::File(Vx::Lang::String::fromUtf8(dir_)).deleteRecursive(); }

    const std::string& dir() const { return dir_; }
    // Rewrites the script; it uses shell built-ins only, so it runs whatever PATH says.
    void answer(const std::string& output, int status) {
        std::string quoted;
        // The output ends up inside single quotes in the script, where a quote can't be escaped
        // directly. Each one closes the string, adds an escaped quote and reopens it: it's becomes
        // it'\''s.
        for (char c : output) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        // The script finds its folder by cutting the last slash and name off $0, which relies on
        // being started by a path with a slash in it. It writes one argument per line and prints
        // the answer without adding a newline, so a test decides whether the output ends in one.
        write("zenity",
              "#!/bin/sh\n"
              "here=${0%/*}\n"
              ": > \"$here/args\"\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$here/args\"; done\n"
              "printf '%s' '" + quoted + "'\n"
              "exit " + std::to_string(status) + "\n");
        ::chmod((dir_ + "/zenity").c_str(), 0755);
    }
    std::vector<std::string> args() const {
        // If the script has not run yet there is no file to open and the result is empty. An
        // argument containing a newline would come back as two entries.
        std::ifstream in(dir_ + "/args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The fake first, then the PATH the test runs with.
    Ref<RequesterProgram> program() const {
        Ref<String> path = Lang::Environment::get(VX_STR("PATH"));
        return RequesterProgram::resolve(str(dir_ + ":" + (path ? path->toStdString() : "")));
    }

private:
    void write(const std::string& name, const std::string& text) {
        // The temporary stream is flushed and closed at the end of this statement, so the script
        // is complete before answer() changes its mode and before anything runs it.
        std::ofstream(dir_ + "/" + name) << text;
    }
    std::string dir_;
};

// Lets a null string be compared and printed without dereferencing it, and keeps null distinct
// from "".
std::string text(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

}  // namespace

TEST(Requester, ResolvesTheFirstExecutableOnThePathToItsFullPath) {
    FakeChooser fake;
    FakeChooser other;
    ::chmod((other.dir() + "/zenity").c_str(), 0644);  // not executable: skipped
    // The search has to get past a relative entry, an empty one and a folder whose zenity lacks
    // the execute bit before it reaches the fake.
    auto program = RequesterProgram::resolve(
        str("relative/bin::" + other.dir() + ":" + fake.dir() + ":/usr/bin"));
    EXPECT_EQ(text(program->getProgramPath()), fake.dir() + "/zenity");
}

TEST(Requester, FileChoicePassesTitleAndFolderIntactAndAnswersThePath) {
    FakeChooser fake;
    fake.answer("/home/user/some file.txt\n", 0);
    // The title mixes quotes, a dollar sign, backticks and dashes; it must arrive as one
    // unexpanded argument. The folder gains a trailing slash, and the newline ending the answer is
    // dropped.
    auto chosen = fake.program()->choose(RequesterProgram::Choice::File,
                                         str("Open \"my\" file's $HOME `x` -- --y"),
                                         str("/tmp/start dir"));
    EXPECT_EQ(text(chosen), "/home/user/some file.txt");
    EXPECT_EQ(fake.args(), (std::vector<std::string>{
                               "--file-selection",
                               "--title=Open \"my\" file's $HOME `x` -- --y",
                               "--filename=/tmp/start dir/",
                           }));
}

TEST(Requester, FolderChoiceWithoutAFolderStartsInTheHomeFolder) {
    FakeChooser fake;
    fake.answer("/srv/projects\n", 0);
    // The environment belongs to the whole process, so HOME is put back at the end for later
    // tests.
    Ref<String> savedHome = Lang::Environment::get(VX_STR("HOME"));
    Lang::Environment::set(VX_STR("HOME"), str("/home/some user"));
    // A null folder and an empty one must both fall back to HOME, and the null title leaves out
    // --title altogether.
    for (const Ref<String>& directory : {Ref<String>(), str("")}) {
        auto chosen =
            fake.program()->choose(RequesterProgram::Choice::Folder, nullptr, directory);
        EXPECT_EQ(text(chosen), "/srv/projects");
        EXPECT_EQ(fake.args(), (std::vector<std::string>{"--file-selection", "--directory",
                                                         "--filename=/home/some user/"}));
    }
    // Without a home folder either, the chooser is left to itself.
    Lang::Environment::unset(VX_STR("HOME"));
    fake.program()->choose(RequesterProgram::Choice::Folder, nullptr, nullptr);
    EXPECT_EQ(fake.args(), (std::vector<std::string>{"--file-selection", "--directory"}));
    if (savedHome) Lang::Environment::set(VX_STR("HOME"), savedHome);
}

TEST(Requester, CancelFailureAndEmptyAnswerGiveNull) {
    FakeChooser fake;
    struct Case {
        std::string output;
        int status;
    };
    // The second case shows that a non-zero status outweighs a printed path. In the fourth,
    // success with a lone newline still counts as no choice.
    for (const Case& c : {Case{"", 1}, Case{"/would/be/chosen\n", 1}, Case{"", 5},
                          Case{"\n", 0}, Case{"", 0}}) {
        fake.answer(c.output, c.status);
        EXPECT_EQ(text(fake.program()->choose(RequesterProgram::Choice::File, str("t"), nullptr)),
                  "<null>")
            << c.output << " " << c.status;
    }
}

TEST(Requester, MissingProgramIsReportedAndGivesNull) {
    FakeChooser empty;
    std::remove((empty.dir() + "/zenity").c_str());
    // Resolving without a match still returns an object, only with a null path; the message is
    // expected from choose(), so stderr is captured around that call alone.
    auto program = RequesterProgram::resolve(str(empty.dir()));
    EXPECT_EQ(text(program->getProgramPath()), "<null>");
    testing::internal::CaptureStderr();
    auto chosen = program->choose(RequesterProgram::Choice::Folder, str("Pick"), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text(chosen), "<null>");
    EXPECT_NE(err.find("[vx-ui/linux-x64] zenity not found"), std::string::npos) << err;
}

TEST(Requester, PathChangedAfterResolutionDoesNotSwapTheProgram) {
    FakeChooser fake;
    fake.answer("/first\n", 0);
    auto program = fake.program();
    FakeChooser later;
    later.answer("/second\n", 0);
    Ref<String> saved = Lang::Environment::get(VX_STR("PATH"));
    // PATH now leads only to the second script, so "/first" can come back only if choose() runs
    // the path stored at resolution.
    Lang::Environment::set(VX_STR("PATH"), str(later.dir()));
    auto chosen = program->choose(RequesterProgram::Choice::File, nullptr, nullptr);
    Lang::Environment::set(VX_STR("PATH"), saved ? saved : str("/usr/bin:/bin"));
    EXPECT_EQ(text(chosen), "/first");
}
