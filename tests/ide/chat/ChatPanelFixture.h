// The chat panel as a user meets it: the real menu strip with the in-window menu bar, the real
// chat factory of the AI Agent menu, a workspace opened the way the Welcome card opens one,
// and an AI service on 127.0.0.1 that the settings point the OpenAI client at.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/CredentialStore.h"
#include "ide/chat/ChatGptView.h"
#include "ide/chat/ChatSessionStore.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"
#include "foundation/web/WebClient.h"
#include "tests/ide/ai/AiTestSupport.h"
#include "tests/ide/editing/EditorWindowFixture.h"
#include "tests/support/WaitUntil.h"

namespace ChatTest {

namespace H = VxTest::Headless;
using MenusTest::str;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using RiDir::ChatGptView;
using RiDir::ChatRow;

inline std::string txt(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

using Messages = std::vector<std::pair<std::string, std::string>>;

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline Ref<Vx::Json::JsonObject> parse(const std::string& body) {
    Vx::Json::JsonParser parser(make<Vx::Util::Parsers::Text::TextParser>(str(body)));
    return parser.parse()->asObject();
}

// The role and content of every message of a chat-completions body.
inline Messages messagesOf(const std::string& body) {
    Messages out;
    Ref<Vx::Json::JsonArray> list = parse(body)->getJsonArray(str("messages"));
    for (int32_t i = 0; i < list->size(); i++) {
        Ref<Vx::Json::JsonObject> m = list->getJsonObject(i);
        std::string content = "<null>";
        // An assistant message that only calls tools carries a null content.
        try {
            content = txt(m->getString(str("content")));
        } catch (...) {
        }
        out.push_back({txt(m->getString(str("role"))), content});
    }
    return out;
}


class ChatPanelFixture : public EditorWindowTest::EditorWindowFixture {
protected:
    void SetUp() override {
        (void)AiTest::noSessionBus;
        unsetenv("OSTREL_OPENAI_API_KEY");
        EditorWindowFixture::SetUp();
        RiDir::CredentialStore::reset();
        settings->openaiBaseUrl = str(server.baseUrl());
        settings->anthropicBaseUrl = str(server.baseUrl());
        RiDir::Program::buildToolApps(ctx);
        RiDir::Program::buildWorkspaceWiring(ctx);
        project = scratch + "/proj";
        ::mkdir(project.c_str(), 0755);
        openWorkspace(project);
    }
    void TearDown() override {
        pump();
        RiDir::CredentialStore::reset();
        // The tree's callback holds the context, which holds the tree through the bridge.
        if (RiDir::Program::folderTree) RiDir::Program::folderTree->onFolderSecondaryClick = nullptr;
        EditorWindowFixture::TearDown();
    }

    void pump() {
        window->pumpMainThreadTasks();
        settle();
    }
    // Until the store's writer has written every save asked for so far and the panel has
    // heard how each went.
    void written() {
        EXPECT_TRUE(RiDir::ChatSessionStore::waitForWrites(20000)) << "the chat's saves are still being written";
        pump();
    }
    void openWorkspace(const std::string& path) {
        RiDir::Program::openWorkspaceAction(str(path));
        pump();
    }
    static void configure(const char* provider, const char* name, const char* key, const char* model) {
        RiDir::AiAgentsConfig::update([&](RiDir::AiAgentsConfig& config) {
            config.upsert(make<RiDir::AiService>(str(provider), str(name), str(key), str(model)));
            return true;
        });
    }
    ChatGptView* openChat() {
        EXPECT_TRUE(pick("AI Agent", "Chat"));
        pump();
        return ChatGptView::mounted;
    }
    void submit(ChatGptView* panel, const char* typed) {
        clickInto(panel->inputField.get(), 4, 6);
        type(typed);
        H::key(*window, SDLK_RETURN);
        settle();
    }
    // Until no session of the panel waits for a reply.
    bool waitForReply(ChatGptView* panel) {
        return VxTest::waitUntil([&] {
            pump();
            return panel->busySessions->getSize() == 0;
        }, 10000);
    }
    static std::vector<std::pair<int, std::string>> rows(ChatGptView* panel) {
        std::vector<std::pair<int, std::string>> out;
        for (int32_t i = 0; i < panel->transcript->rows->getSize(); i++)
            out.push_back({panel->transcript->rows->get(i)->kind, txt(panel->transcript->rows->get(i)->text)});
        return out;
    }
    std::vector<std::string> chatBodies() { return server.bodiesTo("/v1/chat/completions"); }

    VxTest::FakeAiServer server;
    std::string project;
};

}  // namespace ChatTest
