// `s += t` on a binding appends in place; every way of reading the binding sees the whole text.
#include <gtest/gtest.h>

#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

TEST(StringAppend, EveryReadSeesTheAppendedText) {
    struct {
        const char* source;
        const char* emitted;
    } cases[] = {
        {"let s = ''; for (let i = 0; i < 5; i++) { s += i } emit(s)", "01234\n"},
        // reads between appends, and an append after a read
        {"let s = 'a'; s += 'b'; emit(s); s += 'c'; emit(s + s.length)", "ab\nabc3\n"},
        // a closure's binding, appended from inside and read outside
        {"function mk() { let t = ''; return { add: function(x) { t += x; return t.length }, get: function() { return t } } }\n"
         "let m = mk(); m.add('xy'); m.add(1); emit('' + m.add(true)); emit(m.get())",
         "7\nxy1true\n"},
        // plain assignment ends the buffer; a copy taken earlier keeps its text
        {"let s = 'p'; s += 'q'; let copy = s; s += 'r'; s = 'new'; s += '!'; emit(copy + ' ' + s)", "pq new!\n"},
        // numbers still add; a number becomes a string once a string is added
        {"let n = 1; n += 2; emit('' + n); n += 'x'; n += 3; emit(n)", "3\n3x3\n"},
        {"let u; u += 'a'; emit(u)", "undefineda\n"},
        {"const c = 'k'; c += 'x'", "error: TypeError: Assignment to constant variable 'c'"},
        {"missing += 'x'", "error: at <script>:1: ReferenceError: missing is not defined"},
        // the text of other values, and text beyond ASCII
        {"let s = '\u00e9'; s += [1, 2]; s += {}; s += null; emit(s); emit('' + s.length)",
         "\u00e91,2[object Object]null\n23\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(VxTest::runScript(c.source), c.emitted) << c.source;
}

TEST(StringAppend, TheProgramValueIsTheAppendedString) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    Vx::Js::JsValue value = runtime->run(VX_STR("let s = 'a'; for (let i = 0; i < 3; i++) { s += 'b' } s += 'c'"));
    ASSERT_TRUE(value.isString());
    EXPECT_EQ(value.stringValue->view(), "abbbc");
    EXPECT_EQ(runtime->getGlobal(VX_STR("s"))->stringValue->view(), "abbbc");
}

}  // namespace
