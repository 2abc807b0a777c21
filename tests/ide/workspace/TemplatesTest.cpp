// Workspace templates: which template files are offered on which platform, applying one to a
// workspace's menus file, the rules for ids and extension scripts, the list of choices with
// extension templates, the pending template that an extension's script completes, and the
// templates shipped with the IDE.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/program/Program.h"
#include "ide/workspace/TemplateChoice.h"
#include "ide/workspace/WorkspaceTemplate.h"
#include "tests/ide/workspace/TemplateTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace {

using RiDir::TemplateChoice;
using RiDir::WorkspaceTemplate;
using TemplateTest::read;
using TemplateTest::str;
using TemplateTest::text;
using TemplateTest::write;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
namespace fs = std::filesystem;

// Exercises workspace templates over real files in a scratch folder that is the current directory,
// so relative names such as workspace-templates and extensions resolve there. The tests move from
// reading templates to applying them, which writes .dovra/menus.json in a workspace, then to
// extension scripts, the merged list of choices and the pending template. A template's id is its
// file name without ".json", which is why this helper takes an id. Program keeps the pending
// template, the reload action and the catalog in statics, so the fixture resets them after each
// test.
void writeTemplate(const std::string& id, const std::string& json) { write("workspace-templates/" + id + ".json", json); }

class Templates : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ready()); }
    void TearDown() override {
        // Reset to the empty string rather than null, the same state that completing a pending
        // template leaves behind.
        RiDir::Program::pendingTemplateId = String::empty();
        RiDir::Program::pendingTemplateFolder = String::empty();
        // The action may hold a reference to a local counter of the test that set it, so it must
        // not outlive that test.
        RiDir::Program::reloadWorkspaceMenusAction = nullptr;
        RiDir::Program::extensionCatalog = nullptr;
    }
    // Makes the folder if needed and returns its absolute path. A second call with the same name
    // gives the same folder with its old contents, so tests that loop must reset the files they
    // check.
    std::string workspace(const std::string& name = "ws") {
        fs::create_directories(name);
        return scratch.path() + "/" + name;
    }
    VxTest::ScratchFolder scratch;
};

