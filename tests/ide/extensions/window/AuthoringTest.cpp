// Authoring: a new extension from the template, and the open workspace installed as an
// extension through the Extensions menu's "Install current extension".
#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/TextParser.h"
#include "ide/extensions/window/ExtensionsView.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"
#include "tests/ide/extensions/ArchiveFixtures.h"
#include "tests/support/OpenWatch.h"
#include "tests/support/PipeWatchdog.h"
#include "tests/support/ScratchFolder.h"

namespace ExtensionsTest {
namespace {

using RegistryTest::exists;
using RegistryTest::readFile;
using RegistryTest::writeFile;
using RiDir::Extensions::ExtensionsView;
using Vx::Lang::String;

// The text passes through std::string, so a const char* handed in from a case table must not be
// null.
Vx::Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// Turns a thrown Vx exception into its message, so one EXPECT_EQ can check both that a call failed
// and why. A run that returns normally gives "(no failure)", which keeps it apart from an
// exception whose message is empty. An exception this handler does not match passes through to
// gtest.
std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return e.message()->toStdString();
    }
    return "(no failure)";
}

// Collects what the run writes to standard output. gtest allows one stdout capture at a time, so
// calls must not be nested, and the run has to return normally, because the capture ends on the
// line after it.
std::string printed(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

// Parses the file instead of comparing its text, so a test sees the decoded values: a wrongly
// escaped quote shows up as a parse error or a different name.
Vx::Ref<Vx::Json::JsonObject> manifestAt(const std::string& path) {
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(s(readFile(path))));
    return parser.parse()->asObject();
}

// Gives each test an extension template and an empty parent folder under relative paths. The
// scratch folder is a member, so it is constructed before SetUp writes the first file and
// destroyed after the test body has ended.
class AuthoringTest : public testing::Test {
protected:
    void SetUp() override {
        // Both placeholders stand inside JSON strings here, while main.js below has them in plain
        // script text. A display name with quotes must therefore be escaped in one file and left
        // as it is in the other.
        writeFile("extension-templates/simple-extension/extension.json",
                  R"({"name":"${displayName}","localName":"${localName}","description":"by ${displayName}"})");
        writeFile("extension-templates/simple-extension/main.js", "// ${displayName} (${localName})\n");
        // A file one level down, there to show that the template's subfolders are not copied.
        writeFile("extension-templates/simple-extension/lib/skip.js", "x");
        RegistryTest::sh("mkdir parent");
    }
    VxTest::ScratchFolder scratch;
};

