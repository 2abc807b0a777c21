// Packing a platform's layout archive from an extension folder: the merge of shared/ and the
// platform's folder, the manifest, kept modes, refused links and the archive tools' command
// lines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <string>
#include <vector>

#include "extshelf/Publisher.h"
#include "foundation/lang/Exception.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Extshelf::Publisher;
using Vx::Lang::String;

Vx::Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// A path that cannot be opened gives an empty string rather than an error, so a missing log shows
// up as a failed comparison in the test.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the command through the shell and returns its standard output only. The exit status is
// ignored, so a failing tool is noticed by the text it did not print.
std::string capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

class Packing : public testing::Test {
protected:
    VxTest::ScratchFolder scratch;
    std::string root, out;
    // Read when the fixture is constructed, before a test body can change PATH, so TearDown always
    // has the value from before the test.
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";

    void SetUp() override {
        root = scratch.path() + "/ext";
        out = scratch.path() + "/out";
        mkdir(root.c_str(), 0755);
        mkdir(out.c_str(), 0755);
    }
    // PATH belongs to the whole process. Without this, the tests after the one that narrows it
    // would not find zip, unzip or zipinfo.
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

    // Writes one file below the extension folder, creating its parents first and setting the mode
    // last.
    void file(const std::string& relative, const std::string& content, mode_t mode = 0644) {
        std::string path = root + "/" + relative;
        // The search starts behind the slash that follows root, so only folders below it are made:
        // shared/bin/tool creates shared, then shared/bin. A folder that exists already makes
        // mkdir fail, which is harmless here.
        for (size_t at = path.find('/', root.size() + 1); at != std::string::npos; at = path.find('/', at + 1))
            mkdir(path.substr(0, at).c_str(), 0755);
        // The temporary stream is flushed and closed at the end of this statement, so the content
        // is on disk before the mode changes.
        std::ofstream(path, std::ios::binary) << content;
        // Sets the mode explicitly because the umask shapes the one the stream created. A mode
        // without owner write, or with the set-user-ID bit, also has to come after the writing.
        chmod(path.c_str(), mode);
    }

    Vx::Ref<Vx::Json::JsonObject> resource(const std::string& json) { return Publisher::parse(s(json)); }

    // Returns the path of the finished archive. The resource selects platform, name and format,
    // while the manifest becomes extension.json in the archive.
    std::string pack(const std::string& resourceJson, const std::string& manifest = R"({"localName":"demo"})") {
        return Publisher::pack(s(root), resource(resourceJson), Publisher::parse(s(manifest)), s(out))->toStdString();
    }

    // Gives the message of a refused pack, or an empty string when packing succeeded, so a table
    // can hold both outcomes. Exceptions of other types pass through and fail the test.
    std::string packFailure(const std::string& resourceJson) {
        try {
            pack(resourceJson);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return e.message()->toStdString();
        }
        return "";
    }
};