std::vector<std::string> ids(const Ref<WorkspaceTemplate::TemplateList>& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list->getSize(); i++) out.push_back(text(list->get(i)->id));
    // The order in which a directory is read is not fixed, so the ids are sorted, and expected
    // lists must be written in sorted order too.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Templates, TheListOffersTheReadableTemplatesOfThePlatform) {
    writeTemplate("amiga", R"({"name":"Amiga","platforms":["amigaos"]})");
    // An empty platform list means no restriction, the same as having no list at all, as in
    // "plain" below.
    writeTemplate("everywhere", R"({"name":"Everywhere","platforms":[]})");
    writeTemplate("plain", R"({})");
    // Entries that are not text are skipped, and one matching name is enough: offered on
    // linux-x64, but not on amigaos.
    writeTemplate("mixed", R"({"platforms":[7,"linux-x64",null]})");
    // A name of the wrong type drops the template; only a missing name falls back to the id. The
    // description follows the same rule.
    writeTemplate("number-name", R"({"name":5})");
    writeTemplate("number-description", R"({"description":false})");
    writeTemplate("broken", R"({"name":)");
    writeTemplate("not-object", R"(["plain"])");
    // Platforms given as plain text are refused rather than read as a one-item list, so this is
    // not offered even on amigaos.
    writeTemplate("platform-text", R"({"platforms":"amigaos"})");
    writeTemplate("empty", "");
    // Valid content, but the space makes the id unsafe, so the file is passed over.
    writeTemplate("a b", R"({})");
    // The ending is compared with case, so ".JSON" does not count. Capitals in the id itself would
    // be fine.
    write("workspace-templates/Upper.JSON", R"({})");
    write("workspace-templates/notes.txt", R"({})");
    // The name fits, but a folder is not a template file.
    fs::create_directories("workspace-templates/folder.json");

    const struct {
        const char* platform;
        std::vector<std::string> offered;
    } cases[] = {
        {"linux-x64", {"everywhere", "mixed", "plain"}},
        {"amigaos", {"amiga", "everywhere", "plain"}},
        {"macos-arm", {"everywhere", "plain"}},
        // Platform names match exactly.
        {"AmigaOS", {"everywhere", "plain"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(WorkspaceTemplate::list(str(c.platform))), c.offered) << c.platform;
}

TEST_F(Templates, NameAndDescriptionFallBackToTheIdAndNothing) {
    writeTemplate("named", R"({"name":"C project","description":"Build with make"})");
    // Without a name the id "bare" stands in. The description becomes an empty string and not
    // null, which text() would show as "<null>".
    writeTemplate("bare", R"({"menus":{}})");
    const struct {
        const char* id;
        const char *name, *description;
    } cases[] = {{"named", "C project", "Build with make"}, {"bare", "bare", ""}};
    for (const auto& c : cases) {
        Ref<WorkspaceTemplate> meta = WorkspaceTemplate::readMeta(str(c.id), str("linux-x64"));
        ASSERT_TRUE(meta) << c.id;
        EXPECT_EQ(text(meta->name), c.name);
        EXPECT_EQ(text(meta->description), c.description);
    }
    // A missing file gives a null reference, which callers have to check before use.
    EXPECT_FALSE(WorkspaceTemplate::readMeta(str("missing"), str("linux-x64")));
}

TEST_F(Templates, WithoutATemplateFolderTheListIsEmpty) {
    EXPECT_TRUE(WorkspaceTemplate::list(str("linux-x64"))->isEmpty());
    // Something exists at the path but cannot be listed as a folder. The result is still an empty
    // list and never null, since isEmpty() is called on it directly.
    write("workspace-templates", "a file, not a folder");
    EXPECT_TRUE(WorkspaceTemplate::list(str("linux-x64"))->isEmpty());
}

TEST_F(Templates, ApplyingWritesThePlatformsEntriesElseTheDefaultOnes) {
    // Holds one usable platform list, one platform key of the wrong type, and a default list whose
    // second item is not an object. That item must be copied through unchanged, as applying does
    // not check single entries.
    writeTemplate("t", R"({"menus":{"amigaos":[{"name":"A"}],"linux-x64":{"name":"not a list"},
                           "default":[{"name":"D"},"kept as it is"]}})");
    // With no default to fall back to, only amigaos can be served.
    writeTemplate("no-default", R"({"menus":{"amigaos":[{"name":"A"}]}})");
    writeTemplate("no-menus", R"({"name":"Listed"})");
    // Here "menus" is itself a list, so there is no platform key to look up and nothing is
    // applied.
    writeTemplate("menus-list", R"({"menus":[{"name":"A"}]})");
    writeTemplate("broken", R"({"menus":)");

    const struct {
        const char *id, *platform;
        bool written;
        const char* menus;  // the file afterwards
    } cases[] = {
        {"t", "amigaos", true, R"([{"name":"A"}])"},
        // A platform key that holds no array falls back to "default".
        {"t", "linux-x64", true, R"([{"name":"D"},"kept as it is"])"},
        {"t", "morphos-ppc", true, R"([{"name":"D"},"kept as it is"])"},
        {"no-default", "amigaos", true, R"([{"name":"A"}])"},
        {"no-default", "linux-x64", false, "old"},
        {"no-menus", "linux-x64", false, "old"},
        {"menus-list", "linux-x64", false, "old"},
        {"broken", "linux-x64", false, "old"},
        {"missing", "linux-x64", false, "old"},
    };
    for (const auto& c : cases) {
        std::string ws = workspace();
        // The same workspace serves all cases, so the file is put back each time; otherwise a
        // refused case would find the menus of the case before it. "old" is not JSON, which also
        // shows that the previous content need not parse to be replaced.
        write(ws + "/.dovra/menus.json", "old");
        EXPECT_EQ(WorkspaceTemplate::apply(str(c.id), str(ws), str(c.platform)), c.written)
            << c.id << " on " << c.platform;
        // Compares exact bytes, so the entries must be written in compact form, with no added
        // spaces or final line break.
        EXPECT_EQ(read(ws + "/.dovra/menus.json"), c.menus) << c.id << " on " << c.platform;
    }
    // A template without menus is still offered.
    EXPECT_TRUE(WorkspaceTemplate::readMeta(str("no-menus"), str("linux-x64")));
}

