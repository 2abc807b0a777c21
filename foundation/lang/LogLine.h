// Vx::Lang::LogLine: the one way a diagnostic line reaches standard output.
//
// Log lines carry text from outside (a service's reply, a server's reason phrase, a tool name
// a model chose, a file name, a script's message), and a terminal that shows them obeys the
// control characters in them: an escape sequence may set the window's title, clear the
// screen, or fill the clipboard for the next paste into a shell; a line feed may forge a line
// of its own. So every line is escaped as it is written: control characters (C0 but the tab,
// DEL, and C1) and bytes that are no UTF-8 become visible escapes ("\n", "\r", "\x1b",
// "\u009b"), and everything else is kept as it is. What a script prints is its author's text,
// lines and all: printLines keeps its line breaks and escapes the rest.
#pragma once

#include <string>
#include <string_view>

#include "foundation/lang/String.h"

namespace Vx::Lang {

class LogLine {
public:
    enum class Breaks { Escape, Keep };
    // The text with its control characters escaped (line feeds too, unless kept); the same
    // bytes when it holds none.
    static std::string escape(std::string_view text, Breaks breaks = Breaks::Escape);
    static Ref<String> escape(const Ref<String>& text, Breaks breaks = Breaks::Escape);
    // Writes the line, escaped, and a line feed to standard output, whole, as String::println
    // does; a null line is written as the empty line.
    static void print(std::string_view line);
    static void print(const Ref<String>& line);
    // Writes the text as lines of its own (its line feeds kept, every other control
    // character escaped) and a line feed: a script's printed output.
    static void printLines(const Ref<String>& text);
};

}  // namespace Vx::Lang