TEST_F(Packing, MergesSharedAndPlatformKeepingModesAndHiddenFiles) {
    // The set-user-ID bit is there to be lost: 04755 goes in and 0755 is expected in the staging
    // folder.
    file("shared/bin/tool", "#!/bin/sh\n", 04755);
    file("shared/.hidden", "h");
    file("shared/readme.txt", "shared readme");
    // A file that collides with the generated manifest. The manifest must win, which the unzip of
    // extension.json below confirms.
    file("shared/extension.json", "{\"stale\":true}");
    // The same name exists in shared/, so this one shows that the platform's file replaces the
    // shared one.
    file("platforms/linux-x64/readme.txt", "linux readme");
    file("platforms/linux-x64/lib/x.so", "x", 0600);
    file("platforms/amigaos/only-amiga", "a");
    // Lies beside shared/ and platforms/, not inside them, and so must stay out of the archive.
    file("version.json", "not packed");

    std::string archive = pack(R"({"platform":"linux-x64","name":"linux.zip","source":"registry"})",
                               R"({"localName":"demo","version":"1.0.0"})");
    EXPECT_EQ(archive, out + "/linux.zip");

    // The zipinfo listing shows the mode and the name of each entry, so one capture serves the
    // checks on both.
    std::string listing = capture("zipinfo '" + archive + "'");
    // If the set-user-ID bit had been kept, the listing would show -rwsr-xr-x for the tool and
    // this text would be absent.
    EXPECT_NE(listing.find("-rwxr-xr-x"), std::string::npos) << listing;
    // The leading space ties the match to the start of the entry name. An entry stored as
    // shared/bin/tool or under the staging folder would not match.
    EXPECT_NE(listing.find(" bin/tool"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" .hidden"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" lib/x.so"), std::string::npos) << listing;
    EXPECT_NE(listing.find("-rw-------"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("only-amiga"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("version.json"), std::string::npos) << listing;
    EXPECT_EQ(capture("unzip -p '" + archive + "' readme.txt"), "linux readme");
    // The comparison is exact, so the manifest must be written compactly and with its keys in the
    // given order.
    EXPECT_EQ(capture("unzip -p '" + archive + "' extension.json"), R"({"localName":"demo","version":"1.0.0"})");

    // The staging folder stays; the set-user-ID bit does not travel.
    struct stat st;
    // ASSERT rather than EXPECT, because st holds nothing usable when stat fails.
    ASSERT_EQ(stat((out + "/stage-linux-x64/bin/tool").c_str(), &st), 0);
    // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits along with the
    // permissions, so a surviving 04000 would make the comparison fail.
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // A second pack of the same platform into the same folder is refused.
    EXPECT_EQ(packFailure(R"({"platform":"linux-x64","name":"other.zip","source":"registry"})"),
              "Cannot create staging folder");
}

TEST_F(Packing, RefusesSymbolicLinksAnywhereInTheTrees) {
    struct Case {
        std::string link, target, platform;
    };
    // A link to a real file deep in the tree, a link whose target does not exist, and a platform
    // folder that is itself a link. The dangling one shows that the refusal does not depend on the
    // target being there. Each case has its own platform, so none can meet another's staging
    // folder.
    const Case cases[] = {
        {"shared/inner/link", "/etc/passwd", "p1"},
        {"shared/dangling", "/nonexistent", "p2"},
        {"platforms/p3", "/etc", "p3"},
    };
    for (const Case& c : cases) {
        // The link's parent folder: shared/inner/link gives shared/inner, and platforms/p3 gives
        // platforms.
        std::string folder = root + "/" + c.link.substr(0, c.link.rfind('/'));
        std::string command = "mkdir -p '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_EQ(symlink(c.target.c_str(), (root + "/" + c.link).c_str()), 0);
        EXPECT_EQ(packFailure(R"({"platform":")" + c.platform + R"(","name":")" + c.platform + R"(.zip"})"),
                  "Symlinks cannot be packaged: " + root + "/" + c.link);
        // The refusal must come before an archive appears under the requested name.
        EXPECT_NE(access((out + "/" + c.platform + ".zip").c_str(), F_OK), 0);
        // Removes the link itself, not its target. Left in place, it would get the next case
        // refused for the wrong path.
        unlink((root + "/" + c.link).c_str());
    }
    // The shared folder itself.
    ASSERT_EQ(std::system(("rm -rf '" + root + "/shared'").c_str()), 0);
    ASSERT_EQ(symlink("/etc", (root + "/shared").c_str()), 0);
    EXPECT_EQ(packFailure(R"({"platform":"p4","name":"p4.zip"})"), "Symlinks cannot be packaged: " + root + "/shared");
}

TEST_F(Packing, FormatsFoldersAndConflicts) {
    file("shared/a", "a");
    file("shared/dir/b", "b");
    // In shared/, dir is a folder, so the platform's file cannot be copied over it.
    file("platforms/clash-file/dir", "file over a folder");
    // The reverse clash: a is a file in shared/, so the platform's folder of that name cannot be
    // created in staging.
    file("platforms/clash-dir/a/c", "folder over a file");
    struct Case {
        std::string resource, message;
    };
    // The format field decides when present: data.bin with zip is packed, x.zip with tgz is
    // refused. Otherwise the ending decides, and its case matters, as PACK.ZIP shows. The two
    // clash messages name different sides, the source file for a failed copy and the staging
    // folder for a failed creation.
    const Case cases[] = {
        {R"({"platform":"p1","name":"pack.tar"})", "Packing supports zip or lha: pack.tar"},
        {R"({"platform":"p2","name":"PACK.ZIP"})", "Packing supports zip or lha: PACK.ZIP"},
        {R"({"platform":"p3","name":"x.zip","format":"tgz"})", "Packing supports zip or lha: x.zip"},
        {R"({"platform":"p4","name":"x.zip","folder":"bin"})",
         "Layout archives must install at the extension root (empty folder): x.zip"},
        {R"({"platform":"p5","name":"data.bin","format":"zip"})", ""},
        {R"({"platform":"clash-file","name":"f.zip"})", "Cannot copy file and permissions: " + root + "/platforms/clash-file/dir"},
        {R"({"platform":"clash-dir","name":"d.zip"})", "Cannot create " + out + "/stage-clash-dir/a"},
    };
    for (const Case& c : cases) EXPECT_EQ(packFailure(c.resource), c.message) << c.resource;
    // Sorted because the order of entries in the archive is not part of the promise. The folder
    // dir/ has an entry of its own.
    EXPECT_EQ(capture("unzip -Z1 '" + out + "/data.bin' | sort"), "a\ndir/\ndir/b\nextension.json\n");

    rmdir((root + "/platforms/none").c_str());
    std::string none = R"({"platform":"none","name":"n.zip"})";
    // One of the two folders is enough, as data.bin above was packed from shared/ alone. The error
    // needs both to be gone.
    std::system(("rm -rf '" + root + "/shared'").c_str());
    EXPECT_EQ(packFailure(none), "No shared/ or platforms/none folder");
}

TEST_F(Packing, RunsTheArchiveToolFromTheSearchPath) {
    file("shared/libs/l", "l");
    file("shared/.hidden", "h");
    file("shared/it's", "quoted");
    std::string bin = scratch.path() + "/bin";
    mkdir(bin.c_str(), 0755);
    std::string log = scratch.path() + "/lha.log";
    // A stand-in lha that records its arguments and its folder and writes the archive.
    std::ofstream(bin + "/lha") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log
                                << "'\npwd >> '" << log << "'\n: > \"$2\"\n";
    chmod((bin + "/lha").c_str(), 0755);
    setenv("PATH", bin.c_str(), 1);

    std::string archive = pack(R"({"platform":"amigaos","name":"amiga.lha"})");
    EXPECT_EQ(archive, out + "/amiga.lha");
    // The log holds one argument per line, followed by the working folder as its last line.
    std::istringstream lines(slurp(log));
    std::string line;
    std::vector<std::string> entries;
    std::getline(lines, line);
    EXPECT_EQ(line, "aq2");
    std::getline(lines, line);
    EXPECT_EQ(line, archive);
    std::string last;
    // Each line is held back until another follows, so the final one, the working folder, ends up
    // in last and not among the entries. For ./a, ./b, /x the entries are ./a and ./b.
    while (std::getline(lines, line)) {
        if (!last.empty()) entries.push_back(last);
        last = line;
    }
    EXPECT_EQ(last, out + "/stage-amigaos");
    // The order in which the folder's names are passed is not fixed, so both sides are compared
    // sorted.
    std::sort(entries.begin(), entries.end());
    // Only top-level names are passed: libs appears once, without libs/l. The hidden file is named
    // explicitly, and the apostrophe arrives intact through the shell.
    EXPECT_EQ(entries, (std::vector<std::string>{"./.hidden", "./extension.json", "./it's", "./libs"}));

    // The shell's own quoting carries the apostrophe; zip is not on this search path.
    EXPECT_EQ(Publisher::archiveCommand(s("zip"), s("/o/it's.zip"), s(out))->toStdString(),
              "zip -q -9 -r '/o/it'\"'\"'s.zip' .");
    EXPECT_EQ(packFailure(R"({"platform":"linux-x64","name":"linux.zip"})"),
              "Archive tool failed for linux.zip; install zip on PATH");
}

}  // namespace
