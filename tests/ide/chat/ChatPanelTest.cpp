// The chat panel through the window: a question and its answer, a failed request, sessions
// and what they remember, the key entry, and sessions that outlive the workspace being shut.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/Thread.h"
#include "ide/ai/AddAiServiceView.h"
#include "ide/chat/ChatSessionStore.h"
#include "ide/program/MainLoop.h"
#include "ide/program/Program.h"
#include "ide/settings/ConfigNotices.h"
#include "tests/ide/chat/ChatPanelFixture.h"
#include "tests/ide/chat/OtherIde.h"

namespace ChatTest {
namespace {

using FakeAiServer = VxTest::FakeAiServer;

// The text without the blanks and line feeds outside strings: what the JSON writer wrote.
std::string compact(const std::string& json) {
    std::string out;
    bool inString = false, escaped = false;
    for (char c : json) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == ' ' || c == '\n') {
            continue;
        } else if (c == '"') {
            inString = true;
        }
        out += c;
    }
    return out;
}

class ChatPanel : public ChatPanelFixture {};

TEST_F(ChatPanel, AQuestionGoesOutWithTheSystemPromptAndItsAnswerShows) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Hi there", 42));
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(txt(panel->contextCheck->text), "Include open file (none open)");
    submit(panel, "hello");
    ASSERT_TRUE(waitForReply(panel));

    std::vector<std::string> bodies = chatBodies();
    ASSERT_EQ(bodies.size(), 1u);
    Ref<Vx::Json::JsonObject> body = parse(bodies[0]);
    EXPECT_EQ(txt(body->getString(str("model"))), "gpt-4o");
    EXPECT_FALSE(body->has(str("tools")));
    EXPECT_EQ(messagesOf(bodies[0]), (std::vector<std::pair<std::string, std::string>>{
                                         {"system", txt(ChatGptView::systemPromptText())}, {"user", "hello"}}));
    bool bearer = false;
    for (const std::string& request : server.requests())
        bearer = bearer || request.find("Authorization: Bearer sk-test-123\r\n") != std::string::npos;
    EXPECT_TRUE(bearer);

    auto shown = rows(panel);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (std::pair<int, std::string>{ChatRow::USER, "hello"}));
    EXPECT_EQ(shown[1], (std::pair<int, std::string>{ChatRow::ASSISTANT, "Hi there"}));
    // The reply calibrated the session: the context line shows no "~" and the counted tokens.
    EXPECT_EQ(shown[2].first, ChatRow::SYSTEM);
    EXPECT_EQ(shown[2].second.rfind("Context: ", 0), 0u) << shown[2].second;
    EXPECT_EQ(shown[2].second.find('~'), std::string::npos) << shown[2].second;
    EXPECT_NE(shown[2].second.find(" / 128000 tokens (compacts at 96000)  [last request: 42 counted by provider]"),
              std::string::npos) << shown[2].second;
    EXPECT_EQ(txt(panel->inputField->getText()), "");
    EXPECT_FALSE(panel->inputField->readOnly);
    EXPECT_EQ(panel->currentSession()->lastPromptTokens, 42);
    written();
    std::string stored = slurp(project + "/.dovra/ai-sessions/chat-1.json");
    EXPECT_NE(stored.find("\"content\": \"Hi there\""), std::string::npos) << stored;

    // The active editor's file goes along as context, just before the new message.
    openFile("main.c", "int main;\n");
    settle();
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Looks fine"));
    submit(panel, "check it");
    ASSERT_TRUE(waitForReply(panel));
    ASSERT_EQ(chatBodies().size(), 2u);
    auto second = messagesOf(chatBodies()[1]);
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second[3].second, "Here is the file currently open in the editor (path: " + pathOf("main.c") + "):\n\nint main;\n");
    EXPECT_EQ(second[4], (std::pair<std::string, std::string>{"user", "check it"}));
    EXPECT_EQ(txt(panel->contextCheck->text), "Include main.c");
}

TEST_F(ChatPanel, AFailedRequestPutsTheTextBackAndLeavesNoTrace) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::json(500, "{\"error\":{\"message\":\"the model is resting\"}}"));
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    submit(panel, "explain this");
    ASSERT_TRUE(waitForReply(panel));
    EXPECT_EQ(txt(panel->inputField->getText()), "explain this");
    auto shown = rows(panel);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, ChatRow::ASSISTANT);
    EXPECT_NE(shown[1].second.find("500"), std::string::npos) << shown[1].second;
    EXPECT_NE(shown[1].second.find("the model is resting"), std::string::npos) << shown[1].second;
    EXPECT_EQ(panel->currentSession()->messages->getSize(), 1);
    written();
    EXPECT_EQ(slurp(project + "/.dovra/ai-sessions/chat-1.json").find("explain this"), std::string::npos);

    // Sent again as it stands, it goes through.
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Done"));
    clickInto(panel->inputField.get(), 4, 6);
    H::key(*window, SDLK_RETURN);
    settle();
    ASSERT_TRUE(waitForReply(panel));
    EXPECT_EQ(messagesOf(chatBodies().back()).back(), (std::pair<std::string, std::string>{"user", "explain this"}));
    auto after = rows(panel);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[after.size() - 2], (std::pair<int, std::string>{ChatRow::ASSISTANT, "Done"}));
    // No prompt tokens reported: the estimate stays uncalibrated.
    EXPECT_EQ(after.back().second.rfind("Context: ~", 0), 0u) << after.back().second;
}

