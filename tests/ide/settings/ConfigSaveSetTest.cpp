// A Save of several configuration files is killed between its steps in a child process; the
// next start finds the set either wholly old (killed before its record was in place) or
// completes it to wholly new.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ide/settings/ConfigSaveSet.h"
#include "tests/support/SaveKills.h"
#include "tests/support/ScratchFolder.h"

namespace {

using RiDir::ConfigSaveSet;

bool killAfterRecord = false;
size_t killAtRename = 0;

void endHere(bool recorded, size_t renamed) {
    if (recorded == killAfterRecord && (!recorded || renamed == killAtRename)) _exit(0);
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string name = e->d_name; name != "." && name != "..") names.insert(name);
        closedir(d);
    }
    return names;
}

}  // namespace

TEST(ConfigSaveSet, ASetCutShortIsCompletedOrUndoneAtTheNextStart) {
    const char* names[] = {"shortcuts.json", "window-sizes.json", "settings.json", "ai-agents.json"};
    struct Case {
        bool afterRecord;
        size_t renamed;
        const char* expected;
    } cases[] = {{false, 0, "old"}, {true, 0, "new"}, {true, 1, "new"}, {true, 3, "new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.afterRecord << " " << c.renamed);
        VxTest::ScratchFolder scratch;
        std::string config = scratch.path() + "/config";
        ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
        for (const char* name : names) std::ofstream(config + "/" + name) << "old";
        killAfterRecord = c.afterRecord;
        killAtRename = c.renamed;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ConfigSaveSet::stepHook = endHere;
            ConfigSaveSet set;
            for (const char* name : names) set.add(Vx::Lang::String::fromUtf8(config + "/" + name), VX_STR("new"));
            set.commit();
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the child ended at the chosen step";
        if (c.renamed > 0) {
            EXPECT_EQ(contents(config + "/" + names[0]), "new") << "the crash split the set";
        }

        ConfigSaveSet::recover(Vx::Lang::String::fromUtf8(config));
        for (const char* name : names) EXPECT_EQ(contents(config + "/" + name), c.expected) << name;
        EXPECT_EQ(entries(config), std::set<std::string>(std::begin(names), std::end(names)));
    }

    // A set saved to its end leaves no record and nothing staged.
    VxTest::ScratchFolder scratch;
    std::string config = scratch.path() + "/config";
    ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
    ConfigSaveSet set;
    for (const char* name : names) set.add(Vx::Lang::String::fromUtf8(config + "/" + name), VX_STR("new"));
    set.commit();
    for (const char* name : names) EXPECT_EQ(contents(config + "/" + name), "new") << name;
    EXPECT_EQ(entries(config), std::set<std::string>(std::begin(names), std::end(names)));
}

// A set with a secret cut short before the secret was put in place: the start that completes
// it empties the old secret's other names, as the save itself would have.
TEST(ConfigSaveSet, ASecretCompletedAtTheNextStartKeepsNothingUnderItsOtherNames) {
    VxTest::ScratchFolder scratch;
    std::string config = scratch.path() + "/config";
    ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
    const std::string plain = config + "/settings.json", secret = config + "/ai-agents.json";
    const std::string otherName = scratch.path() + "/other-name";
    std::ofstream(plain) << "old";
    std::ofstream(secret) << "old secret";
    ASSERT_EQ(link(secret.c_str(), otherName.c_str()), 0);
    killAfterRecord = true;
    killAtRename = 1;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ConfigSaveSet::stepHook = endHere;
        ConfigSaveSet set;
        set.add(Vx::Lang::String::fromUtf8(plain), VX_STR("new"));
        set.add(Vx::Lang::String::fromUtf8(secret), VX_STR("new secret"), ConfigSaveSet::Holds::Secret);
        set.commit();
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended before the secret's rename";
    ASSERT_EQ(contents(secret), "old secret");

    ConfigSaveSet::recover(Vx::Lang::String::fromUtf8(config));
    EXPECT_EQ(contents(plain), "new");
    EXPECT_EQ(contents(secret), "new secret");
    EXPECT_EQ(contents(otherName), "") << "the old secret lives on under its other name";
    struct stat st {};
    ASSERT_EQ(stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);
}

// The same set killed at every sync and rename of its writers as well: after the next start's
// recovery every file is wholly old or wholly new together, and nothing staged, no record and
// no writer's temporary file is left.
TEST(ConfigSaveSet, AKillAtAnyWriterStepLeavesNoDebrisAfterRecovery) {
    const char* names[] = {"shortcuts.json", "settings.json", "ai-agents.json"};
    VxTest::ScratchFolder scratch;
    std::string config = scratch.path() + "/config";
    ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
    int steps = VxTest::killAtEverySaveStep(
        [&] {
            for (const char* name : names) std::ofstream(config + "/" + name) << "old";
        },
        [&] {
            ConfigSaveSet set;
            for (const char* name : names) set.add(Vx::Lang::String::fromUtf8(config + "/" + name), VX_STR("new"));
            set.commit();
        },
        [&](int step) {
            SCOPED_TRACE(testing::Message() << "killed at step " << step);
            ConfigSaveSet::recover(Vx::Lang::String::fromUtf8(config));
            std::string first = contents(config + "/" + names[0]);
            EXPECT_TRUE(first == "old" || first == "new") << first;
            for (const char* name : names) EXPECT_EQ(contents(config + "/" + name), first) << name;
            if (step == 0) { EXPECT_EQ(first, "new"); }
            EXPECT_EQ(entries(config), std::set<std::string>(std::begin(names), std::end(names)));
        });
    EXPECT_GE(steps, 16) << "three staged files and the record, four steps each";
}
