// The manifest reader and the local catalog: the rules each key is read by, and how the
// catalog file, the installed folders and their version files combine.
#include <gtest/gtest.h>

#include "foundation/json/JsonParser.h"
#include "foundation/util/TextParser.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "tests/ide/extensions/ArchiveFixtures.h"
#include "tests/ide/extensions/RegistryTestText.h"
#include "tests/support/ScratchFolder.h"

namespace RegistryTest {
namespace {

using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionCatalog;

Vx::Ref<Extension> parse(const std::string& json) {
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(s(json)));
    return ExtensionCatalog::parseExtension(parser.parse()->asObject());
}

TEST(Catalog, ManifestKeysReadByTheirRules) {
    std::string line = printed([] {
        auto ext = parse(R"({"name":7,"localName":"demo","path":["bin","",3],"onInstall":["a",2],
            "permissions":["internet","bogus","",5],"platforms":["amigaos",""],"skills":["s",""],
            "fileEditors":[{"extension":".x","form":"f"},{"extension":".y","viewTemplate":"v","form":"f","onSave":"save"},{"form":"f"},3],
            "aiProviders":[{"id":"p","script":"p.js","contextWindow":"9","models":["m","",1],"fields":[{"key":"k"},{"label":"no key"}]},{"id":"q"}],
            "menuItems":[{},{"name":"n","interactive":"yes","form":"f","menuFrom":{"source":"ls","label":"l","command":"c","interactive":true}}],
            "templates":[{"id":"t","script":"t.sh"},{"id":"u"}],
            "resources":[{"name":"r","size":12,"source":"registry"},{"source":"url"}]})");
        EXPECT_EQ(ext->name->toStdString(), "");
        EXPECT_EQ(texts(ext->path), (std::vector<std::string>{"bin", "", ""}));
        EXPECT_EQ(texts(ext->onInstall), (std::vector<std::string>{"a", ""}));
        EXPECT_EQ(texts(ext->permissions), (std::vector<std::string>{"internet", "bogus"}));
        EXPECT_EQ(texts(ext->platforms), (std::vector<std::string>{"amigaos"}));
        EXPECT_EQ(texts(ext->skills), (std::vector<std::string>{"s"}));
        ASSERT_EQ(ext->fileEditors->getSize(), 2);
        EXPECT_EQ(ext->fileEditors->get(0)->viewTemplate->toStdString(), "f");
        EXPECT_FALSE(ext->fileEditors->get(0)->onOpen);
        EXPECT_EQ(ext->fileEditors->get(1)->viewTemplate->toStdString(), "v");
        EXPECT_EQ(ext->fileEditors->get(1)->onSave->toStdString(), "save");
        ASSERT_EQ(ext->aiProviders->getSize(), 1);
        auto provider = ext->aiProviders->get(0);
        EXPECT_EQ(provider->name->toStdString(), "p");
        EXPECT_EQ(provider->contextWindow, 0);
        EXPECT_EQ(texts(provider->models), (std::vector<std::string>{"m", ""}));
        EXPECT_EQ(texts(provider->fieldKeys), (std::vector<std::string>{"k"}));
        EXPECT_EQ(texts(provider->fieldLabels), (std::vector<std::string>{"k"}));
        ASSERT_EQ(ext->menuItems->getSize(), 2);
        EXPECT_EQ(ext->menuItems->get(0)->name->toStdString(), "");
        EXPECT_FALSE(ext->menuItems->get(1)->interactive);
        EXPECT_EQ(ext->menuItems->get(1)->viewTemplate->toStdString(), "f");
        EXPECT_TRUE(ext->menuItems->get(1)->menuFrom->interactive);
        ASSERT_EQ(ext->templates->getSize(), 1);
        EXPECT_EQ(ext->templates->get(0)->name->toStdString(), "t");
        ASSERT_EQ(ext->resources->getSize(), 1);
        EXPECT_EQ(ext->resources->get(0)->size, 12);
    });
    EXPECT_EQ(line, "[catalog] unknown permission key 'bogus' on demo\n");
    // Install commands per platform: only the running platform's member counts.
    EXPECT_EQ(texts(parse(R"({"onInstall":{"amigaos":["a"],"morphos":["m"]}})")->onInstall), std::vector<std::string>{});
}

TEST(Catalog, CatalogFileInstalledFoldersAndVersionFiles) {
    VxTest::ScratchFolder scratch;
    writeFile("extensions/all-extensions.json",
              R"([{"name":"Listed","localName":"listed","description":"own","menuItems":[{"name":"old"}]},
                  {"localName":"listed","name":"Twice"},{"localName":"gone","platforms":["amigaos"]},"stop",{"localName":"lost"}])");
    writeFile("extensions/listed/extension.json", R"({"name":"Folder","description":"folder","path":["bin"]})");
    writeFile("extensions/listed/.installed", "1");
    writeFile("extensions/tool/.installed", "installed");
    writeFile("extensions/tool/extension.json", R"({"path":["bin"],"platforms":["amigaos"]})");
    writeFile("extensions/tool/version.json", R"({"path":["bin","","c","c"]})");
    writeFile("extensions/bare/.installed", "");
    sh("mkdir -p extensions/nomarker extensions/dirmarker/.installed");
    auto catalog = Vx::make<ExtensionCatalog>();
    catalog->load(ExtensionCatalog::localCatalogPath());
    catalog->loadInstalled(nullptr);
    std::vector<std::string> names;
    for (int32_t i = 0; i < catalog->entries->getSize(); i++) names.push_back(catalog->entries->get(i)->localName->toStdString());
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "listed");
    EXPECT_EQ(names[1], "listed");
    std::sort(names.begin() + 2, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"listed", "listed", "bare", "tool"}));
    auto listed = catalog->findByLocalName(s("listed"));
    EXPECT_EQ(listed->name->toStdString(), "Listed");
    EXPECT_EQ(listed->description->toStdString(), "own");
    EXPECT_EQ(listed->menuItems->getSize(), 0);
    EXPECT_EQ(texts(listed->path), (std::vector<std::string>{"bin"}));
    auto tool = catalog->findByLocalName(s("tool"));
    EXPECT_EQ(tool->name->toStdString(), "tool");
    EXPECT_EQ(texts(tool->path), (std::vector<std::string>{"bin", "", "c"}));
    EXPECT_FALSE(catalog->findByLocalName(s("")));

    // A registry record for an installed extension takes the installed manifest's contributions.
    writeFile("extensions/tool/extension.json", R"({"menuItems":[{"name":"Installed item"}]})");
    auto remote = ExtensionCatalog::parseRegistryList(s(R"([{"id":"tool","name":"Tool from registry"}])"), s("b"));
    EXPECT_EQ(catalog->mergeRemote(remote), 1);
    auto merged = catalog->findByLocalName(s("tool"));
    EXPECT_EQ(merged->name->toStdString(), "Tool from registry");
    ASSERT_EQ(merged->menuItems->getSize(), 1);
    EXPECT_EQ(merged->menuItems->get(0)->name->toStdString(), "Installed item");
}

}  // namespace
}  // namespace RegistryTest
