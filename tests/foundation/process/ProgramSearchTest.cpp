// A program the process starts by itself is found only at a trusted place of PATH: relative and
// empty entries, folders the judge does not trust (or that lie below one), links that lead into
// one, are passed over and said once in the log; where only those hold the name, the search
// refuses with the reason. A run of such a program gets a PATH of the trusted places alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Environment.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/process/ProgramSearch.h"
#include "tests/foundation/process/ProcessTestSupport.h"

using namespace Vx;
using namespace Vx::Lang;
using ProcessTest::argv;
using ProcessTest::str;

namespace {

class ProgramSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = IO::File::realPathOf(dir.path());
        good = root + "/good";
        bad = root + "/bad";
        for (const std::string& folder : {good, bad, bad + "/inner", root + "/linked", root + "/plain"})
            mkdir(folder.c_str(), 0755);
        tool(good + "/tool", "good");
        tool(bad + "/tool", "bad");
        tool(bad + "/inner/tool", "inner");
        tool(root + "/plain/tool", "plain");
        chmod((root + "/plain/tool").c_str(), 0644);
        symlink(bad.c_str(), (root + "/link").c_str());
        symlink((bad + "/tool").c_str(), (root + "/linked/tool").c_str());
        const std::string distrusted = bad;
        ProgramSearch::setJudgeMaker([distrusted] {
            return [distrusted](const std::string& real) -> std::string { return real == distrusted ? "is distrusted" : ""; };
        });
    }
    void TearDown() override { ProgramSearch::setJudgeMaker({}); }

    // A script that says its name and the PATH it got.
    static void tool(const std::string& path, const std::string& name) {
        std::ofstream(path) << "#!/bin/sh\necho " << name << " \"$PATH\"\n";
        chmod(path.c_str(), 0755);
    }

    ProcessTest::ScratchFolder dir;
    std::string root, good, bad;
};

TEST_F(ProgramSearchTest, OnlyTrustedPlacesHoldTheProgram) {
    struct Case {
        std::string path;
        std::string program;
        std::string refusal;  // a part of it; "" for none
        std::string searchPath;
    } cases[] = {
        {bad + ":" + good, good + "/tool", "", good},
        // Relative and empty entries stand for the folder the program starts in (here `bad`).
        {".:" + good, good + "/tool", "", good},
        {":" + good, good + "/tool", "", good},
        {root + "/link:" + good, good + "/tool", "", good},
        {root + "/linked:" + good, good + "/tool", "", root + "/linked:" + good},
        {bad, "", bad + "/tool (\"" + bad + "\" is distrusted)", ""},
        {".", "", bad + "/tool (\".\" is a relative entry of PATH)", ""},
        {"", "", bad + "/tool (an empty entry of PATH stands for the folder the program starts in)", ""},
        {bad + "/inner", "", "(the folder \"" + bad + "\" above \"" + bad + "/inner\" is distrusted)", ""},
        {root + "/linked", "", root + "/linked/tool (the folder \"" + bad + "\" above \"" + bad + "/tool\" is distrusted)",
         root + "/linked"},
        // Nothing holds it: no refusal (the run fails as any missing program does).
        {root + "/missing:" + root + "/plain", "", "", root + "/plain"},
    };
    for (const Case& c : cases) {
        ProgramSearch::Result found = ProgramSearch::find("tool", c.path, bad);
        EXPECT_EQ(found.program, c.program) << c.path;
        if (c.refusal.empty())
            EXPECT_EQ(found.refusal, "") << c.path;
        else
            EXPECT_NE(found.refusal.find(c.refusal), std::string::npos) << c.path << ": " << found.refusal;
        EXPECT_EQ(found.searchPath, c.searchPath) << c.path;
    }
    EXPECT_EQ(ProgramSearch::placeRefusal(root + "/linked/tool"),
              "the folder \"" + bad + "\" above \"" + bad + "/tool\" is distrusted");
    EXPECT_EQ(ProgramSearch::placeRefusal(good + "/tool"), "");
}

TEST_F(ProgramSearchTest, EachEntryPassedOverIsSaidOnceInTheLog) {
    const std::string entry = root + "/link";
    testing::internal::CaptureStdout();
    ProgramSearch::find("tool", entry + ":" + good);
    ProgramSearch::find("other", entry);
    std::string said = testing::internal::GetCapturedStdout();
    const std::string line = "[programs] the PATH entry \"" + entry +
                             "\" is passed over for the programs started by name: \"" + bad + "\" is distrusted\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;
}

// The run finds its program as the search does and hands the trusted PATH on; a run that may
// take its program from anywhere still does, and one that only an untrusted place holds is
// refused before anything starts.
TEST_F(ProgramSearchTest, ARunOfTheProcesssOwnProgramGetsTheTrustedPlacesOnly) {
    Ref<String> saved = Environment::get(VX_STR("PATH"));
    Environment::set(VX_STR("PATH"), str(bad + ":" + good + ":/usr/bin:/bin"));
    const std::string trusted = good + ":" + IO::File::realPathOf("/usr/bin") +
                                (IO::File::realPathOf("/bin") == IO::File::realPathOf("/usr/bin") ? "" : ":" + IO::File::realPathOf("/bin"));
    auto own = make<ProgramRun>(argv({"tool"}));
    own->search = ProgramSearch::Where::AtTrustedPlaces;
    own->run();
    EXPECT_EQ(own->outputBytes, "good " + trusted + "\n");
    auto named = make<ProgramRun>(argv({bad + "/tool"}));
    named->search = ProgramSearch::Where::AtTrustedPlaces;
    named->run();
    EXPECT_EQ(named->outputBytes, "bad " + trusted + "\n");
    auto users = make<ProgramRun>(argv({"tool"}));
    users->run();
    EXPECT_EQ(users->outputBytes, "bad " + bad + ":" + good + ":/usr/bin:/bin\n");

    Environment::set(VX_STR("PATH"), str(bad + ":/usr/bin:/bin"));
    auto refused = make<ProgramRun>(argv({"tool"}));
    refused->search = ProgramSearch::Where::AtTrustedPlaces;
    std::string why;
    try {
        refused->run();
    } catch (Raised<Exception>& e) {
        why = e.message()->toStdString();
    }
    EXPECT_EQ(why.rfind("the program \"tool\" was not run: PATH holds it only where it is passed over: " + bad + "/tool", 0), 0u)
        << why;
    EXPECT_EQ(refused->exitStatus, -1);
    Environment::set(VX_STR("PATH"), saved ? saved : str("/usr/bin:/bin"));
}

}  // namespace
