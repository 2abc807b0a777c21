// Only regular files are written, read and copied, and nothing waits on anything else: a named
// pipe, a socket or a device where a file was (also one swapped in after the writer or the
// reader looked) is refused with what it is, and the pipe gets no byte. A copy keeps a sparse
// file's holes and keeps to a bound.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "IoTestSupport.h"
#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "tests/support/OpenWatch.h"
#include "tests/support/PipeWatchdog.h"

using namespace Vx;
using namespace Vx::IO;
using IoTest::F;
using IoTest::readText;
using IoTest::S;
using IoTest::ScratchDir;
using IoTest::writeText;

namespace {

std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (Raised<Lang::Exception>& e) {
        return e.message()->toStdString();
    }
    return "(no failure)";
}

// A listening socket bound at path, closed with the object.
struct BoundSocket {
    explicit BoundSocket(const std::string& path) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    }
    ~BoundSocket() { close(fd); }
    int fd;
};

// Puts a second name of the pipe in path's place, as a command that runs "rm f; mkfifo f" would.
void swapInPipe(const std::string& path, const VxTest::PipeWatchdog& pipe) {
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(link(pipe.path().c_str(), path.c_str()), 0);
}

TEST(NonRegularFiles, AWriterRefusesWhatIsNoRegularFileAndNeverWaitsOnIt) {
    ScratchDir dir;
    VxTest::PipeWatchdog pipe(dir / "pipe");
    ASSERT_TRUE(pipe.made());
    BoundSocket sock(dir / "sock");
    symlink((dir / "pipe").c_str(), (dir / "to-pipe").c_str());
    symlink("/dev/null", (dir / "to-null").c_str());
    auto confined = make<ConfinedFolder>(S(dir.path()));
    const std::string pipeReason = "it is a named pipe, not a regular file";
    struct Case {
        const char* what;
        std::function<void()> write;
        std::string reason;
    };
    const Case cases[] = {
        {"a named pipe", [&] { AtomicFileWriter::replaceContents(S(dir / "pipe"), S("text")); }, pipeReason},
        {"a link to a named pipe", [&] { AtomicFileWriter::replaceContents(S(dir / "to-pipe"), S("text")); }, pipeReason},
        {"a named pipe beneath a folder", [&] { AtomicFileWriter::replaceContents(confined, S("pipe"), S("text")); },
         pipeReason},
        {"a socket", [&] { AtomicFileWriter::replaceContents(S(dir / "sock"), S("text")); },
         "it is a socket, not a regular file"},
        {"a link to a device", [&] { AtomicFileWriter::replaceContents(S(dir / "to-null"), S("text")); },
         "it is a device, not a regular file"},
        // A file with a second name is written in place: the pipe comes between the look that
        // chose the method and the open.
        {"a pipe swapped in before a save in place",
         [&] {
             writeText(dir / "linked", "old");
             ASSERT_EQ(link((dir / "linked").c_str(), (dir / "other-name").c_str()), 0);
             auto writer = make<AtomicFileWriter>(S(dir / "linked"));
             ASSERT_EQ(writer->getMethod(), AtomicFileWriter::Method::InPlace);
             swapInPipe(dir / "linked", pipe);
             writer->writeString(S("text"));
             writer->commit();
         },
         pipeReason},
        {"a pipe swapped in before the rename",
         [&] {
             writeText(dir / "plain", "old");
             auto writer = make<AtomicFileWriter>(S(dir / "plain"));
             ASSERT_EQ(writer->getMethod(), AtomicFileWriter::Method::Replace);
             writer->writeString(S("text"));
             swapInPipe(dir / "plain", pipe);
             writer->commit();
         },
         pipeReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        pipe.run([&] { message = failureOf(c.write); });
        EXPECT_FALSE(pipe.waited) << "the writer waited on the pipe";
        EXPECT_EQ(pipe.received, "") << "bytes went into the pipe";
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_TRUE(pipe.stillAPipe());
    }
    // Nothing of the refused writes is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_FALSE(AtomicFileWriter::isTemporaryName(S(entry.path().filename().string()))) << entry.path();
    EXPECT_EQ(readText(dir / "other-name"), "old");
}

// Every reader and copy looks at what the name leads to first and never opens a named pipe or a
// device (opening a serial line resets the board on it; the pipe's writer would see a reader),
// also through a link; what it refuses it names.
TEST(NonRegularFiles, ReadsAndCopiesTakeRegularFilesOnlyAndNeverOpenAnythingElse) {
    ScratchDir dir;
    VxTest::PipeWatchdog pipe(dir / "pipe");
    ASSERT_TRUE(pipe.made());
    writeText(dir / "a.txt", "abc");
    auto confined = make<ConfinedFolder>(S(dir.path()));
    VxTest::OpenWatch watch;
    ASSERT_TRUE(watch.add(dir / "pipe"));
    struct Target {
        std::string name;
        std::string reason;
    };
    std::vector<Target> targets = {{"pipe", "it is a named pipe, not a regular file"},
                                   {"to-pipe", "it is a named pipe, not a regular file"}};
    ASSERT_EQ(symlink((dir / "pipe").c_str(), (dir / "to-pipe").c_str()), 0);
    // A device of the test's own (the same as /dev/zero), where this user may make one.
    if (mknod((dir / "zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) {
        ASSERT_TRUE(watch.add(dir / "zero"));
        ASSERT_EQ(symlink((dir / "zero").c_str(), (dir / "to-zero").c_str()), 0);
        targets.push_back({"zero", "it is a device, not a regular file"});
        targets.push_back({"to-zero", "it is a device, not a regular file"});
    }
    struct Case {
        const char* what;
        std::function<bool(const std::string& name, const std::string& reason)> refused;
    };
    const Case cases[] = {
        {"a read beneath a folder",
         [&](const std::string& name, const std::string&) {
             std::string bytes;
             return confined->readBytes(name, bytes) == EINVAL;
         }},
        {"a read anywhere",
         [&](const std::string& name, const std::string&) {
             ConfinedFolder::Descriptor file;
             return ConfinedFolder::openFileAnywhere(dir / name, file) == EINVAL;
         }},
        {"a read at a name in a folder, a link at the name kept",
         [&](const std::string& name, const std::string&) {
             ConfinedFolder::Descriptor file;
             ConfinedFolder::Descriptor folder(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
             const int kept = ConfinedFolder::openFileAt(folder.get(), name, file);
             return kept == (name.rfind("to-", 0) == 0 ? ELOOP : EINVAL) &&
                    ConfinedFolder::openFileAt(AT_FDCWD, dir / name, file, ConfinedFolder::LastLink::Follow) == EINVAL;
         }},
        // A script's read, a configuration file's: a file's stream, in every mode.
        {"a file's stream, read",
         [&](const std::string& name, const std::string& reason) {
             return failureOf([&] { readFromFile(S(dir / name)); }).find(reason) != std::string::npos;
         }},
        {"a file's stream, written",
         [&](const std::string& name, const std::string& reason) {
             return failureOf([&] { writeToFile(S("text"), S(dir / name)); }).find(reason) != std::string::npos;
         }},
        {"a file's stream, appended",
         [&](const std::string& name, const std::string& reason) {
             return failureOf([&] { make<FileStream>(F(dir / name), FileAccess::APPEND); }).find(reason) != std::string::npos;
         }},
        {"a copy from it",
         [&](const std::string& name, const std::string&) {
             return !F(dir / name)->copy(S(dir / "copied")) && !IoTest::onDisk(dir / "copied");
         }},
        {"a copy onto it", [&](const std::string& name, const std::string&) { return !F(dir / "a.txt")->copy(S(dir / name)); }},
        {"a copy without replacing from it",
         [&](const std::string& name, const std::string& reason) {
             Ref<Lang::String> why;
             bool copied = F(dir / name)->copyNoReplace(S(dir / "new"), File::noBound, &why);
             return !copied && why && why->toStdString() == reason;
         }},
    };
    for (const Target& t : targets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + t.name);
            bool refused = false;
            pipe.run([&] { refused = c.refused(t.name, t.reason); });
            EXPECT_FALSE(pipe.waited) << "waited on the pipe";
            EXPECT_EQ(pipe.received, "");
            EXPECT_TRUE(refused);
            EXPECT_TRUE(pipe.stillAPipe());
            EXPECT_EQ(watch.opens(), 0) << "opened to be looked at";
        }
    }
}

// Something that is no regular file at a name a save's temporary file would have: the save that
// clears its dead temporary files leaves it, unopened.
TEST(NonRegularFiles, APipeAtATemporaryNameIsNotOpenedByTheSaveThatClearsLeftovers) {
    ScratchDir dir;
    VxTest::PipeWatchdog pipe(dir / ".notes.txt.dovra-save-abcdef");
    ASSERT_TRUE(pipe.made());
    VxTest::OpenWatch watch;
    ASSERT_TRUE(watch.add(pipe.path()));
    pipe.run([&] { AtomicFileWriter::replaceContents(S(dir / "notes.txt"), S("saved\n")); });
    EXPECT_FALSE(pipe.waited);
    EXPECT_EQ(watch.opens(), 0) << "opened to be tried";
    EXPECT_TRUE(pipe.stillAPipe());
    EXPECT_EQ(readText(dir / "notes.txt"), "saved\n");
}

// A file whose size says nothing (those of /proc say 0, those of /sys 4096) reads as what it
// holds, to its end and no further: no tail of bytes that were not there.
TEST(NonRegularFiles, AFileWhoseSizeSaysNothingReadsAsWhatItHolds) {
    for (const char* path : {"/proc/self/status", "/sys/devices/system/cpu/online"}) {
        SCOPED_TRACE(path);
        std::ifstream plain(path, std::ios::binary);
        if (!plain) continue;
        std::string held((std::istreambuf_iterator<char>(plain)), std::istreambuf_iterator<char>());
        ASSERT_NE(F(path)->getSize(), int64_t(held.size())) << "a size that says something";
        std::string bytes;
        ConfinedFolder::Descriptor file;
        ASSERT_EQ(ConfinedFolder::openFileAnywhere(path, file), 0);
        ASSERT_EQ(ConfinedFolder::readAll(file.get(), bytes), 0);
        Ref<Lang::Array<uint8_t>> read = readBytesFromFile(S(path));
        // A process's status moves between two reads; its first line does not.
        const size_t line = held.find('\n') + 1;
        EXPECT_EQ(bytes.substr(0, line), held.substr(0, line));
        EXPECT_EQ(std::string(read->begin(), read->end()).substr(0, line), held.substr(0, line));
        EXPECT_EQ(std::memchr(read->data(), 0, read->length()), nullptr) << "a tail of zeros";
    }
}

// A command that keeps swapping a file and a pipe in one place: each read either gets the
// file's bytes or refuses the pipe, and none waits for a writer.
TEST(NonRegularFiles, AReadMeetingAFileThatKeepsTurningIntoAPipeNeverWaits) {
    ScratchDir dir;
    VxTest::PipeWatchdog pipe(dir / "pipe");
    ASSERT_TRUE(pipe.made());
    const std::string name = dir / "main.c";
    writeText(name, "int main;\n");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int i = 0; !stop; i++) {
            if (i % 2 == 0) {
                link(pipe.path().c_str(), (dir / "next").c_str());
            } else {
                writeText(dir / "next", "int main;\n");
            }
            rename((dir / "next").c_str(), name.c_str());
        }
    });
    int files = 0, pipes = 0;
    pipe.run([&] {
        for (int i = 0; i < 400; i++) {
            ConfinedFolder::Descriptor file;
            int error = ConfinedFolder::openFileAnywhere(name, file);
            std::string bytes;
            if (error == 0 && ConfinedFolder::readAll(file.get(), bytes) == 0 && bytes == "int main;\n") files++;
            if (error == EINVAL) pipes++;
            if (F(name)->copy(S(dir / "copy.c"))) {
                EXPECT_EQ(readText(dir / "copy.c"), "int main;\n");
            }
        }
    });
    stop = true;
    swapper.join();
    EXPECT_FALSE(pipe.waited) << "a read waited on the pipe";
    EXPECT_EQ(files + pipes, 400);
}