TEST_F(ChatPanel, EachSessionKeepsItsServiceModelAndSwitches) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    configure("anthropic", "Claude", "sk-ant-456", "claude-opus-4-1");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(txt(panel->serviceDropDown->getSelectedLabel()), "OpenAI");
    EXPECT_EQ(txt(panel->modelDropDown->getSelectedLabel()), "gpt-4o");
    clickInto(panel->contextCheck.get(), 6, 6);
    EXPECT_FALSE(panel->includeContext);

    clickInto(panel->plusButton.get(), 6, 6);
    ASSERT_EQ(panel->sessions->getSize(), 2);
    EXPECT_EQ(txt(panel->sessionDropDown->getSelectedLabel()), "Chat 2");
    EXPECT_FALSE(panel->contextCheck->isChecked()) << "a new session takes the boxes as they are";
    panel->serviceDropDown->handleMenuPick(1);
    settle();
    EXPECT_EQ(txt(panel->serviceDropDown->getSelectedLabel()), "Claude");
    EXPECT_EQ(txt(panel->modelDropDown->getSelectedLabel()), "claude-opus-4-1");
    clickInto(panel->contextCheck.get(), 6, 6);
    EXPECT_TRUE(panel->includeContext);

    server.queue(FakeAiServer::Wire::Messages, FakeAiServer::messagesText("From Claude"));
    submit(panel, "hi claude");
    ASSERT_TRUE(waitForReply(panel));
    EXPECT_EQ(server.bodiesTo("/v1/messages").size(), 1u);
    auto shown = rows(panel);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2].second, "From Claude");
    EXPECT_NE(shown.back().second.find(" / 200000 tokens (compacts at 150000)"), std::string::npos) << shown.back().second;

    panel->sessionDropDown->handleMenuPick(0);
    settle();
    EXPECT_EQ(txt(panel->serviceDropDown->getSelectedLabel()), "OpenAI");
    EXPECT_EQ(txt(panel->modelDropDown->getSelectedLabel()), "gpt-4o");
    EXPECT_FALSE(panel->contextCheck->isChecked());
    EXPECT_TRUE(rows(panel).empty());
    panel->sessionDropDown->handleMenuPick(1);
    settle();
    EXPECT_EQ(txt(panel->serviceDropDown->getSelectedLabel()), "Claude");
    EXPECT_TRUE(panel->contextCheck->isChecked());
    EXPECT_EQ(rows(panel).size(), 2u);
}

TEST_F(ChatPanel, AReplyGoesToTheSessionThatAsked) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("late answer"));
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    submit(panel, "first question");
    Ref<RiDir::ChatSession> asking = panel->currentSession();
    EXPECT_TRUE(panel->inputField->readOnly);
    clickInto(panel->plusButton.get(), 6, 6);
    EXPECT_FALSE(panel->inputField->readOnly);
    ASSERT_TRUE(waitForReply(panel));
    EXPECT_TRUE(rows(panel).empty());
    EXPECT_EQ(asking->messages->getSize(), 3);
    EXPECT_EQ(txt(asking->messages->get(2)->content), "late answer");
}

TEST_F(ChatPanel, TheKeyIsMaskedWhileTypedAndGoesNowhereButTheSettings) {
    testing::internal::CaptureStdout();
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->hasApiKey);
    ASSERT_TRUE(panel->placeholder);
    EXPECT_TRUE(panel->inputField->masked);
    EXPECT_EQ(txt(panel->inputField->getPlaceholder()), "Enter your OpenAI API key (sk-...)");

    // What the screen shows of the typed key is exactly what twelve asterisks look like.
    const char* key = "sk-SECRET-42";
    clickInto(panel->inputField.get(), 4, 6);
    type(key);
    auto grab = [&] {
        window->requestFullRepaint();
        window->paint();
        window->layout();
        Ref<Vx::Uix::Rectangle> r = panel->inputField->computeWindowRect();
        int x = int(window->contentLeft() + r->x), y = int(window->contentTop() + r->y);
        std::vector<uint32_t> pixels(size_t(r->width) * size_t(r->height));
        EXPECT_TRUE(window->readOffscreenPixels(x, y, int(r->width), int(r->height), pixels.data()));
        return pixels;
    };
    std::vector<uint32_t> masked = grab();
    panel->inputField->masked = false;
    std::vector<uint32_t> plain = grab();
    panel->inputField->setText(str("************"));
    std::vector<uint32_t> stars = grab();
    EXPECT_NE(masked, plain);
    EXPECT_EQ(masked, stars);
    panel->inputField->setText(str(key));
    panel->inputField->masked = true;

    H::key(*window, SDLK_RETURN);
    settle();
    EXPECT_TRUE(panel->hasApiKey);
    EXPECT_EQ(txt(panel->inputField->getText()), "");
    EXPECT_FALSE(panel->inputField->masked);
    // No Secret Service answers here: said where the key was typed, as the add-service dialog
    // says it, in a note row that shows while the caret stays in the field.
    const std::string note = txt(RiDir::AddAiServiceView::keyNoteText(false));
    EXPECT_EQ(window->getKeyboardFocus().get(), panel->inputField.get());
    EXPECT_TRUE(panel->transcriptVisible);
    EXPECT_EQ(rows(panel), (std::vector<std::pair<int, std::string>>{{RiDir::ChatRow::SYSTEM, note}}));
    EXPECT_EQ(txt(RiDir::AiAgentsConfig::load()->getService(str("openai"))->apiKey), key);

    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("welcome"));
    submit(panel, "hello");
    ASSERT_TRUE(waitForReply(panel));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << out;
    for (const auto& row : rows(panel)) EXPECT_EQ(row.second.find("SECRET"), std::string::npos);
    int found = std::system(("grep -rq SECRET '" + project + "/.dovra'").c_str());
    EXPECT_NE(found, 0) << "the key reached .dovra";
    EXPECT_EQ(slurp(RiDir::AiAgentsConfig::configPath()->toStdString()).find("SECRET"), std::string::npos);
}

// With no keyring the key is asked for at every start; once it is typed, the chat the workspace
// kept shows whole, above the note that the key lasts this run only.
TEST_F(ChatPanel, ARestoredChatShowsOnceTheKeyIsTyped) {
    std::string dir = project + "/.dovra/ai-sessions";
    ::mkdir((project + "/.dovra").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    std::vector<std::pair<int, std::string>> expected;
    std::string messages;
    for (int i = 0; i < 12; i++) {
        bool asked = i % 2 == 0;
        std::string content = (asked ? "question " : "answer ") + std::to_string(i / 2);
        messages += std::string(i ? "," : "") + "{\"role\":\"" + (asked ? "user" : "assistant") + "\",\"content\":\"" + content + "\"}";
        expected.push_back({asked ? ChatRow::USER : ChatRow::ASSISTANT, content});
    }
    spit(dir + "/index.json", "{\"sessions\":[{\"id\":\"Chat 1\",\"file\":\"chat-1.json\"}]}");
    spit(dir + "/chat-1.json", "{\"messages\":[" + messages + "]}");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->hasApiKey);
    EXPECT_TRUE(rows(panel).empty()) << "the key prompt stands in for the chat";
    submit(panel, "sk-typed-key");
    ASSERT_TRUE(panel->hasApiKey);
    expected.push_back({ChatRow::SYSTEM, txt(RiDir::AddAiServiceView::keyNoteText(false))});
    EXPECT_EQ(rows(panel), expected);
    EXPECT_EQ(panel->placeholder, nullptr);
}

