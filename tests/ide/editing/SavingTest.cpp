// Saving: the unsaved mark, files written back in their own format (unedited files stay byte
// for byte what they were), saves that fail (read-only disk, full disk, a folder in the
// file's place) keep the old file and the mark, untitled files made by their first save, the
// tabs that have nothing to save, and the cursor label.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

#include "foundation/io/File.h"
#include "ide/editing/UntitledCounter.h"
#include "tests/ide/editing/EditorTabsFixture.h"

namespace EditingTest {
namespace {

// The 128 bytes from 0x80 to 0xFF in order. The first, 0x80, cannot begin a UTF-8 sequence, so a
// file that starts with them is not valid UTF-8. The counter is an int because an 8-bit one could
// never pass 0xFF and end the loop.
std::string latin1Upper() {
    std::string all;
    for (int b = 0x80; b <= 0xFF; b++) all.push_back(static_cast<char>(b));
    return all;
}

// A tmpfs of `size` mounted on a new folder for the life of the object (tests run as root).
class SmallDisk {
public:
    SmallDisk(const std::string& path, const char* size) : path_(path) {
        Vx::IO::File::createDirectory(str(path));
        // A refused mount, as without root, only leaves `mounted_` false: the folder is then an
        // ordinary one, and the caller has to ask mounted() before relying on the size limit.
        mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH takes the mount out of the tree even while something still holds a file on
        // it, where a plain unmount would fail as busy.
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly(const char* size) const {
        // A remount changes the flags of the disk already there and keeps its files, so whatever a
        // test needs on it must be written before this call.
        return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, size) == 0;
    }

private:
    std::string path_;
    bool mounted_ = false;
};

// Each file is saved twice: first untouched, when its bytes must not change at all, then with one
// letter typed, when only that letter may be added.
TEST_F(EditorTabsFixture, SavingWritesTheFileBackInItsOwnFormat) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string afterTypingAtTheStart;  // "x" typed before the first character
    };
    // The mark's literals are split because a hex escape takes in every hex digit after it:
    // "\xBFa" would be read as one escape. The typed x belongs after the three bytes of the mark,
    // not before them. The empty file becomes "x" alone, with no line end added.
    const Case cases[] = {
        {"UTF-8 without final newline", "a\nb", "xa\nb"},
        {"UTF-8 with final newline", "a\nb\n", "xa\nb\n"},
        {"CRLF", "a\r\nb\r\n", "xa\r\nb\r\n"},
        {"CRLF and LF mixed", "a\r\nb\n", "xa\r\nb\n"},
        {"lone CR", "a\rb\r", "xa\rb\r"},
        {"ISO-8859-1", latin1Upper() + "\n", "x" + latin1Upper() + "\n"},
        {"empty file", "", "x"},
        {"byte order mark", "\xEF\xBB\xBF" "a\r\n", "\xEF\xBB\xBF" "xa\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case gives it a tab of its own, with the cursor still at the start
        // when the x is typed.
        std::string path = fileWith("file" + std::to_string(n++) + ".txt", c.bytes);
        ctx->openTabAction(str(path));
        ASSERT_EQ(activeId(), path);
        EXPECT_TRUE(ctx->saveAction());
        EXPECT_EQ(readBytes(path), c.bytes);

        Ref<Vx::Uix::TextEditor> editor = editorOf(path);
        type(editor, "x");
        EXPECT_TRUE(dirty(path));
        EXPECT_TRUE(ctx->saveAction());
        EXPECT_FALSE(dirty(path));
        EXPECT_EQ(readBytes(path), c.afterTypingAtTheStart);
    }
    EXPECT_TRUE(alerts().empty());
}

TEST_F(EditorTabsFixture, OnlyASaveClearsTheMark) {
    std::string path = fileWith("a.c", "int a;\n");
    // The mode is set to one a newly made file would not normally get, so that a save which swaps
    // in a new file without carrying the mode over shows up below.
    chmod(path.c_str(), 0640);
    ctx->openPathAction(str(path));
    Ref<Vx::Uix::TextEditor> editor = editorOf(path);
    EXPECT_FALSE(dirty(path));
    type(editor, "/");
    EXPECT_TRUE(dirty(path));
    ctx->saveAction();
    EXPECT_FALSE(dirty(path));
    EXPECT_EQ(readBytes(path), "/int a;\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Undoing back to the saved text marks the tab all the same.
    type(editor, "/");
    // The second "/" made "//int a;"; undo brings back "/int a;", the same text as on disk, and
    // the mark still stays.
    editor->undo();
    EXPECT_EQ(editor->getText()->toStdString(), "/int a;\n");
    EXPECT_TRUE(dirty(path));
}

TEST_F(EditorTabsFixture, AFailedSaveSaysSoKeepsTheFileAndTheMark) {
    SmallDisk readOnly(pathOf("ro"), "size=64k");
    SmallDisk full(pathOf("full"), "size=64k");
    // Both disks are needed. If only one was mounted, its destructor still takes it down on the
    // way out.
    if (!readOnly.mounted() || !full.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    std::string locked = pathOf("ro/locked.c");
    writeBytes(locked, "old\n");
    // The old file had to be written first: after this nothing more can be put on the disk.
    ASSERT_TRUE(readOnly.makeReadOnly("size=64k"));
    std::string crowded = pathOf("full/crowded.c");
    writeBytes(crowded, "old\n");
    std::string replaced = fileWith("replaced.c", "old\n");

    struct Case {
        const char* name;
        std::string path;
        std::function<void(const Ref<Vx::Uix::TextEditor>&)> edit;
        std::string kept;  // the file (or folder) as it stays
        std::string reason;
    };
    const Case cases[] = {
        {"a read-only disk", locked, [](auto& e) { type(e, "new "); }, "old\n", "Read-only file system"},
        {"a full disk", crowded,
         [](auto& e) {
             // 200 * 1024 is 204800 bytes, against 65536 on a disk of 64k, so the write must run
             // out of room.
             e->setText(str(std::string(200 * 1024, 'y')));
             type(e, "z");
         },
         "old\n", "No space left on device"},
        {"a folder in the file's place", replaced, [](auto& e) { type(e, "new "); }, "", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx->openPathAction(str(c.path));
        ASSERT_EQ(activeId(), c.path);
        c.edit(editorOf(c.path));
        // The swap waits until the tab has read the file and been edited; a folder there from the
        // start could not be opened as text.
        if (c.path == replaced) {
            std::remove(replaced.c_str());
            Vx::IO::File::createDirectory(str(replaced));
        }
        // Alerts pile up over the cases, so each is judged by the one it adds.
        size_t before = alerts().size();
        // The result is true although the write failed, so it does not tell whether the file was
        // saved; the alert and the mark do.
        EXPECT_TRUE(ctx->saveAction());
        ASSERT_EQ(alerts().size(), before + 1);
        const std::string alert = alerts().back();
        // rfind from position 0 can match only there, which makes this a test of how the alert
        // begins.
        EXPECT_EQ(alert.rfind("Could not save " + c.path + ": ", 0), 0u) << alert;
        EXPECT_NE(alert.find(c.reason), std::string::npos) << alert;
        EXPECT_TRUE(dirty(c.path));
        // A folder has no bytes to read, so for this case `kept` is unused and the check is that
        // the save did not replace the folder.
        if (c.path == replaced)
            EXPECT_TRUE(Vx::IO::File(str(replaced)).isDirectory());
        else
            EXPECT_EQ(readBytes(c.path), c.kept);
    }
    // Nothing of the failed writes is left behind.
    EXPECT_EQ(Vx::IO::File(str(pathOf("full"))).list()->length(), 1u);
}

TEST_F(EditorTabsFixture, AFileWithNulBytesPastItsFirstBlockSavesBackByteForByte) {
    // The NULs are built by count because a literal with "\0" in it would be cut off there when
    // made into a string. In the UTF-8 case the first NUL comes after 5000 letters and CR LF, at
    // offset 5002; in the other case \xE9 followed by CR is not valid UTF-8.
    const std::string tail = std::string(1, '\0') + "tail\r\n" + std::string(2, '\0');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8", std::string(5000, 'a') + "\r\n" + tail},
        {"ISO-8859-1", std::string(5000, 'a') + "\xE9\r\n" + tail},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = fileWith("nul" + std::to_string(n++) + ".txt", c.bytes);
        ctx->openPathAction(str(path));
        ASSERT_EQ(activeId(), path);
        ctx->saveAction();
        EXPECT_EQ(readBytes(path), c.bytes);
        type(editorOf(path), "b");
        ctx->saveAction();
        EXPECT_TRUE(alerts().empty());
        EXPECT_FALSE(dirty(path));
        EXPECT_EQ(readBytes(path), "b" + c.bytes);
    }
}

TEST_F(EditorTabsFixture, AnUntitledFileIsCreatedByItsFirstSave) {
    settings->workspaceFolder = str(scratch);
    ctx->newUntitledAction(VX_STR(".c"));
    std::string path = pathOf("Untitled-1.c");
    ASSERT_EQ(activeId(), path);
    // The tab has its path before there is any file; only the save makes one.
    EXPECT_FALSE(Vx::IO::File(str(path)).exists());
    type(editorOf(path), "int main(void)\n");
    EXPECT_TRUE(dirty(path));
    ctx->saveAction();
    EXPECT_FALSE(dirty(path));
    EXPECT_EQ(readBytes(path), "int main(void)\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // umask can be read only by setting it, so the lambda sets 0 and at once puts the old value
    // back. With a umask of 022 the expected mode is 0666 & ~022 = 0644: the new file gets the
    // usual rights, not the narrow ones of a temporary file.
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~[] { mode_t m = umask(0); umask(m); return m; }());
}

TEST_F(EditorTabsFixture, TabsWithoutAFileToSaveAreLeftAlone) {
    // Welcome, a diff, then no tab at all: the marked file tab behind them stays as it is.
    std::string path = fileWith("a.c", "a\n");
    ctx->openPathAction(str(path));
    type(editorOf(path), "x");
    // Run with another tab in front: the save reports success, yet the marked file behind it is
    // neither written nor cleared of its mark.
    auto savedNothing = [&] {
        EXPECT_TRUE(ctx->saveAction());
        EXPECT_EQ(readBytes(path), "a\n");
        EXPECT_TRUE(dirty(path));
    };
    {
        SCOPED_TRACE("Welcome");
        ctx->tabBar->openTab(Program::welcomeTabId, VX_STR("Welcome"));
        savedNothing();
    }
    {
        SCOPED_TRACE("a diff");
        Ref<String> diff = str("gitdiff:::" + path);
        // The page is registered under the tab's id before the tab is opened with that id.
        ctx->pagesByTab->set(diff, make<Vx::Uix::Label>(VX_STR("diff")));
        ctx->tabBar->openTab(diff, VX_STR("a.c [diff]"));
        savedNothing();
    }
    // This closes the marked tab too, and its typed x must not reach the disk, as the check of the
    // bytes below shows.
    for (const std::string& id : tabIds()) ctx->tabBar->closeTab(str(id));
    ASSERT_TRUE(activeId().empty());
    EXPECT_TRUE(ctx->saveAction());
    EXPECT_EQ(readBytes(path), "a\n");
    EXPECT_TRUE(alerts().empty());

    // An extension's file editor without a form has no script to run: its save is done.
    Ref<String> form = str(pathOf("model.xyz"));
    ctx->fileEditorTabsByTab->set(form, make<RiDir::Forms::FileEditorTab>());
    ctx->pagesByTab->set(form, make<Vx::Uix::Label>(VX_STR("f")));
    ctx->tabBar->openTab(form, VX_STR("model.xyz"));
    // Nothing was typed here, so the mark is set by hand; a save that counts as done has to clear
    // it, unlike the saves above that left a mark alone.
    ctx->tabBar->setDirty(form, true);
    EXPECT_TRUE(ctx->saveAction());
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(dirty(pathOf("model.xyz")));
}

TEST_F(EditorTabsFixture, TheCursorLabelFollowsTheActiveEditor) {
    std::string path = fileWith("a.c", "ab\ncd\n");
    // A value the editor would not show for this file, so "Ln 1, Col 1" below can only come from
    // opening the tab.
    ctx->lnColLabel->text = str("Ln 9, Col 9");
    ctx->openPathAction(str(path));
    EXPECT_EQ(ctx->lnColLabel->text->toStdString(), "Ln 1, Col 1");
    Ref<Vx::Uix::TextEditor> editor = editorOf(path);
    editor->moveCursorDown();
    editor->moveCursorRight();
    EXPECT_EQ(ctx->lnColLabel->text->toStdString(), "Ln 2, Col 2");
    // A tab counts as one column however wide it is drawn: 2 becomes 3, not the next tab stop.
    type(editor, "\t");
    EXPECT_EQ(ctx->lnColLabel->text->toStdString(), "Ln 2, Col 3");
}

}  // namespace
}  // namespace EditingTest
