// The manifest reader and the local catalog: the rules each key is read by, and how the
// catalog file, the installed folders and their version files combine.
#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/json/JsonParser.h"
#include "foundation/util/TextParser.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "tests/ide/extensions/ArchiveFixtures.h"
#include "tests/ide/extensions/RegistryTestText.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScratchFolder.h"

namespace RegistryTest {
namespace {

using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionCatalog;
using RiDir::Modules::Extensions::ExtensionManager;

// Parses a manifest given as text, with no file or folder involved. The root has to be a JSON
// object, since asObject is called on whatever the parser returns.
Vx::Ref<Extension> parse(const std::string& json) {
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(s(json)));
    return ExtensionCatalog::parseExtension(parser.parse()->asObject());
}

TEST(Catalog, ManifestKeysReadByTheirRules) {
    // The parse and its checks run inside printed so that the catalog's output can be compared at
    // the end. An ASSERT that fails in here returns from the lambda alone, and the comparison
    // after it still runs.
    std::string line = printed([] {
        auto ext = parse(R"({"name":7,"localName":"demo","path":["bin","",3],"onInstall":["a",2],
            "permissions":["internet","bogus","",5],"platforms":["amigaos",""],"skills":["s",""],
            "fileEditors":[{"extension":".x","form":"f"},{"extension":".y","viewTemplate":"v","form":"f","onSave":"save"},{"form":"f"},3],
            "aiProviders":[{"id":"p","script":"p.js","contextWindow":"9","models":["m","",1],"fields":[{"key":"k"},{"label":"no key"}]},{"id":"q"}],
            "menuItems":[{},{"name":"n","interactive":"yes","form":"f","menuFrom":{"source":"ls","label":"l","command":"c","interactive":true}}],
            "templates":[{"id":"t","script":"t.sh"},{"id":"u"}],
            "resources":[{"name":"r","size":12,"source":"registry"},{"source":"url"}]})");
        // A name of the wrong type reads as empty text and does not fall back to localName "demo".
        // A missing name does fall back, as "tool" shows in the next test.
        EXPECT_EQ(ext->name->toStdString(), "");
        // Path and onInstall keep one text per entry: "bin", "" and 3 give "bin", "" and "".
        // Permissions, platforms and skills below drop such entries instead.
        EXPECT_EQ(texts(ext->path), (std::vector<std::string>{"bin", "", ""}));
        EXPECT_EQ(texts(ext->onInstall), (std::vector<std::string>{"a", ""}));
        // Its menu file's items run command lines: that asks for running them.
        EXPECT_EQ(texts(ext->permissions), (std::vector<std::string>{"internet", "bogus", "system.execute"}));
        EXPECT_EQ(texts(ext->platforms), (std::vector<std::string>{"amigaos"}));
        EXPECT_EQ(texts(ext->skills), (std::vector<std::string>{"s"}));
        // Four entries give two editors: the one without an extension and the bare number 3 are
        // dropped.
        ASSERT_EQ(ext->fileEditors->getSize(), 2);
        // A form stands in for a missing viewTemplate. Where an editor has both, as ".y" does,
        // viewTemplate wins.
        EXPECT_EQ(ext->fileEditors->get(0)->viewTemplate->toStdString(), "f");
        EXPECT_FALSE(ext->fileEditors->get(0)->onOpen);
        EXPECT_EQ(ext->fileEditors->get(1)->viewTemplate->toStdString(), "v");
        EXPECT_EQ(ext->fileEditors->get(1)->onSave->toStdString(), "save");
        // Provider "q" has no script, so it is left out.
        ASSERT_EQ(ext->aiProviders->getSize(), 1);
        auto provider = ext->aiProviders->get(0);
        EXPECT_EQ(provider->name->toStdString(), "p");
        // The text "9" is not converted to a number; the field stays 0.
        EXPECT_EQ(provider->contextWindow, 0);
        // Three entries come out as two, so unlike path this list does not end up with two empty
        // texts.
        EXPECT_EQ(texts(provider->models), (std::vector<std::string>{"m", ""}));
        EXPECT_EQ(texts(provider->fieldKeys), (std::vector<std::string>{"k"}));
        // A field without a key is dropped, and one without a label shows its key, which keeps
        // fieldKeys and fieldLabels the same length here.
        EXPECT_EQ(texts(provider->fieldLabels), (std::vector<std::string>{"k"}));
        // Even an empty object counts as a menu item, with an empty name.
        ASSERT_EQ(ext->menuItems->getSize(), 2);
        EXPECT_EQ(ext->menuItems->get(0)->name->toStdString(), "");
        // Only a JSON true switches this on: the text "yes" reads as false, while the real true
        // inside menuFrom is taken.
        EXPECT_FALSE(ext->menuItems->get(1)->interactive);
        EXPECT_EQ(ext->menuItems->get(1)->viewTemplate->toStdString(), "f");
        EXPECT_TRUE(ext->menuItems->get(1)->menuFrom->interactive);
        // Template "u" lacks a script and is dropped; "t" has no name and takes its id.
        ASSERT_EQ(ext->templates->getSize(), 1);
        EXPECT_EQ(ext->templates->get(0)->name->toStdString(), "t");
        ASSERT_EQ(ext->resources->getSize(), 1);
        EXPECT_EQ(ext->resources->get(0)->size, 12);
    });
    // The unknown key is reported yet stays in the permissions. Comparing the whole output also
    // shows that the other malformed entries are passed over without a message.
    EXPECT_EQ(line, "[catalog] unknown permission key 'bogus' on demo\n");
    // Install commands per platform: only the running platform's member counts.
    EXPECT_EQ(texts(parse(R"({"onInstall":{"amigaos":["a"],"morphos":["m"]}})")->onInstall), std::vector<std::string>{});
}

