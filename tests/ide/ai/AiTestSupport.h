// What the AI tests share: a scratch start-up folder, settings whose provider addresses point
// at a fake AI server, message and tool builders, and a way to run an awaitable to its end.
//
// No test here may touch the keyring of the person running it: the program starts with a
// session-bus address that leads nowhere, and only the credential-store tests start a bus
// (and a keyring daemon) of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/threading/TaskScheduler.h"
#include "foundation/web/WebClient.h"
#include "ide/ai/AiProvider.h"
#include "ide/ai/ChatMessage.h"
#include "ide/ai/CredentialStore.h"
#include "ide/ai/ToolSpec.h"
#include "ide/settings/Settings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ai/FakeAiServer.h"
#include "tests/support/net/AwaitOutcome.h"

namespace AiTest {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using namespace RiDir::Modules::ChatGpt;

inline const bool noSessionBus = [] {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vx-ai-tests", 1);
    return true;
}();

inline Ref<String> str(const std::string& text) { return String::fromUtf8(text); }
inline std::string text(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

inline Ref<ChatMessage> msg(const char* role, const char* content) { return make<ChatMessage>(str(role), str(content)); }

inline Ref<ChatMessage> toolMsg(const char* id, const char* name, const char* content) {
    auto m = msg("tool", content);
    m->toolCallId = str(id);
    m->name = str(name);
    return m;
}

inline Ref<ChatMessage> assistantCalling(const char* content, std::initializer_list<Ref<ToolCall>> calls) {
    auto m = msg("assistant", content);
    m->toolCalls = make<ChatMessage::ToolCallList>();
    for (const auto& call : calls) m->toolCalls->add(call);
    return m;
}

inline Ref<ToolCall> call(const char* id, const char* name, const char* args) {
    return make<ToolCall>(str(id), str(name), str(args));
}

inline Ref<AiProvider::MessageList> messages(std::initializer_list<Ref<ChatMessage>> items) {
    auto list = make<AiProvider::MessageList>();
    for (const auto& item : items) list->add(item);
    return list;
}

inline Ref<AiProvider::ToolSpecList> readFileTool() {
    auto list = make<AiProvider::ToolSpecList>();
    list->add(make<ToolSpec>(str("read_file"), str("Reads a file"), str("{\"type\":\"object\"}")));
    return list;
}

template <class T>
T await(Vx::Async::Awaitable<T> operation) {
    auto outcome = VxTest::finish(std::move(operation));
    EXPECT_TRUE(outcome->done.load()) << "did not end in time";
    EXPECT_FALSE(outcome->failed) << outcome->failure;
    return outcome->value ? *outcome->value : T();
}

// A scratch start-up folder and settings that send both providers to `server`.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace();
        ASSERT_TRUE(folder->ready());
        RiDir::CredentialStore::reset();
        auto settings = make<RiDir::Settings>(String::empty());
        settings->openaiBaseUrl = str(server.baseUrl());
        settings->anthropicBaseUrl = str(server.baseUrl() + "/");
        RiDir::Settings::current = settings;
    }
    void TearDown() override {
        Vx::Threading::TaskScheduler::handleMainTasks();
        RiDir::Settings::current = nullptr;
        AiProvider::requestDeadlineSeconds = Vx::Web::Client::WebClient::defaultDeadlineSeconds;
        folder.reset();
    }

    std::optional<VxTest::ScratchFolder> folder;
    VxTest::FakeAiServer server;
};

}  // namespace AiTest