TEST_F(ChatPanel, SessionsComeBackWhenTheWorkspaceIsOpenedAgain) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("kept answer"));
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    submit(panel, "remember me");
    ASSERT_TRUE(waitForReply(panel));
    clickInto(panel->plusButton.get(), 6, 6);
    ASSERT_TRUE(panel->applySessionRename(str("Second thoughts")));

    std::string other = scratch + "/other";
    ::mkdir(other.c_str(), 0755);
    openWorkspace(other);
    EXPECT_EQ(panel->sessions->getSize(), 1);
    EXPECT_TRUE(rows(panel).empty());
    openWorkspace(project);
    ASSERT_EQ(panel->sessions->getSize(), 2);
    EXPECT_EQ(txt(panel->sessions->get(1)->name), "Second thoughts");
    EXPECT_EQ(panel->currentSessionIndex, 0);
    EXPECT_EQ(rows(panel), (std::vector<std::pair<int, std::string>>{{ChatRow::USER, "remember me"},
                                                                     {ChatRow::ASSISTANT, "kept answer"}}));
    EXPECT_FALSE(panel->sessions->get(1)->messagesLoaded);
}

TEST_F(ChatPanel, AStoredRatioOutsideTheCalibrationRangeStillGivesSaneCounts) {
    // Session files come with the workspace; one holds a ratio no calibration could give.
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    std::string dir = project + "/.dovra/ai-sessions";
    ::mkdir((project + "/.dovra").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/index.json") << "{\"sessions\":[{\"id\":\"Chat 1\",\"file\":\"chat-1.json\",\"charsPerTokenX100\":1}]}";
    std::ofstream(dir + "/chat-1.json") << "{\"messages\":[{\"role\":\"system\",\"content\":\"s\"},{\"role\":\"user\",\"content\":\""
                                        << std::string(300000, 'x') << "\"},{\"role\":\"assistant\",\"content\":\"ok\"}]}";
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->currentSession()->messages->getSize(), 3);
    submit(panel, "/context");
    auto shown = rows(panel);
    std::string all;
    for (const auto& row : shown) all += row.second + "\n";
    // 300,000 characters at the slowest calibrated rate, 1.5 characters a token.
    EXPECT_NE(all.find("Your messages: 200000 tokens"), std::string::npos) << all;
}

TEST_F(ChatPanel, AHistoryOfLongRepliesIsCountedWithoutWrappingRound) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    std::string dir = project + "/.dovra/ai-sessions";
    ::mkdir((project + "/.dovra").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/index.json") << "{\"sessions\":[{\"id\":\"Chat 1\",\"file\":\"chat-1.json\"}]}";
    std::ofstream(dir + "/chat-1.json") << "{\"messages\":[{\"role\":\"user\",\"content\":\"q\"},{\"role\":\"assistant\",\"content\":\""
                                        << std::string(30000000, 'x') << "\"}]}";
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->currentSession()->messages->getSize(), 2);
    // 30,000,001 characters at the uncalibrated 4 characters a token.
    EXPECT_EQ(txt(panel->formatTokenEstimate(panel->currentSession())).rfind("~75000", 0), 0u)
        << txt(panel->formatTokenEstimate(panel->currentSession()));
    submit(panel, "/context");
    std::string all;
    for (const auto& row : rows(panel)) all += row.second + "\n";
    EXPECT_NE(all.find("Assistant messages: 7500000 tokens"), std::string::npos) << all;
}

TEST_F(ChatPanel, AnAnswerThatArrivesAfterTheWorkspaceChangedIsKeptInItsOwnWorkspace) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    // The service holds its answer back until the test lets it go.
    server.queueHeldChatText("late answer");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    submit(panel, "slow question");
    ASSERT_TRUE(VxTest::waitUntil([&] { return chatBodies().size() == 1; }));
    Ref<RiDir::ChatSession> asking = panel->currentSession();

    std::string other = scratch + "/other";
    ::mkdir(other.c_str(), 0755);
    openWorkspace(other);
    server.release();
    ASSERT_TRUE(VxTest::waitUntil([&] { pump(); return asking->messages->getSize() == 3; }));
    EXPECT_TRUE(rows(panel).empty());
    written();
    EXPECT_EQ(slurp(other + "/.dovra/ai-sessions/chat-1.json").find("late answer"), std::string::npos);

    openWorkspace(project);
    std::vector<std::pair<int, std::string>> expected{{ChatRow::USER, "slow question"}, {ChatRow::ASSISTANT, "late answer"}};
    EXPECT_EQ(rows(panel), expected);
}

TEST_F(ChatPanel, SixtyMessagesMoveIntoPartsThatComeBackAtTheTop) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    // A long conversation so far: the system prompt and 58 messages.
    for (int i = 0; i < 58; i++)
        panel->history->add(make<RiDir::Modules::ChatGpt::ChatMessage>(str(i % 2 ? "assistant" : "user"),
                                                                       str("message " + std::to_string(i) + std::string(120, '.'))));
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("number sixty one"));
    submit(panel, "number sixty");
    ASSERT_TRUE(waitForReply(panel));
    ASSERT_EQ(messagesOf(chatBodies()[0]).size(), 60u);

    std::string dir = project + "/.dovra/ai-sessions/";
    written();
    for (const char* name : {"index.json", "chat-1.json", "chat-1.p0001.json", "chat-1.p0002.json"}) {
        std::string file = slurp(dir + name);
        ASSERT_FALSE(file.empty()) << name;
        // The store's own layout: what its printer makes of the compact text.
        EXPECT_EQ(file, txt(RiDir::ChatSessionStore::prettyPrintJson(str(compact(file))))) << name;
        EXPECT_EQ(file.substr(0, 4), "{\n  ") << name;
    }
    EXPECT_EQ(parse(slurp(dir + "chat-1.p0001.json"))->getJsonArray(str("messages"))->size(), 20);
    EXPECT_EQ(parse(slurp(dir + "chat-1.json"))->getJsonArray(str("messages"))->size(), 21);
    EXPECT_FALSE(std::ifstream(dir + "chat-1.p0003.json").good());

    // Opened again, the panel holds the tail; scrolling to the top brings the parts back.
    openWorkspace(project);
    Ref<RiDir::ChatSession> session = panel->currentSession();
    EXPECT_EQ(session->messages->getSize(), 21);
    EXPECT_EQ(rows(panel).size(), 21u);
    auto scrollToTop = [&] {
        window->layout();
        Ref<Vx::Uix::Rectangle> r = panel->scroll->computeWindowRect();
        H::pushMove(*window, int(window->contentLeft() + r->x + 20), int(window->contentTop() + r->y + 20));
        // At least one notch: a session is shown from its top already.
        for (int i = 0; i < 400 && (i == 0 || panel->scroll->getScrollY() > 0); i++) {
            H::pushWheel(*window, 5);
            H::drain(*window);
        }
        window->paint();
        pump();
    };
    scrollToTop();
    ASSERT_TRUE(VxTest::waitUntil([&] { pump(); return session->loadedPartCount == 1; }));
    EXPECT_EQ(rows(panel).size(), 41u);
    EXPECT_GT(panel->scroll->getScrollY(), 0) << "the rows read before stay on screen";
    scrollToTop();
    ASSERT_TRUE(VxTest::waitUntil([&] { pump(); return session->loadedPartCount == 2; }));
    EXPECT_EQ(rows(panel).size(), 60u) << "the system prompt has no row";
    EXPECT_EQ(rows(panel).front().second, "message 0" + std::string(120, '.'));
}