TEST(Catalog, CatalogFileInstalledFoldersAndVersionFiles) {
    VxTest::ScratchFolder scratch;
    // "gone" is meant for another platform and "lost" follows a member that is no object; neither
    // may appear among the entries below.
    writeFile("extensions/all-extensions.json",
              R"([{"name":"Listed","localName":"listed","description":"own","menuItems":[{"name":"old"}]},
                  {"localName":"listed","name":"Twice"},{"localName":"gone","platforms":["amigaos"]},"stop",{"localName":"lost"}])");
    writeFile("extensions/listed/extension.json", R"({"name":"Folder","description":"folder","path":["bin"]})");
    writeFile("extensions/listed/.installed", "1");
    writeFile("extensions/tool/.installed", "installed");
    // The manifest names just amigaos, but an installed folder is listed whatever platforms it
    // gives.
    writeFile("extensions/tool/extension.json", R"({"path":["bin"],"platforms":["amigaos"]})");
    writeFile("extensions/tool/version.json", R"({"path":["bin","","c","c"]})");
    // An empty marker and no manifest at all still make an installed extension.
    writeFile("extensions/bare/.installed", "");
    // Neither of these is installed: the first folder has no marker, and in the second a directory
    // sits at the marker's name.
    sh("mkdir -p extensions/nomarker extensions/dirmarker/.installed");
    auto catalog = Vx::make<ExtensionCatalog>();
    catalog->load(ExtensionCatalog::localCatalogPath());
    // Runs after load, so a folder whose localName is already listed completes that record, and
    // the others are appended.
    catalog->loadInstalled(nullptr);
    std::vector<std::string> names;
    for (int32_t i = 0; i < catalog->entries->getSize(); i++) names.push_back(catalog->entries->get(i)->localName->toStdString());
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "listed");
    EXPECT_EQ(names[1], "listed");
    // The catalog file's entries keep their order, but folders may be read in any order, so just
    // the two appended names are sorted.
    std::sort(names.begin() + 2, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"listed", "listed", "bare", "tool"}));
    // Of two records with the same localName the first is found, hence "Listed" and not "Twice".
    auto listed = catalog->findByLocalName(s("listed"));
    EXPECT_EQ(listed->name->toStdString(), "Listed");
    EXPECT_EQ(listed->description->toStdString(), "own");
    // Name and description stay the catalog's own, but contributions come from the installed
    // manifest: it has no menu items, so "old" disappears, and its path is taken over.
    EXPECT_EQ(listed->menuItems->getSize(), 0);
    EXPECT_EQ(texts(listed->path), (std::vector<std::string>{"bin"}));
    auto tool = catalog->findByLocalName(s("tool"));
    EXPECT_EQ(tool->name->toStdString(), "tool");
    // The manifest's "bin" comes first, then the version file adds what is not there yet: "bin"
    // and the second "c" are skipped, "" and "c" are added.
    EXPECT_EQ(texts(tool->path), (std::vector<std::string>{"bin", "", "c"}));
    EXPECT_FALSE(catalog->findByLocalName(s("")));

    // A registry record for an installed extension takes the installed manifest's contributions.
    writeFile("extensions/tool/extension.json", R"({"menuItems":[{"name":"Installed item"}]})");
    auto remote = ExtensionCatalog::parseRegistryList(s(R"([{"id":"tool","name":"Tool from registry"}])"), s("b"));
    // The manifest was rewritten after loadInstalled, so finding "Installed item" below means that
    // the merge reads it from disk again.
    EXPECT_EQ(catalog->mergeRemote(remote), 1);
    auto merged = catalog->findByLocalName(s("tool"));
    EXPECT_EQ(merged->name->toStdString(), "Tool from registry");
    ASSERT_EQ(merged->menuItems->getSize(), 1);
    EXPECT_EQ(merged->menuItems->get(0)->name->toStdString(), "Installed item");
}