TEST_F(AuthoringTest, NewExtensionFromTheTemplate) {
    // The display name carries everything that could go wrong at once: outer spaces that must be
    // trimmed, quotes and a backslash that must be escaped in JSON, and a placeholder of its own,
    // which comes out as "my-tool". The slash ending "parent/" must not be doubled in the result.
    Vx::Ref<String> folder = ExtensionsView::createFromTemplate(s("  My \"Quoted\" ${localName} \\ Tool "), s("my-tool"), s("parent/"));
    EXPECT_EQ(folder->toStdString(), "parent/my-tool");
    // In the manifest the names stay text: quotes and backslashes do not end the string.
    auto manifest = manifestAt("parent/my-tool/extension.json");
    EXPECT_EQ(manifest->getString(s("name"))->toStdString(), "My \"Quoted\" my-tool \\ Tool");
    EXPECT_EQ(manifest->getString(s("localName"))->toStdString(), "my-tool");
    EXPECT_EQ(readFile("parent/my-tool/main.js"), "// My \"Quoted\" my-tool \\ Tool (my-tool)\n");
    EXPECT_FALSE(exists("parent/my-tool/lib"));
    // The parent is written without its slash this time and still leads to the same folder, which
    // now exists and is refused instead of being written over.
    EXPECT_EQ(failure([] { ExtensionsView::createFromTemplate(s("X"), s("my-tool"), s("parent")); }),
              "Folder already exists: parent/my-tool");

    // Each row spoils one input and keeps the other two valid, so the message names the rule that
    // was hit. A display name of one space counts as empty. The bytes C3 A4 are a letter in UTF-8,
    // yet outside the allowed set, and "../up" would otherwise lead out of the parent.
    struct Case {
        const char* display;
        const char* local;
        const char* parent;
        const char* message;
    } cases[] = {
        {" ", "a", "parent", "Please enter a display name."},
        {"A", "", "parent", "Please enter a folder name."},
        {"A", "my.tool", "parent", "Folder name: letters, digits, '-' or '_' only."},
        {"A", "my tool", "parent", "Folder name: letters, digits, '-' or '_' only."},
        {"A", "\xC3\xA4", "parent", "Folder name: letters, digits, '-' or '_' only."},
        {"A", "../up", "parent", "Folder name: letters, digits, '-' or '_' only."},
        {"A", "ok", "", "Please pick a parent location."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure([&] { ExtensionsView::createFromTemplate(s(c.display), s(c.local), s(c.parent)); }), c.message)
            << c.local;
    // One name with an upper case letter, a lower case letter, an underscore, a dash and a digit
    // covers the accepted set.
    EXPECT_EQ(ExtensionsView::createFromTemplate(s("A"), s("A_b-9"), s("parent"))->toStdString(), "parent/A_b-9");
    // A parent ending in ':' gets no slash, unlike "parent" and "A_b-9" above.
    EXPECT_EQ(ExtensionsView::joinPath(s("RAM:"), s("x"))->toStdString(), "RAM:x");
}

// Follows one workspace through a first install, a refused second one and a later addition to the
// catalog. The steps build on each other: the catalog text checked at the end still holds the
// stanza the first install wrote.
TEST_F(AuthoringTest, InstallCurrentExtensionCopiesTopLevelFilesAndAddsTheCatalogStanza) {
    writeFile("ws/extension.json", R"({"name":"WS","localName":"wstool","permissions":["internet"]})");
    // Each file holds its own name as content, so a file copied under the wrong name would be
    // noticed. The list mixes files to copy, documents to leave out, a dotfile and two files in
    // subfolders.
    for (const char* name : {"README.md", "EXTENSIONS.md", "main.js", ".gitignore", "lib/inner.js", ".git/HEAD"})
        writeFile(std::string("ws/") + name, name);
    // The length is given because the bytes contain a NUL, which would end a plain literal after
    // "PNG". Together with bytes that are not UTF-8, it shows that the copy does not treat files
    // as text.
    writeFile("ws/logo.png", std::string("\x89PNG\0\xff", 6));
    std::string out = printed([] { EXPECT_TRUE(RiDir::Program::attemptInstallCurrentExtension(s("ws"))); });
    EXPECT_EQ(out, "[install] installed extension 'wstool' from ws\n");
    EXPECT_EQ(readFile("extensions/wstool/main.js"), "main.js");
    EXPECT_EQ(readFile("extensions/wstool/.gitignore"), ".gitignore");
    EXPECT_EQ(readFile("extensions/wstool/logo.png"), std::string("\x89PNG\0\xff", 6));
    // The manifest is absent because its text goes into the catalog instead. The marker .installed
    // is absent too, so the refusal of the second install below cannot rest on it.
    for (const char* absent : {"README.md", "EXTENSIONS.md", "extension.json", "lib", ".git", ".installed"})
        EXPECT_FALSE(exists(std::string("extensions/wstool/") + absent)) << absent;
    // No catalog existed before, so the install has to create the whole array around its first
    // stanza.
    EXPECT_EQ(readFile("extensions/all-extensions.json"),
              "[\n  {\"name\":\"WS\",\"localName\":\"wstool\",\"permissions\":[\"internet\"]}\n]\n");
    // The folder left by the first install blocks the second. At this level the failure is a false
    // result and a printed line, not an exception.
    EXPECT_EQ(printed([] { EXPECT_FALSE(RiDir::Program::attemptInstallCurrentExtension(s("ws"))); }),
              "[install] failed: Already installed at extensions/wstool -- uninstall first.\n");

    // A second extension joins the array; text after its last "]" is dropped.
    writeFile("extensions/all-extensions.json", readFile("extensions/all-extensions.json") + "trailing");
    // The catalog now has two "]" characters before "trailing": one closes the permissions, the
    // other the array. Inserting at the last one puts the comma and the new stanza after the first
    // object and not inside its permissions.
    ExtensionsView::appendCatalogStanza(s("{\"localName\":\"two\"}"));
    EXPECT_EQ(readFile("extensions/all-extensions.json"),
              "[\n  {\"name\":\"WS\",\"localName\":\"wstool\",\"permissions\":[\"internet\"]},\n  {\"localName\":\"two\"}\n]\n");
}

// The untouched catalog "[]" is the measure here: it is read again after each bad manifest and
// after the refused stanza, so a partial write would show.
TEST_F(AuthoringTest, BrokenManifestsAndCatalogsChangeNothing) {
    writeFile("extensions/all-extensions.json", "[]");
    // An empty message means that some failure is expected but its wording, which comes from the
    // JSON parser, is not fixed.
    struct Case {
        const char* manifest;
        const char* message;
    } cases[] = {
        {"", "extension.json is empty."},
        {"{not json", ""},
        {"[1]", "JsonValue is not an object"},
        {R"({"name":"x"})", "extension.json: missing or empty localName."},
        {R"({"localName":""})", "extension.json: missing or empty localName."},
        {R"({"localName":"../x"})", "extension install: localName escapes the extensions folder: ../x"},
    };
    for (const Case& c : cases) {
        writeFile("ws/extension.json", c.manifest);
        std::string message = failure([] { ExtensionsView::installFromWorkspace(s("ws")); });
        if (*c.message) EXPECT_EQ(message, c.message) << c.manifest;
        else EXPECT_NE(message, "(no failure)") << c.manifest;
        EXPECT_EQ(readFile("extensions/all-extensions.json"), "[]");
    }
    // From the extensions folder, "../x" leads to this path, so its absence shows that the refused
    // localName created nothing outside.
    EXPECT_FALSE(exists("x"));
    EXPECT_EQ(failure([] { ExtensionsView::installFromWorkspace(s("")); }), "No workspace open.");
    EXPECT_EQ(failure([] { ExtensionsView::installFromWorkspace(s("nowhere")); }),
              "This workspace has no extension.json -- not an extension folder.");
    // A stanza that would make the catalog unreadable is refused before the file is touched.
    EXPECT_NE(failure([] { ExtensionsView::appendCatalogStanza(s("{\"localName\":")); }), "(no failure)");
    EXPECT_EQ(readFile("extensions/all-extensions.json"), "[]");
    // This catalog has no array end to insert before, so the append has to fail by naming the file
    // instead of guessing a place.
    writeFile("extensions/all-extensions.json", "{ no bracket");
    EXPECT_EQ(failure([] { ExtensionsView::appendCatalogStanza(s("{}")); }),
              "Catalog has no closing ']': extensions/all-extensions.json");
}

// The workspace's top-level files go in as an install from an archive does: a named pipe (even
// one named extension.json) is never opened (it is looked at by name) nor waited on, and is named as left out; a sparse
// file keeps its holes; past the archive bounds nothing is installed; and a copy cut short by a
// killed IDE leaves no install folder that would refuse the next try.
TEST_F(AuthoringTest, InstallCurrentExtensionTakesRegularFilesOnlyWithinTheArchiveBounds) {
    // Writes four bytes and then extends the file with truncate, which leaves the rest as a hole:
    // the size is large while hardly any disk blocks are used. The ASSERT leaves the lambda, not
    // the test.
    auto sparse = [](const std::string& path, int64_t size) {
        writeFile(path, "head");
        ASSERT_EQ(truncate(path.c_str(), size), 0);
    };
    writeFile("ws/extension.json", R"({"name":"WS","localName":"wstool"})");
    writeFile("ws/main.js", "main");
    sparse("ws/disk.img", int64_t(64) << 20);
    VxTest::PipeWatchdog pipe("ws/data.fifo");
    ASSERT_TRUE(pipe.made());
    // The watch has to be in place before the install starts, since opens made earlier would not
    // be counted.
    VxTest::OpenWatch watch;
    ASSERT_TRUE(watch.add("ws/data.fifo"));
    std::string out;
    pipe.run([&] { out = printed([] { EXPECT_TRUE(RiDir::Program::attemptInstallCurrentExtension(s("ws"))); }); });
    EXPECT_FALSE(pipe.waited) << "the copy waited on the pipe";
    EXPECT_EQ(watch.opens(), 0) << "the pipe was opened to be looked at";
    EXPECT_EQ(pipe.received, "");
    EXPECT_EQ(out, "[install] left out data.fifo: it is a named pipe, not a regular file\n"
                   "[install] installed extension 'wstool' from ws\n");
    EXPECT_EQ(readFile("extensions/wstool/main.js"), "main");
    EXPECT_FALSE(exists("extensions/wstool/data.fifo"));
    // Size and blocks are compared separately, because a copy with its holes filled has the right
    // size too. On Linux st_blocks counts units of 512 bytes, so the 64 extra blocks allow 32 KiB,
    // while 64 MiB written out would take 131072 blocks.
    struct stat source {}, copy {};
    ASSERT_EQ(stat("ws/disk.img", &source), 0);
    ASSERT_EQ(stat("extensions/wstool/disk.img", &copy), 0);
    EXPECT_EQ(copy.st_size, source.st_size);
    EXPECT_LE(copy.st_blocks, source.st_blocks + 64) << "the holes were written out";

    // The lower limit comes after the first install, which had more files than two to copy or look
    // at. Until now no settings were put in place by this test.
    auto settings = Vx::make<RiDir::Settings>(s(""));
    RiDir::Settings::current = settings;
    settings->extensionUnpackMaxEntries = 2;
    // Each case builds its own "big" folder and names the exact refusal expected.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string message;
    };
    const Case cases[] = {
        {"more bytes than an archive may unpack",
         [&] {
             writeFile("big/extension.json", R"({"localName":"big"})");
             // 300 << 20 is 314572800 bytes, above the limit of 268435456. Since the file is
             // nearly all hole, the refusal shows that the size counts, not the blocks in use.
             sparse("big/disk.img", int64_t(300) << 20);
         },
         "extension install: big holds more than the limit of 268435456 bytes (setting extensionUnpackMaxBytes)"},
        {"more files than an archive may hold",
         [&] {
             writeFile("big/extension.json", R"({"localName":"big"})");
             // Three scripts pass the limit of two whether or not the manifest is counted with
             // them.
             for (const char* name : {"a.js", "b.js", "c.js"}) writeFile(std::string("big/") + name, name);
         },
         "extension install: big holds more than the limit of 2 files (setting extensionUnpackMaxEntries)"},
        {"a manifest that is a named pipe", [&] { ASSERT_EQ(link(pipe.path().c_str(), "big/extension.json"), 0); },
         "This workspace has no extension.json -- not an extension folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each round; otherwise the sparse file of the first case would still
        // trip the byte limit in the second.
        RegistryTest::sh("rm -rf big && mkdir big");
        c.make();
        std::string message;
        // Runs under the watchdog because the last case hard-links the pipe to extension.json:
        // reading that manifest would wait for a writer.
        pipe.run([&] { message = failure([] { ExtensionsView::installFromWorkspace(s("big")); }); });
        EXPECT_FALSE(pipe.waited);
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(exists("extensions/big"));
    }
    // Lifts the limit of two files before the rest of the test, which installs another folder.
    RiDir::Settings::current = nullptr;

    // Killed part way through the copy (here by the file size limit): no install folder is left.
    writeFile("cut/extension.json", R"({"localName":"cut"})");
    // The file is 4 MiB and the child may write 1 MiB to a file, so the kill falls inside this
    // copy.
    writeFile("cut/data.bin", std::string(4 << 20, 'd'));
    // The install runs in a child because the signal ends the whole process; the parent stays to
    // look at what is left on disk.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Passing RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process without
        // unwinding, so no cleanup code runs. The core limit of zero keeps that signal from
        // leaving a core file.
        struct rlimit size {1 << 20, 1 << 20}, core {0, 0};
        setrlimit(RLIMIT_FSIZE, &size);
        setrlimit(RLIMIT_CORE, &core);
        try {
            ExtensionsView::installFromWorkspace(s("cut"));
        } catch (...) {
        }
        // Reached when the signal did not come. _exit skips destructors, so the child cannot
        // remove the scratch folder the parent still uses, and the check on the signal below then
        // fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_FALSE(exists("extensions/cut"));
    // The same install in the parent, without the limit, succeeds: what the killed child left
    // behind does not count as an installed extension.
    EXPECT_EQ(ExtensionsView::installFromWorkspace(s("cut"))->toStdString(), "cut");
    EXPECT_EQ(readFile("extensions/cut/data.bin"), std::string(4 << 20, 'd'));
}

// A file the agent is kept from never lands in the extension's folder, which commands may read:
// another name of the IDE's account is left out and named, a workspace file with two names of
// its own is copied; and an entry swapped for a link to the account while the install runs is
// never followed (the install leaves it out, or fails, or copies what was there).
TEST_F(AuthoringTest, InstallCurrentExtensionNeverCopiesAKeptFile) {
    writeFile("config/account.json", R"({"accessToken":"tok-kept-secret"})");
    writeFile("ws/extension.json", R"({"name":"WS","localName":"wsx"})");
    writeFile("ws/both.txt", "both");
    // A hard link is a regular file with nothing in its own name or type to give it away. The
    // second link lies wholly inside the workspace, so a link count of two is not enough to leave
    // a file out.
    ASSERT_EQ(link("config/account.json", "ws/tokens.json"), 0);
    ASSERT_EQ(link("ws/both.txt", "ws/both-too.txt"), 0);
    std::string out = printed([] { EXPECT_TRUE(RiDir::Program::attemptInstallCurrentExtension(s("ws"))); });
    EXPECT_EQ(out, "[install] left out tokens.json: it is another name of a file that lies in the IDE's own files, "
                   "which is never copied\n[install] installed extension 'wsx' from ws\n");
    EXPECT_FALSE(exists("extensions/wsx/tokens.json"));
    EXPECT_EQ(readFile("extensions/wsx/both-too.txt"), "both");

    // The swap comes at the first open of a workspace file after the manifest's.
    writeFile("race/extension.json", R"({"name":"Race","localName":"race"})");
    // Eight files of 1 MiB give the copy enough work for the swap to land while it is still
    // running.
    for (int i = 0; i < 8; i++) writeFile("race/data" + std::to_string(i) + ".bin", std::string(1 << 20, 'd'));
    writeFile("race/notes.txt", "the user's notes");
    // A link's target is resolved from the folder the link lies in, so "../config" leads from race
    // to the account file.
    ASSERT_EQ(symlink("../config/account.json", "race/swap"), 0);
    // The watch is set up before the thread starts and before the install, so the first open
    // cannot be missed.
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, "race", IN_OPEN), 0);
    std::thread swapper([watch] {
        // The buffer is read as inotify_event structures, so it needs their alignment.
        alignas(inotify_event) char events[4096];
        // Bounded: an install that opens nothing more ends the watch.
        for (int waits = 0, swapped = 0; !swapped && waits < 50; waits++) {
            pollfd ready{watch, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            ssize_t n = read(watch, events, sizeof events);
            if (n <= 0) return;
            for (char* at = events; at < events + n && !swapped;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                // Events on the folder itself carry no name and have len 0, so they are passed
                // over, as is the manifest. The rename replaces notes.txt in one step, so the name
                // exists throughout; if it fails, swapped stays 0 and the next event tries again.
                if (event->len > 0 && std::string(event->name) != "extension.json")
                    swapped = rename("race/swap", "race/notes.txt") == 0;
                // Records vary in length: the name that follows the fixed part takes len bytes,
                // padding included.
                at += sizeof(inotify_event) + event->len;
            }
        }
    });
    // The outcome depends on timing, so the message is kept for the failure text below and not
    // checked itself.
    std::string message = failure([] { ExtensionsView::installFromWorkspace(s("race")); });
    // The thread reads from the descriptor, so it must have ended before the descriptor is closed.
    swapper.join();
    close(watch);
    std::error_code error;
    // With the error_code forms, a missing extensions folder ends the loop instead of throwing,
    // which is right for an install that failed before making one.
    for (auto it = std::filesystem::recursive_directory_iterator("extensions", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // This test follows symbolic links, so a link copied as a link would also be read and its
        // token found.
        if (it->is_regular_file()) {
            EXPECT_EQ(readFile(it->path().string()).find("tok-"), std::string::npos) << it->path() << " " << message;
        }
    }
}

}  // namespace
}  // namespace ExtensionsTest
