// The installer against a fake registry, with archives the tests pack: every format, the
// wrapper folder, hostile members, integrity, the Amiga boot script and uninstall.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Environment.h"
#include "foundation/util/TextParser.h"
#include "ide/extensions/AminetToolDownloader.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/extensions/StagedRelease.h"
#include "tests/ide/extensions/ArchiveFixtures.h"
#include "tests/ide/extensions/RegistryTestText.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/registry/FakeRegistry.h"

namespace RegistryTest {
namespace {

using RiDir::Modules::Extensions::AminetToolDownloader;
using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionManager;
using RiDir::Modules::Extensions::ExtensionResource;
using Vx::Ref;

std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return e.message()->toStdString();
    }
    return "(no failure)";
}

class InstallerTest : public testing::Test {
protected:
    void TearDown() override { ExtensionManager::forcedPlatform = nullptr; }

    Ref<Extension> record(const std::string& localName, const std::string& version) {
        auto ext = Vx::make<Extension>();
        ext->localName = s(localName);
        ext->name = s("Tools");
        ext->version = s(version);
        ext->registryBaseUrl = s(registry.baseUrl());
        return ext;
    }
    // A registry resource whose bytes the fake registry serves, with its published digest.
    Ref<ExtensionResource> served(const Ref<Extension>& ext, const std::string& name, const std::string& format,
                                  const std::string& bytes) {
        auto res = Vx::make<ExtensionResource>();
        res->source = s("registry");
        res->name = s(name);
        res->format = s(format);
        res->size = static_cast<int32_t>(bytes.size());
        auto array = Vx::make<Vx::Lang::Array<uint8_t>>(static_cast<uint32_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), array->data());
        res->sha256 = ExtensionManager::sha256Hex(array);
        registry.resource(escaped(ext->localName->toStdString()), ext->version->toStdString(), "", escaped(name), bytes);
        ext->resources->add(res);
        return res;
    }
    // A name as one segment of a registry address.
    static std::string escaped(const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || std::strchr("-._~", c)) out += static_cast<char>(c);
            else out += "%" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
        }
        return out;
    }
    // The extension folder "tools" (a manifest and bin/run) packed with its wrapper folder.
    std::string packedTools(const std::string& format) {
        std::string manifest = R"({"name":"Tools","menuItems":[{"name":"Run","command":"run"}],"permissions":["internet"]})";
        if (format == "lha") return lhaStored({{"tools/extension.json", manifest}, {"tools/bin/run", "#!/bin/sh\n"}});
        writeFile("src/tools/extension.json", manifest);
        writeFile("src/tools/bin/run", "#!/bin/sh\n");
        std::string archive = scratch.path() + "/packed." + format;
        EXPECT_TRUE(pack(format, "src", "tools", archive));
        std::string bytes = readFile(archive);
        unlink(archive.c_str());
        return bytes;
    }

    VxTest::ScratchFolder scratch;
    VxTest::FakeRegistry registry;
};

TEST_F(InstallerTest, EveryArchiveFormatUnpacksWithItsWrapperLifted) {
    struct Case {
        const char* packer;
        const char* resource;
        const char* format;
    } cases[] = {{"zip", "tools.zip", "ZIP"}, {"tgz", "tools.TGZ", ""}, {"tgz", "t.bin", "tar.gz"},
                 {"tar", "tools.tar", ""}, {"lha", "tools.lha", ""}, {"lha", "tools.lzx", "lzx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        auto ext = record("tools", "1.2");
        ext->path->add(s("bin"));
        ext->permissions->add(s("internet"));
        served(ext, c.resource, c.format, packedTools(c.packer));
        // Staged, nothing is installed yet.
        Ref<RiDir::Modules::Extensions::StagedRelease> staged = ExtensionManager::stageFromResources(ext, {});
        EXPECT_FALSE(exists("extensions/tools"));
        ExtensionManager::commitStaged(staged);
        EXPECT_TRUE(ExtensionManager::isInstalled(ext));
        // Again over the installed files: the wrapper is lifted this time too.
        ExtensionManager::installFromResources(ext);
        EXPECT_EQ(readFile("extensions/tools/bin/run"), "#!/bin/sh\n");
        EXPECT_TRUE(exists("extensions/tools/extension.json"));
        EXPECT_FALSE(exists("extensions/tools/tools"));
        EXPECT_EQ(readFile("extensions/tools/.installed"), "1.2");
        EXPECT_EQ(ExtensionManager::installedVersion(ext)->toStdString(), "1.2");
        EXPECT_FALSE(exists(std::string("tools.dl.") + c.resource));
        // The manifest the archive brought is merged before the marker.
        ASSERT_EQ(ext->menuItems->getSize(), 1);
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(s(readFile("extensions/tools/version.json"))));
        auto version = parser.parse()->asObject();
        EXPECT_EQ(version->getString(s("version"))->toStdString(), "1.2");
        EXPECT_EQ(version->getArray(s("path"))->getString(0)->toStdString(), "bin");
        EXPECT_EQ(version->getArray(s("permissions"))->getString(0)->toStdString(), "internet");
        ExtensionManager::uninstall(ext);
        EXPECT_FALSE(exists("extensions/tools"));
    }
}

TEST_F(InstallerTest, AWrapperHoldingAFolderOfItsOwnNameIsLiftedOnce) {
    writeFile("src/tools/tools/x", "in\n");
    writeFile("src/tools/a", "a\n");
    ASSERT_TRUE(pack("zip", "src", "tools", scratch.path() + "/w.zip"));
    auto ext = record("tools", "1");
    served(ext, "w.zip", "", readFile("w.zip"));
    ExtensionManager::installFromResources(ext);
    EXPECT_EQ(readFile("extensions/tools/tools/x"), "in\n");
    EXPECT_EQ(readFile("extensions/tools/a"), "a\n");
    EXPECT_FALSE(exists("extensions/tools/tools/tools"));
}