// A manifest that names command lines the IDE runs for the extension asks for running them,
// whatever its "permissions" say; one whose command lines never run asks for nothing more.
TEST(Catalog, AManifestThatNamesCommandsAsksToRunThem) {
    // Permissions is the complete expected list in order: declared keys first, then
    // system.execute, once even if the manifest already declares it.
    struct Case {
        const char* platform;
        const char* manifest;
        std::vector<std::string> permissions;
    } cases[] = {
        {"linux-x64", R"({"menuItems":[{"name":"Apply theme","command":"cp theme.json ~"}]})", {"system.execute"}},
        {"linux-x64", R"({"permissions":["internet"],"menuItems":[{"name":"Build","command":"make","form":"f.xml"}]})",
         {"internet", "system.execute"}},
        {"linux-x64", R"({"menuItems":[{"name":"T","menuFrom":{"source":"m.json","label":"${n}","command":"run ${n}"}}]})",
         {"system.execute"}},
        {"linux-x64", R"({"permissions":["system.execute"],"menuItems":[{"command":"make"}]})", {"system.execute"}},
        // Never run: a terminal shown, a script or a new file first, a menu file without a
        // command line, and install lines where they do not run.
        {"linux-x64", R"({"menuItems":[{"command":"/cli"},{"command":"rm -rf ~","script":"s.js"},{"command":"x","newFile":".c"},
            {"menuFrom":{"source":"m.json","label":"l","command":""}}],"onInstall":["Assign X: here"]})",
         {}},
        {"amigaos4", R"({"onInstall":{"amigaos4":["Assign X: here"]}})", {"system.execute"}},
        {"amigaos4", R"({"onInstall":{"morphos":["Assign X: here"]},"menuItems":[{"command":""}]})", {}},
    };
    for (const Case& c : cases) {
        ExtensionManager::forcedPlatform = s(c.platform);
        EXPECT_EQ(texts(parse(c.manifest)->permissions), c.permissions) << c.platform << " " << c.manifest;
    }
    // The forced platform is static and would carry over into later tests. The loop uses EXPECT,
    // which goes on after a mismatch, so this reset is still reached.
    ExtensionManager::forcedPlatform = nullptr;
}

