// An installed extension "demo" written in the IDE's scripting language, in the scratch
// start-up folder of the IDE's real window: its manifest with one Extensions-menu item per
// script, its files, and the permissions the user granted it. The compiled-script cache goes
// to a folder of the test's ($XDG_CACHE_HOME), so every test starts without one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ide/apps/AppPanel.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "tests/ide/forms/FormViewSearch.h"
#include "tests/ide/script/ScriptTestText.h"
#include "tests/ide/search/IdeWindowFixture.h"
#include "toolkit/menu/MenuPopup.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"

namespace ScriptHostTest {

class ScriptExtensionFixture : public SearchTest::IdeWindowFixture {
protected:
    void SetUp() override {
        IdeWindowFixture::SetUp();
        cache.emplace("XDG_CACHE_HOME", folder->path() + "/cache");
        Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
        openWorkspace();
    }

    void TearDown() override {
        Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
        Extensions::ExtensionGrants::reload();
        IdeWindowFixture::TearDown();
        cache.reset();
    }

    // The extension with one menu item per script ("Open" runs main.vxs), granted
    // `permissions` (a JSON array of keys).
    void install(const std::string& script, const std::string& permissions = "[]",
                 const std::vector<std::pair<std::string, std::string>>& items = {{"Open", "main.vxs"}}) {
        fs::create_directories("extensions/demo");
        fs::create_directories("config");
        std::string menu;
        for (const auto& [name, file] : items)
            menu += std::string(menu.empty() ? "" : ",") + R"({"name":")" + name + R"(","script":")" + file + R"("})";
        std::ofstream("extensions/demo/extension.json")
            << R"({"name":"Demo","localName":"demo","permissions":)" + permissions + R"(,"menuItems":[)" + menu + "]}";
        std::ofstream("extensions/demo/.installed") << "1.0.0";
        std::ofstream("extensions/demo/main.vxs") << script;
        std::ofstream("config/extension-grants.json") << R"({"demo":)" + permissions + "}";
        Extensions::ExtensionGrants::reload();
        ctx->extensionCatalog = Vx::make<Extensions::ExtensionCatalog>();
        Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
        Program::rebuildExtensionsMenu(ctx);
        settle();
    }
    void writeInExtension(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path("extensions/demo/" + name).parent_path());
        std::ofstream("extensions/demo/" + name, std::ios::binary) << bytes;
    }

    // Extensions > Demo > the item, clicked through the bar; answers what was printed.
    std::string runFromMenu(int32_t item = 0) {
        testing::internal::CaptureStdout();
        pick(item);
        return testing::internal::GetCapturedStdout();
    }
    void pick(int32_t item) {
        settle();
        const auto& menus = ctx->menuStrip->menus;
        int32_t menu = -1;
        for (int32_t m = 0; m < menus->getSize(); m++)
            if (menus->get(m)->title->toStdString() == "Extensions") menu = m;
        ASSERT_GE(menu, 0);
        int32_t row = -1;
        const auto& items = menus->get(menu)->items;
        for (int32_t i = 0; i < items->getSize(); i++)
            if (items->get(i)->title && items->get(i)->title->toStdString() == "Demo") row = i;
        ASSERT_GE(row, 0);
        VxTest::Headless::click(*window, int(bar->titleX(menu) + bar->titleWidth(menu) / 2),
                                int(bar->getReservedHeight() / 2));
        Vx::Ref<Vx::Uix::MenuPopup> popup = bar->getOpenPopups().at(0);
        VxTest::Headless::click(*window, int(popup->x + popup->width / 2),
                                int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2));
        settle();
        ASSERT_GE(bar->getOpenPopups().size(), 2u);
        popup = bar->getOpenPopups().at(1);
        VxTest::Headless::click(*window, int(popup->x + popup->width / 2),
                                int(window->contentTop() + popup->y + popup->rowTop(item) + popup->rowHeight(item) / 2));
        settle();
        window->layout();
    }

    // A click through the window; answers what was printed.
    std::string clicked(const Vx::Ref<Vx::Uix::View>& view) {
        testing::internal::CaptureStdout();
        click(view);
        return testing::internal::GetCapturedStdout();
    }

    Vx::Ref<Vx::Uix::View> lastIn(const Vx::Ref<Vx::Uix::VStack>& slot) {
        const auto& children = slot->getChildren();
        return children->isEmpty() ? nullptr : children->getLast();
    }

    template <typename T>
    T* find(const Vx::Ref<Vx::Uix::View>& view, const std::string& text = "") {
        return FormsTest::findInForm<T>(view, text);
    }

    std::optional<ScopedVariable> cache;
};

}  // namespace ScriptHostTest
