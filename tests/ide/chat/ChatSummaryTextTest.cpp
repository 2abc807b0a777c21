// The one-line summaries of tool calls and tool results, and the small text helpers behind
// them, as tables of inputs and the rows they give.
#include <gtest/gtest.h>

#include <string>

#include "ide/chat/ChatGptView.h"

namespace ChatSummaryTest {

using RiDir::ChatGptView;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

Ref<String> str(const std::string& s) { return String::fromUtf8(s); }
// Null prints as a marker of its own, so a row can tell a null reference from an empty string.
std::string txt(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

TEST(ChatSummaryText, ToolResults) {
    // One character past the 80 that an unrecognised result may show, so this row gets the cut and
    // the dots while its neighbour of exactly 80 stays whole.
    const std::string longText(81, 'x');
    // The size counts the text as it stands escaped in the JSON: a\"b gives 4 bytes although it
    // decodes to 3 characters. An object as result gets no size, and an empty code drops the
    // brackets. The last row has a space after the colon, so it is not taken as a known reply and
    // is echoed as plain text.
    const std::pair<std::string, std::string> cases[] = {
        {"{\"ok\":true,\"result\":\"" + std::string(312, 'a') + "\"}", "-> ok, 312 bytes"},
        {"{\"ok\":true,\"result\":\"" + std::string(1023, 'a') + "\"}", "-> ok, 1023 bytes"},
        {"{\"ok\":true,\"result\":\"" + std::string(1024, 'a') + "\"}", "-> ok, 1.0 KB"},
        {"{\"ok\":true,\"result\":\"a\\\"b\"}", "-> ok, 4 bytes"},
        {"{\"ok\":true,\"result\":{\"n\":1}}", "-> ok"},
        {"{\"ok\":false,\"code\":\"io_error\",\"error\":\"disk full\"}", "-> FAILED (io_error): disk full"},
        {"{\"ok\":false,\"code\":\"\",\"error\":\"no\"}", "-> FAILED: no"},
        {"{\"ok\":false}", "-> FAILED"},
        {"{\"ok\":false,\"error\":\"" + std::string(130, 'e') + "\"}", "-> FAILED: " + std::string(120, 'e') + "..."},
        {std::string(80, 'x'), "-> " + std::string(80, 'x')},
        {longText, "-> " + std::string(80, 'x') + "..."},
        {"{\"ok\": true}", "-> {\"ok\": true}"},
    };
    for (const auto& [result, row] : cases) EXPECT_EQ(txt(ChatGptView::summariseToolResult(str(result))), row) << result;
    // The arrow shows that the summary itself spells out the null; a null return would print
    // without it.
    EXPECT_EQ(txt(ChatGptView::summariseToolResult(nullptr)), "-> <null>");
}

TEST(ChatSummaryText, ToolCallsNameTheirFirstTellingArgument) {
    using RiDir::Modules::ChatGpt::ToolCall;
    auto calls = make<ChatGptView::ToolCallList>();
    EXPECT_EQ(txt(ChatGptView::summariseToolCalls(calls)), "tool: ");
    calls->add(make<ToolCall>(str("1"), str("type"), str("{\"path\":\"src/main.c\"}")));
    calls->add(make<ToolCall>(str("2"), str("list"), str("{}")));
    // An empty path is passed over and the command is shown instead.
    calls->add(make<ToolCall>(str("3"), str("run_command"), str("{\"path\":\"\",\"command\":\"make all\"}")));
    // Path wins over command even when it comes second in the JSON, and its 71 characters are cut
    // to 70 plus dots.
    calls->add(make<ToolCall>(str("4"), str("read"), str("{\"command\":\"c\",\"path\":\"" + std::string(71, 'p') + "\"}")));
    EXPECT_EQ(txt(ChatGptView::summariseToolCalls(calls)),
              "tool: type src/main.c, list, run_command make all, read " + std::string(70, 'p') + "...");
}

TEST(ChatSummaryText, Helpers) {
    // Tenths are cut off, not rounded: 1535 / 1024 is 1.499 and shows 1.4. KB is the largest unit
    // here, so 5242880 gives 5120.0 KB.
    const std::pair<int, const char*> sizes[] = {{0, "0 bytes"},       {1023, "1023 bytes"}, {1024, "1.0 KB"},
                                                 {1535, "1.4 KB"},     {1536, "1.5 KB"},     {2047, "1.9 KB"},
                                                 {5242880, "5120.0 KB"}};
    for (const auto& [n, shown] : sizes) EXPECT_EQ(txt(ChatGptView::humanSize(n)), shown) << n;
    EXPECT_EQ(txt(ChatGptView::clip(str("abcd"), 3)), "abc...");
    EXPECT_EQ(txt(ChatGptView::clip(str("abc"), 3)), "abc");
    // Null clips to an empty string, not to null.
    EXPECT_EQ(txt(ChatGptView::clip(nullptr, 3)), "");
    // A cut never splits a character outside the basic plane.
    EXPECT_EQ(txt(ChatGptView::clip(str("a\xF0\x9F\x98\x80" "b"), 2)), "a...");
    EXPECT_EQ(txt(ChatGptView::jsonStringField(str("{\"code\": 7, \"x\":\"y\"}"), str("code"))), "x");
    // An empty value comes back as null.
    EXPECT_EQ(txt(ChatGptView::jsonStringField(str("{\"a\":\"\"}"), str("a"))), "<null>");
    // Without a closing quote the value runs to the end of the input.
    EXPECT_EQ(txt(ChatGptView::jsonStringField(str("{\"a\":\"open"), str("a"))), "open");
    EXPECT_EQ(txt(ChatGptView::baseNameOf(str("/w/src/main.c"))), "main.c");
    // Backslashes separate too, whatever platform the test runs on.
    EXPECT_EQ(txt(ChatGptView::baseNameOf(str("C:\\w\\main.c"))), "main.c");
    EXPECT_EQ(txt(ChatGptView::baseNameOf(str("main.c"))), "main.c");
    EXPECT_EQ(txt(ChatGptView::baseNameOf(nullptr)), "");
}

}  // namespace ChatSummaryTest
