// The extension catalog's files, the install of a local extension folder and the tool search
// path built from the installed extensions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/Runtime.h"
#include "foundation/process/Environment.h"
#include "ide/cli/CommandPath.h"
#include "ide/registry/ExtensionCatalog.h"
#include "ide/registry/ExtensionManager.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/program/Program.h"
#include "tests/ide/neighbours/ScratchFolder.h"

namespace NeighboursTest {
namespace {

using Vx::make;
using Vx::Ref;
using RiDir::Modules::Extensions::ExtensionCatalog;
using RiDir::Modules::Extensions::ExtensionManager;
using Names = std::vector<std::string>;

Names namesOf(const Ref<ExtensionCatalog>& catalog) {
    Names out;
    for (auto& ext : catalog->entries) out.push_back(ext->name->toStdString());
    return out;
}

std::string captured(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

class ExtensionsTest : public ScratchFolder {
protected:
    void install(const std::string& folder, const std::string& manifest) {
        write("extensions/" + folder + "/.installed", "installed");
        if (!manifest.empty()) write("extensions/" + folder + "/extension.json", manifest);
    }
};

TEST_F(ExtensionsTest, CatalogFileKeepsThisPlatformsRecordsUpToAForeignElement) {
    std::string platform = Vx::Lang::Runtime::getPlatform()->toStdString();
    write("extensions/all-extensions.json",
          R"([{"name":"Any","localName":"any"},{"name":"Here","platforms":[")" + platform +
              R"("]},{"name":"Elsewhere","platforms":["amigaos"]},{"name":"Last"},"stop",{"name":"Lost"}])");
    auto catalog = make<ExtensionCatalog>();
    catalog->load(ExtensionCatalog::localCatalogPath());
    EXPECT_EQ(namesOf(catalog), (Names{"Any", "Here", "Last"}));

    write("extensions/all-extensions.json", R"({"name":"NotAList"})");
    catalog->load(ExtensionCatalog::localCatalogPath());
    EXPECT_TRUE(catalog->entries->isEmpty());
}

TEST_F(ExtensionsTest, InstalledFoldersNeedTheirMarkerAndCatalogRecordsWin) {
    install("plain", "");
    install("named", R"({"name":"Named","description":"from the folder","platforms":["amigaos"]})");
    install("listed", R"({"name":"Folder name","description":"folder text"})");
    write("extensions/nomarker/extension.json", R"({"name":"No marker"})");
    Vx::IO::File::createDirectories(str("extensions/dirmarker/.installed"));
    write("extensions/all-extensions.json", R"([{"name":"Listed","localName":"listed"}])");

    auto catalog = make<ExtensionCatalog>();
    catalog->load(ExtensionCatalog::localCatalogPath());
    catalog->loadInstalled(nullptr);
    Names names = namesOf(catalog);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Listed");  // its own name stays; the folder adds its description
    EXPECT_EQ(catalog->entries->get(0)->description->toStdString(), "folder text");
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (Names{"Listed", "Named", "plain"}));
    // Installed folders are listed whatever platforms they name.
    EXPECT_TRUE(catalog->findByLocalName(VX_STR("named")));
    EXPECT_FALSE(catalog->findByLocalName(Vx::Lang::String::empty()));
}

TEST_F(ExtensionsTest, InstallCurrentExtensionCopiesTheFolderAndWritesTheMarkerLast) {
    write("work/ext/extension.json",
          R"({"name":"My Tool","localName":"mytool","path":["bin"],"permissions":["workspace.read"]})");
    write("work/ext/bin/tool", "#!/bin/sh\n");
    std::string out = captured([&] { EXPECT_TRUE(RiDir::Program::attemptInstallCurrentExtension(str(path("work/ext")))); });
    EXPECT_EQ(out, "[install] installed extension 'My Tool' from " + path("work/ext") + "\n");
    EXPECT_EQ(read("extensions/mytool/bin/tool"), "#!/bin/sh\n");
    EXPECT_EQ(read("extensions/mytool/.installed"), "installed");

    auto catalog = make<ExtensionCatalog>();
    catalog->loadInstalled(ExtensionManager::extensionsDir());
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(catalog);
    EXPECT_TRUE(RiDir::Modules::Extensions::ExtensionPermissionChecker::hasPermission(VX_STR("mytool"),
                                                                                      VX_STR("workspace.read")));
    EXPECT_FALSE(RiDir::Modules::Extensions::ExtensionPermissionChecker::hasPermission(VX_STR("mytool"),
                                                                                       VX_STR("internet")));
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(nullptr);

    // The tool folder of the installed extension joins the search path, after the system's.
    Ref<Vx::Lang::String> before = Vx::Lang::Environment::get(VX_STR("PATH"));
    RiDir::Program::startupDir = str(root);
    RiDir::CommandPath::rebuild(catalog);
    RiDir::Program::startupDir = VX_STR("");
    ASSERT_EQ(RiDir::CommandPath::getDirs()->getSize(), 1);
    EXPECT_EQ(RiDir::CommandPath::getDirs()->get(0)->toStdString(), path("extensions/mytool/bin"));
    EXPECT_TRUE(Vx::Lang::Environment::get(VX_STR("PATH"))->endsWith(str(":" + path("extensions/mytool/bin"))));
    RiDir::CommandPath::rebuild(nullptr);
    EXPECT_EQ(Vx::Lang::Environment::get(VX_STR("PATH"))->toStdString(), before->toStdString());
}

TEST_F(ExtensionsTest, InstallCurrentExtensionReportsWhatStopsIt) {
    struct Case {
        std::string folder;
        std::string manifest;  // "" : none
        std::string line;
    };
    write("work/broken/extension.json", "{not json");
    write("work/escape/extension.json", R"({"localName":"../outside"})");
    std::vector<Case> cases = {
        {"", "", "[install] no workspace open\n"},
        {path("work/none"), "", "[install] workspace has no extension.json: " + path("work/none") + "\n"},
        {path("work/escape"), "", "[install] failed: installLocal: invalid localName\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string out = captured([&] { EXPECT_FALSE(RiDir::Program::attemptInstallCurrentExtension(str(c.folder))); });
        EXPECT_EQ(out, c.line);
    }
    std::string out = captured([&] { EXPECT_FALSE(RiDir::Program::attemptInstallCurrentExtension(str(path("work/broken")))); });
    EXPECT_EQ(out.rfind("[install] failed: ", 0), 0u) << out;
    EXPECT_FALSE(Vx::IO::File(str("outside")).exists());
}

}  // namespace
}  // namespace NeighboursTest
