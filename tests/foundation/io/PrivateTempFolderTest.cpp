// The process's private folder for the files other programs write: where its files land, what
// a name planted in it or a folder put in its place changes, and when it goes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/io/PrivateTempFolder.h"
#include "tests/foundation/io/IoTestSupport.h"

using namespace IoTest;
using Vx::IO::PrivateTempFolder;
namespace fs = std::filesystem;

namespace {

// TMPDIR names a scratch folder of the test's while it lives; the private folder follows it.
class TempBase {
public:
    TempBase() : saved_(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
        setenv("TMPDIR", base.path().c_str(), 1);
    }
    ~TempBase() {
        PrivateTempFolder::removeAll();
        if (saved_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", saved_.c_str(), 1);
    }
    ScratchDir base;

private:
    std::string saved_;
};

std::string text(const Vx::Ref<Vx::Lang::String>& s) { return s->toStdString(); }

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace

TEST(PrivateTempFolder, FilesLandInOneOwnerOnlyFolderAndGoWhenRemoved) {
    TempBase tmp;
    std::string reply = text(PrivateTempFolder::newPath("reply-", ".json"));
    std::string fetched = text(PrivateTempFolder::newPath("fetch-", ".lha", PrivateTempFolder::Entry::NameOnly));
    std::string folder = folderOf(reply);
    EXPECT_EQ(folderOf(fetched), folder);
    EXPECT_EQ(folderOf(folder), tmp.base.path());
    EXPECT_EQ(fs::path(folder).filename().string().rfind("ostrel-tools-", 0), 0u) << folder;
    struct stat st = statOf(folder);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    // A reply file is there, empty and the owner's alone; a name for a program to make is not.
    st = statOf(reply);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_FALSE(onDisk(fetched));
    EXPECT_NE(reply, fetched);

    // Removing takes a file, or a folder a program made at its name, and nothing elsewhere;
    // once no path handed out is left, the folder goes too.
    writeText(reply, "{\"ok\":true}");
    fs::create_directories(fetched + "/inner");
    writeText(fetched + "/inner/part", "bytes");
    writeText(tmp.base / "victim", "precious");
    PrivateTempFolder::remove(S(tmp.base / "victim"));
    PrivateTempFolder::remove(S(folder + "/../victim"));
    EXPECT_EQ(readText(tmp.base / "victim"), "precious");
    PrivateTempFolder::remove(S(reply));
    EXPECT_FALSE(onDisk(reply));
    EXPECT_TRUE(onDisk(folder));
    PrivateTempFolder::remove(S(fetched));
    EXPECT_FALSE(onDisk(fetched));
    EXPECT_FALSE(onDisk(folder));
    EXPECT_EQ(readText(tmp.base / "victim"), "precious");

    // removeAll takes the folder with what is still in it; the next path gets a new one.
    std::string left = text(PrivateTempFolder::newPath("reply-", ".json"));
    EXPECT_EQ(folderOf(folderOf(left)), tmp.base.path());
    PrivateTempFolder::removeAll();
    EXPECT_FALSE(onDisk(left));
    EXPECT_FALSE(onDisk(folderOf(left)));
    EXPECT_EQ(folderOf(folderOf(text(PrivateTempFolder::newPath("reply-", ".json")))), tmp.base.path());
}

TEST(PrivateTempFolder, APlantedNameOrAFolderPutInItsPlaceChangesNothing) {
    TempBase tmp;
    std::string first = text(PrivateTempFolder::newPath("reply-", ".json"));
    std::string folder = folderOf(first);
    // The next two numbers are taken by a link to a file of the user's and by a file.
    std::string stem = fs::path(first).filename().string();
    long number = std::stol(stem.substr(6, stem.size() - 11));
    writeText(tmp.base / "victim", "precious");
    std::string link = folder + "/reply-" + std::to_string(number + 1) + ".json";
    std::string planted = folder + "/reply-" + std::to_string(number + 2) + ".json";
    ASSERT_EQ(symlink((tmp.base / "victim").c_str(), link.c_str()), 0);
    writeText(planted, "planted");
    for (PrivateTempFolder::Entry entry : {PrivateTempFolder::Entry::EmptyFile, PrivateTempFolder::Entry::NameOnly}) {
        std::string next = text(PrivateTempFolder::newPath("reply-", ".json", entry));
        EXPECT_NE(next, link);
        EXPECT_NE(next, planted);
        EXPECT_EQ(folderOf(next), folder);
    }
    EXPECT_EQ(readText(tmp.base / "victim"), "precious");
    EXPECT_EQ(readText(planted), "planted");
    EXPECT_TRUE(fs::is_symlink(link));

    // A folder that is no longer the one made (gone, and another open to all in its place) is
    // left as it is, and the files go to a new folder of our own.
    fs::remove_all(folder);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    writeText(folder + "/theirs", "theirs");
    std::string moved = text(PrivateTempFolder::newPath("reply-", ".json"));
    EXPECT_NE(folderOf(moved), folder);
    EXPECT_EQ(folderOf(folderOf(moved)), tmp.base.path());
    EXPECT_EQ(statOf(folderOf(moved)).st_mode & 07777, 0700u);
    PrivateTempFolder::removeAll();
    EXPECT_EQ(readText(folder + "/theirs"), "theirs");
    EXPECT_FALSE(onDisk(folderOf(moved)));
}

// The folder goes when the process that made it ends; a child forked from that process ends
// without touching it.
TEST(PrivateTempFolder, TheFolderGoesWhenItsProcessEndsAndOnlyThen) {
    TempBase tmp;
    std::string ours = folderOf(text(PrivateTempFolder::newPath("reply-", ".json")));
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    for (bool makesOne : {false, true}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            std::string made = makesOne ? text(PrivateTempFolder::newPath("reply-", ".json")) : std::string();
            made += "\n";
            if (write(pipeEnds[1], made.data(), made.size()) != static_cast<ssize_t>(made.size())) _exit(3);
            close(pipeEnds[1]);
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        std::string line;
        for (char c; read(pipeEnds[0], &c, 1) == 1 && c != '\n';) line += c;
        EXPECT_TRUE(onDisk(ours)) << (makesOne ? "a child with a folder of its own" : "a child with none");
        if (makesOne) {
            ASSERT_FALSE(line.empty());
            EXPECT_NE(folderOf(line), ours);
            EXPECT_FALSE(onDisk(folderOf(line))) << line;
        }
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}
