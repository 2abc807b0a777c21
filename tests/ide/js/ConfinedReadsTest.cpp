// What the script hosts read when a script names a file of its extension's folder: a form
// document, a form's picture and a bitmap's source. Links that stay inside are followed; a
// link that leads out, relative, absolute or through a folder whose real path is too long for
// realpath to spell, reaches nothing outside without "system.read" (and never for a bitmap's
// source).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "tests/ide/js/ExtensionReads.h"
#include "tests/support/GrantedExtension.h"
#include "tests/support/ScratchFolder.h"

namespace {

using RiDir::Modules::Extensions::ExtensionPermissionChecker;

// Makes base/L1/L2 lead, through two relative links, into a folder whose real path is longer
// than PATH_MAX; answers that path, spelt through the links.
std::string tooDeepForRealpath(const std::string& base) {
    const std::string name(200, 'd');
    std::string levels;
    for (int i = 0; i < 12; i++) levels += (i ? "/" : "") + name;
    int at = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int half = 0; half < 2; half++) {
        if (::symlinkat(levels.c_str(), at, half == 0 ? "L1" : "L2") != 0) ADD_FAILURE() << "symlink";
        for (int i = 0; i < 12; i++) {
            ::mkdirat(at, name.c_str(), 0755);
            int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = next;
        }
    }
    ::close(at);
    return base + "/L1/L2";
}

// Removes what lies in the folder, through descriptors: its paths may be too long to name.
void removeBelow(int folder) {
    DIR* listing = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!listing) return;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                removeBelow(sub);
                ::close(sub);
            }
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    ::closedir(listing);
}

class ConfinedReads : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        for (const char* folder : {"ext", "ext/sub", "outside"}) ::mkdir(folder, 0755);
        VxTest::ExtensionReads::plant("ext", "inside");
        VxTest::ExtensionReads::plant("ext/sub", "inside");
        VxTest::ExtensionReads::plant("outside", "outside");
        std::string deep = tooDeepForRealpath(scratch.path() + "/outside");
        VxTest::ExtensionReads::plant(deep, "outside");
        char real[PATH_MAX];
        ASSERT_TRUE(::realpath("ext", real));
        for (auto [target, name] : {std::pair<std::string, const char*>{std::string(real) + "/sub", "ext/inAbs"},
                                    {"sub", "ext/inRel"},
                                    {scratch.path() + "/outside", "ext/out"},
                                    {"../outside", "ext/outRel"},
                                    {deep, "ext/deep"}})
            ASSERT_EQ(::symlink(target.c_str(), name), 0) << name;
    }
    void TearDown() override {
        VxTest::forgetGrants();
        int outside = ::open("outside", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        removeBelow(outside);
        ::close(outside);
    }

    VxTest::ScratchFolder scratch;
};

TEST_F(ConfinedReads, LinksInsideAreFollowedAndNoLinkLeadsAReadOut) {
    const std::string lacks = "extension 'demo' lacks permission 'system.read'. Add it to the catalog entry's "
                              "`permissions` array.";
    struct Case {
        const char* folder;
        std::string withoutGrant;  // the form's and the picture's answer
        std::string withGrant;
    };
    const Case cases[] = {
        {"", "inside", "inside"},        {"inRel/", "inside", "inside"}, {"inAbs/", "inside", "inside"},
        {"out/", lacks, "outside"},      {"outRel/", lacks, "outside"},  {"deep/", lacks, "outside"},
    };
    VxTest::ExtensionReads reads("ext", "demo");
    for (bool granted : {false, true}) {
        VxTest::grantInstalled("demo", granted ? std::vector<std::string>{"system.read"} : std::vector<std::string>{});
        for (const Case& c : cases) {
            const std::string& expected = granted ? c.withGrant : c.withoutGrant;
            const std::string folder = c.folder;
            EXPECT_EQ(reads.form(folder + "form.xml"), expected) << folder << " granted " << granted;
            EXPECT_EQ(reads.image(folder + "pic.png"), expected) << folder << " granted " << granted;
            // A bitmap's source is the extension's own: what lies outside is refused whatever
            // was granted.
            EXPECT_EQ(reads.bitmap(folder + "pic.png"),
                      expected == "inside" ? expected
                                           : "dovra.editor.loadBitmapRegion: refusing absolute path '" + folder +
                                                 "pic.png'")
                << folder << " granted " << granted;
        }
    }
}

TEST_F(ConfinedReads, WhatIsNoFileToReadIsSaidSo) {
    ::mkfifo("ext/pipe.xml", 0644);
    VxTest::ExtensionReads reads("ext", "demo");
    testing::internal::CaptureStdout();
    EXPECT_EQ(reads.form("missing.xml"), "dovra.form.open: file not found: ext/missing.xml");
    // A named pipe would wait for a writer that never comes.
    EXPECT_EQ(reads.form("pipe.xml"), "Failed to read file 'ext/pipe.xml': Invalid argument");
    EXPECT_EQ(reads.form("sub"), "Failed to read file 'ext/sub': Is a directory");
    // A form past the bound of an extension's files is never read.
    int big = ::open("ext/big.xml", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(big, 0);
    ASSERT_EQ(::ftruncate(big, RiDir::Modules::Extensions::Extension::maxFileBytes + 1), 0);
    ::close(big);
    EXPECT_EQ(reads.form("big.xml"), "Failed to read file 'ext/big.xml': larger than 16777216 bytes");
    EXPECT_EQ(reads.image("missing.png"), "");
    EXPECT_EQ(reads.image("sub"), "");
    EXPECT_EQ(reads.image("pipe.xml"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "form.image.setImage: not found: ext/missing.png\n"
              "form.image.setImage: decode failed: Failed to read file 'ext/sub': Is a directory\n"
              "form.image.setImage: decode failed: Failed to read file 'ext/pipe.xml': Invalid argument\n");
    EXPECT_EQ(reads.bitmap("missing.png"), "dovra.editor.loadBitmapRegion: not found: ext/missing.png");
    EXPECT_EQ(reads.bitmap("pipe.xml"), "Failed to read file 'ext/pipe.xml': Invalid argument");
}

}  // namespace
