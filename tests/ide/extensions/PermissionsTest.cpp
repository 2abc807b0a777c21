// Permission checks: a key counts only when the extension asks for it and the user granted it,
// for an installed extension and for the open workspace's own one (for that workspace and
// manifest) alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "tests/ide/extensions/ArchiveFixtures.h"
#include "tests/ide/extensions/RegistryTestText.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/SaveKills.h"
#include "tests/support/ScratchFolder.h"

namespace RegistryTest {
namespace {

using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionCatalog;
using RiDir::Modules::Extensions::ExtensionGrants;
using RiDir::Modules::Extensions::ExtensionPermissionChecker;

Vx::Ref<Extension> extension(const std::string& name, std::initializer_list<const char*> keys) {
    auto ext = Vx::make<Extension>();
    ext->localName = s(name);
    for (const char* key : keys) ext->permissions->add(s(key));
    return ext;
}

Vx::Ref<Extension::TextList> keys(std::initializer_list<const char*> names) {
    auto list = Vx::make<Extension::TextList>();
    for (const char* name : names) list->add(s(name));
    return list;
}

class PermissionsTest : public testing::Test {
protected:
    void SetUp() override { ExtensionGrants::reload(); }
    void TearDown() override {
        ExtensionPermissionChecker::setCatalog(nullptr);
        ExtensionPermissionChecker::setWorkspaceExtension(nullptr);
        ExtensionGrants::reload();
    }
    bool check(const char* name, const char* key) { return ExtensionPermissionChecker::check(s(name), s(key)); }
    VxTest::ScratchFolder scratch;
};

TEST_F(PermissionsTest, AKeyNeedsTheAskAndTheGrant) {
    EXPECT_FALSE(check("demo", "internet"));
    auto catalog = Vx::make<ExtensionCatalog>();
    catalog->entries->add(extension("demo", {"internet", "bogus", "system.read"}));
    catalog->entries->add(extension("quiet", {}));
    ExtensionPermissionChecker::setCatalog(catalog);
    EXPECT_FALSE(check("demo", "internet"));
    ExtensionGrants::grant(s("demo"), keys({"internet", "bogus"}));
    ExtensionGrants::grant(s("quiet"), keys({"internet"}));
    struct Case {
        const char* name;
        const char* key;
        bool held;
    } cases[] = {{"demo", "internet", true},     {"demo", "Internet", false}, {"demo", "bogus", false},
                 {"demo", "system.read", false}, {"quiet", "internet", false}, {"", "internet", false},
                 {"demo", "", false},            {"nobody", "internet", false}};
    for (const Case& c : cases) EXPECT_EQ(check(c.name, c.key), c.held) << c.name << " " << c.key;
    // Members in the JSON object's own key order.
    EXPECT_EQ(readFile("config/extension-grants.json"), R"({"quiet":["internet"],"demo":["internet","bogus"]})");

    // What was granted is read back from the file, not from the package.
    ExtensionGrants::reload();
    EXPECT_TRUE(check("demo", "internet"));
    ExtensionGrants::revoke(s("demo"));
    EXPECT_FALSE(check("demo", "internet"));
    writeFile("config/extension-grants.json", "{damaged");
    ExtensionGrants::reload();
    EXPECT_FALSE(check("quiet", "internet"));

    try {
        ExtensionPermissionChecker::require(s("demo"), s("internet"));
        ADD_FAILURE() << "require passed";
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(),
                  "extension 'demo' lacks permission 'internet'. Add it to the catalog entry's `permissions` array.");
    }
}

// The workspace's own extension runs under a name of its own: it holds a key only when its
// manifest asks for it and the user granted it for that workspace and that manifest; an
// installed extension of the same local name keeps its own grant.
TEST_F(PermissionsTest, TheWorkspacesOwnExtensionHoldsOnlyWhatWasGrantedForItsManifest) {
    auto catalog = Vx::make<ExtensionCatalog>();
    catalog->entries->add(extension("demo", {"internet"}));
    ExtensionGrants::grant(s("demo"), keys({"internet"}));
    ExtensionPermissionChecker::setCatalog(catalog);
    std::string ws = scratch.path();
    Vx::Ref<Extension> own = extension("demo", {"system.execute", "bogus"});
    ExtensionPermissionChecker::setWorkspaceExtension(own, s(ws), s("digest-1"));
    std::string self = ExtensionPermissionChecker::workspaceIdentity(s("demo"))->toStdString();
    EXPECT_EQ(self, "workspace:demo");
    EXPECT_TRUE(check("demo", "internet"));
    EXPECT_FALSE(check(self.c_str(), "system.execute"));
    EXPECT_FALSE(ExtensionPermissionChecker::workspaceGranted());
    ExtensionPermissionChecker::grantWorkspace();
    EXPECT_TRUE(ExtensionPermissionChecker::workspaceGranted());
    struct Case {
        const char* name;
        const char* key;
        bool held;
    } cases[] = {{self.c_str(), "system.execute", true}, {self.c_str(), "internet", false},
                 {self.c_str(), "bogus", false},         {"demo", "internet", true},
                 {"demo", "system.execute", false},      {"workspace:other", "system.execute", false}};
    for (const Case& c : cases) EXPECT_EQ(check(c.name, c.key), c.held) << c.name << " " << c.key;
    // Kept outside the workspace, by its real path, and read back.
    ExtensionGrants::reload();
    EXPECT_TRUE(check(self.c_str(), "system.execute"));
    EXPECT_NE(readFile("config/workspace-extension-grants.json")
                  .find("\"manifest\":\"" + ExtensionPermissionChecker::workspaceDigest()->toStdString() + "\""),
              std::string::npos);
    // Another manifest, or the same in another workspace, holds nothing until granted again.
    ExtensionPermissionChecker::setWorkspaceExtension(own, s(ws), s("digest-2"));
    EXPECT_FALSE(check(self.c_str(), "system.execute"));
    EXPECT_FALSE(ExtensionPermissionChecker::workspaceGranted());
    Vx::IO::File::createDirectories(s(ws + "/other"));
    ExtensionPermissionChecker::setWorkspaceExtension(own, s(ws + "/other"), s("digest-1"));
    EXPECT_FALSE(check(self.c_str(), "system.execute"));
}

// What the workspace's grant is for is read within the bound of an extension's files: a script
// and a form past it are never read (each counts by its size, so a change of size still asks
// again).
TEST_F(PermissionsTest, TheWorkspaceGrantReadsNoFilePastTheBound) {
    std::string ws = scratch.path() + "/";
    Vx::Ref<Extension> own = extension("demo", {});
    auto item = Vx::make<RiDir::Modules::Extensions::ExtensionMenuItem>(s("Run"), s(""));
    item->script = s("big.js");
    own->menuItems->add(item);
    auto form = Vx::make<RiDir::Modules::Extensions::ExtensionMenuItem>(s("Pick"), s(""));
    form->viewTemplate = s("big.xml");
    own->menuItems->add(form);
    own->rootDir = s(ws);
    const int64_t size = int64_t(256) << 20;
    for (const char* name : {"big.js", "big.xml"}) {
        writeFile(name, "");
        ASSERT_EQ(::truncate(name, size), 0);
    }
    ExtensionPermissionChecker::setWorkspaceExtension(own, s(ws), s("digest-1"));
    std::string digest;
    int64_t grown = VxTest::peakGrowthMegabytes([&] {
        digest = ExtensionPermissionChecker::workspaceDigest()->toStdString();
        EXPECT_TRUE(ExtensionPermissionChecker::workspaceAsks()->isEmpty());
    });
    EXPECT_LT(grown, 32) << "the peak grew by " << grown << " MB";
    ASSERT_EQ(::truncate("big.js", size + 1), 0);
    EXPECT_NE(ExtensionPermissionChecker::workspaceDigest()->toStdString(), digest);
}

// The IDE killed at each step of saving a grant leaves the old grants or the new ones, never a
// torn file, and they read back; the next save leaves no temporary file behind.
TEST_F(PermissionsTest, AGrantSaveKilledAtAnyStepLeavesTheOldOrTheNewGrants) {
    const std::string file = "config/extension-grants.json";
    auto grantedNow = [] {
        ExtensionGrants::reload();
        std::string names;
        Vx::Ref<Extension::TextList> granted = ExtensionGrants::granted(s("demo"));
        for (int32_t i = 0; granted && i < granted->getSize(); i++) names += granted->get(i)->toStdString() + " ";
        return names;
    };
    int steps = VxTest::killAtEverySaveStep(
        [&] {
            Vx::IO::File::createDirectory(s("config"));
            std::ofstream(file) << R"({"other":["internet"],"demo":["internet"]})";
            ExtensionGrants::reload();
        },
        [&] { ExtensionGrants::grant(s("demo"), keys({"internet", "system.execute"})); },
        [&](int step) {
            SCOPED_TRACE(testing::Message() << "killed at step " << step);
            std::string now = grantedNow();
            EXPECT_TRUE(now == "internet " || now == "internet system.execute ") << VxTest::savedBytes(file);
            if (step == 0) {
                EXPECT_EQ(now, "internet system.execute ");
            }
            EXPECT_TRUE(ExtensionGrants::isGranted(s("other"), s("internet")));
            ExtensionGrants::grant(s("demo"), keys({"internet"}));
            EXPECT_EQ(VxTest::temporariesIn("config"), "");
        });
    EXPECT_GT(steps, 0);
}

}  // namespace
}  // namespace RegistryTest