// A package's manifest past the bound is never read: at start (and at every reload and menu
// rebuild) the installed folder is left out with one line and the rest of the catalog loads;
// a local catalog's or a registry's record of it contributes nothing instead of its files; a
// version file past the bound adds no tool folder. Reading it costs no memory.
TEST(Catalog, AManifestPastTheBoundIsNeverRead) {
    VxTest::ScratchFolder scratch;
    std::string huge = "[";
    // 16777216 rounds of two bytes, plus three more, make 33554435 bytes of well-formed JSON.
    // Parsing it would create over 16 million values, which the check of the memory peak is there
    // to notice.
    for (size_t i = 0; i < (size_t(32) << 20) / 2; i++) huge += "0,";
    huge += "0]";
    writeFile("extensions/huge/extension.json", huge);
    writeFile("extensions/huge/.installed", "1.0");
    writeFile("extensions/fine/extension.json", R"({"name":"Fine","menuItems":[{"name":"Hello","script":"s.js"}]})");
    // The filler alone is as long as the bound, so the text around it puts the file past it. Not
    // even the leading "bin" may reach the path.
    writeFile("extensions/fine/version.json", R"({"path":["bin",")" + std::string(Extension::maxManifestBytes, 'x') + "\"]}");
    writeFile("extensions/fine/.installed", "1.0");
    writeFile("extensions/all-extensions.json", R"([{"localName":"huge","name":"Huge","menuItems":[{"name":"Listed"}]}])");
    auto catalog = Vx::make<ExtensionCatalog>();
    std::string out;
    // This catalog has not loaded the local catalog file, so the record of "huge" written above
    // cannot bring it in among the entries.
    int64_t grown = VxTest::peakGrowthMegabytes([&] { out = printed([&] { catalog->loadInstalled(nullptr); }); });
    EXPECT_EQ(out, "[catalog] installed extension 'huge' left out: extensions/huge/extension.json is larger than "
                   "1048576 bytes\n");
    ASSERT_EQ(catalog->entries->getSize(), 1);
    EXPECT_EQ(catalog->entries->get(0)->name->toStdString(), "Fine");
    EXPECT_EQ(catalog->entries->get(0)->menuItems->getSize(), 1);
    EXPECT_TRUE(catalog->entries->get(0)->path->isEmpty());
    RecordProperty("peakGrowthMegabytes", std::to_string(grown));
    // A negative figure would slip through the upper limit alone.
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, 200) << "the peak grew by " << grown << " MB";

    // The local catalog and an install marker past their bounds are not read either.
    writeFile("extensions/all-extensions.json", "");
    // Extends the empty file to one byte past the bound without writing its contents, so the file
    // has to exist first.
    ASSERT_EQ(::truncate("extensions/all-extensions.json", Extension::maxFileBytes + 1), 0);
    auto local = Vx::make<ExtensionCatalog>();
    grown = VxTest::peakGrowthMegabytes([&] { local->load(ExtensionCatalog::localCatalogPath()); });
    EXPECT_TRUE(local->entries->isEmpty());
    EXPECT_LT(grown, 8) << "the peak grew by " << grown << " MB";
    writeFile("extensions/fine/.installed", "1.0" + std::string(Extension::maxManifestBytes, ' '));
    // Surrounding spaces are normally trimmed from a marker, so without the bound this one would
    // read as "1.0". The oversized marker gives an empty version and no failure.
    EXPECT_EQ(ExtensionManager::installedVersion(catalog->findByLocalName(s("fine")))->toStdString(), "");
    writeFile("extensions/all-extensions.json", R"([{"localName":"huge","name":"Huge","menuItems":[{"name":"Listed"}]}])");

    // Both rounds work on the same catalog: the first adds the local record of "huge", the second
    // merges a registry record of the same name. Each must print the message once.
    for (bool fromRegistry : {false, true}) {
        out = printed([&] {
            if (fromRegistry) {
                auto remote = ExtensionCatalog::parseRegistryList(s(R"([{"id":"huge","name":"Huge"}])"), s("b"));
                // The registry text has no menu items, so one is added by hand; otherwise the
                // empty list checked below would prove nothing.
                remote->get(0)->menuItems->add(Vx::make<RiDir::Modules::Extensions::ExtensionMenuItem>(s("Listed"), s("x")));
                catalog->mergeRemote(remote);
            } else {
                catalog->load(ExtensionCatalog::localCatalogPath());
            }
        });
        SCOPED_TRACE(fromRegistry ? "registry" : "local catalog");
        EXPECT_EQ(out, "[catalog] huge contributes nothing: extensions/huge/extension.json is larger than 1048576 bytes\n");
        Vx::Ref<Extension> record = catalog->findByLocalName(s("huge"));
        ASSERT_TRUE(record);
        // The record itself stays in the catalog under its own name; what it contributes is gone.
        EXPECT_EQ(record->name->toStdString(), "Huge");
        EXPECT_TRUE(record->menuItems->isEmpty());
    }
}

}  // namespace
}  // namespace RegistryTest
