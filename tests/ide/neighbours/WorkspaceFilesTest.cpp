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

class WorkspaceMenusTest : public ScratchFolder {};

TEST_F(WorkspaceMenusTest, PathRules) {
    struct Join {
        const char* base;
        const char* name;
        const char* joined;
    };
    for (const Join& j : std::vector<Join>{{"", ".dovra", ".dovra"}, {"/w", ".dovra", "/w/.dovra"},
                                           {"/w/", ".dovra", "/w/.dovra"}, {"Work:", ".dovra", "Work:.dovra"}})
        EXPECT_EQ(RiDir::WorkspaceMenus::joinPath(str(j.base), str(j.name))->toStdString(), j.joined) << j.base;
    for (auto [path, absolute] : std::vector<std::pair<const char*, bool>>{
             {"", false}, {"bin", false}, {"/bin", true}, {"Work:bin", true}, {"a/b:c", true}})
        EXPECT_EQ(RiDir::WorkspaceMenus::isAbsolute(str(path)), absolute) << path;

    auto menus = make<RiDir::WorkspaceMenus>(VX_STR("/w"));
    auto entry = [](const char* dir) { return make<RiDir::WorkspaceMenu>(VX_STR("n"), VX_STR("c"), str(dir)); };
    EXPECT_EQ(menus->resolveWorkingDir(entry(""))->toStdString(), "/w");
    EXPECT_EQ(menus->resolveWorkingDir(entry("bin"))->toStdString(), "/w/bin");
    EXPECT_EQ(menus->resolveWorkingDir(entry("/opt"))->toStdString(), "/opt");
    EXPECT_EQ(make<RiDir::WorkspaceMenus>(Vx::Lang::String::empty())->menusPath()->toStdString(), "");
}

TEST_F(WorkspaceMenusTest, SaveAndLoadKeepTheEntriesInOrder) {
    auto menus = make<RiDir::WorkspaceMenus>(str(root));
    menus->menus->add(make<RiDir::WorkspaceMenu>(VX_STR("Make"), VX_STR("make"), VX_STR("")));
    menus->menus->add(make<RiDir::WorkspaceMenu>(VX_STR("Run \"it\""), VX_STR("./run"), nullptr));
    menus->save();
    auto again = make<RiDir::WorkspaceMenus>(str(root));
    again->load();
    ASSERT_EQ(again->menus->getSize(), 2);
    EXPECT_EQ(again->menus->get(1)->name->toStdString(), "Run \"it\"");
    EXPECT_EQ(again->menus->get(1)->workingDir->toStdString(), "");
    EXPECT_EQ(again->menus->get(0)->command->toStdString(), "make");
}

TEST_F(WorkspaceMenusTest, ADamagedFileKeepsTheEntriesBeforeTheFault) {
    struct Case {
        const char* text;
        int entries;
    };
    for (const Case& c : std::vector<Case>{{R"([{"name":"A"},{"name":2},{"name":"C"}])", 1},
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
