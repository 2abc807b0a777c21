// The tool search path: the user's folders and the installed extensions' folders, PATH built
// from them without letting an extension shadow a system program, name resolution, the
// diagnostic file, and the command runners that use it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundation/io/File.h"
#include "foundation/process/Environment.h"
#include "ide/cli/CommandPath.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/program/Program.h"
#include "ide/script/ScriptCommand.h"
#include "ide/settings/Settings.h"
#include "tests/ide/cli/CliSupport.h"
#include "tests/support/ScratchFolder.h"

namespace CliTest {
namespace {

using RiDir::CommandPath;
using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionCatalog;

// Builds the tool search path over a scratch folder and checks what comes of it. SetUp points the
// program's start folder, the current settings and PATH at known values; a test then adds folders
// to the settings or fills an extension catalog, calls CommandPath::rebuild, and reads the outcome
// through dirs(), path() and log(), or by running tools. All of this is state of the whole
// process, so TearDown has to put it back before another test runs. A change to the settings or
// the platform counts from the next rebuild, so each test makes its changes first.
class CommandPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        root = scratch.path();
        RiDir::Program::startupDir = str(root);
        settings = make<RiDir::Settings>(String::empty());
        RiDir::Settings::current = settings;
        Ref<String> path = Vx::Lang::Environment::get(VX_STR("PATH"));
        savedPath = path ? path->toStdString() : "";
        // Cleared so that the next rebuild takes the PATH set below as the inherited one. A
        // capture kept from an earlier test would bring that test's folders back.
        CommandPath::inheritedPathCaptured = false;
        // The sys folder stands for the system's own programs, with a git that no extension may
        // shadow. The two real folders keep sh, printf and pwd within reach of the runners.
        Vx::Lang::Environment::set(VX_STR("PATH"), str(root + "/sys:/usr/bin:/bin"));
        Vx::IO::File::createDirectories(str(root + "/sys"));
        makeTool("sys/git");
    }
    // The order matters: rebuild itself writes PATH, so the saved value goes back after it, and
    // the capture flag is cleared last of the three so that nobody inherits the scratch PATH.
    void TearDown() override {
        CommandPath::forcedPlatform = nullptr;
        RiDir::Settings::current = nullptr;
        CommandPath::rebuild(nullptr);
        Vx::Lang::Environment::set(VX_STR("PATH"), str(savedPath));
        CommandPath::inheritedPathCaptured = false;
        RiDir::Program::startupDir = VX_STR("");
    }
    // Because of the slash after root, rfind finds one for any relative name: "sys/git" creates
    // root/sys and then the file. The stream is a temporary, closed at the end of its statement,
    // so the text is written before the mode changes.
    void makeTool(const std::string& relative) {
        std::string p = root + "/" + relative;
        Vx::IO::File::createDirectories(str(p.substr(0, p.rfind('/'))));
        std::ofstream(p) << "#!/bin/sh\necho tool\n";
        chmod(p.c_str(), 0755);
    }
    // An extension counts as installed when its folder holds the .installed file; makeTool is used
    // here just to create both. The folders named in entries are not created, and without a
    // platform the list stays empty, which fits every host.
    Ref<Extension> extension(const std::string& localName, std::vector<std::string> entries, bool installed = true,
                             const char* platform = nullptr) {
        auto ext = make<Extension>();
        ext->localName = str(localName);
        for (const std::string& e : entries) ext->path->add(str(e));
        if (platform) ext->platforms->add(str(platform));
        if (installed) makeTool("extensions/" + localName + "/.installed");
        return ext;
    }
    std::vector<std::string> dirs() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < CommandPath::getDirs()->getSize(); i++) out.push_back(CommandPath::getDirs()->get(i)->toStdString());
        return out;
    }
    std::string path() const { return Vx::Lang::Environment::get(VX_STR("PATH"))->toStdString(); }
    // Reads the file anew on each call, so it shows the latest rebuild. A missing file gives an
    // empty text, and the find checks then fail.
    std::string log() const {
        std::ifstream in(root + "/cmdpath.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    VxTest::ScratchFolder scratch;
    std::string root;
    std::string savedPath;
    Ref<RiDir::Settings> settings;
};

TEST_F(CommandPathTest, FoldersPathOrderAndTheDiagnosticFile) {
    settings->commandPaths->add(str("/opt/a"));
    // Equal to the first folder once the blanks are trimmed, so it must not give a second entry.
    settings->commandPaths->add(str("  /opt/a "));
    settings->commandPaths->add(str("/opt/b"));
    auto catalog = make<ExtensionCatalog>();
    catalog->entries->add(extension("tools", {"bin", ".", ""}));
    // Each entry is refused: it climbs out of the extension's folder, is absolute, or names a
    // volume. "ok/../../x" starts inside but ends at extensions/x, beside the folder.
    catalog->entries->add(extension("escape", {"../../etc", "/usr/local/bin", "ok/../../x", "C:bin"}));
    catalog->entries->add(extension("absent", {"bin"}, false));
    catalog->entries->add(extension("elsewhere", {"bin"}, true, "amigaos"));
    CommandPath::rebuild(catalog);
    const std::string ext = root + "/extensions/tools";
    // Three user folders give two and three extension entries give two, as duplicates are dropped
    // here but kept in getExtensionDirs. A folder need not exist to be listed: the extension's bin
    // was never created.
    EXPECT_EQ(dirs(), std::vector<std::string>({"/opt/a", "/opt/b", ext + "/bin", ext}));
    EXPECT_EQ(CommandPath::getExtensionDirs()->getSize(), 3);  // "." and "" both give the folder
    // The user's folders lead, the system's follow, the extensions' come last.
    EXPECT_EQ(path(), "/opt/a:/opt/b:" + root + "/sys:/usr/bin:/bin:" + ext + "/bin:" + ext);
    // Rebuilding never stacks folders on top of earlier ones.
    CommandPath::rebuild(catalog);
    EXPECT_EQ(path(), "/opt/a:/opt/b:" + root + "/sys:/usr/bin:/bin:" + ext + "/bin:" + ext);
    settings->commandPaths->clear();
    CommandPath::rebuild(nullptr);
    EXPECT_EQ(path(), root + "/sys:/usr/bin:/bin");
    EXPECT_NE(log().find("catalog: NULL\n"), std::string::npos);

    // The user's folders are gone by now, so the file must report two resolved folders, both from
    // the tools extension. Extensions that add nothing are still listed, with the reason.
    CommandPath::rebuild(catalog);
    std::string text = log();
    EXPECT_EQ(text.rfind("== CommandPath ==\nplatform: ", 0), 0u);
    EXPECT_NE(text.find("catalog items: 4\n"), std::string::npos);
    EXPECT_NE(text.find("  - absent installed=false onPlat=true pathEntries=1 folder=extensions/absent\n"), std::string::npos);
    EXPECT_NE(text.find("  - elsewhere installed=true onPlat=false pathEntries=1"), std::string::npos);
    EXPECT_NE(text.find("      entry[0]='../../etc'\n"), std::string::npos);
    EXPECT_NE(text.find("resolved dirs: 2\n  [0] " + ext + "/bin\n  [1] " + ext + "\n"), std::string::npos);
    EXPECT_NE(text.find("sent to runtime: '" + ext + "/bin\n" + ext + "'\n"), std::string::npos);
}

TEST_F(CommandPathTest, ResolvingBareNames) {
    makeTool("user/make");
    makeTool("extensions/tools/bin/git");
    makeTool("extensions/tools/bin/mytool");
    Vx::IO::File::createDirectories(str(root + "/user/folder"));
    // The slash at the end must not be doubled in the resolved path.
    settings->commandPaths->add(str(root + "/user/"));
    auto catalog = make<ExtensionCatalog>();
    catalog->entries->add(extension("tools", {"bin"}));
    CommandPath::rebuild(catalog);
    const std::string ext = root + "/extensions/tools/bin/";
    // A resolved first word becomes its full path in single quotes and the rest of the line stays
    // as typed. Leading blanks go when the word resolves and stay when it does not. A word that is
    // quoted or holds a slash or colon is left alone.
    struct Case {
        const char* line;
        std::string resolved;
    } cases[] = {
        {"make -j4", "'" + root + "/user/make' -j4"},
        {"  make", "'" + root + "/user/make'"},
        {"mytool --x", "'" + ext + "mytool' --x"},
        {"git log --oneline", "git log --oneline"},  // the system's git is not shadowed
        {"folder", "folder"},
        {"  nothing here", "  nothing here"},
        {"\"make\" x", "\"make\" x"},
        {"./build.sh", "./build.sh"},
        {"C:List", "C:List"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandPath::resolveCommand(str(c.line))->toStdString(), c.resolved) << c.line;
    EXPECT_EQ(RiDir::Program::resolveExtensionCommand(str("mytool"))->toStdString(), "'" + ext + "mytool'");
    // An argument vector takes the path as it is.
    EXPECT_EQ(CommandPath::findProgram(str("mytool"))->toStdString(), ext + "mytool");
    // Null means that neither the user's nor an extension's folder supplies the program; git is
    // null because the system's copy wins.
    for (const char* none : {"git", "folder", "./make", "C:make", ""}) EXPECT_FALSE(CommandPath::findProgram(str(none))) << none;
}

// Tool folders whose names hold what a shell reads as its own (a space, a quote, a ";", a
// "$(...)"): every way the IDE runs a command line (the command line's own runners, a script's
// Sys.run, the panel's child on a terminal) runs the tool with its arguments, and nothing else.
TEST_F(CommandPathTest, AToolInAFolderOfAnyNameRunsWithItsArgumentsAndNothingElse) {
    // Unquoted, the third folder would end a command at its ";" and run touch. Double quotes would
    // not be enough either, since "$(...)" and backticks still expand inside them, and the single
    // quote in the second breaks plain single quoting.
    const std::string folders[] = {"tools dir/bin", "q'uote/bin", "semi;touch ran-semi;x/bin", "$(touch ran-sub)/bin",
                                   "a\"b `touch ran-tick`/bin"};
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        std::string dir = root + "/" + folder;
        Vx::IO::File::createDirectories(str(dir));
        std::ofstream(dir + "/mytool") << "#!/bin/sh\nprintf '[%s]' \"$@\"\n";
        chmod((dir + "/mytool").c_str(), 0755);
        // Leaves one folder in the list, so the tool that runs cannot be that of an earlier round.
        settings->commandPaths->clear();
        settings->commandPaths->add(str(dir));
        CommandPath::rebuild(nullptr);
        // The shell's printf repeats its format for each argument, so the brackets show where
        // arguments end; a lost quote would give [one][two][words].
        const std::string wanted = "[one][two words]";
        const char* line = "mytool one 'two words'";
        EXPECT_EQ(RiDir::Program::runCapture(str(line), str(root))->toStdString(), wanted);
        EXPECT_EQ(RiDir::Program::runCaptureOnMain(str(line), str(root))->toStdString(), wanted);
        EXPECT_EQ(RiDir::Script::ScriptCommand::run(str(line), str(root), 20)->outputText()->toStdString(), wanted);
        EXPECT_EQ(RiDir::Program::runCommand(str("mytool > /dev/null")), 0);
        // The command line's child on a terminal, as the panel starts what the user types.
        Ref<RiDir::CliView> view = makeView();
        view->setWorkingDir(str(root));
        view->execute(str(line));
        ASSERT_TRUE(pumpUntilIdle(*view));
        std::vector<std::string> shown = lines(*view);
        EXPECT_NE(std::find(shown.begin(), shown.end(), wanted), shown.end()) << ::testing::PrintToString(shown);
        // A stray touch would leave its file in the working folder, which is root for the captures
        // and the panel.
        for (const char* ran : {"ran-semi", "ran-sub", "ran-tick"}) EXPECT_FALSE(Vx::IO::File(str(root + "/" + ran)).exists()) << ran;
    }
}

// A folder such as "Work:Tools" holds the character that separates PATH entries and would fall
// into two. PATH therefore stays as inherited, while the folder is still listed for resolving
// names.
TEST_F(CommandPathTest, TheAmigaFamilyLeavesPathAlone) {
    CommandPath::forcedPlatform = str("aros-x64");
    settings->commandPaths->add(str("Work:Tools"));
    CommandPath::rebuild(nullptr);
    EXPECT_EQ(path(), root + "/sys:/usr/bin:/bin");
    EXPECT_EQ(dirs(), std::vector<std::string>({"Work:Tools"}));
    for (const char* p : {"amigaos", "morphos-ppc", "amigaos-sim", "aros-i386"}) {
        CommandPath::forcedPlatform = str(p);
        EXPECT_TRUE(CommandPath::isAmigaFamily()) << p;
    }
    CommandPath::forcedPlatform = str("macos-arm");
    EXPECT_FALSE(CommandPath::isAmigaFamily());
}

TEST_F(CommandPathTest, RunnersCaptureRunAndStripTheBanner) {
    // Only a marker at the very start counts, and it takes its whole line along, with either line
    // ending. With no line ending, nothing remains.
    const std::pair<const char*, const char*> banners[] = {
        {"[vxDovra] hello\nrest\nmore", "rest\nmore"},
        {"[vxDovra] only", ""},
        {"x[vxDovra]\n", "x[vxDovra]\n"},
        {"[vxDovra] crlf\r\nrest", "rest"},
    };
    for (const auto& [text, stripped] : banners)
        EXPECT_EQ(RiDir::Program::stripTtyBanner(str(text))->toStdString(), stripped) << text;
    EXPECT_EQ(RiDir::Program::stripTtyBanner(nullptr)->toStdString(), "");

    makeTool("user/hello");
    settings->commandPaths->add(str(root + "/user"));
    CommandPath::rebuild(nullptr);
    EXPECT_EQ(RiDir::Program::runCapture(str("hello"), str(root))->toStdString(), "tool\n");
    EXPECT_EQ(RiDir::Program::runCaptureOnMain(str("pwd"), str(root + "/user"))->toStdString(), root + "/user\n");
    // The result is the exit code itself, not the raw wait status, which would be 768 for 3.
    EXPECT_EQ(RiDir::Program::runCommand(str("exit 3")), 3);
    // On MorphOS the capture polls a started child; its output comes back whole.
    CommandPath::forcedPlatform = str("morphos-ppc");
    // The shell's printf turns the escape into a line feed, which comes back as carriage return
    // and line feed, as a terminal prints it. The last "b" has no line end and must not be lost.
    EXPECT_EQ(RiDir::Program::runCaptureOnMain(str("printf 'a\\nb'"), str(root))->toStdString(), "a\r\nb");
}

}  // namespace
}  // namespace CliTest