// What the panel shows, painted as it stands, and what a full repaint of it gives.
std::pair<std::vector<uint32_t>, std::vector<uint32_t>> paintedAndRepainted(Vx::Uix::Window& window,
                                                                              ChatGptView* panel) {
    auto grab = [&] {
        Ref<Vx::Uix::Rectangle> r = panel->scroll->computeWindowRect();
        std::vector<uint32_t> pixels(size_t(r->width) * size_t(r->height));
        EXPECT_TRUE(window.readOffscreenPixels(int(window.contentLeft() + r->x), int(window.contentTop() + r->y),
                                               int(r->width), int(r->height), pixels.data()));
        return pixels;
    };
    window.paint();
    std::vector<uint32_t> shown = grab();
    window.requestFullRepaint();
    window.paint();
    return {shown, grab()};
}

// "+" shows the new session at once: the old transcript is painted over and the new one starts
// at its top, also when the old one was scrolled.
TEST_F(ChatPanel, PlusShowsTheNewSessionAtOnceFromItsTop) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    for (int i = 0; i < 40; i++)
        panel->history->add(make<RiDir::Modules::ChatGpt::ChatMessage>(str(i % 2 ? "assistant" : "user"),
                                                                       str("line " + std::to_string(i))));
    panel->renderCurrentSession();
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("the answer"));
    submit(panel, "a question");
    ASSERT_TRUE(waitForReply(panel));
    ASSERT_GT(panel->scroll->getScrollY(), 0) << "the long transcript shows its end";

    clickInto(panel->plusButton.get(), 6, 6);
    EXPECT_EQ(txt(panel->currentSession()->name), "Chat 2");
    EXPECT_TRUE(rows(panel).empty());
    EXPECT_EQ(panel->scroll->getScrollY(), 0);
    auto [shown, repainted] = paintedAndRepainted(*window, panel);
    EXPECT_EQ(shown, repainted) << "the previous transcript is still on screen";

    // Back to the first session: shown from its top as well, and painted.
    panel->switchToSession(0);
    settle();
    EXPECT_EQ(panel->scroll->getScrollY(), 0);
    auto [again, full] = paintedAndRepainted(*window, panel);
    EXPECT_EQ(again, full);
}

// A stored session whose newest part fits the panel without a scroll bar: the wheel can never
// report the top, so the panel reads older parts until the transcript fills it.
TEST_F(ChatPanel, OlderPartsLoadWhileTheTranscriptDoesNotFillThePanel) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    auto messages = [](int from, int count) {
        std::string out;
        for (int i = from; i < from + count; i++)
            out += std::string(out.empty() ? "" : ",") + "{\"role\":\"" + (i % 2 ? "assistant" : "user") +
                   "\",\"content\":\"m" + std::to_string(i) + "\"}";
        return "[" + out + "]";
    };
    std::string dir = project + "/.dovra/ai-sessions";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string meta = "\"id\":\"Chat 1\",\"name\":\"Chat 1\",\"provider\":\"openai\",\"model\":\"gpt-4o\"";
    std::ofstream(dir + "/index.json") << "{\"sessions\":[{" << meta << ",\"file\":\"chat-1.json\"}]}";
    std::ofstream(dir + "/chat-1.p0001.json") << "{\"messages\":" << messages(0, 20) << "}";
    std::ofstream(dir + "/chat-1.p0002.json") << "{\"messages\":" << messages(20, 20) << "}";
    std::ofstream(dir + "/chat-1.p0003.json") << "{\"messages\":" << messages(40, 20) << "}";
    // Ten short messages: no top-up when the session is read, and far less than the panel holds.
    std::ofstream(dir + "/chat-1.json") << "{" << meta << ",\"messages\":" << messages(60, 10) << "}";

    openWorkspace(project);
    Ref<RiDir::ChatSession> session = panel->currentSession();
    ASSERT_EQ(session->partCount, 3);
    ASSERT_TRUE(VxTest::waitUntil([&] {
        pump();
        return !panel->loadingOlder && (panel->scroll->needsScrollbar() || session->loadedPartCount == 3);
    }));
    EXPECT_GE(session->loadedPartCount, 1);
    EXPECT_TRUE(panel->scroll->needsScrollbar()) << "seventy rows fill the panel";
    EXPECT_EQ(rows(panel).back().second, "m69");
}