TEST(NonRegularFiles, ACopyKeepsHolesAndKeepsToItsBound) {
    ScratchDir dir;
    // A file of 64 MB with two blocks of data: at its start and at its end.
    const std::string sparse = dir / "sparse.img";
    {
        FILE* f = std::fopen(sparse.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("head", f);
        ASSERT_EQ(fseeko(f, (off_t(64) << 20) - 4, SEEK_SET), 0);
        std::fputs("tail", f);
        std::fclose(f);
    }
    struct stat source {};
    ASSERT_EQ(stat(sparse.c_str(), &source), 0);
    if (source.st_blocks * 512 >= source.st_size) GTEST_SKIP() << "this file system keeps no holes";
    for (bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "copy" : "copyNoReplace");
        const std::string copy = dir / (replacing ? "copy.img" : "new.img");
        EXPECT_TRUE(replacing ? F(sparse)->copy(S(copy)) : F(sparse)->copyNoReplace(S(copy)));
        struct stat made {};
        ASSERT_EQ(stat(copy.c_str(), &made), 0);
        EXPECT_EQ(made.st_size, source.st_size);
        EXPECT_LE(made.st_blocks, source.st_blocks + 64) << "the holes were written out";
        FILE* f = std::fopen(copy.c_str(), "rb");
        char head[5] = {}, tail[5] = {};
        ASSERT_EQ(std::fread(head, 1, 4, f), 4u);
        fseeko(f, -4, SEEK_END);
        ASSERT_EQ(std::fread(tail, 1, 4, f), 4u);
        std::fclose(f);
        EXPECT_STREQ(head, "head");
        EXPECT_STREQ(tail, "tail");
    }
    // Past the bound nothing is copied, whatever the blocks hold; within it, all of it.
    Ref<Lang::String> reason;
    EXPECT_FALSE(F(sparse)->copyNoReplace(S(dir / "bounded.img"), 1 << 20, &reason));
    EXPECT_EQ(reason->toStdString(), "it holds more than 1048576 bytes");
    EXPECT_FALSE(IoTest::onDisk(dir / "bounded.img"));
    writeText(dir / "small.txt", std::string(1000, 'x'));
    EXPECT_TRUE(F(dir / "small.txt")->copyNoReplace(S(dir / "small-copy.txt"), 1000, &reason));
    EXPECT_EQ(readText(dir / "small-copy.txt"), std::string(1000, 'x'));
    // A bound of no bytes at all takes an empty file only.
    writeText(dir / "one.txt", "x");
    writeText(dir / "empty.txt", "");
    EXPECT_FALSE(F(dir / "one.txt")->copyNoReplace(S(dir / "one-copy.txt"), 0, &reason));
    EXPECT_EQ(reason->toStdString(), "it holds more than 0 bytes");
    EXPECT_FALSE(IoTest::onDisk(dir / "one-copy.txt"));
    EXPECT_TRUE(F(dir / "empty.txt")->copyNoReplace(S(dir / "empty-copy.txt"), 0, &reason));
}

}  // namespace
