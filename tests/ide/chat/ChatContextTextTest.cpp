// The texts and figures behind the context reports and the editor sync, as tables: the
// percentage bar, a description's first sentence, a report row, the folder a written file
// is refreshed at, and the conversation as a request carries it once a summary exists.
#include <gtest/gtest.h>

#include <string>

#include "ide/agent/AsyncChatGptAgent.h"
#include "ide/ai/IdeEditorBridge.h"
#include "ide/chat/ChatGptView.h"

namespace ChatContextTest {

using RiDir::ChatGptView;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using RiDir::Modules::ChatGpt::ChatMessage;

Ref<String> str(const std::string& s) { return String::fromUtf8(s); }
std::string txt(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

TEST(ChatContextText, BarFirstSentenceAndRow) {
    const std::pair<int, std::string> bars[] = {
        {0, "[..........]"}, {9, "[..........]"}, {45, "[####......]"}, {100, "[##########]"}, {109, "[##########]"}, {250, "[##########]"}};
    for (const auto& [percent, shown] : bars) EXPECT_EQ(txt(ChatGptView::bar(percent)), shown) << percent;

    const std::pair<std::string, std::string> sentences[] = {
        {"Read a file. Then more.", "Read a file."},
        {". starts with a stop", ". starts with a stop"},
        {std::string(200, 'x'), std::string(140, 'x') + "..."},
        {std::string(140, 'x'), std::string(140, 'x')},
        {std::string(139, 'x') + ". tail", std::string(139, 'x') + "."},
        {std::string(140, 'x') + ". tail", std::string(140, 'x') + "..."},
    };
    for (const auto& [text, first] : sentences) EXPECT_EQ(txt(ChatGptView::firstSentence(str(text))), first) << text;
    EXPECT_EQ(txt(ChatGptView::firstSentence(nullptr)), "");

    EXPECT_EQ(txt(ChatGptView::row(str("Your messages"), 0, 400, 0, str("0"))), "  Your messages: 0 tokens (0%)  [0]");
    EXPECT_EQ(txt(ChatGptView::row(str("System prompt"), 4000, 400, 4000, nullptr)), "  System prompt: 1000 tokens (25%)");
}

TEST(ChatContextText, ParentFolderAsTheTreeSpellsIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"/ws/src/a.c", "/ws/src"}, {"Work:src/a.c", "Work:src"}, {"Work:a.c", "Work:"}, {"/a.c", "/"}, {"a.c", "<null>"}, {"", "<null>"}};
    for (const auto& [path, folder] : cases) EXPECT_EQ(txt(RiDir::IdeEditorBridge::parentDir(str(path))), folder) << path;
    EXPECT_EQ(RiDir::IdeEditorBridge::parentDir(nullptr), nullptr);
}

TEST(ChatContextText, TheSummaryStandsForTheFoldedMessagesAndNeverStrandsAToolResult) {
    auto session = make<RiDir::ChatSession>(str("s"), str("s"), str("openai"), str("gpt-4o"));
    for (const char* role : {"system", "user", "assistant", "tool", "tool", "user", "assistant"})
        session->messages->add(make<ChatMessage>(str(role), str(role)));
    EXPECT_EQ(ChatGptView::effectiveMessagesOf(session).get(), session->messages.get()) << "no summary: the list itself";

    session->contextSummary = str("S");
    session->summarizedCount = 4;
    Ref<ChatGptView::MessageList> sent = ChatGptView::effectiveMessagesOf(session);
    std::vector<std::string> roles;
    for (int32_t i = 0; i < sent->getSize(); i++) roles.push_back(txt(sent->get(i)->role));
    EXPECT_EQ(roles, (std::vector<std::string>{"system", "system", "assistant", "tool", "tool", "user", "assistant"}));
    EXPECT_EQ(txt(sent->get(1)->content), "Summary of earlier conversation: S");
    EXPECT_EQ(sent->get(2).get(), session->messages->get(2).get());

    session->summarizedCount = 7;
    EXPECT_EQ(ChatGptView::effectiveMessagesOf(session).get(), session->messages.get()) << "a count past the end folds nothing";
}

TEST(ChatContextText, AToolResultPastTheCapEntersAsTooBig) {
    using RiDir::Modules::ChatGpt::AsyncChatGptAgent;
    Ref<String> fits = str(std::string(100, 'r'));
    EXPECT_EQ(AsyncChatGptAgent::capResult(fits, 100).get(), fits.get());
    EXPECT_EQ(AsyncChatGptAgent::capResult(fits, 0).get(), fits.get());
    std::string over = txt(AsyncChatGptAgent::capResult(str(std::string(101, 'r')), 100));
    EXPECT_EQ(over.rfind("{\"ok\":false,\"error\":\"tool result too large (101 chars, limit 100)", 0), 0u) << over;
    EXPECT_NE(over.find("\"code\":\"too_big\"}"), std::string::npos) << over;
}

}  // namespace ChatContextTest