// A chat that cannot be stored (a full disk) says so in the panel once per run of failures,
// with the reason; the next change after the disk has room again stores the conversation.
TEST_F(ChatPanel, AFailedSaveIsSaidOnceAndTheNextChangeStoresTheChat) {
    std::string disk = scratch + "/disk";
    ::mkdir(disk.c_str(), 0755);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    std::string workspace = disk + "/w";
    ::mkdir(workspace.c_str(), 0755);
    openWorkspace(workspace);
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    std::string filler = disk + "/filler";
    auto fillTheDisk = [&] {
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, "x", 1) > 0) {
        }
        ::close(fd);
    };
    auto notices = [&] {
        std::vector<std::string> said;
        for (const auto& [kind, text] : rows(panel))
            if (kind == ChatRow::SYSTEM && text.rfind("Could not save the chat: ", 0) == 0) said.push_back(text);
        return said;
    };
    fillTheDisk();
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Hi there"));
    submit(panel, "hello");
    ASSERT_TRUE(waitForReply(panel));
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Still here"));
    submit(panel, "are you there?");
    ASSERT_TRUE(waitForReply(panel));
    written();
    std::vector<std::string> said = notices();
    ASSERT_EQ(said.size(), 1u) << "four saves failed, one notice";
    EXPECT_NE(said[0].find("No space left on device"), std::string::npos) << said[0];

    // Room again: the next change (agent mode switched on) stores the whole conversation.
    ::unlink(filler.c_str());
    clickInto(panel->agentModeCheck.get(), 4, 6);
    settle();
    ASSERT_TRUE(panel->agentMode);
    written();
    std::string stored = slurp(workspace + "/.dovra/ai-sessions/chat-1.json");
    EXPECT_NE(stored.find("\"content\": \"Hi there\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"content\": \"Still here\""), std::string::npos) << stored;
    EXPECT_EQ(notices().size(), 1u);

    // A new run of failures is said again.
    fillTheDisk();
    clickInto(panel->agentModeCheck.get(), 4, 6);
    settle();
    written();
    EXPECT_EQ(notices().size(), 2u);
}

// A save asked for before an earlier one's failure came back leaves the failed session out as
// unchanged; its success does not end the run of failures, which lasts until that session is
// written. The fault: the sessions folder is a link that leads out of the workspace.
TEST_F(ChatPanel, AFailureIsSaidUntilTheSessionThatFailedIsWritten) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    const std::string dir = project + "/.dovra/ai-sessions", outside = scratch + "/outside";
    ASSERT_EQ(::mkdir((project + "/.dovra").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    auto isFile = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    // The folder goes aside while the link stands in its place.
    auto spoil = [&] {
        ::rename(dir.c_str(), (dir + ".kept").c_str());
        ASSERT_EQ(::symlink(outside.c_str(), dir.c_str()), 0);
    };
    auto mend = [&] {
        ASSERT_EQ(::unlink(dir.c_str()), 0);
        if (::rename((dir + ".kept").c_str(), dir.c_str()) != 0) {
            ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        }
    };
    auto notices = [&] {
        int said = 0;
        for (const auto& [kind, text] : rows(panel))
            said += kind == ChatRow::SYSTEM && text.rfind("Could not save the chat: ", 0) == 0 ? 1 : 0;
        return said;
    };
    // The writer takes the saves one at a time, when the test lets it.
    std::atomic<int> allowed{0}, reached{0};
    auto gate = [&](int step) {
        Vx::Threading::TaskScheduler::schedule(RiDir::ChatSessionStore::writerThread, [&allowed, &reached, step] {
            reached = step;
            while (allowed < step) Vx::Threading::Thread::sleep(2);
        });
    };
    struct Open {
        std::atomic<int>& allowed;
        ~Open() { allowed = 1 << 20; }
    } open{allowed};
    spoil();
    gate(1);
    clickInto(panel->agentModeCheck.get(), 4, 6);
    settle();
    gate(2);
    // A new session: the first one is left out of this save, unchanged since the last.
    clickInto(panel->plusButton.get(), 6, 6);
    settle();
    ASSERT_EQ(panel->sessions->getSize(), 2);
    allowed = 1;
    ASSERT_TRUE(VxTest::waitUntil([&] { return reached == 2; }, 20000));
    mend();
    allowed = 2;
    written();
    EXPECT_TRUE(isFile(dir + "/chat-2.json"));
    EXPECT_FALSE(isFile(dir + "/chat-1.json"));
    EXPECT_EQ(notices(), 1);
    EXPECT_TRUE(panel->saveFailing) << "the first session is not written yet";

    // Failing again before it is written is the same run: nothing more is said.
    spoil();
    clickInto(panel->agentModeCheck.get(), 4, 6);
    settle();
    written();
    EXPECT_EQ(notices(), 1);
    // Written at last: the run ends, and the next failure is said again.
    mend();
    clickInto(panel->agentModeCheck.get(), 4, 6);
    settle();
    written();
    EXPECT_TRUE(isFile(dir + "/chat-1.json"));
    EXPECT_FALSE(panel->saveFailing);
    spoil();
    clickInto(panel->agentModeCheck.get(), 4, 6);
    settle();
    written();
    EXPECT_EQ(notices(), 2);
}

// Two windows on one workspace that take turns in one chat: a question asked here after the
// other IDE added to the chat goes after what that one added, and its sessions are listed. A
// change here to the chat while the other IDE has added to it again (a setting switched before
// anything was asked) is not written over what that one saved, and the panel says why.
TEST_F(ChatPanel, TwoIdesOnOneWorkspaceTakeTurnsInAChat) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    const std::string file = project + "/.dovra/ai-sessions/chat-1.json";
    auto storedHas = [&](const std::string& content) {
        return slurp(file).find("\"content\": \"" + content + "\"") != std::string::npos;
    };
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Hi there"));
    submit(panel, "hello");
    ASSERT_TRUE(waitForReply(panel));
    written();
    ASSERT_TRUE(VxTest::otherIde(project, "chat", "chat-1.json", "from the other window", "Other"));

    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Both seen"));
    submit(panel, "and you?");
    ASSERT_TRUE(waitForReply(panel));
    written();
    Messages sent = messagesOf(chatBodies().back());
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(Messages(sent.end() - 4, sent.end()), (Messages{{"user", "hello"}, {"assistant", "Hi there"},
                                                              {"user", "from the other window"}, {"user", "and you?"}}));
    for (const char* content : {"hello", "Hi there", "from the other window", "and you?", "Both seen"})
        EXPECT_TRUE(storedHas(content)) << content;
    bool shown = false;
    for (const auto& [kind, text] : rows(panel)) shown = shown || text == "from the other window";
    EXPECT_TRUE(shown) << "the transcript shows what the other window added";
    Ref<RiDir::ChatSessionStore::SessionList> listed = RiDir::ChatSessionStore::loadIndex();
    ASSERT_EQ(listed->getSize(), 2);
    EXPECT_EQ(txt(listed->get(1)->name), "Other");

    ASSERT_TRUE(VxTest::otherIde(project, "chat", "chat-1.json", "once more from there", "Third"));
    clickInto(panel->agentModeCheck.get(), 4, 6);
    settle();
    ASSERT_TRUE(panel->agentMode);
    written();
    EXPECT_TRUE(storedHas("once more from there"));
    EXPECT_NE(slurp(file).find("\"agentMode\": false"), std::string::npos);
    EXPECT_EQ(rows(panel).back(),
              (std::pair<int, std::string>{ChatRow::SYSTEM, "Could not save the chat: another Dovra saved the chat \"Chat 1\" "
                                                            "after this window read it, so this window leaves that file as the "
                                                            "other saved it and keeps its own conversation in a chat of its own "
                                                            "beside it."}));
    // This window's conversation, the switched setting with it, is in a file of its own.
    const std::string own = project + "/.dovra/ai-sessions/chat-1-2.json";
    ASSERT_TRUE(VxTest::waitUntil([&] { return slurp(own).find("\"agentMode\": true") != std::string::npos; }, 5000))
        << slurp(own);
    for (const char* content : {"hello", "Hi there", "from the other window", "and you?", "Both seen"})
        EXPECT_NE(slurp(own).find("\"content\": \"" + std::string(content) + "\""), std::string::npos) << content;
    EXPECT_EQ(slurp(own).find("once more from there"), std::string::npos);
    EXPECT_EQ(RiDir::ChatSessionStore::loadIndex()->getSize(), 4);
}

