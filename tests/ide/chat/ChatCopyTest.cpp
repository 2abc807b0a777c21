// Select all and Copy in the chat through the window, as the user does them: a click into the
// reply, Ctrl+A and Ctrl+C with the IDE's menu strip in place, and the clipboard read back. A
// reply of a few thousand lines and one of 30 MB are cut into pieces of which only those in
// sight are mounted; the copy is the whole transcript's text all the same, byte for byte.
#include <algorithm>
#include <string>

#include "tests/ide/chat/ChatPanelFixture.h"

namespace ChatTest {
namespace {

using FakeAiServer = VxTest::FakeAiServer;

// The text as a JSON string's content.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"' || c == '\\') out += std::string("\\") + c;
        else out += c;
    }
    return out;
}

class ChatCopy : public ChatPanelFixture {
protected:
    // Every row of the transcript, one after the other: what a copy of them all reads.
    static std::string transcriptText(ChatGptView* panel) {
        std::string out;
        for (const auto& [kind, text] : rows(panel)) out += (out.empty() ? "" : "\n") + text;
        return out;
    }
    // A click into the text of the row where it is in sight.
    void clickIntoRow(ChatGptView* panel, int32_t row) {
        RiDir::ChatTranscriptView& transcript = *panel->transcript;
        Ref<Vx::Uix::Rectangle> box = panel->scroll->computeWindowRect();
        for (int32_t i = 0; i < transcript.mountedViews->getSize(); i++) {
            if (transcript.mountedRows->get(i) != row) continue;
            Vx::Uix::WrappedTextView* text = RiDir::ChatTranscriptView::textOf(transcript.mountedViews->get(i).get());
            Ref<Vx::Uix::Rectangle> r = text->computeWindowRect();
            double y = std::max(r->y, box->y) + 10;
            if (y >= std::min(r->y + r->height, box->y + box->height)) continue;
            clickInto(text, 4, int(y - r->y));
            ASSERT_EQ(window->getKeyboardFocus().get(), text);
            return;
        }
        FAIL() << "the row is not in sight";
    }
};

TEST_F(ChatCopy, SelectAllAndCopyGiveTheWholeTextOfEveryRow) {
    std::string listing, prose;
    for (int i = 0; i < 3000; i++) listing += "    v" + std::to_string(i) + " =  f(" + std::to_string(i) + ");\n";
    for (int i = 0; prose.size() < 30u * 1000 * 1000; i++) {
        prose += "The quick brown fox jumps over the lazy dog while the agent writes on.";
        prose += i % 6 == 5 ? "\n\n" : " ";
    }
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    for (const std::string* reply : {&listing, &prose}) {
        SCOPED_TRACE(reply == &listing ? "3,000 lines" : "30 MB");
        server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText(escaped(*reply)));
        submit(panel, "write it out");
        ASSERT_TRUE(waitForReply(panel));
        // The reply, then the line that counts the context.
        const int32_t row = panel->transcript->rowCount() - 2;
        ASSERT_TRUE(rows(panel)[size_t(row)] == (std::pair<int, std::string>{ChatRow::ASSISTANT, *reply}));
        ASSERT_GT(panel->transcript->rows->get(row)->pieceCount, 1);

        clickIntoRow(panel, row);
        window->copyToClipboard(str("before"));
        ctrl(SDLK_a);
        ctrl(SDLK_c);
        std::string copied = window->pasteFromClipboard()->toStdString();
        std::string expected = transcriptText(panel);
        EXPECT_EQ(copied.size(), expected.size());
        EXPECT_TRUE(copied == expected) << "the copy differs from the transcript's text";
        EXPECT_NE(copied.find("write it out\n" + *reply + "\nContext: "), std::string::npos) << "the reply is in the copy whole";
    }
}

}  // namespace
}  // namespace ChatTest
