// The Manage and Add AI Service dialogs as the user reaches them: through the AI Agent menu
// of the real menu strip, typing and clicking in the offscreen window.
#include <gtest/gtest.h>

#include "foundation/io/StringFiles.h"
#include "ide/ai/AddAiServiceView.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/CredentialStore.h"
#include "ide/ai/ManageAiServicesView.h"
#include "tests/ide/ai/AiTestSupport.h"
#include "tests/ide/dialogs/DialogFixture.h"
#include "tests/ide/menus/MenusFixture.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/text/TextField.h"

namespace AiTest {
namespace {

using RiDir::AiAgentsConfig;
using RiDir::ManageAiServicesView;

class AiServicesDialogs : public MenusTest::MenusFixture {
protected:
    void SetUp() override {
        MenusFixture::SetUp();
        RiDir::CredentialStore::reset();
    }
    void TearDown() override {
        RiDir::CredentialStore::reset();
        MenusFixture::TearDown();
    }

    template <class T>
    T* top() {
        auto found = DialogTest::findAll<T>(pane->topLayer().get());
        return found.empty() ? nullptr : found.front();
    }
    void click(Vx::Uix::View* view) {
        window->layout();
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        VxTest::Headless::click(*window, int(r->x + r->width / 2), int(r->y + r->height / 2));
        Vx::Threading::TaskScheduler::handleMainTasks();
        VxTest::Headless::drain(*window);
    }
    void clickButton(const char* name) {
        for (auto* button : DialogTest::findAll<Vx::Uix::Button>(pane->topLayer().get()))
            if (button->text->view() == name) return click(button);
        ADD_FAILURE() << "no button " << name;
    }
    void typeInto(Vx::Uix::TextField* field, const char* typed) {
        click(field);
        VxTest::Headless::type(*window, typed);
        VxTest::Headless::drain(*window);
    }
    std::vector<std::string> rows(ManageAiServicesView* view) {
        std::vector<std::string> out;
        for (auto* label : DialogTest::findAll<Vx::Uix::Label>(view->list.get())) out.push_back(text(label->text));
        return out;
    }
    std::string file() { return text(Vx::IO::readFromFile(AiAgentsConfig::configPath())); }
};

TEST_F(AiServicesDialogs, AddShowsAMaskedKeyThatNeverReachesTheFile) {
    ASSERT_TRUE(pick("AI Agent", "Add AI Service..."));
    auto* add = top<RiDir::AddAiServiceView>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(text(add->keyNote->text), text(RiDir::AddAiServiceView::keyNoteText(false)));
    click(add->providerDropDown.get());
    ASSERT_TRUE(add->providerDropDown->openMenu);
    Ref<Vx::Uix::Rectangle> r = add->providerDropDown->computeWindowRect();
    VxTest::Headless::click(*window, int(r->x + 10), int(r->y + r->height + 5 + 16 + 8));
    VxTest::Headless::drain(*window);
    ASSERT_EQ(text(add->providerDropDown->getSelectedLabel()), "Claude");
    typeInto(add->keyField.get(), "sk-ant-typed-9876");
    EXPECT_EQ(text(add->keyField->getText()), "sk-ant-typed-9876");
    EXPECT_EQ(text(add->keyField->displayText()), std::string(17, '*'));
    typeInto(add->workspaceField.get(), "wrkspc_7");
    clickButton("Save");
    EXPECT_EQ(top<RiDir::AddAiServiceView>(), nullptr);

    auto service = AiAgentsConfig::load()->getService(str("anthropic"));
    ASSERT_TRUE(service);
    EXPECT_EQ(text(service->name), "Claude");
    EXPECT_EQ(text(service->model), "claude-sonnet-4-5");
    EXPECT_EQ(text(service->workspaceId), "wrkspc_7");
    EXPECT_EQ(text(service->apiKey), "sk-ant-typed-9876");
    EXPECT_EQ(file().find("typed"), std::string::npos) << file();
    EXPECT_TRUE(RiDir::CredentialStore::keptForRunOnly());
}

TEST_F(AiServicesDialogs, ManageShowsTheLastFourEditsWithoutTheKeyAndRemoves) {
    RiDir::Program::saveAiService(make<RiDir::AiService>(str("openai"), str("OpenAI"), str("sk-stored-\xF0\x9F\x98\x80" "1234"), str("gpt-4o")));
    ASSERT_TRUE(pick("AI Agent", "Manage AI Services..."));
    auto* manage = top<ManageAiServicesView>();
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(rows(manage), std::vector<std::string>({"OpenAI  (openai)   model: gpt-4o   key: ****1234"}));

    // Edit shows no key; Save with the field left empty keeps the stored key and the model.
    clickButton("Edit");
    auto* edit = top<RiDir::AddAiServiceView>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(text(edit->keyField->getText()), "");
    EXPECT_EQ(text(edit->providerDropDown->getSelectedLabel()), "OpenAI");
    clickButton("Save");
    EXPECT_EQ(top<RiDir::AddAiServiceView>(), nullptr);
    EXPECT_EQ(rows(manage), std::vector<std::string>({"OpenAI  (openai)   model: gpt-4o   key: ****1234"}));
    EXPECT_EQ(text(AiAgentsConfig::load()->getService(str("openai"))->apiKey), "sk-stored-\xF0\x9F\x98\x80" "1234");

    // A new key replaces the old one; switching to another provider does not take the key along.
    clickButton("Edit");
    edit = top<RiDir::AddAiServiceView>();
    edit->providerDropDown->setSelectedLabel(str("Claude"));
    clickButton("Save");
    EXPECT_EQ(text(AiAgentsConfig::load()->getService(str("anthropic"))->apiKey), "");

    clickButton("Remove");
    EXPECT_EQ(rows(manage).size(), 1u);
    clickButton("Remove");
    EXPECT_EQ(rows(manage), std::vector<std::string>({"No AI services configured yet."}));
    EXPECT_FALSE(AiAgentsConfig::load()->hasAny());
    clickButton("Close");
    EXPECT_EQ(top<ManageAiServicesView>(), nullptr);
}

TEST(MaskKey, OnlyTheLastFourShow) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "(none)"}, {"abcd", "****"}, {"abcde", "****bcde"}, {"sk-\xF0\x9F\x98\x80" "abc", "****abc"},
    };
    for (const auto& [key, shown] : cases) EXPECT_EQ(text(ManageAiServicesView::maskKey(str(key))), shown) << key;
    EXPECT_EQ(text(ManageAiServicesView::maskKey(nullptr)), "(none)");
}

}  // namespace
}  // namespace AiTest