// Another program leaves the chat's file unreadable after the first answer (a merge conflict in
// a .dovra kept in git, a sync tool that emptied it, a pipe in its place). The next question
// goes out with the whole conversation, the window keeps it and says what it could not read,
// and after Quit a file of its own holds all of it, while the other program's file stays as
// that one left it.
TEST_F(ChatPanel, AChatFileAnotherProgramSpoiledLosesNothingOfTheConversation) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    RiDir::ConfigNotices::showIn(window);
    struct Stop {
        ~Stop() { RiDir::ConfigNotices::stop(); }
    } stop;
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    const std::string conflict = "<<<<<<< HEAD\n{\"messages\":[]}\n=======\n{\"parts\":0}\n>>>>>>> theirs\n";
    struct Spoil {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* told;
    } spoils[] = {
        {"damaged JSON", [&](const std::string& file) { spit(file, conflict); }, " is not valid JSON ("},
        {"an empty file", [](const std::string& file) { spit(file, ""); }, " is empty, so "},
        {"a pipe", [](const std::string& file) { ASSERT_EQ(::unlink(file.c_str()), 0); ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         " cannot be read (it is not a regular file), so "},
    };
    auto conversation = [&] {
        Messages shown;
        for (const auto& [kind, text] : rows(panel))
            if (kind == ChatRow::USER || kind == ChatRow::ASSISTANT) shown.push_back({kind == ChatRow::USER ? "user" : "assistant", text});
        return shown;
    };
    const Messages all{{"user", "q1"}, {"assistant", "first answer"}, {"user", "q2"}, {"assistant", "second answer"}};
    std::vector<std::string> workspaces;
    for (size_t i = 0; i < std::size(spoils); i++) {
        const Spoil& spoil = spoils[i];
        SCOPED_TRACE(spoil.what);
        workspaces.push_back(scratch + "/spoiled-" + std::to_string(i));
        ::mkdir(workspaces.back().c_str(), 0755);
        openWorkspace(workspaces.back());
        const std::string file = workspaces.back() + "/.dovra/ai-sessions/chat-1.json";
        server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("first answer"));
        submit(panel, "q1");
        ASSERT_TRUE(waitForReply(panel));
        written();
        ASSERT_NE(slurp(file).find("first answer"), std::string::npos);
        spoil.make(file);

        server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("second answer"));
        submit(panel, "q2");
        ASSERT_TRUE(waitForReply(panel));
        Messages sent = messagesOf(chatBodies().back());
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(Messages(sent.begin() + 1, sent.end()), Messages(all.begin(), all.begin() + 3));
        EXPECT_EQ(conversation(), all);
        pump();
        EXPECT_EQ(question().rfind(file + spoil.told, 0), 0u) << question();
        EXPECT_NE(question().find("Dovra leaves that file as it is and keeps the chat"), std::string::npos) << question();
        answer("OK");
        written();
    }
    ASSERT_TRUE(pick("Ostrel Dovra", "Quit"));
    EXPECT_FALSE(window->isOpen());
    for (size_t i = 0; i < std::size(spoils); i++) {
        SCOPED_TRACE(spoils[i].what);
        const std::string dir = workspaces[i] + "/.dovra/ai-sessions/";
        struct stat st {};
        ASSERT_EQ(::lstat((dir + "chat-1.json").c_str(), &st), 0);
        if (i == 2) EXPECT_TRUE(S_ISFIFO(st.st_mode));
        else EXPECT_EQ(slurp(dir + "chat-1.json"), i == 0 ? conflict : "");
        std::string own = slurp(dir + "chat-1-2.json");
        for (const auto& [role, content] : all)
            EXPECT_NE(own.find("\"content\": \"" + content + "\""), std::string::npos) << content << " in " << own;
        EXPECT_NE(slurp(dir + "index.json").find("\"file\": \"chat-1-2.json\""), std::string::npos);
    }
}

// The sessions' files are written by the store's writer: with the writer still busy, a reply
// is shown and the input takes the next question, and the file gets the reply once the writer
// is free. A second session's reply rewrites only its own file.
TEST_F(ChatPanel, TheWindowDoesNotWaitForTheChatToBeWritten) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    const std::string dir = project + "/.dovra/ai-sessions/";
    std::atomic<bool> held{true};
    struct Release {
        std::atomic<bool>& held;
        ~Release() { held = false; }
    } release{held};
    Vx::Threading::TaskScheduler::schedule(RiDir::ChatSessionStore::writerThread, [&held] {
        while (held) Vx::Threading::Thread::sleep(2);
    });
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Hi there"));
    submit(panel, "hello");
    ASSERT_TRUE(waitForReply(panel));
    EXPECT_EQ(rows(panel)[1], (std::pair<int, std::string>{ChatRow::ASSISTANT, "Hi there"}));
    clickInto(panel->inputField.get(), 4, 6);
    type("and");
    pump();
    EXPECT_EQ(txt(panel->inputField->getText()), "and");
    EXPECT_EQ(slurp(dir + "chat-1.json").find("Hi there"), std::string::npos) << "the window wrote the file itself";
    held = false;
    written();
    EXPECT_NE(slurp(dir + "chat-1.json").find("\"content\": \"Hi there\""), std::string::npos);

    clickInto(panel->plusButton.get(), 6, 6);
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Second"));
    submit(panel, "again");
    ASSERT_TRUE(waitForReply(panel));
    written();
    struct stat first {};
    ASSERT_EQ(::stat((dir + "chat-1.json").c_str(), &first), 0);
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Third"));
    submit(panel, "more");
    ASSERT_TRUE(waitForReply(panel));
    written();
    struct stat after {};
    ASSERT_EQ(::stat((dir + "chat-1.json").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, first.st_ino) << "the other session's file was written again";
    EXPECT_NE(slurp(dir + "chat-2.json").find("\"content\": \"Third\""), std::string::npos);
    EXPECT_NE(slurp(dir + "index.json").find("\"file\": \"chat-2.json\""), std::string::npos);
}

