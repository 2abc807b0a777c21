#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "IoTestSupport.h"
#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/TextStream.h"
#include "foundation/lang/Exception.h"

using namespace Vx;
using namespace Vx::IO;
using IoTest::S;
using IoTest::ScratchDir;

namespace {

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(AtomicFileWriter, ReplacesKeepingTheModeAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    std::string path = dir / "config.json";
    IoTest::writeText(path, "old contents that are longer");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ino_t before;
    {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        before = st.st_ino;
    }

    AtomicFileWriter::replaceContents(S(path), S("{\"new\":true}"));
    EXPECT_EQ(IoTest::readText(path), "{\"new\":true}");
    EXPECT_EQ(modeOf(path), 0640u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, before) << "a new file was renamed into place";
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"config.json"}));

    // A new file gets the mode of any newly created file.
    mode_t mask = umask(0);
    umask(mask);
    auto bytes = make<Lang::Array<uint8_t>>(3);
    AtomicFileWriter::replaceContents(S(dir / "fresh"), *bytes);
    EXPECT_EQ(IoTest::readText(dir / "fresh"), std::string(3, '\0'));
    EXPECT_EQ(modeOf(dir / "fresh"), 0666u & ~mask);
}

TEST(AtomicFileWriter, WritesThroughSymbolicLinks) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    IoTest::writeText(dir / "real/target", "old");
    ASSERT_EQ(chmod((dir / "real/target").c_str(), 0600), 0);
    ASSERT_EQ(symlink("real/target", (dir / "hop").c_str()), 0);
    ASSERT_EQ(symlink("hop", (dir / "link").c_str()), 0);

    auto writer = make<AtomicFileWriter>(S(dir / "link"));
    EXPECT_EQ(writer->getResolvedPath()->toStdString(), dir / "real/target");
    make<TextStream>(writer)->writeString(S("through the link"));
    writer->commit();

    EXPECT_EQ(IoTest::readText(dir / "real/target"), "through the link");
    struct stat st;
    ASSERT_EQ(lstat((dir / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(modeOf(dir / "real/target"), 0600u);
    EXPECT_EQ(entries(dir / "real"), (std::set<std::string>{"target"}));

    // A dangling link names the file to create.
    ASSERT_EQ(symlink("real/born", (dir / "dangling").c_str()), 0);
    AtomicFileWriter::replaceContents(S(dir / "dangling"), S("new"));
    EXPECT_EQ(IoTest::readText(dir / "real/born"), "new");

    ASSERT_EQ(symlink("loop2", (dir / "loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (dir / "loop2").c_str()), 0);
    EXPECT_THROW(AtomicFileWriter::replaceContents(S(dir / "loop1"), S("x")), Raised<Lang::Exception>);
}

TEST(AtomicFileWriter, FailuresLeaveTheTargetAsItWas) {
    ScratchDir dir;
    std::string path = dir / "keep";
    IoTest::writeText(path, "precious");
    {
        auto writer = make<AtomicFileWriter>(S(path));
        writer->writeString(S("half written"));
        EXPECT_EQ(entries(dir.path()).size(), 2u) << "the temporary file sits next to the target";
    }
    EXPECT_EQ(IoTest::readText(path), "precious") << "dropped without commit";
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"keep"}));

    auto writer = make<AtomicFileWriter>(S(path));
    writer->writeString(S("x"));
    writer->abandon();
    EXPECT_THROW(writer->commit(), Raised<Lang::Exception>);
    EXPECT_THROW(writer->writeByte(1), Raised<Lang::Exception>);
    EXPECT_EQ(IoTest::readText(path), "precious");

    try {
        AtomicFileWriter::replaceContents(S(dir / "nofolder/f"), S("x"));
        FAIL();
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(),
                  "Failed to replace file '" + dir / "nofolder/f" + "': No such file or directory");
    }

    // A folder cannot be replaced by a file; the temporary file goes.
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    EXPECT_THROW(AtomicFileWriter::replaceContents(S(dir / "folder"), S("x")), Raised<Lang::Exception>);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"keep", "folder"}));

    auto reader = make<AtomicFileWriter>(S(dir / "w"));
    auto buffer = make<Lang::Array<uint8_t>>(1);
    EXPECT_THROW(reader->read(*buffer, 0, 1), Raised<Lang::Exception>);
    EXPECT_THROW(reader->readByte(), Raised<Lang::Exception>);
    EXPECT_THROW(reader->write(*buffer, 1, 1), Raised<Lang::Exception>);
}
