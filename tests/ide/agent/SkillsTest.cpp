// get_skills, get_skill and add_skill over the personal, workspace and extension skills.
#include <set>

#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/program/Program.h"
#include "tests/ide/agent/AgentToolsFixture.h"

namespace AgentTest {
namespace {

namespace Ext = RiDir::Modules::Extensions;

// Builds skill files in the three places the skill tools look, runs the tools through the
// fixture's call(), and compares both the JSON answers and what is left on disk. extension() sets
// up one extension twice over, as files and as an entry of the global catalog, then renews the
// executor; the test adds the skill files themselves afterwards. TearDown() drops the catalog,
// because it lives outside the test object.
class Skills : public AgentToolsFixture {
protected:
    void TearDown() override {
        // The catalog is a global that extension() fills. Left in place, it would carry one test's
        // extensions into the next.
        RiDir::Program::extensionCatalog = nullptr;
        AgentToolsFixture::TearDown();
    }
    // skillsJson is a whole JSON array and goes into the manifest as it is, while the two names
    // are quoted by jsonText. The name is what a listing shows under "from"; localName only picks
    // the folder.
    Ref<Ext::Extension> extension(const std::string& name, const std::string& localName, bool installed,
                                  const std::string& skillsJson) {
        std::string folder = root + "/extensions/" + localName;
        fs::create_directories(folder);
        spit(folder + "/extension.json", "{\"name\":" + jsonText(name) + ",\"localName\":" + jsonText(localName) +
                                             ",\"skills\":" + skillsJson + "}");
        // The empty marker file is the only difference on disk between an installed and a merely
        // present extension.
        if (installed) spit(folder + "/.installed", "");
        auto ext = Vx::make<Ext::Extension>();
        ext->name = str(name);
        ext->localName = str(localName);
        // Made on the first call only, so a second extension() in the same test adds to the same
        // catalog.
        if (!RiDir::Program::extensionCatalog) RiDir::Program::extensionCatalog = Vx::make<Ext::ExtensionCatalog>();
        RiDir::Program::extensionCatalog->entries->add(ext);
        // A run's executor knows the extensions there were when the chat panel made it.
        executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
        return ext;
    }
};

TEST_F(Skills, ListingGoesPersonalWorkspaceExtensionAndReadingPrefersTheWorkspace) {
    // None of the skill folders has been made by this test yet: that gives an empty list, not an
    // error.
    EXPECT_EQ(call("get_skills", "").text, R"({"ok":true,"result":{"skills":[]}})");
    // A folder among the skill files must not be listed; the count of four below would catch it.
    fs::create_directories(root + "/skills/subfolder");
    spit(root + "/skills/deploy.md", "personal deploy");
    fs::create_directories(ws + "/.dovra/skills");
    spit(ws + "/.dovra/skills/deploy.md", "workspace deploy");
    spit(ws + "/.dovra/skills/.hidden", "hidden");
    // Only docs/use.md may survive: the others climb out of the folder, are absolute, hold a
    // colon, do not exist, or are a link that leads outside.
    extension("Tool Ext", "tool", true, R"(["docs/use.md","../up.md","/etc/passwd","a:b.md","docs/missing.md","docs/out.md"])");
    fs::create_directories(root + "/extensions/tool/docs");
    spit(root + "/extensions/tool/docs/use.md", "how to use the tool");
    spit(root + "/up.md", "above");
    // The link's own path lies inside the extension, so a check of the written path alone would
    // let it through.
    fs::create_symlink(outside + "/secret.txt", root + "/extensions/tool/docs/out.md");
    extension("Not Installed", "off", false, R"(["use2.md"])");
    // The file does exist, so only the missing install marker can keep it out of the list.
    spit(root + "/extensions/off/use2.md", "x");

    Answer listed = call("get_skills", "");
    Ref<Vx::Json::JsonArray> skills = listed.result()->getArray(str("skills"));
    std::multiset<std::string> workspace;
    std::vector<std::string> order;
    for (int32_t i = 0; i < skills->size(); i++) {
        auto s = skills->getJsonObject(i);
        // Each entry becomes one string, such as "personal:deploy.md", or "extension:use.md@Tool
        // Ext" where a source is given.
        std::string line = s->getString(str("scope"))->toStdString() + ":" + s->getString(str("name"))->toStdString();
        if (s->has(str("from"))) line += "@" + s->getString(str("from"))->toStdString();
        order.push_back(line);
    }
    // Within a folder the file system's order holds; across sources the order is fixed.
    ASSERT_EQ(order.size(), 4u) << listed.text;
    EXPECT_EQ(order[0], "personal:deploy.md");
    // The range is half open and takes order[1] and order[2]. Here deploy.md is listed a second
    // time: a name shared by two scopes is not merged, though get_skill has to choose one.
    EXPECT_EQ(std::multiset<std::string>(order.begin() + 1, order.begin() + 3),
              (std::multiset<std::string>{"workspace:deploy.md", "workspace:.hidden"}));
    EXPECT_EQ(order[3], "extension:use.md@Tool Ext");

    // An empty code marks a case that succeeds, and text is then the skill's content instead of
    // the error message.
    struct Case {
        const char* args;
        std::string text;  // the skill's text, or the error
        const char* code;
    } cases[] = {
        {R"({"name":"deploy.md"})", "workspace deploy", ""},
        {R"({"name":"use.md"})", "how to use the tool", ""},
        {R"({"name":"USE.md"})", "no skill named 'USE.md' in skills/, .dovra/skills/ or any installed extension", "not_found"},
        {R"({"name":"out.md"})", "no skill named 'out.md' in skills/, .dovra/skills/ or any installed extension", "not_found"},
        {R"({"name":"use2.md"})", "no skill named 'use2.md' in skills/, .dovra/skills/ or any installed extension", "not_found"},
        {R"({"name":"../up.md"})", "skill name must be a plain filename, not a path", "bad_args"},
        {R"({"name":7})", "invalid arguments JSON: JsonValue is not a string", "bad_args"},
        {"{}", "missing required 'name' argument", "bad_args"},
        {R"({"name":""})", "missing required 'name' argument", "bad_args"},
    };
    for (const Case& c : cases) {
        Answer answer = call("get_skill", c.args);
        // Looks at the first character of the code, which is the terminating zero for "".
        if (*c.code) {
            EXPECT_EQ(answer.code(), c.code) << c.args;
            EXPECT_EQ(answer.error(), c.text) << c.args;
        } else {
            EXPECT_EQ(answer.resultText(), c.text) << c.args;
        }
    }
}

// An extension's files are read within their bounds: a manifest past the manifest's bound
// lists no skills (it is never parsed), and a skill past the bound of an extension's files is
// refused with the reason, never read.
TEST_F(Skills, AnExtensionsFilesPastTheirBoundsAreNeitherListedNorRead) {
    extension("Tool Ext", "tool", true, R"(["docs/big.md","docs/use.md"])");
    fs::create_directories(root + "/extensions/tool/docs");
    spit(root + "/extensions/tool/docs/use.md", "how to use the tool");
    spit(root + "/extensions/tool/docs/big.md", "");
    // Grows the empty file to one byte past the bound without the test having to build that much
    // content.
    fs::resize_file(root + "/extensions/tool/docs/big.md", Ext::Extension::maxFileBytes + 1);
    extension("Padded", "padded", true, R"(["docs/pad.md"])");
    fs::create_directories(root + "/extensions/padded/docs");
    spit(root + "/extensions/padded/docs/pad.md", "padded skill");
    // Spaces after a JSON value are legal, so this manifest is well formed and only its size can
    // be the reason for passing it over. It replaces the short one that extension() wrote.
    std::string manifest = R"({"name":"Padded","localName":"padded","skills":["docs/pad.md"]})";
    spit(root + "/extensions/padded/extension.json", manifest + std::string(Ext::Extension::maxManifestBytes, ' '));

    Answer listed = call("get_skills", "");
    EXPECT_NE(listed.text.find(R"("name":"use.md")"), std::string::npos) << listed.text;
    EXPECT_EQ(listed.text.find("pad.md"), std::string::npos) << listed.text;
    Answer big = call("get_skill", R"({"name":"big.md"})");
    // The two failures differ: big.md is found but cannot be read, hence io_error, while pad.md
    // was never known, hence not_found.
    EXPECT_EQ(big.code(), "io_error");
    EXPECT_EQ(big.error(), "read failed: larger than 16777216 bytes");
    EXPECT_EQ(call("get_skill", R"({"name":"pad.md"})").code(), "not_found");
}

TEST_F(Skills, AddSkillWritesIntoTheWorkspaceOrThePersonalFolder) {
    // No scope is given, so the workspace is the default, and a name without an extension gains
    // ".md".
    Answer added = call("add_skill", R"({"name":"deploy","content":"1. build\n2. ship\n"})");
    ASSERT_TRUE(added.ok()) << added.text;
    EXPECT_EQ(added.field("name"), "deploy.md");
    EXPECT_EQ(added.field("scope"), "workspace");
    EXPECT_EQ(added.field("path"), ws + "/.dovra/skills/deploy.md");
    EXPECT_EQ(slurp(ws + "/.dovra/skills/deploy.md"), "1. build\n2. ship\n");
    // A second add under the same name replaces the workspace skill without asking.
    EXPECT_TRUE(call("add_skill", R"({"name":"deploy","content":"replaced"})").ok());
    EXPECT_EQ(slurp(ws + "/.dovra/skills/deploy.md"), "replaced");
    // A personal skill waits for the user's answer, and with no window to ask in none comes.
    Answer personal = call("add_skill", R"({"name":"notes.old","content":"","scope":"personal"})");
    EXPECT_EQ(personal.code(), "permission_denied");
    // The name already has an extension and stays "notes.old". The empty content got this far too,
    // so empty is not the same as missing.
    EXPECT_EQ(personal.error(), "the user did not allow saving the personal skill 'notes.old'");
    EXPECT_FALSE(fs::exists(root + "/skills/notes.old"));
    // The doubled backslash leaves the escape for the JSON parser, which turns it into a real NUL.
    // "a..b" is refused although it holds no separator.
    for (const char* name : {"a/b", "a..b", "..", "x\\u0000y"}) {
        Answer refused = call("add_skill", std::string("{\"name\":\"") + name + "\",\"content\":\"x\"}");
        EXPECT_EQ(refused.error(), "skill name must be a plain filename, not a path") << name;
    }
    EXPECT_EQ(call("add_skill", R"({"name":"x"})").error(), "missing required 'content' argument");

    // With no workspace open a workspace skill would go to the personal folder: it asks too.
    settings->workspaceFolder = String::empty();
    Answer fallback = call("add_skill", R"({"name":"w","content":"c","scope":"Workspace"})");
    EXPECT_EQ(fallback.code(), "permission_denied");
    EXPECT_FALSE(fs::exists(root + "/skills/w.md"));
    Answer listed = call("get_skills", "");
    // deploy.md is still on disk in the old workspace folder, but with no workspace open it must
    // not be listed.
    EXPECT_EQ(listed.text.find("workspace"), std::string::npos) << listed.text;
}

// A workspace's skills folder that is a link (a cloned repository ships it) leads the skill tool
// only into a folder of its own: never onto .dovra itself nor into a repository's git folder.
TEST_F(Skills, ALinkedSkillsFolderLeadsTheToolOnlyIntoAFolderOfItsOwn) {
    // HEAD, objects and refs are what make a folder recognisable as a git folder, so the .git
    // cases meet a realistic one.
    fs::create_directories(ws + "/.dovra");
    fs::create_directories(ws + "/.git/hooks");
    spit(ws + "/.git/HEAD", "ref: refs/heads/main\n");
    fs::create_directories(ws + "/.git/objects");
    fs::create_directories(ws + "/.git/refs");
    spit(ws + "/.dovra/menus.json", "{\"menus\":[]}");
    fs::create_directories(ws + "/notes");
    struct Case {
        const char* target;
        const char* name;
        const char* lands;  // null: refused
    } cases[] = {
        {".", "menus.json", nullptr},
        {"../.git", "config.md", nullptr},
        {"../.git/hooks", "pre-commit.md", nullptr},
        {"../notes", "deploy.md", "/notes/deploy.md"},
    };
    for (const Case& c : cases) {
        // remove_all takes away the link itself and does not follow it, so the target of the case
        // before stays as it was.
        fs::remove_all(ws + "/.dovra/skills");
        // A relative target counts from the folder that holds the link: "." is .dovra itself and
        // "../notes" is the workspace's notes folder.
        fs::create_directory_symlink(c.target, ws + "/.dovra/skills");
        Answer added = call("add_skill", std::string(R"({"name":")") + c.name + R"(","content":"planted"})");
        if (c.lands) {
            EXPECT_TRUE(added.ok()) << c.target << " " << added.text;
            EXPECT_EQ(slurp(ws + c.lands), "planted") << c.target;
        } else {
            EXPECT_FALSE(added.ok()) << c.target << " " << added.text;
        }
    }
    // A refusal must also have written nothing, so the places the refused cases aimed at are
    // checked on disk.
    EXPECT_EQ(slurp(ws + "/.dovra/menus.json"), "{\"menus\":[]}");
    EXPECT_FALSE(fs::exists(ws + "/.git/config.md"));
    EXPECT_FALSE(fs::exists(ws + "/.git/hooks/pre-commit.md"));
}

}  // namespace
}  // namespace AgentTest