TEST_F(InstallerTest, HostileArchivesInstallNothing) {
    writeFile("src/x", "x\n");
    sh("ln -s /etc/passwd src/out");
    sh("mkdir -p src/deep && ln -s ../../.. src/deep/up");
    // A named pipe in the manifest's place would hold whoever reads the manifest for good.
    sh("mkdir -p src/p/tools && mkfifo src/p/tools/extension.json");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"dotdot.zip", (sh("cd src && mkdir -p in && cd in && zip -q ../../z1.zip ../x"), readFile("z1.zip"))},
        {"link.zip", (sh("cd src && zip -q -y ../z2.zip out"), readFile("z2.zip"))},
        {"dotdot.tar", (sh("cd src && tar -cPf ../t1.tar --transform 's|^x$|../x|' x"), readFile("t1.tar"))},
        {"abs.tar", (sh("tar -cPf t2.tar '" + scratch.path() + "/src/x'"), readFile("t2.tar"))},
        {"link.tgz", (sh("cd src && tar -czf ../t3.tgz deep"), readFile("t3.tgz"))},
        {"pipe.tar", (sh("cd src/p && tar -cf ../../t4.tar tools"), readFile("t4.tar"))},
        {"dotdot.lha", lhaStored({{"../x", "bad\n"}})},
        {"abs.lha", lhaStored({{"ok", "fine\n"}, {"/etc/x", "bad\n"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        auto ext = record("tools", "1");
        served(ext, c.name, "", c.bytes);
        std::string message = failure([&] { ExtensionManager::installFromResources(ext); });
        EXPECT_NE(message.find("extension install: archive "), std::string::npos) << message;
        EXPECT_FALSE(exists("extensions/tools/.installed"));
        EXPECT_FALSE(exists("extensions/x") || exists("extensions/tools/x") || exists("extensions/tools/out") ||
                     exists("extensions/tools/ok") || exists("extensions/tools/deep"));
        ExtensionManager::uninstall(ext);
    }
}

// unzip reads wildcards in an archive's path: "tools[1].zip" would be a pattern that names no
// file of the staging folder (or another one). The archive the resource brought is the one
// unpacked.
TEST_F(InstallerTest, AnArchivesNameIsNoPatternToItsTool) {
    writeFile("src/good/tools/from-the-archive", "good\n");
    ASSERT_TRUE(pack("zip", "src/good", "tools", scratch.path() + "/good.zip"));
    auto ext = record("tools", "1");
    served(ext, "tools[1].zip", "", readFile("good.zip"));
    ExtensionManager::installFromResources(ext);
    EXPECT_EQ(readFile("extensions/tools/from-the-archive"), "good\n");
}

// A body that is no archive, or a damaged one: the failure names the tool that failed, the
// resource, the tool's status and, where it is known, what the status means.
TEST_F(InstallerTest, ABodyThatIsNoArchiveFailsTheInstall) {
    ASSERT_TRUE(sh("mkdir -p src/tools && echo hi > src/tools/a && tar -czf whole.tgz -C src tools"));
    ASSERT_TRUE(sh("seq 1 3000 > src/tools/b && cd src && zip -q -0 -r ../whole.zip tools"));
    // The listing reads the central directory, which is whole; a stored member's data is not.
    std::string damaged = readFile("whole.zip");
    damaged[damaged.find("1500\n")] ^= 0x55;
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty.lha", "", "is not a readable lha archive"},
        {"garbage.lha", std::string("\x30\x00-lh5-", 7) + std::string(40, '\xff'), "is not a readable lha archive"},
        {"empty.zip", "", "extension install: unzip cannot list empty.zip: exit status 9 (the archive was not found)"},
        {"cut.tgz", readFile("whole.tgz").substr(0, 30), "extension install: tar cannot list cut.tgz: exit status 2"},
        {"crc.zip", damaged, "extension install: unzip could not unpack crc.zip: exit status 2 (the archive is damaged)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ext = record("tools", "1");
        served(ext, c.name, "", c.bytes);
        std::string message = failure([&] { ExtensionManager::installFromResources(ext); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_FALSE(ExtensionManager::isInstalled(ext));
        ExtensionManager::uninstall(ext);
    }
}

TEST_F(InstallerTest, DownloadsMustMatchWhatWasPublished) {
    ExtensionManager::UnpackLimits limits;
    auto ext = record("tools", "1");
    auto res = served(ext, "tool", "raw", "exact bytes");
    struct Case {
        std::function<void()> change;
        const char* message;
    } cases[] = {
        {[&] { res->size = 3; }, "download tool: 11 bytes, but the published size is 3"},
        {[&] { res->size = 0, res->sha256 = nullptr, limits.maxBytes = 5; }, "download tool: Response body larger than 5 bytes"},
        {[&] { res->sha256 = s(std::string(64, '0')); }, "does not match the published 0000"},
        {[&] { res->source = s("url"), res->url = s("http://example.com/tool"); }, "downloads must use https: http://example.com/tool"},
        {[&] { res->name = s("gone"); }, "download gone -> HTTP 404"},
        {[&] { res->platform = s("amigaos"); }, "no resource for platform "},
        {[&] { res->name = s("../tool"); }, "extension install: name escapes the extensions folder: ../tool"},
        {[&] { res->folder = s("a//b"); }, "resource folder escapes the extension folder: a//b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto saved = Vx::make<ExtensionResource>(*res);
        limits = {};
        c.change();
        std::string message = failure([&] { ExtensionManager::installFromResources(ext, limits); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_FALSE(ExtensionManager::isInstalled(ext));
        EXPECT_FALSE(exists("extensions/tools/tool"));
        *res = *saved;
    }
    // A registry that hangs up without a reply is said to have done so.
    registry.closes("/extensions/tools/v/1//r/tool");
    EXPECT_EQ(failure([&] { ExtensionManager::installFromResources(ext, limits); }),
              "download tool: the server closed the connection without a reply");
    EXPECT_FALSE(exists("extensions/tools/tool"));
    registry.resource("tools", "1", "", "tool", "exact bytes");
    // As published, the raw file lands in place under its own name.
    ExtensionManager::installFromResources(ext);
    EXPECT_EQ(readFile("extensions/tools/tool"), "exact bytes");
}

TEST_F(InstallerTest, UnsafeLocalNamesAreRefused) {
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {{"/x", "escapes"}, {"x/", "escapes"}, {"x//y", "escapes"}, {"a..b", "escapes"},
                 {"x:y", "escapes"}, {".", "escapes"}, {"tools/.", "escapes"}, {"./tools", "escapes"},
                 {"", "is empty"}};
    writeFile("extensions/tools/.installed", "1");
    writeFile("extensions/.installed", "1");
    for (const Case& c : cases) {
        auto ext = record(c.name, "1");
        EXPECT_NE(failure([&] { ExtensionManager::installFolder(ext); }).find(c.message), std::string::npos) << c.name;
        // Asking whether it is installed never fails the caller.
        EXPECT_FALSE(ExtensionManager::isInstalled(ext)) << c.name;
        // Nor does uninstalling one remove another extension or the whole folder.
        ExtensionManager::uninstall(ext);
        EXPECT_TRUE(exists("extensions/tools/.installed")) << c.name;
    }
    // A nested local name names a nested folder, which is no other extension's.
    EXPECT_EQ(ExtensionManager::installFolder(record("vendor/x", "1"))->toStdString(), "extensions/vendor/x");
}

// Every file below the folder with its text, sorted: "path=text\n".
std::string tree(const std::string& folder) {
    std::vector<std::string> lines;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file()) lines.push_back(it->path().string() + "=" + readFile(it->path().string()));
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// An install whose folder lies inside another installed extension's, holds one, or is one under
// another spelling is refused with the reason, whichever way it comes, and changes nothing; the
// names are compared as the platform's file system compares them (without case on the Amiga
// family).
TEST_F(InstallerTest, AnInstallNeverTakesAnotherExtensionsFolder) {
    enum class Way { Registry, Local };
    struct Case {
        const char* name;
        const char* platform;
        Way way;
        const char* reason;  // "" where the install goes ahead
    } cases[] = {
        {"trusted/scripts", "linux-x64", Way::Registry, "extensions/trusted/scripts lies inside extensions/trusted, the folder of the installed extension trusted"},
        {"trusted/new", "linux-x64", Way::Registry, "extensions/trusted/new lies inside extensions/trusted"},
        {"trusted/scripts", "linux-x64", Way::Local, "extensions/trusted/scripts lies inside extensions/trusted"},
        {"Trusted/Scripts", "amigaos4", Way::Registry, "extensions/Trusted/Scripts lies inside extensions/trusted"},
        {"TRUSTED", "morphos", Way::Registry, "extensions/TRUSTED is, in another spelling, extensions/trusted"},
        {"vendor", "linux-x64", Way::Registry, "extensions/vendor holds extensions/vendor/a, the folder of the installed extension vendor/a"},
        {"Vendor", "amigaos4", Way::Local, "extensions/Vendor holds extensions/vendor/a"},
        {"Trusted/scripts", "linux-x64", Way::Registry, ""},
        {"vendor/b", "linux-x64", Way::Registry, ""},
        // Through a link in the extensions folder to an extension the user keeps elsewhere.
        {"linked/scripts", "linux-x64", Way::Local, "extensions/linked/scripts lies inside extensions/linked, the folder of the installed extension linked"},
        {"linked/scripts", "linux-x64", Way::Registry, "extensions/linked/scripts lies inside extensions/linked"},
        {"Linked", "amigaos4", Way::Registry, "extensions/Linked is, in another spelling, extensions/linked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + c.platform);
        sh("rm -rf extensions dev S:ostrelExtensions");
        writeFile("extensions/trusted/extension.json", R"({"name":"Trusted","permissions":["system.execute"]})");
        writeFile("extensions/trusted/scripts/status.js", "trusted's own");
        writeFile("extensions/trusted/.installed", "1.0");
        writeFile("extensions/vendor/a/.installed", "1.0");
        writeFile("dev/linked/.installed", "1.0");
        writeFile("dev/linked/scripts/status.js", "linked's own");
        sh("ln -s ../dev/linked extensions/linked");
        const std::string before = tree("extensions") + tree("dev");
        ExtensionManager::forcedPlatform = s(c.platform);
        auto ext = record(c.name, "2.0");
        std::string message;
        if (c.way == Way::Registry) {
            served(ext, "status.js", "raw", "the package's");
            message = failure([&] { ExtensionManager::installFromResources(ext); });
        } else {
            message = failure([&] { ExtensionManager::installLocal(ext); });
        }
        ExtensionManager::forcedPlatform = nullptr;
        if (!*c.reason) {
            EXPECT_EQ(message, "(no failure)");
            EXPECT_EQ(readFile("extensions/" + std::string(c.name) + "/status.js"), "the package's");
            continue;
        }
        EXPECT_EQ(message.rfind("extension install: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(tree("extensions") + tree("dev"), before);
        EXPECT_EQ(registry.count("/extensions/" + escaped(c.name) + "/v/2.0//r/status.js"), 0);
    }
}

// A release staged before another extension took a folder around or inside its own is refused
// at the commit, and the extension installed meanwhile keeps its files.
TEST_F(InstallerTest, ACommitLooksAgainAtTheFoldersAroundIt) {
    auto ext = record("late/x", "1");
    served(ext, "run", "raw", "the package's");
    Ref<RiDir::Modules::Extensions::StagedRelease> staged = ExtensionManager::stageFromResources(ext, {});
    writeFile("extensions/late/run", "late's own");
    ExtensionManager::markInstalled(record("late", "1"));
    EXPECT_EQ(failure([&] { ExtensionManager::commitStaged(staged); }),
              "extension install: extensions/late/x lies inside extensions/late, the folder of the installed extension late");
    EXPECT_EQ(tree("extensions/late"), "extensions/late/.installed=1\nextensions/late/run=late's own\n");
}

// Names and links an installer must judge by what they lead to. A release never brings a file
// of the marker's name, at any depth; an id, a resource name or folder that begins a part with
// the installer's own ".ostrel-" is refused, and so is one longer than the file system takes,
// each before anything is fetched or made and with the reason whole; a name that is the user's
// link to an installed extension is that extension's folder (installed, but nothing installs
// into it and uninstalling it removes the link alone); and an archive's link is judged where
// it lands once the wrapper folder is lifted.
TEST_F(InstallerTest, NamesAndLinksAreJudgedByWhatTheyLeadTo) {
    std::string deep;
    for (int i = 0; i < 20; i++) deep += (i ? "/" : "") + std::string(250, 'd');
    auto zipOf = [&](const std::string& top, const std::function<void()> fill) {
        sh("rm -rf pkg pkg.zip");
        fill();
        EXPECT_TRUE(pack("zip", "pkg", top, scratch.path() + "/pkg.zip"));
        return readFile("pkg.zip");
    };
    struct Case {
        std::string what;
        std::string localName;
        // What the registry serves for the record.
        std::function<void(const Ref<Extension>&)> release;
        // "" where the release installs.
        std::string refusal;
        // What holds after the install or its refusal.
        std::function<void(const Ref<Extension>&)> after;
    } cases[] = {
        {"a marker below the release's top", "host",
         [&](const Ref<Extension>& ext) {
             served(ext, "host.zip", "", zipOf("host", [] {
                        writeFile("pkg/host/extension.json", R"({"name":"Host"})");
                        writeFile("pkg/host/sub/.installed", "9.9");
                        writeFile("pkg/host/sub/deeper/.installed", "9.9");
                        writeFile("pkg/host/sub/run", "run");
                    }));
         },
         "",
         [&](const Ref<Extension>& ext) {
             EXPECT_EQ(tree("extensions/host"), "extensions/host/.installed=1\nextensions/host/extension.json={\"name\":\"Host\"}\n"
                                                "extensions/host/sub/run=run\n");
             // Updates are no other extension's folder, and uninstalling leaves nothing.
             ExtensionManager::installFromResources(ext);
             ExtensionManager::uninstall(ext);
             EXPECT_FALSE(exists("extensions/host"));
         }},
        {"a raw marker in a resource folder", "host",
         [&](const Ref<Extension>& ext) { served(ext, ".installed", "raw", "9.9")->folder = s("sub"); },
         "extension install: resource .installed would bring a file named like the install marker", nullptr},
        {"an id of the installer's staging folders", ".ostrel-stage-aB3dE9",
         [&](const Ref<Extension>& ext) { served(ext, "run", "raw", "x"); },
         "extension install: localName begins a part with \".ostrel-\", which the installer keeps for its own "
         "folders: .ostrel-stage-aB3dE9",
         nullptr},
        {"an id of the unpacking folders", "vendor/.ostrel-unpack-x",
         [&](const Ref<Extension>& ext) { served(ext, "run", "raw", "x"); },
         "extension install: localName begins a part with \".ostrel-\", which the installer keeps for its own "
         "folders: vendor/.ostrel-unpack-x",
         nullptr},
        {"a resource named like a download", "tools",
         [&](const Ref<Extension>& ext) { served(ext, ".ostrel-dl-tools.zip", "raw", "x"); },
         "extension install: name begins a part with \".ostrel-\", which the installer keeps for its own folders: "
         ".ostrel-dl-tools.zip",
         nullptr},
        {"a resource folder named like an unpacking folder", "tools",
         [&](const Ref<Extension>& ext) { served(ext, "run", "raw", "x")->folder = s(".ostrel-unpack-data"); },
         "resource folder begins a part with \".ostrel-\", which the installer keeps for its own folders: "
         ".ostrel-unpack-data",
         nullptr},
        {"an id with a part longer than a file name", std::string(300, 'n'),
         [&](const Ref<Extension>& ext) { served(ext, "run", "raw", "x"); },
         "extension install: localName has a part of 300 bytes, more than the 255 a file name may have: " +
             std::string(60, 'n') + "\xE2\x80\xA6 (300 bytes)",
         nullptr},
        {"an id of 20 parts of 250 bytes", deep, [&](const Ref<Extension>& ext) { served(ext, "run", "raw", "x"); },
         "extension install: localName is 5019 bytes long, more than the limit of 1024: " + std::string(60, 'd') +
             "\xE2\x80\xA6 (5019 bytes)",
         nullptr},
        {"the user's link to an installed extension", "alias",
         [&](const Ref<Extension>& ext) { served(ext, "run", "raw", "the package's"); },
         "extension install: extensions/alias leads, through a link, to extensions/trusted, the folder of the "
         "installed extension trusted",
         [&](const Ref<Extension>& ext) {
             EXPECT_TRUE(ExtensionManager::isInstalled(ext));
             ExtensionManager::uninstall(ext);
             EXPECT_FALSE(exists("extensions/alias"));
             EXPECT_EQ(tree("extensions"), "extensions/trusted/.installed=1.0\nextensions/trusted/run=trusted's\n");
         }},
        {"the user's link to the extensions folder", "all",
         [&](const Ref<Extension>& ext) { served(ext, "run", "raw", "the package's"); },
         "extension install: extensions/all leads, through a link, to the extensions folder itself",
         [&](const Ref<Extension>& ext) {
             ExtensionManager::uninstall(ext);
             EXPECT_EQ(tree("extensions"), "extensions/trusted/.installed=1.0\nextensions/trusted/run=trusted's\n");
         }},
        {"a wrapper's link to its parent", "wrapped",
         [&](const Ref<Extension>& ext) {
             served(ext, "wrapped.zip", "", zipOf("wrapped", [] {
                        writeFile("pkg/wrapped/extension.json", "{}");
                        sh("ln -s .. pkg/wrapped/up");
                    }));
         },
         "extension install: archive link leads out of the extension folder: up",
         [&](const Ref<Extension>&) { EXPECT_FALSE(exists("extensions/wrapped")); }},
        {"the same link in a resource folder", "wrapped",
         [&](const Ref<Extension>& ext) {
             served(ext, "wrapped.zip", "", zipOf("wrapped", [] {
                        writeFile("pkg/wrapped/extension.json", "{}");
                        sh("ln -s .. pkg/wrapped/up");
                    }))->folder = s("docs");
         },
         "",
         [&](const Ref<Extension>&) {
             char target[16] = {};
             EXPECT_EQ(readlink("extensions/wrapped/docs/up", target, sizeof target - 1), 2);
             EXPECT_STREQ(target, "..");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sh("rm -rf extensions");
        writeFile("extensions/trusted/.installed", "1.0");
        writeFile("extensions/trusted/run", "trusted's");
        sh("ln -s trusted extensions/alias && ln -s . extensions/all");
        const size_t asked = registry.targets().size();
        auto ext = record(c.localName, "1");
        c.release(ext);
        std::string message = failure([&] { ExtensionManager::installFromResources(ext); });
        EXPECT_EQ(message, c.refusal.empty() ? "(no failure)" : c.refusal);
        if (!c.refusal.empty()) {
            // Refused before anything was fetched (but an archive, which is judged unpacked)
            // or made.
            if (c.refusal.find("archive") == std::string::npos) { EXPECT_EQ(registry.targets().size(), asked) << message; }
            EXPECT_EQ(listing("extensions"), "alias\nall\ntrusted\n");
            EXPECT_EQ(tree("extensions/trusted"), "extensions/trusted/.installed=1.0\nextensions/trusted/run=trusted's\n");
        }
        if (c.after) c.after(ext);
    }
}

// Uninstalling one extension never removes another's files: a nested neighbour stays whole, an
// extension around a nested one keeps it, a folder inside another's stays (only its own marker
// goes), and another's folder under another spelling is left alone.
TEST_F(InstallerTest, UninstallingLeavesEveryOtherExtensionsFiles) {
    // The extension kept elsewhere, which extensions/linked links to, with "linked/scripts"
    // marked inside it.
    const char* linkedWhole = "dev/linked/.installed=1\ndev/linked/scripts/.installed=1\ndev/linked/scripts/status.js=linked\n";
    struct Case {
        const char* name;
        const char* platform;
        const char* left;
        const char* leftLinked;
    } cases[] = {
        {"vendor/a", "linux-x64",
         "extensions/tools/.installed=1\nextensions/tools/bin/run=tools\nextensions/tools/x/.installed=1\n"
         "extensions/tools/x/bin/run=x\nextensions/vendor/b/.installed=1\nextensions/vendor/b/run=b\n", linkedWhole},
        {"tools", "linux-x64",
         "extensions/tools/x/.installed=1\nextensions/tools/x/bin/run=x\nextensions/vendor/a/.installed=1\n"
         "extensions/vendor/a/run=a\nextensions/vendor/b/.installed=1\nextensions/vendor/b/run=b\n", linkedWhole},
        {"tools/x", "linux-x64",
         "extensions/tools/.installed=1\nextensions/tools/bin/run=tools\nextensions/tools/x/bin/run=x\n"
         "extensions/vendor/a/.installed=1\nextensions/vendor/a/run=a\nextensions/vendor/b/.installed=1\n"
         "extensions/vendor/b/run=b\n", linkedWhole},
        {"TOOLS", "amigaos4",
         "extensions/TOOLS/.installed=1\nextensions/tools/.installed=1\nextensions/tools/bin/run=tools\n"
         "extensions/tools/x/.installed=1\nextensions/tools/x/bin/run=x\nextensions/vendor/a/.installed=1\n"
         "extensions/vendor/a/run=a\nextensions/vendor/b/.installed=1\nextensions/vendor/b/run=b\n", linkedWhole},
        // Inside another extension through the link: only its own marker goes.
        {"linked/scripts", "linux-x64",
         "extensions/tools/.installed=1\nextensions/tools/bin/run=tools\nextensions/tools/x/.installed=1\n"
         "extensions/tools/x/bin/run=x\nextensions/vendor/a/.installed=1\nextensions/vendor/a/run=a\n"
         "extensions/vendor/b/.installed=1\nextensions/vendor/b/run=b\n",
         "dev/linked/.installed=1\ndev/linked/scripts/status.js=linked\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sh("rm -rf extensions dev");
        // As an earlier build could install them: "tools/x" inside "tools".
        for (const char* name : {"tools", "tools/x", "vendor/a", "vendor/b"}) writeFile("extensions/" + std::string(name) + "/.installed", "1");
        for (const char* name : {"dev/linked/.installed", "dev/linked/scripts/.installed"}) writeFile(name, "1");
        writeFile("dev/linked/scripts/status.js", "linked");
        sh("ln -s ../dev/linked extensions/linked");
        writeFile("extensions/tools/bin/run", "tools");
        writeFile("extensions/tools/x/bin/run", "x");
        writeFile("extensions/vendor/a/run", "a");
        writeFile("extensions/vendor/b/run", "b");
        // On a file system that folds case this folder is "tools"; here it stands for the name.
        if (std::string(c.platform) == "amigaos4") writeFile("extensions/TOOLS/.installed", "1");
        ExtensionManager::forcedPlatform = s(c.platform);
        // The Amiga family's Delete, as the file layer would run it.
        writeFile("bin/Delete", "#!/bin/sh\nrm -rf \"$1\"\n");
        sh("chmod +x bin/Delete");
        std::string path = Vx::Lang::Environment::get(s("PATH"))->toStdString();
        Vx::Lang::Environment::set(s("PATH"), s(scratch.path() + "/bin:" + path));
        ExtensionManager::uninstall(record(c.name, "1"));
        Vx::Lang::Environment::set(s("PATH"), s(path));
        ExtensionManager::forcedPlatform = nullptr;
        EXPECT_EQ(tree("extensions"), c.left);
        EXPECT_EQ(tree("dev"), c.leftLinked);
    }
}

TEST_F(InstallerTest, AStagedReleaseChangesNothingInstalledUntilItIsCommitted) {
    auto old = record("tools", "1.0");
    writeFile("extensions/tools/extension.json", R"({"name":"Tools"})");
    writeFile("extensions/tools/bin/run", "old\n");
    writeFile("extensions/tools/data/notes.txt", "the user's\n");
    ExtensionManager::markInstalled(old);
    auto ext = record("tools", "1.2");
    served(ext, "tools.zip", "", packedTools("zip"));
    {
        Ref<RiDir::Modules::Extensions::StagedRelease> staged = ExtensionManager::stageFromResources(ext, {});
        // The release's manifest is read from the staging folder; its menu item runs a command
        // line, which asks for running it.
        EXPECT_EQ(texts(ext->permissions), (std::vector<std::string>{"internet", "system.execute"}));
        // Declined: dropping the release removes it and leaves 1.0 whole.
    }
    EXPECT_EQ(ExtensionManager::installedVersion(old)->toStdString(), "1.0");
    EXPECT_EQ(readFile("extensions/tools/bin/run"), "old\n");
    EXPECT_EQ(readFile("extensions/tools/extension.json"), R"({"name":"Tools"})");
    EXPECT_EQ(listing("extensions"), "tools\n");
    // Committed: the new files, the extension's own data kept.
    ExtensionManager::commitStaged(ExtensionManager::stageFromResources(ext, {}));
    EXPECT_EQ(ExtensionManager::installedVersion(ext)->toStdString(), "1.2");
    EXPECT_EQ(readFile("extensions/tools/bin/run"), "#!/bin/sh\n");
    EXPECT_EQ(readFile("extensions/tools/data/notes.txt"), "the user's\n");
    EXPECT_EQ(listing("extensions"), "tools\n");
    EXPECT_FALSE(exists("tools.dl.tools.zip"));
}

TEST_F(InstallerTest, AReleaseNeverMarksItselfInstalled) {
    // A release that brings its own marker: in its wrapper folder, at the top of the archive,
    // or as a raw file.
    writeFile("src/tools/extension.json", R"({"name":"Tools","permissions":["internet"]})");
    writeFile("src/tools/.installed", "9.9");
    ASSERT_TRUE(pack("zip", "src", "tools", scratch.path() + "/wrapped.zip"));
    ASSERT_TRUE(sh("cd src/tools && tar -cf '" + scratch.path() + "/flat.tar' .installed extension.json"));
    struct Case {
        const char* name;
        const char* format;
        std::string bytes;
    } cases[] = {{"tools.zip", "", readFile("wrapped.zip")}, {"tools.tar", "", readFile("flat.tar")},
                 {".installed", "raw", "9.9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ext = record("tools", "1.2");
        served(ext, c.name, c.format, c.bytes);
        // A raw marker is refused; an archive's is left out of the staged release.
        Ref<RiDir::Modules::Extensions::StagedRelease> staged;
        std::string message = failure([&] { staged = ExtensionManager::stageFromResources(ext, {}); });
        EXPECT_EQ(message, c.format[0] ? "extension install: resource .installed would bring a file named like the install marker"
                                       : "(no failure)");
        if (staged) { EXPECT_FALSE(exists(staged->folder->toStdString() + "/.installed")); }
        staged = nullptr;
        EXPECT_FALSE(ExtensionManager::isInstalled(ext));
    }
}

// An update's commit ended at each of its steps, as a kill would end it: the extension folder
// holds the old version or the new one, each whole, and the next start-up's sweep leaves
// nothing else behind.
TEST_F(InstallerTest, AnUpdateKilledAtEachStepLeavesOneWholeVersion) {
    for (const char* step : {"copied", "marked", "swapped", "removed"}) {
        for (bool update : {true, false}) {
            SCOPED_TRACE(std::string(step) + (update ? " update" : " first install"));
            if (update) {
                writeFile("extensions/tools/bin/run", "old\n");
                writeFile("extensions/tools/data/own", "kept\n");
                ExtensionManager::markInstalled(record("tools", "1.0"));
            }
            auto ext = record("tools", "1.2");
            served(ext, "tools.zip", "", packedTools("zip"));
            Ref<RiDir::Modules::Extensions::StagedRelease> staged = ExtensionManager::stageFromResources(ext, {});
            writeFile("tools.dl.tools.zip", "an older installer's download");
            std::fflush(nullptr);
            pid_t child = fork();
            if (child == 0) {
                ExtensionManager::exitAtStep = step;
                try {
                    ExtensionManager::commitStaged(staged);
                } catch (...) {
                    _exit(1);
                }
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_EQ(WEXITSTATUS(status), 86);
            staged->abandon();
            std::string marker = readFile("extensions/tools/.installed");
            if (marker == "1.2") {
                EXPECT_EQ(readFile("extensions/tools/bin/run"), "#!/bin/sh\n");
                EXPECT_TRUE(exists("extensions/tools/extension.json"));
                if (update) { EXPECT_EQ(readFile("extensions/tools/data/own"), "kept\n"); }
            } else if (update) {
                EXPECT_EQ(marker, "1.0");
                EXPECT_EQ(readFile("extensions/tools/bin/run"), "old\n");
                EXPECT_FALSE(exists("extensions/tools/extension.json"));
            } else {
                EXPECT_FALSE(exists("extensions/tools"));
            }
            ExtensionManager::sweepLeftovers();
            EXPECT_EQ(listing("extensions"), exists("extensions/tools") ? "tools\n" : "");
            EXPECT_FALSE(exists("tools.dl.tools.zip"));
            sh("rm -rf extensions");
        }
    }
}

TEST_F(InstallerTest, TheSweepLeavesWhatARunningInstallerHolds) {
    auto ext = record("tools", "1.2");
    served(ext, "tools.zip", "", packedTools("zip"));
    Ref<RiDir::Modules::Extensions::StagedRelease> held = ExtensionManager::stageFromResources(ext, {});
    Ref<RiDir::Modules::Extensions::StagedRelease> left = ExtensionManager::stageFromResources(ext, {});
    left->abandon();
    sh("mkdir -p extensions/other/.ostrel-unpack-abc123 && touch extensions/other/.ostrel-unpack-abc123/x");
    sh("mkdir -p keep.dl.folder && touch plain.txt");
    ExtensionManager::sweepLeftovers();
    EXPECT_TRUE(exists(held->folder->toStdString() + "/bin/run"));
    EXPECT_FALSE(exists(left->folder->toStdString()));
    EXPECT_FALSE(exists("extensions/other/.ostrel-unpack-abc123"));
    EXPECT_TRUE(exists("keep.dl.folder") && exists("plain.txt"));
    // The catalog never takes a staging folder for an extension, marker or not.
    writeFile(held->folder->toStdString() + "/.installed", "1.2");
    auto catalog = Vx::make<RiDir::Modules::Extensions::ExtensionCatalog>();
    catalog->loadInstalled(s("extensions"));
    EXPECT_EQ(catalog->entries->getSize(), 0);
    held->discard();
    EXPECT_EQ(listing("extensions"), "other\n");
}

// A zip whose headers declare each member 1 byte long, whatever it really holds.
std::string lyingZip(const std::string& bytes) {
    std::string out = bytes;
    for (size_t at = 0; (at = out.find("PK\x03\x04", at)) != std::string::npos; at += 4) out.replace(at + 22, 4, "\x01\0\0\0", 4);
    for (size_t at = 0; (at = out.find("PK\x01\x02", at)) != std::string::npos; at += 4) out.replace(at + 24, 4, "\x01\0\0\0", 4);
    return out;
}

TEST_F(InstallerTest, ArchivesPastTheUnpackLimitsInstallNothing) {
    ASSERT_TRUE(sh("mkdir -p src/tools && head -c 3000000 /dev/zero > src/tools/big && cd src && zip -q -r ../bomb.zip tools"));
    ASSERT_TRUE(sh("mkdir -p src/many/tools && cd src/many && for i in $(seq 1 30); do touch tools/f$i; done && tar -czf ../../many.tgz tools"));
    ASSERT_TRUE(sh("cd src && for i in 1 2 3; do head -c 600000 /dev/zero > tools/part$i; done && zip -q -r ../parts.zip tools"));
    struct Case {
        const char* name;
        std::string bytes;
        int64_t maxBytes;
        int64_t maxEntries;
        const char* message;
    } cases[] = {
        // Refused by what the listing declares, before anything is unpacked.
        {"bomb.zip", readFile("bomb.zip"), 1000000, 20000, "bomb.zip unpacks to more than the limit of 1000000 bytes (setting extensionUnpackMaxBytes)"},
        {"many.tgz", readFile("many.tgz"), 1000000, 10, "many.tgz holds more than the limit of 10 entries (setting extensionUnpackMaxEntries)"},
        {"bomb.lha", lhaStored({{"tools/a", std::string(5000, 'x')}}), 4000, 20000, "unpacks to more than the limit of 4000 bytes"},
        // A listing that lies: the file size limit ends the tool, or the watch of the total.
        {"lying.zip", lyingZip(readFile("bomb.zip")), 1000000, 20000, "unpacks to more than the limit of 1000000 bytes"},
        {"parts.zip", lyingZip(readFile("parts.zip")), 4000000, 20000, "unpacks to more than the limit of 4000000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ext = record("tools", "1");
        served(ext, c.name, "", c.bytes);
        ExtensionManager::UnpackLimits limits;
        limits.maxBytes = c.maxBytes;
        limits.maxEntries = c.maxEntries;
        std::string message = failure([&] { ExtensionManager::installFromResources(ext, limits); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_FALSE(exists("extensions/tools"));
        EXPECT_EQ(listing("extensions"), "");
    }
    // Within the limits the same archive installs.
    auto ext = record("tools", "1");
    served(ext, "bomb.zip", "", readFile("bomb.zip"));
    ExtensionManager::installFromResources(ext);
    EXPECT_TRUE(exists("extensions/tools/big"));
}

TEST_F(InstallerTest, MarkerStates) {
    auto ext = record("tools", "");
    sh("mkdir extensions");
    ExtensionManager::markInstalled(ext);
    EXPECT_EQ(readFile("extensions/tools/.installed"), "installed");
    EXPECT_EQ(ExtensionManager::installedVersion(ext)->toStdString(), "");
    EXPECT_FALSE(exists("extensions/tools/version.json"));
    writeFile("extensions/tools/.installed", "  1.4 \n");
    EXPECT_EQ(ExtensionManager::installedVersion(ext)->toStdString(), "1.4");
    unlink("extensions/tools/.installed");
    sh("mkdir extensions/tools/.installed");
    EXPECT_FALSE(ExtensionManager::isInstalled(ext));
}

// Fake AmigaDOS commands on the search path: each logs its name and arguments.
class AmigaInstallerTest : public InstallerTest {
protected:
    void SetUp() override {
        ExtensionManager::forcedPlatform = s("amigaos4");
        RiDir::Modules::Extensions::ExtensionGrants::reload();
        for (const char* command : {"Protect", "Execute", "Delete"})
            writeFile("bin/" + std::string(command), std::string("#!/bin/sh\necho \"") + command + " $*\" >> '" +
                                                         scratch.path() + "/commands.log'\n");
        sh("chmod +x bin/*");
        oldPath = Vx::Lang::Environment::get(s("PATH"));
        Vx::Lang::Environment::set(s("PATH"), s(scratch.path() + "/bin:" + oldPath->toStdString()));
    }
    void TearDown() override {
        Vx::Lang::Environment::set(s("PATH"), oldPath);
        RiDir::Modules::Extensions::ExtensionGrants::reload();
        InstallerTest::TearDown();
    }
    // The user's grant of running commands, as an install that asked stores it.
    static void grantExecute(const char* localName) {
        auto keys = Vx::make<Extension::TextList>();
        keys->add(s("system.execute"));
        RiDir::Modules::Extensions::ExtensionGrants::reload();
        RiDir::Modules::Extensions::ExtensionGrants::grant(s(localName), keys);
    }
    Ref<Vx::Lang::String> oldPath;
};

TEST_F(AmigaInstallerTest, BootScriptAddsToolFoldersAndRuns) {
    auto ext = record("tools", "2");
    ext->path->add(s("bin"));
    ext->path->add(s("."));
    ext->onInstall->add(s("Assign TOOLS: ostrel:extensions/tools"));
    ext->onInstall->add(s("Path \"ostrel:extensions/tools/bin\" ADD"));
    served(ext, "run me", "raw", "code");
    grantExecute("tools");
    ExtensionManager::installFromResources(ext);
    EXPECT_EQ(readFile("S:ostrelExtensions/tools"),
              "; Ostrel Dovra extension: Tools\n; managed by RiDir - do not edit\n"
              "Assign TOOLS: ostrel:extensions/tools\nPath \"ostrel:extensions/tools/bin\" ADD\n"
              "Path \"ostrel:extensions/tools\" ADD\n");
    // The raw file is protected where it is staged, and the boot script runs once it is in place.
    std::string log = readFile("commands.log");
    EXPECT_EQ(log.rfind("Protect extensions/.ostrel-stage-", 0), 0u) << log;
    EXPECT_NE(log.find("/run me +rwed QUIET\nExecute S:ostrelExtensions/tools\n"), std::string::npos) << log;
    EXPECT_EQ(ExtensionManager::shellQuote(s("a*b\"c\nd"))->toStdString(), "\"a**b*\"c*Nd\"");
    ExtensionManager::uninstall(ext);
    EXPECT_FALSE(exists("S:ostrelExtensions/tools"));
    EXPECT_NE(readFile("commands.log").find("Delete extensions/tools ALL QUIET FORCE\n"), std::string::npos);
    // Delete matches patterns even in quotes: a name's pattern characters reach it escaped.
    ExtensionManager::uninstall(record("t#?", "1"));
    EXPECT_NE(readFile("commands.log").find("Delete extensions/t'#'? ALL QUIET FORCE\n"), std::string::npos);
}

// The release's own install lines are command lines: without the user's grant of running
// commands none of them reaches the boot script or runs; the tool folders still join the path.
TEST_F(AmigaInstallerTest, InstallLinesRunOnlyWithTheGrantToRunCommands) {
    auto ext = record("tools", "2");
    ext->path->add(s("bin"));
    ext->onInstall->add(s("Assign TOOLS: ostrel:extensions/tools"));
    served(ext, "run me", "raw", "code");
    std::string out = printed([&] { ExtensionManager::installFromResources(ext); });
    EXPECT_NE(out.find("[ext-inst] tools: its install commands were not run: running commands (system.execute) was "
                       "not granted"),
              std::string::npos)
        << out;
    EXPECT_EQ(readFile("S:ostrelExtensions/tools"),
              "; Ostrel Dovra extension: Tools\n; managed by RiDir - do not edit\n"
              "Path \"ostrel:extensions/tools/bin\" ADD\n");
    EXPECT_EQ(readFile("commands.log").find("Assign"), std::string::npos);
}

// An install whose server accepts and never answers, or whose arcfind never ends, ends with
// the reason once its time limit passes or once it is cancelled, and leaves nothing behind.
TEST_F(InstallerTest, AnInstallThatNeverEndsEndsAtItsLimitOrItsCancel) {
    writeFile("hanging-arcfind", "#!/bin/sh\ntouch '" + scratch.path() + "/started'\nexec sleep 600\n");
    sh("chmod +x hanging-arcfind");
    Vx::Lang::Environment::set(s("ARCFIND"), s(scratch.path() + "/hanging-arcfind"));
    struct Case {
        const char* what;
        bool aminet;
        bool cancel;
        const char* message;
    } cases[] = {
        {"a registry that never answers", false, false, "extension install: the install did not finish within 1 s"},
        {"a registry that never answers, cancelled", false, true, "extension install: the install was cancelled"},
        {"an arcfind that never ends", true, false, "extension install: the install did not finish within 1 s"},
        {"an arcfind that never ends, cancelled", true, true, "extension install: the install was cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink("started");
        auto ext = record("tools", "1");
        if (c.aminet) {
            auto res = Vx::make<ExtensionResource>();
            res->source = s("aminet");
            res->name = s("tools.lha");
            res->remoteIdentifier = s("dev/misc/tools.lha");
            ext->resources->add(res);
        } else {
            served(ext, "tools.zip", "", "never sent");
            registry.silent("/extensions/tools/v/1//r/tools.zip");
        }
        // Only the limit ends the first of each pair; only the Cancel the second.
        auto run = Vx::make<RiDir::Modules::Extensions::ExtensionInstallRun>(c.cancel ? 600 : 1);
        std::thread user([&] {
            if (!c.cancel) return;
            EXPECT_TRUE(VxTest::waitUntil(
                [&] { return c.aminet ? exists("started") : registry.count("/extensions/tools/v/1//r/tools.zip") > 0; },
                20000));
            run->cancel();
        });
        std::string message = failure([&] { ExtensionManager::stageFromResources(ext, {}, run); });
        user.join();
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(listing("extensions"), "");
    }
    Vx::Lang::Environment::unset(s("ARCFIND"));
}

TEST_F(InstallerTest, AminetDownloadsThroughArcfindWithAPrivateReplyFile) {
    // The replies go under a temporary folder of this test's own, where links wait at the names
    // a reply could be given there.
    std::string tmp = scratch.path() + "/tmp";
    std::filesystem::create_directory(tmp);
    const char* savedTmp = std::getenv("TMPDIR");
    std::string saved = savedTmp ? savedTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    writeFile("victim", "precious");
    for (int n = 1; n <= 20; n++)
        for (const std::string& name : {"ostrel-ext-dl-" + std::to_string(n) + ".json", "ostrel-ext-dl-" + std::to_string(n) + "-.json"})
            std::filesystem::create_symlink(scratch.path() + "/victim", tmp + "/" + name);
    // The fake tool writes the target and reports where its reply went and with what mode, and
    // the mode and owner of the folder it is in.
    writeFile("fake-arcfind", "#!/bin/sh\nreply=$(readlink /proc/$$/fd/1)\necho \"$2 $3\" >> '" + scratch.path() +
                                  "/arcfind.log'\nstat -c '%a' \"$reply\" \"${reply%/*}\" >> '" + scratch.path() +
                                  "/arcfind.log'\nstat -c '%u' \"${reply%/*}\" >> '" + scratch.path() +
                                  "/arcfind.log'\necho \"$reply\" >> '" + scratch.path() + "/replies.log'\ncase \"$2\" in\n  fail*) exit 3;;\n  bad*) echo '{\"ok\":false}';;\n"
                                  "  err*) echo '{\"ok\":false,\"error\":\"no such package\"}';;\n"
                                  "  big*) head -c 1048577 /dev/zero | tr '\\0' ' ';;\n"
                                  "  *) printf 'lha-bytes' > \"$3\"; echo '{\"ok\":true}';;\nesac\n");
    sh("chmod +x fake-arcfind");
    Vx::Lang::Environment::set(s("ARCFIND"), s("  " + scratch.path() + "/fake-arcfind  "));
    struct Case {
        const char* id;
        const char* message;
    } cases[] = {{"dev/misc/tool", ""}, {"dev/misc/tool.lha", ""}, {"dev/misc/tool.LHA", ""},
                 {"fail/x", "arcfind exited with code 3"}, {"bad/x", "arcfind download failed"},
                 {"err/x", "no such package"},
                 {"big/x", "arcfind's reply is larger than 1048576 bytes and was dropped"},
                 // Never an option of the tool's.
                 {"--help", "arcfind download: the Aminet path begins with '-': --help"}};
    std::string expectedLog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string message = failure([&] { AminetToolDownloader::downloadBlocking(s(c.id), s("got.lha")); });
        EXPECT_EQ(message, *c.message ? c.message : "(no failure)");
        std::string id = c.id;
        if (id[0] == '-') continue;
        if (id.size() < 4 || id.substr(id.size() - 4) != ".lha") id += ".lha";
        expectedLog += id + " got.lha\n600\n700\n" + std::to_string(geteuid()) + "\n";
    }
    EXPECT_EQ(readFile("arcfind.log"), expectedLog);
    // Every run had a reply file of its own in a private folder under TMPDIR, owner only (as the
    // tool saw it above), and neither is left behind; the links at the names of the shared
    // folder led nowhere and are all that is left there.
    std::string replies = readFile("replies.log");
    std::set<std::string> distinct;
    for (size_t at = 0, end; (end = replies.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string reply = replies.substr(at, end - at);
        distinct.insert(reply);
        EXPECT_NE(reply.find("ostrel-ext-dl-"), std::string::npos) << reply;
        std::filesystem::path folder = std::filesystem::path(reply).parent_path();
        EXPECT_EQ(folder.parent_path(), std::filesystem::path(tmp)) << reply;
        EXPECT_EQ(folder.filename().string().rfind("ostrel-tools-", 0), 0u) << reply;
        EXPECT_FALSE(exists(reply)) << reply;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder))) << reply;
    }
    EXPECT_EQ(distinct.size(), std::size(cases) - 1);
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) left += !entry.is_symlink();
    EXPECT_EQ(left, 0);
    EXPECT_EQ(readFile("victim"), "precious");
    if (saved.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved.c_str(), 1);
    EXPECT_EQ(readFile("got.lha"), "lha-bytes");
    EXPECT_EQ(failure([] { AminetToolDownloader::downloadBlocking(s("dev/x"), s("-o")); }),
              "arcfind download: the target begins with '-': -o");
    Vx::Lang::Environment::set(s("ARCFIND"), s("   "));
    EXPECT_EQ(AminetToolDownloader::toolPath()->toStdString(), "arcfind");
    Vx::Lang::Environment::unset(s("ARCFIND"));
    EXPECT_EQ(failure([] { AminetToolDownloader::checkReply(s("  "), s("arcfind")); }),
              "arcfind produced no output (is 'arcfind' installed next to the IDE?)");
}

}  // namespace
}  // namespace RegistryTest