// A reply of megabytes: only what is in sight of it is wrapped, and what the IDE lays the
// window out for afterwards (the next question and its busy row, a file tree refresh, the
// answer) wraps none of it again.
TEST_F(ChatPanel, AHugeReplyIsWrappedWhereItIsInSightAndNotAgain) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    std::string reply, escaped;
    for (int i = 0; reply.size() < 3u * 1000 * 1000; i++) {
        std::string line = "Line " + std::to_string(i) + " of a long answer that goes on and on.";
        reply += line + "\n";
        escaped += line + "\\n";
    }
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText(escaped));
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    submit(panel, "hello");
    ASSERT_TRUE(waitForReply(panel));
    ASSERT_EQ(rows(panel)[1], (std::pair<int, std::string>{ChatRow::ASSISTANT, reply}));

    RiDir::ChatTranscriptView& transcript = *panel->transcript;
    auto unitsShown = [&] {
        int64_t units = 0;
        for (int32_t i = 0; i < transcript.mountedViews->getSize(); i++)
            units += RiDir::ChatTranscriptView::textOf(transcript.mountedViews->get(i).get())->text->length();
        return units;
    };
    auto wrapsShown = [&] {
        std::map<std::pair<void*, int32_t>, void*> out;
        for (int32_t i = 0; i < transcript.mountedViews->getSize(); i++)
            out[{transcript.mountedViews->get(i).get(), transcript.mountedPieces->get(i)}] =
                RiDir::ChatTranscriptView::textOf(transcript.mountedViews->get(i).get())->cachedLines.get();
        return out;
    };
    EXPECT_LE(unitsShown(), 256 * 1024) << "a few screens of text";
    auto before = wrapsShown();

    server.queueHeldChatText("Short answer");
    submit(panel, "and now?");
    EXPECT_TRUE(panel->statusRow->visible);
    RiDir::Program::refreshWorkspaceTree();
    settle();
    server.release();
    ASSERT_TRUE(waitForReply(panel));
    EXPECT_EQ(rows(panel)[rows(panel).size() - 2].second, "Short answer");
    int kept = 0;
    for (const auto& [key, lines] : wrapsShown()) {
        auto was = before.find(key);
        if (was == before.end()) continue;
        kept++;
        EXPECT_EQ(lines, was->second) << "piece " << key.second << " was wrapped again";
    }
    EXPECT_GT(kept, 0);
    EXPECT_LE(unitsShown(), 256 * 1024) << "a few screens of text";
}

}  // namespace
}  // namespace ChatTest

namespace ChatTest {
namespace {

class ChatPanelControls : public ChatPanelFixture {
protected:
    RiDir::ModalDialog* dialog() const { return topDialog(); }
};

TEST_F(ChatPanelControls, RenameGoesThroughItsDialogAndKeepsTheFile) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    clickInto(panel->renameButton.get(), 6, 6);
    ASSERT_NE(dialog(), nullptr);
    Vx::Uix::TextField* field = nullptr;
    find<Vx::Uix::TextField>(dialog(), [&](auto* f) { return field = f; });
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(txt(field->getText()), "Chat 1");
    field->setText(str("  Build notes "));
    answer("Save");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(txt(panel->sessionDropDown->getSelectedLabel()), "Build notes");
    EXPECT_EQ(txt(panel->currentSession()->id), "Chat 1");
    written();
    std::string index = slurp(project + "/.dovra/ai-sessions/index.json");
    EXPECT_NE(index.find("\"name\": \"Build notes\""), std::string::npos) << index;
    EXPECT_NE(index.find("\"file\": \"chat-1.json\""), std::string::npos) << index;

    // Blanks only, or Cancel, change nothing.
    clickInto(panel->renameButton.get(), 6, 6);
    find<Vx::Uix::TextField>(dialog(), [&](auto* f) { return field = f; });
    field->setText(str("   "));
    answer("Save");
    clickInto(panel->renameButton.get(), 6, 6);
    answer("Cancel");
    EXPECT_EQ(txt(panel->currentSession()->name), "Build notes");
}

TEST_F(ChatPanelControls, AServiceWithoutAKeyAsksForOneFirst) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    panel->serviceDropDown->handleMenuPick(1);
    settle();
    ASSERT_NE(dialog(), nullptr);
    RiDir::AddAiServiceView* add = nullptr;
    find<RiDir::AddAiServiceView>(dialog(), [&](auto* v) { return add = v; });
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(txt(add->providerDropDown->getSelectedLabel()), "Claude");
    answer("Cancel");
    EXPECT_EQ(txt(panel->currentSession()->provider), "openai");
    EXPECT_TRUE(panel->hasApiKey);
}

TEST_F(ChatPanelControls, AKeySavedForAnotherServiceEndsTheKeyPromptAndTheQuestionGoesThere) {
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->inputField->masked);
    panel->serviceDropDown->handleMenuPick(1);
    settle();
    RiDir::AddAiServiceView* add = nullptr;
    find<RiDir::AddAiServiceView>(dialog(), [&](auto* v) { return add = v; });
    ASSERT_NE(add, nullptr);
    clickInto(add->keyField.get(), 4, 6);
    type("sk-ant-new-1");
    answer("Save");
    EXPECT_EQ(txt(panel->serviceDropDown->getSelectedLabel()), "Claude");
    EXPECT_TRUE(panel->hasApiKey);
    EXPECT_FALSE(panel->inputField->masked);
    EXPECT_EQ(txt(panel->inputField->getPlaceholder()), "");
    ASSERT_TRUE(panel->placeholder);
    std::string prompt;
    find<Vx::Uix::WrappedTextView>(panel->placeholder.get(), [&](auto* label) { return !(prompt = txt(label->text)).empty(); });
    EXPECT_EQ(prompt, "Ask a question and press enter!");

    server.queue(FakeAiServer::Wire::Messages, FakeAiServer::messagesText("From Claude"));
    submit(panel, "hi claude");
    ASSERT_TRUE(waitForReply(panel));
    ASSERT_EQ(server.bodiesTo("/v1/messages").size(), 1u);
    EXPECT_NE(server.bodiesTo("/v1/messages")[0].find("hi claude"), std::string::npos);
}

