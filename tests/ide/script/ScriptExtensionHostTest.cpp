// The script host as the Extensions menu uses it: the compiled-script cache in the user's own
// cache folder, the lines a start writes when it cannot go on, the main object made before
// the session reaches the run's context, and scripts that would never end.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "ide/script/DovraPanelWrapper.h"
#include "ide/script/FsWrapper.h"
#include "ide/script/JsonWrapper.h"
#include "ide/script/ScriptExtensionHost.h"
#include "ide/script/SysWrapper.h"
#include "ide/script/TableWrapper.h"
#include "ide/script/TreeWrapper.h"
#include "tests/ide/script/HeadlessScriptFixture.h"

namespace ScriptHostTest {
namespace {

using Vx::Ref;

// Shared by the cache tests. Running it twice means the same source byte for byte, which is what
// lets the second run load what the first one wrote.
constexpr const char* hello = "class Extension { fun onOpen() { Dovra.log(\"hello\") } }";

TEST_F(HeadlessScriptFixture, TheCacheIsTheUsersOwnAndIsUsedUntilTheSourceChanges) {
    const std::string folder = scratch.path() + "/cache/ostrel-dovra/script/";
    std::string first = runRaw(hello);
    // Only the start is compared, since the name of the cache file is not fixed here. The cache
    // line comes first, and what follows its line break is the script's own output.
    ASSERT_EQ(first.rfind("[vxs] wrote compiled cache: " + folder, 0), 0u) << first;
    EXPECT_EQ(first.substr(first.find('\n') + 1), "[vxs:demo] hello\n");
    // 28 is the length of "[vxs] wrote compiled cache: ", so this takes the path from there to the
    // end of the line. The second run has to name this very file as loaded.
    std::string cacheFile = first.substr(28, first.find('\n') - 28);
    EXPECT_TRUE(fs::is_regular_file(cacheFile));
    EXPECT_EQ(runRaw(hello), "[vxs] loaded compiled cache: " + cacheFile + "\n[vxs:demo] hello\n");
    // Nothing is written beside the script.
    EXPECT_FALSE(fs::exists("extensions/demo/main.vxsb"));

    // The script keeps its path and only its text changes. The host must compile and write again,
    // and print "changed" rather than the line held in the earlier cache.
    std::string changed = runRaw("class Extension { fun onOpen() { Dovra.log(\"changed\") } }");
    EXPECT_EQ(changed.rfind("[vxs] wrote compiled cache: " + folder, 0), 0u) << changed;
    EXPECT_NE(changed.find("[vxs:demo] changed\n"), std::string::npos);
}

TEST_F(HeadlessScriptFixture, ACompiledFileBesideTheScriptIsNeverRunInPlaceOfItsSource) {
    // A cache that is valid for another script with the same host classes, put where the
    // script's cache used to live and into the user's cache under the script's own key.
    runRaw("class Extension { fun onOpen() { Dovra.log(\"planted\") } }", "other.vxs");
    std::string planted;
    // One script has been run so far in this test's own cache folder, so the entry found is the
    // cache of other.vxs.
    for (const auto& entry : fs::directory_iterator(scratch.path() + "/cache/ostrel-dovra/script")) planted = entry.path();
    ASSERT_FALSE(planted.empty());
    fs::copy_file(planted, "extensions/demo/main.vxsb");
    // Had the copied file been used, the output would say "planted". run() leaves out the lines
    // about the cache, so the script's line is all that remains to compare.
    EXPECT_EQ(run(hello), "[vxs:demo] hello\n");
}

// The cases follow the stages of a start: reading the file, compiling it, finding the class
// Extension, running its constructor. Each must print its reason and return no context.
TEST_F(HeadlessScriptFixture, AStartThatCannotGoOnSaysWhyAndLeavesNoSession) {
    struct Case {
        const char* source;
        std::string said;
    };
    const std::string path = "extensions/demo/main.vxs";
    // An empty source is reported as a script that was not found, although the file exists. In the
    // last case the division by zero is in a field's initial value, so it fails while the object
    // is being made.
    for (const Case& c : std::initializer_list<Case>{
             {"", "[vxs] file-editor script not found: " + path + "\n"},
             {"class Extension { fun onOpen() { Dovra.log(1) } }\nclass Other { fun f(): Int { return \"x\" } }",
              "[vxs] compile errors in " + path + ":\n  " + path + ": line 1: "},
             {"class Main { }", "[vxs] failed to construct 'Extension': script: unknown class 'Extension'\n"},
             {"class Extension { var n: Int = 1 / 0 }", "[vxs] failed to construct 'Extension': "}}) {
        std::string said = run(c.source);
        // Compares only as many characters as the case lists, because some messages go on with a
        // reason that is not spelled out here.
        EXPECT_EQ(said.substr(0, c.said.size()), c.said) << c.source << "\n" << said;
        EXPECT_EQ(context, nullptr);
    }
    // Two errors, two indented lines, and no cache written.
    auto cached = [&] {
        // With the error code, a cache folder that does not exist gives an empty walk instead of
        // an exception, so the count is then 0.
        std::error_code ignored;
        auto entries = fs::directory_iterator(scratch.path() + "/cache/ostrel-dovra/script", ignored);
        return std::distance(fs::begin(entries), fs::end(entries));
    };
    // Compared with a count taken beforehand rather than with 0, since the sources above that do
    // compile may have left caches of their own.
    const auto before = cached();
    std::string said = runRaw("class Extension { fun a(): Int { return \"x\" } fun b(): Bool { return 1 } }");
    EXPECT_EQ(said.rfind("[vxs] compile errors in " + path + ":\n", 0), 0u) << said;
    const std::string errors = linesWith(said, "  " + path + ": line 1: ");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << said;
    EXPECT_EQ(cached(), before);
    testing::internal::CaptureStdout();
    auto none = RiDir::Program::runExtensionVxsScript(str("extensions/demo/nope.vxs"), str("extensions/demo/"),
                                                      str("demo"), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, str(""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[vxs] script not found: extensions/demo/nope.vxs\n");
    EXPECT_EQ(none, nullptr);
    // A class without onOpen starts and says nothing.
    EXPECT_EQ(run("class Extension { }"), "");
}

// Initial values of fields are worked out while the main object is made, before the session is
// there: parse and table both answer null. The same parse inside onOpen gives a value, hence "true
// true false".
TEST_F(HeadlessScriptFixture, TheRunsSessionReachesJsonAndTheContextOnlyAfterTheConstructor) {
    EXPECT_EQ(run("class Extension {\n"
                  "    var early: Bool = Json.parse(\"[1]\") == null\n"
                  "    var earlyTable: Bool = Dovra.table(\"t\") == null\n"
                  "    fun onOpen() {\n"
                  "        Dovra.log(this.early.toString() + \" \" + this.earlyTable.toString() + \" \" +\n"
                  "                  (Json.parse(\"[1]\") == null).toString())\n"
                  "    }\n"
                  "}\n"),
              "[vxs:demo] true true false\n");
}

TEST_F(HeadlessScriptFixture, AScriptThatNeverEndsStopsAtTheTimeLimitOrTheDepthLimit) {
    // Set before the run on the settings object that SetUp made current. Each test gets its own,
    // so the short limit does not reach other tests. The endless recursion below ends at the depth
    // limit instead.
    settings->scriptTimeLimitSeconds = 1;
    EXPECT_EQ(runBody("var n = 0\n while (true) { n = n + 1 }"), "[vxs] onOpen threw: script: time limit of 1 s exceeded\n");
    EXPECT_EQ(run("class Extension {\n"
                  "    fun down(n: Int): Int { return this.down(n + 1) }\n"
                  "    fun onOpen() { Dovra.log(this.down(0).toString()) }\n"
                  "}\n"),
              "[vxs] onOpen threw: script: call depth exceeded\n");
}

TEST_F(HeadlessScriptFixture, ARunWithoutAPanelIsReleasedAtOnce) {
    // The script keeps a Json value in a field, so the run still holds an object when onOpen
    // returns.
    write("main.vxs", "class Extension { var keep: Json = null\n fun onOpen() { this.keep = Json.parse(\"{}\") } }");
    testing::internal::CaptureStdout();
    Ref<RiDir::Script::PanelContext> ran = RiDir::Program::runExtensionVxsScript(
        str("extensions/demo/main.vxs"), str("extensions/demo/"), str("demo"), nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, str(""));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ran);
    // The test still holds the context, yet its runtime and program are already gone: without a
    // panel nothing can call the script later.
    EXPECT_TRUE(ran->released);
    EXPECT_FALSE(ran->runtime);
    EXPECT_FALSE(ran->program);
}

// Calls the host directly in order to choose the class list itself. The source never changes
// between the three starts, so the order of the classes is the only difference.
TEST_F(HeadlessScriptFixture, HostClassesInAnotherOrderMakeTheCacheStale) {
    write("plain.vxs", "class Extension { }");
    auto started = [&](bool swapped) {
        auto run = Vx::make<RiDir::Script::PanelContext>();
        RiDir::Script::ScriptExtensionHost::HostClasses classes = {
            Vx::make<RiDir::Script::DovraPanelWrapper>(run), Vx::make<RiDir::Script::SysWrapper>(run),
            Vx::make<RiDir::Script::FsWrapper>(run),         Vx::make<RiDir::Script::JsonWrapper>(),
            Vx::make<RiDir::Script::TableWrapper>(),         Vx::make<RiDir::Script::TreeWrapper>()};
        // Positions 4 and 5 are Table and Tree. The set of classes stays the same; only their
        // places change.
        if (swapped) std::swap(classes[4], classes[5]);
        testing::internal::CaptureStdout();
        auto session = RiDir::Script::ScriptExtensionHost::runScript(str("Extension"), str("extensions/demo/plain.vxs"),
                                                                     str("extensions/demo/"), classes);
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(session);
        // Cuts the line at its first colon, which drops the path and leaves just "[vxs] wrote
        // compiled cache" or "[vxs] loaded compiled cache".
        return said.substr(0, said.find(':'));
    };
    // The order of these starts matters: the first fills the cache, the second proves that it is
    // usable, and only then does a new write after the swap show that the order made it stale.
    EXPECT_EQ(started(false), "[vxs] wrote compiled cache");
    EXPECT_EQ(started(false), "[vxs] loaded compiled cache");
    EXPECT_EQ(started(true), "[vxs] wrote compiled cache");
}

}  // namespace
}  // namespace ScriptHostTest
