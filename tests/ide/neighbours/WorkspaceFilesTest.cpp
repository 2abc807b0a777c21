// The Workspace menu's commands file, with the damaged files that must read as nothing rather
// than stop the IDE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/cli/WorkspaceMenus.h"
#include "tests/ide/neighbours/ScratchFolder.h"

namespace NeighboursTest {
namespace {

using Vx::make;
using Vx::Ref;
using Names = std::vector<std::string>;

// Checks how a workspace's menu entries are stored below its root: the path of the file, the
// folder a command runs in, and what load makes of good and damaged text. Saving and loading go
// through separate WorkspaceMenus objects, so that what is compared has come from the file and not
// from memory.
class WorkspaceMenusTest : public ScratchFolder {};

TEST_F(WorkspaceMenusTest, PathRules) {
    // A "/" is put in unless the root already ends in one or is a bare volume such as "Work:".
    // "/w/a:" also ends in a colon, but the "/" before it makes it a plain folder.
    for (auto [root, path] : std::vector<std::pair<const char*, const char*>>{
             {"/w", "/w/.dovra/menus.json"}, {"/w/", "/w/.dovra/menus.json"}, {"Work:", "Work:.dovra/menus.json"},
             {"/w/a:", "/w/a:/.dovra/menus.json"}})
        EXPECT_EQ(make<RiDir::WorkspaceMenus>(str(root))->menusPath()->toStdString(), path) << root;

    // A ":" names a volume only when no "/" comes before it.
    auto menus = make<RiDir::WorkspaceMenus>(VX_STR("/w"));
    auto entry = [](const char* dir) { return make<RiDir::WorkspaceMenu>(VX_STR("n"), VX_STR("c"), str(dir)); };
    // An empty folder means the root itself; absolute and volume paths stay as they are, and the
    // rest is joined to the root.
    for (auto [dir, resolved] : std::vector<std::pair<const char*, const char*>>{
             {"", "/w"}, {"bin", "/w/bin"}, {"/opt", "/opt"}, {"Work:bin", "Work:bin"}, {"sub/a:b", "/w/sub/a:b"}})
        EXPECT_EQ(menus->resolveWorkingDir(entry(dir))->toStdString(), resolved) << dir;
    // With no workspace root there is no file path either.
    EXPECT_EQ(make<RiDir::WorkspaceMenus>(Vx::Lang::String::empty())->menusPath()->toStdString(), "");
}

TEST_F(WorkspaceMenusTest, SaveAndLoadKeepTheEntriesInOrder) {
    auto menus = make<RiDir::WorkspaceMenus>(str(root));
    menus->menus->add(make<RiDir::WorkspaceMenu>(VX_STR("Make"), VX_STR("make"), VX_STR("")));
    // The quotes in the name have to survive the JSON, and a null working folder comes back as an
    // empty string.
    menus->menus->add(make<RiDir::WorkspaceMenu>(VX_STR("Run \"it\""), VX_STR("./run"), nullptr));
    menus->save();
    auto again = make<RiDir::WorkspaceMenus>(str(root));
    again->load();
    ASSERT_EQ(again->menus->getSize(), 2);
    EXPECT_EQ(again->menus->get(1)->name->toStdString(), "Run \"it\"");
    EXPECT_EQ(again->menus->get(1)->workingDir->toStdString(), "");
    EXPECT_EQ(again->menus->get(0)->command->toStdString(), "make");
}

TEST_F(WorkspaceMenusTest, ADamagedFileKeepsEveryEntryItCanTake) {
    struct Case {
        const char* text;
        int entries;
    };
    // An object counts as an entry even when its name is missing or is a number; a string does
    // not. Text that is no list, or breaks off, gives no entries.
    for (const Case& c : std::vector<Case>{{R"([{"name":"A"},{"name":2},{"name":"C"}])", 3},
                                           {R"([{"name":"A"},"x"])", 1},
                                           {R"({"name":"A"})", 0},
                                           {"[{", 0},
                                           {R"([{},{"command":"c"}])", 2}}) {
        SCOPED_TRACE(c.text);
        write(".dovra/menus.json", c.text);
        auto menus = make<RiDir::WorkspaceMenus>(str(root));
        menus->load();
        EXPECT_EQ(menus->menus->getSize(), c.entries);
    }
}

}  // namespace
}  // namespace NeighboursTest