TEST_F(ChatPanelControls, AServiceWhoseProviderIsGoneSendsItsKeyNowhere) {
    // An extension's service outlives the extension: its key must not go to another service.
    configure("gone-ext", "Gone", "sk-gone-secret", "m1");
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("should not be asked"));
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(txt(panel->currentSession()->provider), "gone-ext");
    submit(panel, "hello");
    ASSERT_TRUE(waitForReply(panel));
    for (const std::string& request : server.requests()) EXPECT_EQ(request.find("sk-gone-secret"), std::string::npos) << request;
    EXPECT_TRUE(chatBodies().empty());
    auto shown = rows(panel);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().second.find("gone-ext"), std::string::npos) << shown.back().second;
    EXPECT_EQ(txt(panel->inputField->getText()), "hello");
}

TEST_F(ChatPanelControls, TheEnvironmentKeyServesWhenNoServiceIsSetUp) {
    setenv("OSTREL_OPENAI_API_KEY", "sk-from-env", 1);
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("env works"));
    ChatGptView* panel = openChat();
    unsetenv("OSTREL_OPENAI_API_KEY");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->hasApiKey);
    EXPECT_FALSE(panel->inputField->masked);
    submit(panel, "hello");
    ASSERT_TRUE(waitForReply(panel));
    auto shown = rows(panel);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2].second, "env works");
    bool bearer = false;
    for (const std::string& request : server.requests())
        bearer = bearer || request.find("Authorization: Bearer sk-from-env\r\n") != std::string::npos;
    EXPECT_TRUE(bearer);
    EXPECT_FALSE(RiDir::AiAgentsConfig::load()->hasAny()) << "the environment's key is never stored";
}


// The IDE started with a key in its environment: after the start-up step the key is gone from
// the environment block other processes of the user could read (/proc/<pid>/environ), the process
// is no longer dumpable, and the chat still sends the key. The test starts itself again with the
// key, since only a process started with it has it in its environment block.
constexpr const char* startedWithKeyFlag = "VX_TEST_GUARDED_START";
constexpr const char* startedKey = "sk-held-in-memory-9f3e1";

class StartedWithKey : public ChatPanelFixture {
protected:
    void SetUp() override {
        if (std::getenv(startedWithKeyFlag)) RiDir::Program::guardSecrets();
        ChatPanelFixture::SetUp();
    }
};

TEST_F(StartedWithKey, TheKeyLeavesTheEnvironmentBlockAndStillReachesTheService) {
    if (!std::getenv(startedWithKeyFlag)) {
        std::vector<std::string> env = {std::string("OSTREL_OPENAI_API_KEY=") + startedKey,
                                        std::string(startedWithKeyFlag) + "=1"};
        for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
        std::vector<char*> envp, argv;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=StartedWithKey.*";
        argv = {self.data(), filter.data(), nullptr};
        const std::string log = scratch + "/started.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
        EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
        return;
    }
    std::ifstream in("/proc/self/environ", std::ios::binary);
    std::stringstream block;
    block << in.rdbuf();
    std::string reversed = startedKey;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(block.str().find(startedKey), std::string::npos);
    EXPECT_EQ(block.str().find(reversed), std::string::npos);
    EXPECT_NE(block.str().find(startedWithKeyFlag), std::string::npos) << "other variables stay";
    EXPECT_EQ(std::getenv("OSTREL_OPENAI_API_KEY"), nullptr);
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);

    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("still sent"));
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->hasApiKey);
    submit(panel, "hello");
    ASSERT_TRUE(waitForReply(panel));
    bool bearer = false;
    for (const std::string& request : server.requests())
        bearer = bearer || request.find(std::string("Authorization: Bearer ") + startedKey + "\r\n") != std::string::npos;
    EXPECT_TRUE(bearer);
}

// A stored chat more than its panel shows: once the scroll bar takes its strip, the rows are
// wrapped to the width left beside it by the main loop alone, with no key or click to lay the
// window out again (before, a width seen by fewer than three layouts was never taken: text
// under the bar, bubbles cut off); and so again when a higher window lets the bar go and a
// lower one brings it back.
TEST_F(ChatPanel, RowsTakeTheWidthBesideAScrollBarThatComesOrGoes) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    std::string dir = project + "/.dovra/ai-sessions";
    ::mkdir((project + "/.dovra").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/index.json") << "{\"sessions\":[{\"id\":\"Chat 1\",\"file\":\"chat-1.json\"}]}";
    std::string words;
    for (int i = 0; i < 12; i++) words += "word" + std::to_string(i) + " ";
    std::ofstream stored(dir + "/chat-1.json");
    stored << "{\"messages\":[";
    for (int i = 0; i < 8; i++)
        stored << (i ? "," : "") << "{\"role\":\"" << (i % 2 ? "assistant" : "user") << "\",\"content\":\"" << words << "\"}";
    stored << "]}";
    stored.close();
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    const RiDir::ChatTranscriptView& transcript = *panel->transcript;
    auto rowsFit = [&] {
        RiDir::MainLoop::runPass(*window);
        window->paint();
        if (transcript.mountedViews->getSize() == 0) return false;
        for (int32_t i = 0; i < transcript.mountedViews->getSize(); i++)
            if (transcript.mountedViews->get(i)->width != transcript.width) return false;
        return true;
    };
    // Opened: the stored rows are more than the panel shows.
    ASSERT_TRUE(panel->scroll->needsScrollbar());
    EXPECT_TRUE(VxTest::waitUntil(rowsFit, 3000));
    for (int height : {1600, 700}) {
        SCOPED_TRACE(height);
        SDL_SetWindowSize(window->getHost()->window, 1000, height);
        H::drain(*window);
        ASSERT_EQ(panel->scroll->needsScrollbar(), height == 700);
        EXPECT_TRUE(VxTest::waitUntil(rowsFit, 3000));
    }
}

}  // namespace
}  // namespace ChatTest
