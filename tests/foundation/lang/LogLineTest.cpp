/*
 * Checks that LogLine turns control characters into visible escapes, first through escape() on a
 * table of inputs and then through the text that print() and printLines() send to standard output.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/lang/LogLine.h"

using namespace Vx;
using namespace Vx::Lang;

// What a terminal would obey never reaches it raw; text it only shows is kept byte for byte.
TEST(LogLine, ControlCharactersBecomeVisibleEscapes) {
    struct Case {
        const char* what;
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        {"a window title (OSC 0, BEL)", "evil\x1b]0;TITLE\x07 args={}", "evil\\x1b]0;TITLE\\x07 args={}"},
        {"a screen clear and blinking (CSI)", "200 OK\x1b[2J\x1b[5m", "200 OK\\x1b[2J\\x1b[5m"},
        {"the clipboard (OSC 52)", "\x1b]52;c;cm0gLXJmIH4K\x07", "\\x1b]52;c;cm0gLXJmIH4K\\x07"},
        {"the clipboard ended by ST", "\x1b]52;c;eA==\x1b\\", "\\x1b]52;c;eA==\\x1b\\"},
        {"a C1 CSI and OSC as UTF-8",
         "a\xc2\x9b"
         "2Jb\xc2\x9d"
         "0;t\xc2\x9c",
         "a\\u009b2Jb\\u009d0;t\\u009c"},
        {"a lone C1 byte",
         "a\x9b"
         "2J",
         "a\\x9b2J"},
        {"a forged line", "ok\n[agent.tool] <- write result={\"ok\":true}\r",
         "ok\\n[agent.tool] <- write result={\"ok\":true}\\r"},
        {"backspace and delete", "x\b\x7fy", "x\\x08\\x7fy"},
        {"a tab is kept", "a\tb", "a\tb"},
        {"text in any script is kept", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 \\x1b",
         "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 \\x1b"},
        {"an overlong ESC", "\xc0\x9b", "\\xc0\\x9b"},
        {"a surrogate and a cut sequence", "\xed\xa0\x80z\xe2\x80", "\\xed\\xa0\\x80z\\xe2\\x80"},
        {"nothing to escape", "[chat.http] 200 OK bodyLen=12", "[chat.http] 200 OK bodyLen=12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogLine::escape(c.text), c.logged) << c.what;
        // The String overload must agree with the std::string one, even on invalid UTF-8.
        EXPECT_EQ(LogLine::escape(String::fromUtf8(c.text))->toStdString(), c.logged) << c.what;
    }
    Ref<String> plain = VX_STR("nothing here");
    // With nothing to escape, the same object comes back instead of a copy.
    EXPECT_EQ(LogLine::escape(plain).get(), plain.get());
    EXPECT_EQ(LogLine::escape(Ref<String>())->toStdString(), "");
}

TEST(LogLine, PrintWritesTheEscapedLineAndPrintLinesKeepsAScriptsLines) {
    // Capture must start before the first print and ends when GetCapturedStdout is called.
    testing::internal::CaptureStdout();
    LogLine::print(std::string_view("[chat.http] 200 OK\x1b[5m"));
    LogLine::print(String::fromUtf8("body \x1b]52;c;eA==\x07 end"));
    // A null string still writes its newline, which is the empty line in the expected output.
    LogLine::print(Ref<String>());
    // A script's output keeps its lines, and only them.
    LogLine::printLines(String::fromUtf8("[vxs:demo] two\nlines\x1b]0;t\x07\r"));
    // printLines lets \n through but still escapes \r, which could return the cursor and overwrite
    // the line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[chat.http] 200 OK\\x1b[5m\nbody \\x1b]52;c;eA==\\x07 end\n\n[vxs:demo] two\nlines\\x1b]0;t\\x07\\r\n");
}
