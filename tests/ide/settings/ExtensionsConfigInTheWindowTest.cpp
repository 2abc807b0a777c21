// config/extensions.json with a number for the registry address: Manage extensions, opened from
// the Extensions menu of the real menu strip, opens and lists the registry's extensions from the
// address of the settings, and the user is told once that the file's value was not taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonFileReading.h"
#include "ide/extensions/window/ExtensionsView.h"
#include "ide/settings/ExtensionsConfig.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/registry/FakeRegistry.h"
#include "toolkit/controls/ScrollView.h"

namespace ExtensionsConfigInTheWindowTest {
namespace {

using RiDir::Extensions::ExtensionsView;
using Vx::Json::JsonFileReading;
using MenusTest::str;

// Depth-first search that returns the first ExtensionsView at or below root. A group's children
// are tried in order, while a panel or scroll view keeps its content in a child field that has to
// be followed separately. A null root fails every cast and gives nullptr.
ExtensionsView* findView(Vx::Uix::View* root) {
    if (auto* found = dynamic_cast<ExtensionsView*>(root)) return found;
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(root))
        for (const Vx::Ref<Vx::Uix::View>& child : *group->getChildren())
            if (ExtensionsView* found = findView(child.get())) return found;
    if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(root))
        if (panel->child) return findView(panel->child.get());
    if (auto* scroll = dynamic_cast<Vx::Uix::ScrollView*>(root))
        if (scroll->child) return findView(scroll->child.get());
    return nullptr;
}

// Collects the notices of the JSON reader in a list and answers registry requests from a fake
// server. The reader's handler and the loaded config are static, so both are reset around the
// test.
class ExtensionsConfigInTheWindow : public MenusTest::MenusFixture {
protected:
    void SetUp() override {
        MenusFixture::SetUp();
        JsonFileReading::forgetNotices();
        JsonFileReading::setNoticeHandler([this](const Vx::Ref<Vx::Lang::String>& text) { notices.push_back(text->toStdString()); });
    }
    void TearDown() override {
        // The handler captures this fixture, so it has to be gone before the fixture is destroyed.
        JsonFileReading::setNoticeHandler(nullptr);
        JsonFileReading::forgetNotices();
        // reload() leaves its result in static fields. Clearing them keeps the values of this
        // test's file from reaching a later test.
        RiDir::ExtensionsConfig::loaded = false;
        RiDir::ExtensionsConfig::root = nullptr;
        MenusFixture::TearDown();
    }
    // Runs the window's tasks before and after draining events, so that work queued by the drain
    // is done within the same call.
    void pump() {
        window->pumpMainThreadTasks();
        Vx::Threading::TaskScheduler::handleMainTasks();
        VxTest::Headless::drain(*window);
        window->pumpMainThreadTasks();
    }

    VxTest::FakeRegistry registry;
    std::vector<std::string> notices;
};

TEST_F(ExtensionsConfigInTheWindow, ANumberForTheRegistryAddressKeepsTheWindowWorking) {
    Vx::IO::File::createDirectory(str("config"));
    Vx::IO::writeToFile(str(R"({"repoBaseUrl":5,"useLocalCatalog":true})"), str("config/extensions.json"));
    // Comes after the file is written and before the menu is used, so the window opens with the
    // bad value already read.
    RiDir::ExtensionsConfig::reload();
    settings->registryBaseUrl = str(registry.baseUrl());
    registry.listing(R"([{"id":"demo","name":"Demo Tool","description":"Runs the demo","latestVersion":"1.0"}])");

    ASSERT_TRUE(pick("Extensions", "Manage extensions..."));
    ExtensionsView* view = findView(pane.get());
    ASSERT_TRUE(view) << "the window opened";
    EXPECT_TRUE(VxTest::waitUntil(
        [&] {
            // The listing arrives asynchronously and nothing else runs the main-thread tasks here,
            // so each poll has to pump.
            pump();
            return view->statusLabel->text->toStdString() == "Loaded 1 extension(s) from repo.";
        },
        20000))
        << view->statusLabel->text->toStdString();
    EXPECT_EQ(view->rowRefs->getSize(), 1);
    // Fatal on a wrong count, because the next lines index notices[0].
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("config/extensions.json"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("repoBaseUrl"), std::string::npos) << notices[0];
    // Only the mistyped key is refused: the valid key beside it in the same file still takes
    // effect.
    EXPECT_TRUE(RiDir::ExtensionsConfig::useLocalCatalog());
}

}  // namespace
}  // namespace ExtensionsConfigInTheWindowTest
