// The extension catalog's files and the tool search path built from the installed extensions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/Runtime.h"
#include "foundation/process/Environment.h"
#include "ide/cli/CommandPath.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/program/Program.h"
#include "tests/ide/neighbours/ScratchFolder.h"

namespace NeighboursTest {
namespace {

using Vx::make;
using Vx::Ref;
using RiDir::Modules::Extensions::ExtensionCatalog;
using RiDir::Modules::Extensions::ExtensionManager;
using Names = std::vector<std::string>;

// Checks where catalog entries come from, the catalog file or the marked folders below
// "extensions", and how an extension's tool folders reach PATH. The tests write their files by
// relative path into the scratch folder, load a new catalog and compare what it holds, with
// namesOf giving the names in catalog order. Loading the file replaces the entries, while
// loadInstalled adds to them and completes them, so the file is loaded first where both are used.
Names namesOf(const Ref<ExtensionCatalog>& catalog) {
    Names out;
    for (auto& ext : catalog->entries) out.push_back(ext->name->toStdString());
    return out;
}

class ExtensionsTest : public ScratchFolder {
protected:
    // An empty manifest leaves just the marker file; such an extension is then listed under its
    // folder's name, as "plain" is below.
    void install(const std::string& folder, const std::string& manifest) {
        write("extensions/" + folder + "/.installed", "installed");
        if (!manifest.empty()) write("extensions/" + folder + "/extension.json", manifest);
    }
};

// A record with no platforms is kept, and so is one that names the running platform. Reading ends
// at the string "stop", so "Lost" is not taken although "Last" before it stays.
TEST_F(ExtensionsTest, CatalogFileKeepsThisPlatformsRecordsUpToAForeignElement) {
    std::string platform = Vx::Lang::Runtime::getPlatform()->toStdString();
    write("extensions/all-extensions.json",
          R"([{"name":"Any","localName":"any"},{"name":"Here","platforms":[")" + platform +
              R"("]},{"name":"Elsewhere","platforms":["amigaos"]},{"name":"Last"},"stop",{"name":"Lost"}])");
    auto catalog = make<ExtensionCatalog>();
    catalog->load(ExtensionCatalog::localCatalogPath());
    EXPECT_EQ(namesOf(catalog), (Names{"Any", "Here", "Last"}));

    // The same catalog is loaded again: an object is no list, and the three earlier entries must
    // not survive it.
    write("extensions/all-extensions.json", R"({"name":"NotAList"})");
    catalog->load(ExtensionCatalog::localCatalogPath());
    EXPECT_TRUE(catalog->entries->isEmpty());
}

// Five folders give three entries: "nomarker" has no marker, and in "dirmarker" a folder stands
// where the marker file should be. "listed" matches the catalog record by localName and adds no
// second entry.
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
    // The order in which folders are read is not fixed, so the names after the catalog record are
    // sorted before comparing.
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (Names{"Listed", "Named", "plain"}));
    // Installed folders are listed whatever platforms they name.
    EXPECT_TRUE(catalog->findByLocalName(VX_STR("named")));
    EXPECT_FALSE(catalog->findByLocalName(Vx::Lang::String::empty()));
}

TEST_F(ExtensionsTest, InstalledToolFoldersJoinTheSearchPathAfterTheSystems) {
    install("mytool", R"({"name":"My Tool","localName":"mytool","path":["bin"]})");
    write("extensions/mytool/bin/tool", "#!/bin/sh\n");
    auto catalog = make<ExtensionCatalog>();
    catalog->loadInstalled(ExtensionManager::extensionsDir());

    Ref<Vx::Lang::String> before = Vx::Lang::Environment::get(VX_STR("PATH"));
    // Set just for the rebuild, which gives tool folders as full paths below it, and emptied again
    // for later tests.
    RiDir::Program::startupDir = str(root);
    RiDir::CommandPath::rebuild(catalog);
    RiDir::Program::startupDir = VX_STR("");
    ASSERT_EQ(RiDir::CommandPath::getDirs()->getSize(), 1);
    EXPECT_EQ(RiDir::CommandPath::getDirs()->get(0)->toStdString(), path("extensions/mytool/bin"));
    EXPECT_TRUE(Vx::Lang::Environment::get(VX_STR("PATH"))->endsWith(str(":" + path("extensions/mytool/bin"))));
    // A null catalog takes the tool folder out again. PATH belongs to the whole process, so a
    // leftover entry would reach other tests.
    RiDir::CommandPath::rebuild(nullptr);
    EXPECT_EQ(Vx::Lang::Environment::get(VX_STR("PATH"))->toStdString(), before->toStdString());
}

}  // namespace
}  // namespace NeighboursTest