TEST_F(Templates, ApplyingCreatesTheDovraFolderButNotTheWorkspace) {
    // Valid menus for any platform, so the refusals further down can only come from the workspace
    // folder.
    writeTemplate("t", R"({"menus":{"default":[{"name":"Build"}]}})");
    std::string ws = workspace();
    ASSERT_TRUE(WorkspaceTemplate::apply(str("t"), str(ws), str("linux-x64")));
    EXPECT_EQ(read(ws + "/.dovra/menus.json"), R"([{"name":"Build"}])");

    // Where the folder cannot be: no workspace, a file in the place of ".dovra", no folder
    // named at all (which must not write into the start-up folder).
    std::string plain = workspace("plain");
    // A plain file takes the name of the folder, so .dovra cannot be created, and the file must
    // survive the attempt.
    write(plain + "/.dovra", "a file");
    const char* folders[] = {"", "missing-workspace", "plain"};
    for (const char* folder : folders) {
        // The empty name stays an empty path. Joined to the scratch path it would name an existing
        // folder and the case would test something else.
        std::string path = *folder ? scratch.path() + "/" + folder : "";
        EXPECT_FALSE(WorkspaceTemplate::apply(str("t"), str(path), str("linux-x64"))) << folder;
    }
    EXPECT_FALSE(fs::exists("missing-workspace"));
    // The scratch folder is the current directory, so an empty path treated as relative would
    // leave its .dovra here.
    EXPECT_FALSE(fs::exists(".dovra"));
    EXPECT_EQ(read(plain + "/.dovra"), "a file");
}

// The menus file is written beneath the workspace: through a ".dovra" or a menus.json that is a
// link leading out of it nothing is written, and the reason is logged.
TEST_F(Templates, ApplyingWritesNothingThroughALinkLeadingOut) {
    writeTemplate("t", R"({"menus":{"default":[{"name":"Build","command":"make"}]}})");
    std::string ws = workspace();
    // Lies beside the workspace and not below it, so a link to it leads out.
    fs::create_directories("outside");
    const std::string outside = scratch.path() + "/outside";
    // First the whole .dovra folder is the link, then only the menus file inside a real folder.
    for (bool wholeFolder : {true, false}) {
        // Removing a link deletes the link and not its target, so the outside folder survives into
        // the second round.
        fs::remove_all(ws + "/.dovra");
        write(outside + "/menus.json", "the user's own");
        if (wholeFolder) {
            fs::create_directory_symlink(outside, ws + "/.dovra");
        } else {
            fs::create_directories(ws + "/.dovra");
            fs::create_symlink(outside + "/menus.json", ws + "/.dovra/menus.json");
        }
        // The log line goes to standard output. Captures cannot be nested, so it is collected
        // before the next round starts another one.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(WorkspaceTemplate::apply(str("t"), str(ws), str("linux-x64"))) << wholeFolder;
        std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(read(outside + "/menus.json"), "the user's own") << wholeFolder;
        // Counts the entries: only menus.json may be there, so a temporary file left outside would
        // be noticed as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << wholeFolder;
        EXPECT_NE(logged.find("[template] the workspace menus were not written: "), std::string::npos) << logged;
        // The message names the workspace, so the user can tell which folder the link escapes
        // from.
        EXPECT_NE(logged.find("leads outside " + ws), std::string::npos) << logged;
    }
}

