// What the catalog reads from registry replies and how registry records enter the catalog.
#include <gtest/gtest.h>

#include "ide/extensions/ExtensionCatalog.h"
#include "tests/ide/extensions/RegistryTestText.h"

namespace RegistryTest {
namespace {

using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionCatalog;

// A reply of the wrong JSON kind does not throw: it prints one line and the caller gets a list it
// can use, only empty. Empty text gives the same empty list without a line.
TEST(RegistryReplies, BadRepliesPrintOneLineAndGiveWhatWasRead) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"{}", "[catalog] registry listing parse failed: JsonValue is not an array\n"},
        {"[]", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        Vx::Ref<ExtensionCatalog::EntryList> list;
        EXPECT_EQ(printed([&] { list = ExtensionCatalog::parseRegistryList(s(c.text), s("b")); }), c.line);
        EXPECT_EQ(list->getSize(), 0);
    }
    // A single entry has no empty form to fall back on, so its failure is a null result, unlike
    // the list above and the page below.
    EXPECT_EQ(printed([] { EXPECT_FALSE(ExtensionCatalog::parseRegistryEntry(s("[1]"), s("b"))); }),
              "[catalog] registry entry parse failed: JsonValue is not an object\n");
    auto page = Vx::make<RiDir::Modules::Extensions::ExtensionVersionPage>();
    EXPECT_EQ(printed([&] { page = ExtensionCatalog::parseVersionPage(s("[]")); }),
              "[catalog] version page parse failed: JsonValue is not an object\n");
    EXPECT_EQ(page->page, 1);
    // The printed line identifies the extension by its localName, so that has to be set before the
    // call.
    auto ext = Vx::make<Extension>();
    ext->localName = s("demo");
    EXPECT_EQ(printed([&] { EXPECT_FALSE(ExtensionCatalog::applyVersion(ext, s("[]"))); }),
              "[catalog] applyVersion failed for demo: JsonValue is not an object\n");
}

TEST(RegistryReplies, AVersionReplacesContributionsButNotIdentity) {
    EXPECT_FALSE(ExtensionCatalog::registryEntryFrom(nullptr, s("b")));
    auto ext = ExtensionCatalog::parseRegistryEntry(s(R"({"id":"demo","name":"Demo","latestVersion":"1"})"), s("b"));
    // The version text below mentions neither menu items nor a path. The old menu item must go all
    // the same, while the path entry stays.
    ext->menuItems->add(Vx::make<RiDir::Modules::Extensions::ExtensionMenuItem>(s("old"), s("c")));
    ext->path->add(s("keep"));
    ASSERT_TRUE(ExtensionCatalog::applyVersion(
        ext, s(R"({"version":7,"name":"Other","localName":"x","permissions":["internet"],"platforms":["amigaos"]})")));
    EXPECT_EQ(ext->menuItems->getSize(), 0);
    EXPECT_EQ(texts(ext->path), (std::vector<std::string>{"keep"}));
    // The reply carries the number 7 as its version, and the record stays at the "1" it took from
    // latestVersion.
    EXPECT_EQ(ext->version->toStdString(), "1");
    EXPECT_EQ(ext->name->toStdString(), "Demo");
    EXPECT_EQ(ext->localName->toStdString(), "demo");
    EXPECT_EQ(texts(ext->platforms), (std::vector<std::string>{"amigaos"}));
}

// The expected names hold for a run on linux-x64: "a" is for another platform, "b" names none and
// so fits, and "c" lists this one among others. Reading ends at the element that is not an object:
// "d" names no platform and would have been kept, so its absence shows the stop.
TEST(RegistryReplies, TheFeedKeepsThisPlatformsRecordsWithTheirRegistry) {
    auto list = ExtensionCatalog::parseFeed(
        s(R"([{"localName":"a","platforms":["amigaos"]},{"localName":"b"},{"localName":"c","platforms":["linux-x64","amigaos"]},
              "stop",{"localName":"d"}])"),
        s("https://r.example"));
    std::vector<std::string> names;
    for (int32_t i = 0; i < list->getSize(); i++) {
        names.push_back(list->get(i)->localName->toStdString());
        EXPECT_EQ(list->get(i)->registryBaseUrl->toStdString(), "https://r.example");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
}

TEST(RegistryReplies, MergeRemoteReplacesInPlaceAndCountsEveryRecord) {
    auto catalog = Vx::make<ExtensionCatalog>();
    for (const char* name : {"local", "demo", "tail"}) {
        auto ext = Vx::make<Extension>();
        ext->localName = s(name);
        catalog->entries->add(ext);
    }
    auto list = ExtensionCatalog::parseRegistryList(
        s(R"([{"id":"demo","name":"first"},{"id":"demo","name":"second"},{"id":"new"}])"), s("b"));
    // A null element is skipped and not counted.
    list->add(nullptr);
    // Both "demo" records count, though they land in the same place: the first replaces the entry
    // at index 1, the second replaces the first, and "new" is appended. That makes 3 merged
    // records but only 4 entries. The untouched entries show "" because only their localName was
    // set.
    EXPECT_EQ(catalog->mergeRemote(list), 3);
    std::vector<std::string> names;
    for (int32_t i = 0; i < catalog->entries->getSize(); i++) names.push_back(catalog->entries->get(i)->name->toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"", "second", "", ""}));
    // The catalog holds the very object from the list, not a copy, so a later change to either is
    // seen in both.
    EXPECT_EQ(catalog->entries->get(1).get(), list->get(1).get());
    EXPECT_EQ(catalog->entries->get(3)->localName->toStdString(), "new");
    EXPECT_EQ(catalog->mergeRemote(nullptr), 0);
}

}  // namespace
}  // namespace RegistryTest
