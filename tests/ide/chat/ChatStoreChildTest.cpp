// The second IDE of the chat store's tests: this program started again by otherIde, on the
// same workspace, with a store of its own (nothing of the first process's in memory). Run on
// its own (no child mode in the environment) it does nothing.
//
// "chat": lists the sessions, adds CHAT_CHILD_TEXT to the one stored in CHAT_CHILD_FILE and a
// session CHAT_CHILD_NEW of its own, and saves them all. "unlisted": saves a new session
// CHAT_CHILD_NEW holding CHAT_CHILD_TEXT and no index, as an IDE killed between the two would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ide/chat/ChatSessionStore.h"
#include "ide/settings/Settings.h"

namespace {

using RiDir::ChatSession;
using RiDir::ChatSessionStore;
using RiDir::Modules::ChatGpt::ChatMessage;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

TEST(ChatStoreChild, PlaysASecondIde) {
    const std::string mode = env("CHAT_CHILD_MODE");
    if (mode.empty()) GTEST_SKIP() << "only as a child of the chat store's tests";
    RiDir::Settings::current = make<RiDir::Settings>(String::fromUtf8(env("CHAT_CHILD_WORKSPACE")));
    auto text = String::fromUtf8(env("CHAT_CHILD_TEXT"));
    auto id = String::fromUtf8(env("CHAT_CHILD_NEW"));
    auto fresh = make<ChatSession>(id, id, String::fromUtf8("openai"), String::fromUtf8("gpt-4o"));
    fresh->messages->add(make<ChatMessage>(String::fromUtf8("user"), text));
    if (mode == "unlisted") {
        ChatSessionStore::saveSession(fresh);
        return;
    }
    ASSERT_EQ(mode, "chat");
    Ref<ChatSessionStore::SessionList> sessions = ChatSessionStore::loadIndex();
    bool found = false;
    for (int32_t i = 0; i < sessions->getSize(); i++) {
        Ref<ChatSession> session = sessions->get(i);
        if (session->file->toStdString() != env("CHAT_CHILD_FILE")) continue;
        ChatSessionStore::loadMessages(session);
        session->messages->add(make<ChatMessage>(String::fromUtf8("user"), text));
        found = true;
    }
    ASSERT_TRUE(found);
    sessions->add(fresh);
    ChatSessionStore::save(sessions);
}

}  // namespace