TEST_F(Templates, ApplyingKeepsTheModeOfTheMenusFile) {
    writeTemplate("t", R"({"menus":{"default":[{"name":"Build"}]}})");
    std::string ws = workspace();
    // The file must exist with a mode of its own before applying; a new file would simply get the
    // default one. 0640 differs from the 0644 that a usual umask of 022 gives.
    write(ws + "/.dovra/menus.json", "[]");
    ::chmod((ws + "/.dovra/menus.json").c_str(), 0640);
    ASSERT_TRUE(WorkspaceTemplate::apply(str("t"), str(ws), str("linux-x64")));
    struct stat st;
    ASSERT_EQ(::stat((ws + "/.dovra/menus.json").c_str(), &st), 0);
    // The mask leaves the permission bits and strips the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(ws + "/.dovra"), fs::directory_iterator()), 1);
}

TEST(TemplateIds, OnlyPlainNamesNameATemplateFile) {
    // The accepted ids use letters, digits, dots, hyphens and underscores. A single dot is
    // harmless because ".json" is added and the result is still a plain file name, while two dots
    // in a row are refused anywhere, even in "a..b". The colon is refused because it ends a volume
    // name in Amiga paths, as in DH0:x.
    const struct {
        const char* id;
        bool safe;
    } cases[] = {
        {"amiga-c", true},   {"A.b_c-9", true}, {".", true},      {"v1.2", true},
        {"", false},         {"..", false},     {"a..b", false},  {"../x", false},
        {"a/b", false},      {"/abs", false},   {"a\\b", false},  {"DH0:x", false},
        {"a b", false},      {"é", false},      {"a\nb", false},  {"x.json\x01", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WorkspaceTemplate::isSafeId(str(c.id)), c.safe) << c.id;
    // Null is answered with false, so callers need no check of their own first.
    EXPECT_FALSE(WorkspaceTemplate::isSafeId(nullptr));
}

TEST_F(Templates, AnUnsafeIdReadsAndAppliesNothing) {
    write("evil.json", R"({"menus":{"default":[{"name":"Evil"}]}})");
    std::string ws = workspace();
    EXPECT_FALSE(WorkspaceTemplate::readMeta(str("../evil"), str("linux-x64")));
    EXPECT_FALSE(WorkspaceTemplate::apply(str("../evil"), str(ws), str("linux-x64")));
    // Refusal comes before any writing, so not even the folder for the menus is made.
    EXPECT_FALSE(fs::exists(ws + "/.dovra"));
}

TEST_F(Templates, AScriptMustBeAFileInsideItsExtensionsFolder) {
    write("extensions/ext/main.js", "templateDone();");
    write("extensions/ext/sub/run.vxs", "");
    write("extensions/other/steal.js", "");
    write("outside.js", "");
    // The name lies inside the extension's folder but the target does not, so the test is on where
    // a path really ends.
    fs::create_symlink(scratch.path() + "/outside.js", "extensions/ext/link-out.js");
    // A relative link is resolved from the folder it lies in, so this one points to the
    // extension's own main.js and is allowed.
    fs::create_symlink("main.js", "extensions/ext/link-in.js");
    // The same escape through a linked folder: no part of other-dir/steal.js looks suspicious by
    // name.
    fs::create_symlink(scratch.path() + "/extensions/other", "extensions/ext/other-dir");
    // The expected paths start from the real path, since the scratch folder itself may be reached
    // through a link and the result has its links resolved.
    std::string real = fs::canonical("extensions/ext").string();

    // Dots are allowed as long as the path ends inside: sub/../main.js resolves to /main.js. A
    // folder, an empty name and the extension's folder itself are refused because they are not
    // files.
    const struct {
        const char* script;
        const char* resolved;  // below the folder's real path, or null when refused
    } cases[] = {
        {"main.js", "/main.js"},
        {"sub/run.vxs", "/sub/run.vxs"},
        {"./main.js", "/main.js"},
        {"sub/../main.js", "/main.js"},
        {"link-in.js", "/main.js"},
        {"../other/steal.js", nullptr},
        {"../../outside.js", nullptr},
        {"link-out.js", nullptr},
        {"other-dir/steal.js", nullptr},
        {"missing.js", nullptr},
        {"sub", nullptr},
        {"", nullptr},
        {".", nullptr},
    };
    for (const auto& c : cases) {
        // The result is the resolved path and not the text passed in, so link-in.js comes back as
        // main.js.
        Ref<String> got = WorkspaceTemplate::scriptPathIn(str("extensions/ext"), str(c.script));
        if (c.resolved)
            EXPECT_EQ(text(got), real + c.resolved) << c.script;
        else
            EXPECT_FALSE(got) << c.script << " -> " << text(got);
    }
    // With no extension folder there is nothing for a script to be inside, and the answer is null.
    EXPECT_FALSE(WorkspaceTemplate::scriptPathIn(str("extensions/missing"), str("main.js")));
}

// An extension record as the catalog reads it, installed when asked.
Ref<RiDir::Modules::Extensions::Extension> extension(const std::string& localName, bool installed,
                                                      const std::vector<std::string>& platforms,
                                                      const std::vector<std::vector<std::string>>& templates) {
    auto ext = make<RiDir::Modules::Extensions::Extension>();
    ext->localName = str(localName);
    for (const auto& p : platforms) ext->platforms->add(str(p));
    // A template is given as four texts: id, name, description and script. All four must be
    // present, since they are read by index.
    for (const auto& t : templates) {
        ext->templates->add(make<RiDir::Modules::Extensions::ExtensionTemplate>(str(t[0]), str(t[1]), str(t[2]),
                                                                                str(t[3])));
        // Creates the script as an empty file, so that a template left out of the list is left out
        // for the reason under test and not for a missing script.
        write("extensions/" + localName + "/" + t[3], "");
    }
    // Only this marker separates an installed extension from one that merely has files on disk.
    if (installed) write("extensions/" + localName + "/.installed", "");
    return ext;
}

// Turns the list into text, one choice a line, as kind:id(name|description|extension|script), with
// a star when isExtension() holds. Comparing the text checks order, count and fields at once.
std::string describe(const Ref<TemplateChoice::ChoiceList>& choices) {
    std::string out;
    for (int32_t i = 0; i < choices->getSize(); i++) {
        const Ref<TemplateChoice>& c = choices->get(i);
        out += text(c->kind) + ":" + text(c->id) + "(" + text(c->name) + "|" + text(c->description) + "|" +
               text(c->extensionName) + "|" + text(c->script) + ")" + (c->isExtension() ? "*" : "") + "\n";
    }
    return out;
}

TEST_F(Templates, ExtensionTemplatesFollowTheBuiltInOnes) {
    writeTemplate("menus-only", R"({"name":"Menus","description":"Only menus"})");
    auto catalog = make<RiDir::Modules::Extensions::ExtensionCatalog>();
    // Added before "first" on purpose: the output keeps the order of the catalog and does not sort
    // by name.
    catalog->entries->add(extension("second", true, {}, {{"s1", "Second", "From second", "s1.js"}}));
    // Its script exists but the installed marker does not, so it never appears.
    catalog->entries->add(extension("absent", false, {}, {{"a1", "Absent", "", "a1.js"}}));
    catalog->entries->add(extension("amiga-only", true, {"amigaos"}, {{"m1", "Amiga", "", "m1.vxs"}}));
    // One unsafe id drops that template alone: f1 and f3 stay in the list.
    catalog->entries->add(extension("first", true, {"linux-x64", "amigaos"},
                                    {{"f1", "One", "", "one.js"},
                                     {"../f2", "Unsafe id", "", "two.js"},
                                     {"f3", "Three", "", "sub/three.vxs"}}));
    // A script that leaves its folder, and a folder name that is a path.
    auto escaping = extension("escaping", true, {}, {});
    // The path leads to the script that "second" really has, so it is refused for leaving the
    // folder and not for being missing.
    escaping->templates->add(make<RiDir::Modules::Extensions::ExtensionTemplate>(str("e1"), str("Escape"), str(""),
                                                                                 str("../second/s1.js")));
    catalog->entries->add(escaping);
    auto pathName = extension("nested", true, {}, {{"n1", "Nested", "", "n1.js"}});
    // Changed only after the files were written. The new name still leads to the same folder, so
    // the refusal rests on the name being a path.
    pathName->localName = str("nested/../nested");
    catalog->entries->add(pathName);

    // The built-in template comes first with empty extension and script fields. The amiga-only
    // extension is absent here and shows up between the other two in the amigaos list below.
    EXPECT_EQ(describe(TemplateChoice::collect(catalog, str("linux-x64"))),
              "menu:menus-only(Menus|Only menus||)\n"
              "extension:s1(Second|From second|second|s1.js)*\n"
              "extension:f1(One||first|one.js)*\n"
              "extension:f3(Three||first|sub/three.vxs)*\n");
    EXPECT_EQ(describe(TemplateChoice::collect(catalog, str("amigaos"))),
              "menu:menus-only(Menus|Only menus||)\n"
              "extension:s1(Second|From second|second|s1.js)*\n"
              "extension:m1(Amiga||amiga-only|m1.vxs)*\n"
              "extension:f1(One||first|one.js)*\n"
              "extension:f3(Three||first|sub/three.vxs)*\n");
    // A null catalog is accepted and leaves just the built-in templates.
    EXPECT_EQ(describe(TemplateChoice::collect(nullptr, str("linux-x64"))), "menu:menus-only(Menus|Only menus||)\n");

    // The program's list uses its catalog.
    RiDir::Program::extensionCatalog = catalog;
    // One built-in template, one from "second" and two from "first" make four; on amigaos the
    // amiga-only one would make it five.
    EXPECT_EQ(RiDir::Program::collectTemplateChoices()->getSize(), 4);
}

TEST_F(Templates, TheManifestsTemplatesReachTheExtensionRecord) {
    // Mixes one complete template with an item that is not an object and one whose script is a
    // number. A script of the wrong type counts as none.
    write("extensions/tools/extension.json",
          R"({"name":"Tools","templates":[{"id":"t1","name":"Tool","description":"Makes tools","script":"t.js"},
                                          "not an object",{"id":"t2","script":5}]})");
    // loadInstalled works from the folders on disk, so the marker has to be there before the call.
    write("extensions/tools/.installed", "");
    auto catalog = make<RiDir::Modules::Extensions::ExtensionCatalog>();
    catalog->loadInstalled(str("extensions"));
    ASSERT_EQ(catalog->entries->getSize(), 1);
    const auto& templates = catalog->entries->get(0)->templates;
    // A template without a script has nothing to run and is dropped.
    ASSERT_EQ(templates->getSize(), 1);
    EXPECT_EQ(text(templates->get(0)->id), "t1");
    EXPECT_EQ(text(templates->get(0)->name), "Tool");
    EXPECT_EQ(text(templates->get(0)->description), "Makes tools");
    EXPECT_EQ(text(templates->get(0)->script), "t.js");
}

