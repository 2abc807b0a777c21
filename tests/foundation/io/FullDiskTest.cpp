// Fault injection: writes that meet a full disk must raise (or answer false), never succeed.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/mount.h>

#include <set>

#include "IoTestSupport.h"
#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"

using namespace Vx;
using namespace Vx::IO;
using IoTest::S;
using IoTest::ScratchDir;

namespace {

// A 64 KiB tmpfs mounted over a scratch folder for the length of one test.
class SmallDisk : public ::testing::Test {
protected:
    // When the mount fails, GTEST_SKIP returns from here at once, so mounted_ stays false, the
    // test body does not run and TearDown leaves the folder alone.
    void SetUp() override {
        if (mount("tmpfs", scratch_.path().c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
        mounted_ = true;
    }
    void TearDown() override {
        // This runs before scratch_ is destroyed, whose remove_all could not remove a folder that
        // is still a mount point. MNT_DETACH takes the mount out of the tree even while a
        // descriptor on it is still open.
        if (mounted_) umount2(scratch_.path().c_str(), MNT_DETACH);
    }
    std::string path(const std::string& name) const { return scratch_ / name; }
    // An unopenable folder gives an empty set, which differs from any expected set that names a
    // file.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        if (DIR* d = opendir(scratch_.path().c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }

    ScratchDir scratch_;
    bool mounted_ = false;
};

// 204800 bytes against the disk's 65536, so it cannot fit even on an empty disk.
const std::string tooBig(200 * 1024, 'z');

// A device is no file a stream writes into (the full disk itself is the small tmpfs below).
TEST(FullDevice, FileStreamRefusesTheDevice) {
    try {
        make<FileStream>(make<File>(S("/dev/full")), FileAccess::WRITE);
        FAIL() << "a device must not open as a file's stream";
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(),
                  "Failed to open file '/dev/full' (mode wb): it is a device, not a regular file");
    }
    EXPECT_THROW(writeToFile(S("text"), S("/dev/full")), Raised<Lang::Exception>);
}

TEST_F(SmallDisk, FileStreamWritesRaise) {
    auto stream = make<FileStream>(make<File>(S(path("big.bin"))), FileAccess::WRITE);
    auto bytes = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(tooBig.size()));
    try {
        stream->write(*bytes, 0, static_cast<uint32_t>(tooBig.size()));
        // Closing stays inside the try, so an error that only surfaces when the stream is closed
        // counts as well as one from write.
        stream->close();
        FAIL() << "a write past a full disk must not succeed";
    } catch (Raised<Lang::Exception>& e) {
        // The tail is the system's text for ENOSPC, so a failure with another cause does not pass.
        EXPECT_EQ(e.message()->toStdString(), "Failed to write file '" + path("big.bin") + "': No space left on device");
    }
}

TEST_F(SmallDisk, WriteToFileReportsTheFullDisk) {
    try {
        writeToFile(S(tooBig), S(path("big.txt")));
        FAIL() << "the text cannot fit";
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(),
                  "Failed to write file '" + path("big.txt") + "': No space left on device");
    }
    // The failed write may leave part of the text behind, but never all 204800 bytes.
    EXPECT_LT(make<File>(S(path("big.txt")))->getSize(), static_cast<int64_t>(tooBig.size()));
    // Deleting the partial file gives its blocks back; the small write below needs that room.
    ASSERT_TRUE(File::deleteFile(S(path("big.txt"))));
    writeToFile(S("fits"), S(path("small.txt")));
    EXPECT_EQ(readFromFile(S(path("small.txt")))->toStdString(), "fits");
}

TEST_F(SmallDisk, ReplaceKeepsTheOldFileWhenTheDiskIsFull) {
    std::string target = path("settings.json");
    // The old contents go in while there is still room, so the failed replacement has something to
    // lose.
    AtomicFileWriter::replaceContents(S(target), S("{\"v\":1}"));
    try {
        AtomicFileWriter::replaceContents(S(target), S(tooBig));
        FAIL() << "the replacement cannot fit";
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(),
                  "Failed to replace file '" + target + "': No space left on device");
    }
    EXPECT_EQ(IoTest::readText(target), "{\"v\":1}");
    EXPECT_EQ(entries(), (std::set<std::string>{"settings.json"})) << "no temporary file is left";
}

TEST_F(SmallDisk, CopyOntoAFullDiskFails) {
    // The source lies outside the small disk, so only the copy's target runs out of space.
    ScratchDir source;
    IoTest::writeText(source / "big", tooBig);
    EXPECT_FALSE(make<File>(S(source / "big"))->copy(S(path("big"))));
    IoTest::writeText(source / "small", "small");
    EXPECT_FALSE(make<File>(S(source / "big"))->copyRecursive(S(path("big"))));
    // The result goes unchecked, as the failed copies may or may not have left a file.
    make<File>(S(path("big")))->deleteFile();
    // With the space free again a small copy succeeds, which ties the failures above to size.
    EXPECT_TRUE(make<File>(S(source / "small"))->copy(S(path("small"))));
}

}  // namespace
