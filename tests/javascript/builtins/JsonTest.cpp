// The JSON global: the reader's values and its messages with their positions (UTF-16 units),
// the writer's layout, escapes and skipped members, and the bounds on depth and on structures
// that contain themselves.
#include "tests/javascript/builtins/BuiltinsTestSupport.h"

#include <string>

#include "javascript/builtins/JsJson.h"
#include "javascript/engine/JsRuntime.h"

using VxTest::expectScripts;

namespace {

// The message JSON.parse of the text fails with, or "ok: " and the value written back.
std::string parsed(const std::string& text) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->registerGlobal(VX_STR("text"), Vx::Js::JsValue::fromString(Vx::Lang::String::fromUtf8(text)));
    return VxTest::runScript(*runtime, "try { emit('ok: ' + JSON.stringify(JSON.parse(text))) } catch (e) { emit(e.message) }");
}

}  // namespace

TEST(JsonParse, MessagesAndPositions) {
    struct Row {
        std::string text;
        const char* outcome;
    };
    const Row rows[] = {
        // At the end of the text the quoted character is U+0000, which ends the text part.
        {"", "SyntaxError: Unexpected token '' at position 0\n"},
        {"   ", "SyntaxError: Unexpected token '' at position 3\n"},
        {"[1,]", "SyntaxError: Unexpected token ']' at position 3\n"},
        {"{\"a\":1,}", "SyntaxError: expected string key at position 7\n"},
        {"{a:1}", "SyntaxError: expected string key at position 1\n"},
        {"{\"a\" 1}", "SyntaxError: expected ':' at position 5\n"},
        {"{\"a\":1 \"b\"}", "SyntaxError: expected ',' or '}' at position 7\n"},
        {"[1 2]", "SyntaxError: expected ',' or ']' at position 3\n"},
        {"\"abc", "SyntaxError: unterminated string\n"},
        {"\"ab\\", "SyntaxError: unterminated string\n"},
        {"\"a\\u12g4\"", "SyntaxError: bad \\u escape at position 2\n"},
        {"\"a\\u12\"", "SyntaxError: bad \\u escape at position 2\n"},
        {"tru", "SyntaxError: expected boolean at position 0\n"},
        {"nul", "SyntaxError: expected 'null' at position 0\n"},
        {"1 2", "SyntaxError: trailing data in JSON input at position 2\n"},
        {"- 1", "SyntaxError: trailing data in JSON input at position 2\n"},
        {"truex", "SyntaxError: trailing data in JSON input at position 4\n"},
        {"+1", "SyntaxError: Unexpected token '+' at position 0\n"},
        {".5", "SyntaxError: Unexpected token '.' at position 0\n"},
        // Positions count UTF-16 units: é is one unit, the emoji two.
        {"[\"\xC3\xA9\xF0\x9F\x98\x80\" x]", "SyntaxError: expected ',' or ']' at position 7\n"},
        {"\xC3\xA9", "SyntaxError: Unexpected token '\xC3\xA9' at position 0\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(parsed(row.text), row.outcome) << row.text;
}

TEST(JsonParse, Values) {
    struct Row {
        std::string text;
        const char* outcome;
    };
    const Row rows[] = {
        {"01", "ok: 1\n"},
        {"-", "ok: 0\n"},
        {"1.", "ok: 1\n"},
        {"1e", "ok: 1\n"},
        {"-0", "ok: 0\n"},
        {"1e3", "ok: 1000\n"},
        {"-2.5E-1", "ok: -0.25\n"},
        {"123456789012345678", "ok: 123456789012345680\n"},
        {" \t\r\n[ 1 , { } , [ ] ] ", "ok: [1,{},[]]\n"},
        {"\"\\q\\/\\\"\\\\\\b\\f\\n\\r\\t\"", "ok: \"q/\\\"\\\\\\b\\f\\n\\r\\t\"\n"},
        {"{\"a\":1,\"b\":2,\"a\":3}", "ok: {\"a\":3,\"b\":2}\n"},
        // An escaped key and the same key written plainly are one key, in either order.
        {"[{\"k\":1,\"k\\u0041\":2,\"kA\":3},{\"kA\":4,\"k\\u0041\":5},\"kA\",\"k\\u0041\"]",
         "ok: [{\"k\":1,\"kA\":3},{\"kA\":5},\"kA\",\"kA\"]\n"},
        {"\"\\u00e9\" ", "ok: \"\xC3\xA9\"\n"},
        {"\"\\ud83d\\ude00\"", "ok: \"\xF0\x9F\x98\x80\"\n"},
        {"\"\\ud83d|\\ude00\"", "ok: \"\xEF\xBF\xBD|\xEF\xBF\xBD\"\n"},
        {"\"\\ud83d\\ud83d\\ude00\"", "ok: \"\xEF\xBF\xBD\xF0\x9F\x98\x80\"\n"},
        {"\"raw\ttab\"", "ok: \"raw\\ttab\"\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(parsed(row.text), row.outcome) << row.text;
    expectScripts({
        {"emit(JSON.parse(42)); emit(JSON.parse(true)); emit(JSON.parse('\"\\\\u00e9\"') === '\xC3\xA9')", "42\ntrue\ntrue\n"},
        {"emit(1 / JSON.parse('-')); emit(1 / JSON.parse('-0')); emit(1 / JSON.parse('-0.0'))", "inf\n-inf\n-inf\n"},
        {"JSON.parse()", "error: SyntaxError: JSON.parse expects 1 argument"},
        {"JSON.parse(undefined)", "error: SyntaxError: Unexpected token 'u' at position 0"},
        {"let o = JSON.parse('{\"n\":null,\"t\":true,\"s\":\"x\"}'); emit(o.n === null); emit(o.t); emit(o.s)", "true\ntrue\nx\n"},
        {"try { JSON.parse('[') } catch (e) { emit(e.name); emit(e.message) }", "Error\nSyntaxError: Unexpected token '' at position 1\n"},
        {"emit(JSON.parse); emit(JSON.stringify); JSON.dump(1)",
         "undefined\nundefined\nerror: JSON has no method 'dump'"},
    });
}

TEST(JsonStringify, LayoutIndentAndSkippedMembers) {
    expectScripts({
        {"emit(JSON.stringify({a: [1, 2], b: {}}, null, 2))", "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}\n"},
        {"emit(JSON.stringify({a: [1, 2], b: {}}))", "{\"a\":[1,2],\"b\":{}}\n"},
        {"emit(JSON.stringify()); emit(typeof JSON.stringify(undefined)); emit(JSON.stringify(undefined)); emit(JSON.stringify(() => 1))",
         "undefined\nstring\nnull\nnull\n"},
        {"emit(JSON.stringify({a: undefined, b: 1})); emit(JSON.stringify({f: () => 1})); emit(JSON.stringify([undefined, emit]))",
         "{\"b\":1}\n{\"f\":null}\n[null,null]\n"},
        {"emit(JSON.stringify([1], null, 20) === '[\\n          1\\n]')", "true\n"},
        {"emit(JSON.stringify([1], null, 0)); emit(JSON.stringify([1], null, -2)); emit(JSON.stringify([1], null, true))", "[1]\n[1]\n[1]\n"},
        {"emit(JSON.stringify([1], null, 'abcdefghijkl')); emit(JSON.stringify([1], null, '--'))", "[\nabcdefghij1\n]\n[\n--1\n]\n"},
        {"emit(JSON.stringify([], null, 2)); emit(JSON.stringify({}, null, 2)); emit(JSON.stringify({a: undefined}, null, 2))", "[]\n{}\n{}\n"},
        {"emit(JSON.stringify({a: 1}, ['b'])); emit(JSON.stringify({a: 1}, (k, v) => 5))", "{\"a\":1}\n{\"a\":1}\n"},
        {"emit(JSON.stringify([0 / 0, 1 / 0, 0.1, JSON.parse('1e21'), -0, 2.5]))", "[nan,inf,0.1,1e+21,0,2.5]\n"},
        {"emit(JSON.stringify(Math)); emit(JSON.stringify(Number.MAX_SAFE_INTEGER))", "{\"PI\":3.14159,\"E\":2.71828}\n9007199254740991\n"},
        {"emit(JSON.stringify({'k\"\\\\': JSON.parse('\"/\xC3\xA9\\\\u001f\\\\u0001\\\\b\\\\t\\\\n\\\\f\\\\r\"')}))",
         "{\"k\\\"\\\\\":\"/\xC3\xA9\\u001f\\u0001\\b\\t\\n\\f\\r\"}\n"},
    });
}

TEST(JsonStringify, HostObjectsInTheirOwnOrder) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    EXPECT_EQ(VxTest::runScript(*runtime, "emit(JSON.stringify({n: Number}, null, 1))"),
              "{\n \"n\": {\n  \"MAX_VALUE\": 1.79769e+308,\n  \"MAX_SAFE_INTEGER\": 9007199254740991,\n"
              "  \"MIN_SAFE_INTEGER\": -9007199254740991,\n  \"EPSILON\": 2.22045e-16\n }\n}\n");
}

TEST(JsonBounds, DepthAndStructuresThatContainThemselves) {
    expectScripts({
        {"let o = {}; o.self = o; try { JSON.stringify(o) } catch (e) { emit(e.message) }",
         "TypeError: JSON.stringify cannot write a structure that contains itself\n"},
        {"let a = [1]; a.push({inner: [a]}); try { JSON.stringify(a) } catch (e) { emit(e.message) }",
         "TypeError: JSON.stringify cannot write a structure that contains itself\n"},
        // The same object twice side by side is no cycle.
        {"let x = {v: 1}; emit(JSON.stringify([x, x, {y: x}]))", "[{\"v\":1},{\"v\":1},{\"y\":{\"v\":1}}]\n"},
        {"let d = 1; for (let i = 0; i < 1000; i++) d = [d]; emit(JSON.stringify(d).length)", "2001\n"},
        {"let d = 1; for (let i = 0; i < 1001; i++) d = [d]; try { JSON.stringify(d) } catch (e) { emit(e.message) }",
         "RangeError: JSON.stringify cannot write values nested more than 1000 levels deep\n"},
        {"let s = ''; for (let i = 0; i < 1000; i++) s = '[' + s + ']'; emit(JSON.stringify(JSON.parse(s)).length)", "2000\n"},
        {"let s = ''; for (let i = 0; i < 1001; i++) s = '[' + s + ']'; try { JSON.parse(s) } catch (e) { emit(e.message) }",
         "SyntaxError: JSON nested more than 1000 levels deep at position 1000\n"},
        // A million levels of objects stop at the limit, long before the stack would.
        {"let s = '{\"a\":'; for (let i = 0; i < 20; i++) s = s + s; try { JSON.parse(s) } catch (e) { emit(e.message) }",
         "SyntaxError: JSON nested more than 1000 levels deep at position 5000\n"},
    });
}

TEST(JsonRoundTrip, ParseOfStringifyGivesTheSameText) {
    expectScripts({
        {"let v = {s: JSON.parse('\"ab\\\\u001e\"') + '\"\\\\', n: [1, -2, 3.5, true, false, null], o: {deep: {er: []}}};"
         "let t = JSON.stringify(v, null, '\\t'); emit(JSON.stringify(JSON.parse(t), null, '\\t') === t)",
         "true\n"},
    });
}