TEST_F(Templates, TheScriptsDoneCallAppliesThePendingTemplateOnce) {
    writeTemplate("starter", R"({"menus":{"default":[{"name":"Run"}]}})");
    std::string ws = workspace();
    int reloads = 0;
    // Counts reloads through a reference to the local, which shows both that applying triggers one
    // and that the other calls do not.
    RiDir::Program::reloadWorkspaceMenusAction = [&reloads]() { reloads++; };

    // A later template replaces the earlier one; the call clears the pending template.
    RiDir::Program::beginPendingTemplate(str("other"), str(ws));
    // There is a single slot: had "other" been kept, completing would find no template file of
    // that name and write nothing.
    RiDir::Program::beginPendingTemplate(str("starter"), str(ws));
    RiDir::Program::completePendingTemplate();
    EXPECT_EQ(read(ws + "/.dovra/menus.json"), R"([{"name":"Run"}])");
    EXPECT_EQ(reloads, 1);
    // Both fields are emptied, so a script that reports done twice cannot apply the template
    // again.
    EXPECT_EQ(text(RiDir::Program::pendingTemplateId), "");
    EXPECT_EQ(text(RiDir::Program::pendingTemplateFolder), "");
    // With nothing pending the call does nothing, and the reload count stays at one.
    RiDir::Program::completePendingTemplate();
    EXPECT_EQ(reloads, 1);

    // No built-in template of that id: the menus stay as they were.
    write(ws + "/.dovra/menus.json", "[]");
    RiDir::Program::beginPendingTemplate(str("from-extension-only"), str(ws));
    // The id has no built-in file, so nothing is written and no reload is asked for.
    RiDir::Program::completePendingTemplate();
    EXPECT_EQ(read(ws + "/.dovra/menus.json"), "[]");
    // Nothing recorded for a missing id or folder.
    RiDir::Program::beginPendingTemplate(str("starter"), nullptr);
    // The missing folder kept the request from being recorded, although "starter" itself exists.
    RiDir::Program::completePendingTemplate();
    EXPECT_EQ(read(ws + "/.dovra/menus.json"), "[]");
    // Covers both calls since the last count: neither the unknown id nor the missing folder caused
    // a reload.
    EXPECT_EQ(reloads, 1);
}

