// Opening files as tabs: the file tree's road and its checks (missing, folder, binary, which says
// why it opens nothing), the side bars' road with the same checks, files that are open already,
// the editor each file gets and how it is wired, new untitled files, and files that cannot be
// read.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/editing/UntitledCounter.h"
#include "tests/ide/editing/EditorTabsFixture.h"
#include "tests/support/OpenWatch.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/view/KeyboardEventType.h"

namespace EditingTest {
namespace {

using Vx::Uix::KeyboardEventType;

TEST_F(EditorTabsFixture, TheFileTreeRoadOpensTextFilesOnly) {
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the path to open
        bool binary;
        bool opens;
    };
    const Case cases[] = {
        {"a missing path", [&] { return pathOf("missing.c"); }, false, false},
        {"a folder", [&] { Vx::IO::File::createDirectory(str(pathOf("dir"))); return pathOf("dir"); }, false, false},
        {"a first byte 0", [&] { return fileWith("zero.bin", std::string("\0abc", 4)); }, true, false},
        {"a 0 byte at offset 4095",
         [&] { return fileWith("late.bin", std::string(4095, 'a') + std::string(1, '\0')); }, true, false},
        {"the first 0 byte at offset 4096",
         [&] { return fileWith("later.txt", std::string(4096, 'a') + std::string(1, '\0') + "z"); }, false, true},
        {"text followed by 0 bytes",
         [&] { return fileWith("cut.log", std::string(4096, 'a') + std::string(64 << 10, '\0')); }, false, true},
        {"a sparse file",
         [&] {
             std::string path = fileWith("disk.img", "data");
             EXPECT_EQ(truncate(path.c_str(), int64_t(256) << 20), 0);
             return path;
         },
         true, false},
        {"an empty file", [&] { return fileWith("empty.txt", ""); }, false, true},
        {"a text file", [&] { return fileWith("main.c", "int main;\n"); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.make();
        EXPECT_EQ(Program::isBinaryFile(str(path)), c.binary);
        size_t before = alerts().size();
        EXPECT_TRUE(ctx->openPathAction(str(path)));
        // A binary file is not opened, and the user is told why; nothing else says a word.
        EXPECT_EQ(alerts().size(), before + (c.binary ? 1 : 0));
        if (c.binary && !alerts().empty()) { EXPECT_NE(alerts().back().find("Could not open " + path + ": it holds NUL bytes"), std::string::npos); }
        EXPECT_EQ(ctx->tabBar->indexOf(str(path)) >= 0, c.opens);
        EXPECT_EQ(editorOf(path) != nullptr, c.opens);
        EXPECT_EQ(ctx->pagesByTab->containsKey(str(path)), c.opens);
        if (c.opens) {
            EXPECT_EQ(activeId(), path);
            EXPECT_EQ(ctx->tabBar->findTab(str(path))->title->toStdString(),
                      Vx::IO::File(str(path)).getName()->toStdString());
            EXPECT_FALSE(dirty(path));
        }
    }
}

// The side bars' road (Search, Git, a search hit) refuses what the tree's refuses, and says
// why: a binary file, a folder, a file larger than a tab holds, a missing file.
TEST_F(EditorTabsFixture, TheSideBarRoadRefusesWhatTheTreeRefusesWithTheReason) {
    std::string text = fileWith("notes.txt", "notes\n");
    EXPECT_TRUE(ctx->openTabAction(str(text)));
    ASSERT_EQ(activeId(), text);
    std::string binary = fileWith("data.bin", std::string("\0\1\2", 3));

    struct Case {
        const char* name;
        std::string path;
        std::string alert;
    };
    Vx::IO::File::createDirectory(str(pathOf("dir")));
    std::string huge = fileWith("huge.log", "log\n");
    ASSERT_EQ(truncate(huge.c_str(), int64_t(600) << 20), 0);
    const Case cases[] = {
        {"a binary file", binary, "Could not open " + binary + ": " + RiDir::TextFileFormat::binaryReason()->toStdString()},
        {"a folder", pathOf("dir"), "Could not open " + pathOf("dir") + ": " + pathOf("dir") + " is a folder"},
        {"a file larger than a tab holds", huge, "Could not open " + huge + ": it is 600 MB, more than the 512 MB that a tab holds"},
        {"a missing file", pathOf("gone.c"),
         "Could not open " + pathOf("gone.c") + ": Failed to open file '" + pathOf("gone.c") +
             "' (mode rb): No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program::openDialogCount = 0;
        EXPECT_TRUE(ctx->openTabAction(str(c.path)));
        EXPECT_LT(ctx->tabBar->indexOf(str(c.path)), 0);
        EXPECT_FALSE(editorOf(c.path));
        EXPECT_FALSE(ctx->pagesByTab->containsKey(str(c.path)));
        ASSERT_FALSE(alerts().empty());
        EXPECT_EQ(alerts().back(), c.alert);
        EXPECT_EQ(activeId(), text);
    }
}

// Opening a named pipe waits for a writer: the IDE froze on a click. Only regular files open,
// on both roads, and the user is told what the path is.
// What is no regular file is refused with what it is, and looked at by its name only: the pipe
// and the device are never opened, also through a link (opening a serial line resets the board
// on it, opening a watchdog arms it).
TEST_F(EditorTabsFixture, OnlyRegularFilesOpenAndAPipeADeviceOrASocketSaysWhatItIs) {
    std::string fifo = pathOf("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string socketPath = pathOf("sock");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string toZero = pathOf("zero.txt");
    ASSERT_EQ(symlink("/dev/zero", toZero.c_str()), 0);
    std::string toPipe = pathOf("pipe.txt");
    ASSERT_EQ(symlink(fifo.c_str(), toPipe.c_str()), 0);
    // A device of the test's own (the same as /dev/zero), so that no other program's opens
    // count; only where this user may make one.
    std::string device = pathOf("zero.dev"), toDevice = pathOf("ttyUSB0.txt");
    bool ownDevice = mknod(device.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
    if (ownDevice) {
        ASSERT_EQ(symlink(device.c_str(), toDevice.c_str()), 0);
    }
    VxTest::OpenWatch watch;
    ASSERT_TRUE(watch.add(fifo));
    if (ownDevice) {
        ASSERT_TRUE(watch.add(device));
    }
    struct Case {
        std::string path;
        std::string what;
    };
    std::vector<Case> cases = {
        {fifo, "a named pipe"}, {toPipe, "a named pipe"}, {socketPath, "a socket"}, {"/dev/null", "a device"},
        {toZero, "a device"},
    };
    if (ownDevice) cases.push_back({toDevice, "a device"});
    for (const Case& c : cases) {
        for (bool tree : {true, false}) {
            SCOPED_TRACE(c.path + (tree ? " from the tree" : " from a side bar"));
            Program::openDialogCount = 0;
            size_t before = alerts().size();
            EXPECT_TRUE(tree ? ctx->openPathAction(str(c.path)) : ctx->openTabAction(str(c.path)));
            EXPECT_LT(ctx->tabBar->indexOf(str(c.path)), 0);
            EXPECT_FALSE(editorOf(c.path));
            ASSERT_EQ(alerts().size(), before + 1);
            EXPECT_EQ(alerts().back(),
                      "Could not open " + c.path + ": " + c.path + " is " + c.what + ", not a regular file");
            EXPECT_EQ(watch.opens(), 0) << "opened to be looked at";
        }
    }
    close(fd);
}

// A file whose size says nothing (those of /proc say 0) shows what it holds, also through a
// link to it.
TEST_F(EditorTabsFixture, AFileOfProcShowsWhatItHolds) {
    std::string cpuinfo = pathOf("cpuinfo.txt");
    ASSERT_EQ(symlink("/proc/cpuinfo", cpuinfo.c_str()), 0);
    struct Case {
        std::string path;
        std::string begins;  // its first line, as a plain read gives it
    };
    std::string firstLine;
    std::getline(std::ifstream("/proc/cpuinfo"), firstLine);
    const Case cases[] = {
        {"/proc/self/status", "Name:\t"},
        {cpuinfo, firstLine + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(Vx::IO::File(str(c.path)).getSize(), 0) << "a size that says something";
        EXPECT_TRUE(ctx->openPathAction(str(c.path)));
        ASSERT_TRUE(editorOf(c.path));
        std::string shown = editorOf(c.path)->getText()->toStdString();
        EXPECT_EQ(shown.rfind(c.begins, 0), 0u) << shown.substr(0, 200);
        EXPECT_GT(editorOf(c.path)->getLineCount(), 3);
        EXPECT_FALSE(dirty(c.path));
    }
}

TEST_F(EditorTabsFixture, AnOpenFileIsActivatedAgainNotReread) {
    std::string a = fileWith("a.txt", "disk\n");
    std::string b = fileWith("b.txt", "other\n");
    ctx->openPathAction(str(a));
    Ref<Vx::Uix::TextEditor> editor = editorOf(a);
    type(editor, "typed ");
    writeBytes(a, "changed on disk\n");
    ctx->openPathAction(str(b));
    ASSERT_EQ(activeId(), b);

    ctx->openPathAction(str(a));
    EXPECT_EQ(activeId(), a);
    EXPECT_EQ(editorOf(a).get(), editor.get());
    EXPECT_EQ(editor->getText()->toStdString(), "typed disk\n");
    EXPECT_TRUE(dirty(a));
    EXPECT_EQ(shownPage().get(), ctx->pagesByTab->get(str(a)).get());

    // Another spelling of the same file is another tab with an editor of its own.
    std::string other = scratch + "/./a.txt";
    ctx->openPathAction(str(other));
    EXPECT_EQ(tabIds(), (std::vector<std::string>{a, b, other}));
    EXPECT_NE(editorOf(other).get(), editor.get());
    EXPECT_EQ(editorOf(other)->getText()->toStdString(), "changed on disk\n");
}

TEST_F(EditorTabsFixture, EachFileGetsItsEditorInAPageAndTheEditorIsWired) {
    std::string c = fileWith("main.c", "int x;\n");
    std::string txt = fileWith("notes.txt", "n\n");
    ctx->openPathAction(str(c));
    ctx->openPathAction(str(txt));
    auto colours = [&](const std::string& id) {
        auto editor = Vx::refCast<RiDir::HighlightedTextEditor>(editorOf(id));
        return editor && editor->tokenizer;
    };
    EXPECT_TRUE(colours(c));
    EXPECT_FALSE(colours(txt));
    auto page = Vx::refCast<Vx::Uix::Panel>(ctx->pagesByTab->get(str(c)));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->getChild().get(), editorOf(c).get());

    // With highlighting switched off a C file is painted plain.
    settings->syntaxHighlightingEnabled = false;
    std::string plain = fileWith("plain.c", "int y;\n");
    ctx->openPathAction(str(plain));
    ASSERT_TRUE(editorOf(plain));
    EXPECT_FALSE(colours(plain));

    // The editor's find and save keys reach the find bar's holder and File > Save.
    int finds = 0, nexts = 0;
    ctx->findCallbacks->openFindBar = [&] { return ++finds > 0; };
    ctx->findCallbacks->findNextMatch = [&] { return ++nexts > 0; };
    Ref<Vx::Uix::TextEditor> editor = editorOf(plain);
    ASSERT_EQ(window->getKeyboardFocus().get(), editor.get());
    EXPECT_TRUE(editor->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 6));
    EXPECT_TRUE(editor->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 7));
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(nexts, 1);
    type(editor, "z");
    EXPECT_TRUE(dirty(plain));
    EXPECT_TRUE(editor->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 19));
    EXPECT_FALSE(dirty(plain));
    EXPECT_EQ(readBytes(plain), "zint y;\n");
}

TEST_F(EditorTabsFixture, NewUntitledFilesAreNumberedInTheWorkspaceFolder) {
    struct Case {
        const char* workspace;
        std::vector<const char*> suffixes;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"", {".txt", ".txt"}, {"Untitled-1.txt", "Untitled-2.txt"}},
        {"/w", {".txt", "", ".c"}, {"/w/Untitled-1.txt", "/w/Untitled-2.c"}},
        {"/w/", {".md"}, {"/w/Untitled-1.md"}},
        {"Work:", {".txt"}, {"Work:Untitled-1.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workspace);
        ctx->untitledCounter = make<RiDir::UntitledCounter>();
        for (const std::string& id : tabIds()) ctx->tabBar->closeTab(str(id));
        settings->workspaceFolder = str(c.workspace);
        for (const char* suffix : c.suffixes) EXPECT_TRUE(ctx->newUntitledAction(str(suffix)));
        EXPECT_EQ(tabIds(), c.ids);
        EXPECT_EQ(ctx->untitledCounter->count, static_cast<int32_t>(c.ids.size()));
        for (const std::string& id : c.ids) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(editorOf(id));
            EXPECT_EQ(editorOf(id)->getText()->toStdString(), "");
            EXPECT_FALSE(dirty(id));
            EXPECT_EQ(ctx->tabBar->findTab(str(id))->title->toStdString(),
                      Vx::IO::File(str(id)).getName()->toStdString());
        }
        // Nothing is created until the first Save.
        EXPECT_FALSE(Vx::IO::File(str(c.ids.back())).exists());
    }
    EXPECT_TRUE(ctx->newUntitledAction(nullptr));
    EXPECT_EQ(ctx->untitledCounter->count, 1);
    EXPECT_TRUE(alerts().empty());

    // An untitled name that a file has already opens that file's text.
    settings->workspaceFolder = str(scratch);
    writeBytes(pathOf("Untitled-2.txt"), "kept\n");
    ctx->newUntitledAction(VX_STR(".txt"));
    EXPECT_EQ(editorOf(pathOf("Untitled-2.txt"))->getText()->toStdString(), "kept\n");
    EXPECT_TRUE(ctx->workspaceOpenTest());
    settings->workspaceFolder = String::empty();
    EXPECT_FALSE(ctx->workspaceOpenTest());
}

}  // namespace
}  // namespace EditingTest