// The templates shipped in ide/data, as the IDE finds them in its start-up folder.
TEST_F(Templates, TheShippedTemplatesAreOfferedAndApplyOnTheirPlatforms) {
    // Copies the files lying directly in the folder; without the recursive option, subfolders are
    // not followed.
    fs::copy(VX_SOURCE_DIR "/ide/data/workspace-templates", "workspace-templates");
    // The offered ids are in sorted order, as ids() returns them. The build command shows the
    // platform choice inside one template: systems of the Amiga family call plain make, the others
    // pass a cross compiler.
    const struct {
        const char* platform;
        std::vector<std::string> offered;
        const char* buildCommand;  // of amiga-c-makefile
    } cases[] = {
        {"linux-x64", {"amiga-c-makefile", "git-commands", "makefile"}, "make CC=m68k-amigaos-gcc"},
        {"macos-arm", {"amiga-c-makefile", "git-commands", "makefile"}, "make CC=m68k-amigaos-gcc"},
        {"amigaos", {"amiga-c-makefile", "makefile"}, "make"},
        {"morphos-ppc", {"amiga-c-makefile", "makefile"}, "make"},
        {"aros-x64", {"amiga-c-makefile", "makefile"}, "make"},
    };
    for (const auto& c : cases) {
        Ref<WorkspaceTemplate::TemplateList> list = WorkspaceTemplate::list(str(c.platform));
        EXPECT_EQ(ids(list), c.offered) << c.platform;
        for (int32_t i = 0; i < list->getSize(); i++) {
            // A template without a name of its own would show its id, so a name equal to the id
            // means the field was forgotten.
            EXPECT_NE(text(list->get(i)->name), text(list->get(i)->id)) << "unnamed " << text(list->get(i)->id);
            EXPECT_FALSE(list->get(i)->description->isEmpty()) << text(list->get(i)->id);
            // A workspace for each pair, such as ws-linux-x64-makefile, so menus left by another
            // template cannot make a check pass.
            std::string ws = workspace(std::string("ws-") + c.platform + "-" + text(list->get(i)->id));
            ASSERT_TRUE(WorkspaceTemplate::apply(list->get(i)->id, str(ws), str(c.platform)));
            // Reads the result back with the class the IDE uses for workspace menus, which proves
            // the shipped entries are usable and not merely written.
            auto menus = make<RiDir::WorkspaceMenus>(str(ws));
            menus->load();
            EXPECT_FALSE(menus->menus->isEmpty()) << text(list->get(i)->id) << " on " << c.platform;
            for (int32_t m = 0; m < menus->menus->getSize(); m++) {
                EXPECT_FALSE(menus->menus->get(m)->name->isEmpty());
                EXPECT_FALSE(menus->menus->get(m)->command->isEmpty());
            }
            if (text(list->get(i)->id) == "amiga-c-makefile") {
                // The build entry has to stay first in this template, as the check looks at index
                // 0. On amigaos it is "make", on linux-x64 "make CC=m68k-amigaos-gcc".
                EXPECT_EQ(text(menus->menus->get(0)->command), c.buildCommand) << c.platform;
            }
        }
    }
}

}  // namespace
