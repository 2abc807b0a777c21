// The JSON global: the reader's values and its messages with their positions (UTF-16 units),
// the writer's layout, escapes and skipped members, and the bounds on depth and on structures
// that contain themselves.
#include "tests/javascript/builtins/BuiltinsTestSupport.h"

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "javascript/builtins/JsJson.h"
#include "foundation/lang/Double.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsObject.h"

using VxTest::expectScripts;

namespace {

// The message JSON.parse of the text fails with, or "ok: " and the value written back.
std::string parsed(const std::string& text) {
    // Each text gets a fresh runtime and is handed over as a global instead of being pasted into
    // the script, so its quotes, backslashes and line breaks need no second layer of escaping.
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->registerGlobal(VX_STR("text"), Vx::Js::JsValue::fromString(Vx::Lang::String::fromUtf8(text)));
    // The script catches its own error, so success and failure both come back as one emitted line
    // that a table row can compare.
    return VxTest::runScript(*runtime, "try { emit('ok: ' + JSON.stringify(JSON.parse(text))) } catch (e) { emit(e.message) }");
}

}  // namespace

TEST(JsonParse, MessagesAndPositions) {
    struct Row {
        std::string text;
        const char* outcome;
    };
    // In "- 1" the lone minus already reads as a complete number, so the fault is the trailing 1
    // at position 2 and not the minus.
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
        // A string read once already does not hide a fault in a later one of the same start.
        {"[\"k\",\"k\\u00zz\"]", "SyntaxError: bad \\u escape at position 7\n"},
        {"[\"k\\n\",\"k\\n\\u12\"]", "SyntaxError: bad \\u escape at position 11\n"},
        {"[\"a\\\"]", "SyntaxError: unterminated string\n"},
        {"{\"a\":1,\"a\\\":2}", "SyntaxError: unterminated string\n"},
        {"[[1,2],[3 4]]", "SyntaxError: expected ',' or ']' at position 10\n"},
        {"[1.5e3x]", "SyntaxError: expected ',' or ']' at position 6\n"},
        {"{\"\xC3\xA9\":[\"\xF0\x9F\x98\x80\",]}", "SyntaxError: Unexpected token ']' at position 11\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(parsed(row.text), row.outcome) << row.text;
}

TEST(JsonParse, Values) {
    struct Row {
        std::string text;
        const char* outcome;
    };
    // 123456789012345678 comes back ending in 680 because doubles of that size are 16 apart and
    // 123456789012345680 is the nearest one.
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
        // k079308 and k087099 have the same hash in the reader's cache of strings: still two strings.
        {"[\"k079308\",\"k087099\",\"k079308\",{\"k087099\":\"k079308\",\"k079308\":\"k087099\"}]",
         "ok: [\"k079308\",\"k087099\",\"k079308\",{\"k087099\":\"k079308\",\"k079308\":\"k087099\"}]\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(parsed(row.text), row.outcome) << row.text;
    // These rows need a script to be seen. Dividing 1 by the result shows the sign of zero, which
    // the written text drops: "-" gives plain zero and "-0" negative zero. The argument is turned
    // into text before it is read, so undefined fails at its letter 'u', while a call without
    // arguments has its own message. The caught error is named Error, and "SyntaxError" is merely
    // part of its message.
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

// Numbers read from the text's bytes: every one must be the very double the conversion of the
// scanned text gives (sign of zero included), on the edges of the integer and power-of-ten
// shortcuts and on generated ones.
TEST(JsonParse, NumbersAsTheConversionReadsThem) {
    // Chosen at the limits of exact conversion: 9007199254740993 is 2^53 + 1, the first whole
    // number a double cannot hold, 18446744073709551615 is the largest unsigned 64-bit integer,
    // and 1e22 is the last power of ten that is exact as a double. Others have no digits, or zeros
    // that lengthen the text without changing its value.
    std::vector<std::string> texts = {
        "0", "-0", "-0.0", "0e5", "-0e-5", "0.1", "-0.1", "0.30000000000000004", "3.14159", "1e400", "-1e400",
        "1e-400", "4.9e-324", "2.2250738585072014e-308", "1.7976931348623157e308", "1.7976931348623159e308",
        "9007199254740991", "9007199254740992", "9007199254740993", "-9007199254740993", "18446744073709551615",
        "18446744073709551616", "99999999999999999999", "12345678901234567890123", "123456789012345678e-3",
        "9007199254740993e-5", "1e22", "1e23", "1e-22", "1e-23", "8.5e15", "1E+2", "1e+0", "00012.50", "-.5",
        "-.", "-e5", "-", "1.", "1.e5", "1e", "1e+", "1e-", "5e-0000000000000000000003", "1e0000000000000000000022",
        "100000000000000000000000000000", "0.000000000000000000000000000001", "0.0000000000000000000001",
        "2e-22", "9.999999999999999e22", "4503599627370497.5", "7.2057594037927933e16", "1.00000000000000011102230246251565404236316680908203125",
        "0000000000000000000000000000000000001", "1234567890123456789", "-1234567890123456789e-19"};
    // Generated: digit runs of every length up to 24, with and without a point and an exponent.
    std::mt19937_64 random(0x2545F4914F6CDD1Dull);
    // Gives a number from 0 to bound - 1. The generator's seed is fixed, so a failing text turns
    // up again on the next run.
    auto next = [&random](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
    for (int round = 0; round < 2000; round++) {
        uint32_t length = 1 + next(24);
        std::string digits;
        for (uint32_t i = 0; i < length; i++) digits += static_cast<char>('0' + next(10));
        std::string text = next(2) ? "-" : "";
        // The point falls in 1 to length + 1, and one is written only when it is below length. For
        // three digits, 1 and 2 give "1.23" and "12.3", while 3 and 4 leave "123" whole, so a
        // generated text never starts or ends its digits with a point.
        uint32_t point = 1 + next(length + 1);
        text += point < length ? digits.substr(0, point) + "." + digits.substr(point) : digits;
        // About half the texts get an exponent from 0 to 39, with either letter and sometimes a
        // minus, which reaches both sides of the exact powers of ten that end at 22.
        if (next(2)) text += std::string(next(2) ? "e" : "E") + (next(2) ? "-" : "") + std::to_string(next(40));
        texts.push_back(text);
    }
    // The reader is called directly here, without a script, and needs a heap to be made with. The
    // heap is declared first so that it is destroyed last. One reader takes all the texts in turn.
    Vx::Js::JsHeap heap;
    auto json = Vx::make<Vx::Js::JsJson>(heap);
    for (const std::string& text : texts) {
        Vx::Js::JsValue value;
        try {
            value = json->parseText(Vx::Lang::String::fromUtf8(text));
        } catch (Vx::RaisedBase& e) {
            // FAIL returns from the test, so the first text that raises an error ends the run,
            // with the text and the message in the report.
            FAIL() << text << ": " << e.message()->view();
        }
        // The reference is the library's conversion of the same whole text, so the test asks for
        // agreement between the two and holds no expected values of its own.
        double expected = Vx::Lang::Double::parse(Vx::Lang::String::fromUtf8(text));
        ASSERT_TRUE(value.isNumber()) << text;
        // Compared as bit patterns because 0.0 == -0.0 holds for doubles: an ordinary comparison
        // would miss a lost minus sign. It also lets no difference in the last digit pass.
        EXPECT_EQ(std::bit_cast<uint64_t>(value.numberValue), std::bit_cast<uint64_t>(expected)) << text;
    }
}

// Strings with escapes, surrogates, control and non-ASCII bytes next to plain runs, each read
// several times in one text (as values, as a key, at the very end of the text), so that every
// reading, the first and the shared ones, gives the same string.
TEST(JsonParse, StringsReadAgainAreTheSameString) {
    // The first member is what stands between the quotes in the JSON text, escapes included; the
    // second is the UTF-8 of the string it must produce.
    struct Row {
        std::string raw;
        std::string decoded;
    };
    // Two rows depend on how C++ reads literals. "a\x01" and "b\x1f" are separate pieces because
    // \x takes every hex digit that follows and would swallow the b. The row with U+0000 gives its
    // length, 3, because a string built from a plain literal would stop at the zero byte. The row
    // "\xC3(" has a lead byte without its continuation, which decodes to U+FFFD and leaves the
    // parenthesis alone.
    const Row rows[] = {
        {"plain", "plain"},
        {"", ""},
        {"12345678", "12345678"},
        {"1234567812345678", "1234567812345678"},
        {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", "abcdefghijklmnopqrstuvwxyz0123456789ABCD"},
        {"tab\\there \\\"quoted\\\" back\\\\slash \\/", "tab\there \"quoted\" back\\slash /"},
        {"line \\\"one\\\"\\nline two\\ttabbed", "line \"one\"\nline two\ttabbed"},
        {"\\u00e9t\\u00E9", "\xC3\xA9t\xC3\xA9"},
        {"caf\xC3\xA9 au lait", "caf\xC3\xA9 au lait"},
        {"\\ud83d\\ude00 smile", "\xF0\x9F\x98\x80 smile"},
        {"x\\ud83dy", "x\xEF\xBF\xBDy"},
        {"\\ude00\\ud83d", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a\\qb", "aqb"},
        {"a\x01" "b\x1f", "a\x01" "b\x1f"},
        {"a\\u0000b", std::string("a\0b", 3)},
        {"\xC3(", "\xEF\xBF\xBD("},
        {"ends in an escape\\\\", "ends in an escape\\"},
    };
    Vx::Js::JsHeap heap;
    auto json = Vx::make<Vx::Js::JsJson>(heap);
    for (const Row& row : rows) {
        std::string quoted = "\"" + row.raw + "\"";
        // For the raw text x this builds ["x","x",{"x":"x"},{"k":1,"x":2},"x"]. The string is thus
        // read seven times in one text: four times as a value, twice as a key, and once as the
        // closing element. The checks below rely on these five positions.
        std::string text = "[" + quoted + "," + quoted + ",{" + quoted + ":" + quoted + "},{\"k\":1," + quoted + ":2}," + quoted + "]";
        Vx::Js::JsValue value;
        try {
            value = json->parseText(Vx::Lang::String::fromUtf8(text));
        } catch (Vx::RaisedBase& e) {
            FAIL() << row.raw << ": " << e.message()->view();
        }
        ASSERT_TRUE(value.isArray()) << row.raw;
        const Vx::Js::JsArray& array = *value.arrayValue;
        ASSERT_EQ(array.length(), 5) << row.raw;
        auto expected = Vx::Lang::String::fromUtf8(row.decoded);
        // Both sizes are compared besides the contents, so a string that compares equal but
        // reports a different length still fails. A null reference counts as different and is not
        // followed.
        auto same = [&](const Vx::Ref<Vx::Lang::String>& got) {
            return got && got->equals(expected.get()) && got->byteLength() == expected->byteLength() &&
                   got->length() == expected->length();
        };
        for (int32_t i : {0, 1, 4}) EXPECT_TRUE(same(array.get(i)->stringValue)) << row.raw << " at " << i;
        for (int32_t i : {2, 3}) {
            // In both objects the tested key is the last one: element 2 has it alone, at index 0,
            // and element 3 has it after "k", at index 1.
            auto keys = array.get(i)->objectValue->keys();
            EXPECT_TRUE(same(keys->get(keys->getSize() - 1))) << row.raw << " as a key";
        }
        // The lookup uses a string made separately from the decoded text, so the member has to be
        // found by its contents and not because the reader's own key object is passed back.
        EXPECT_TRUE(same(array.get(2)->objectValue->get(expected)->stringValue)) << row.raw << " as a member";
    }
}

// Arrays and objects nested in each other, large enough that collections happen while they
// are read: every element in place, in order.
TEST(JsonParse, NestedArraysAndObjects) {
    // In the large case each of the 3000 entries adds its index four times, from four different
    // depths. The indices 0 to 2999 sum to 4498500, and four times that is the expected 17994000.
    // A sum alone would miss swapped entries, so ok also checks the text 'x' + i and the length of
    // every entry.
    expectScripts({
        {"emit(JSON.stringify(JSON.parse('[[1,[2,[]]],[],[3],{\"a\":[4,{\"b\":[5]}],\"c\":[]}]')))",
         "[[1,[2,[]]],[],[3],{\"a\":[4,{\"b\":[5]}],\"c\":[]}]\n"},
        {"let a = []; for (let i = 0; i < 3000; i++) a.push([i, {v: [i, 'x' + i], w: {z: i}}, [[i]]]);"
         "let b = JSON.parse(JSON.stringify(a)); let s = 0; let ok = b.length === 3000;"
         "for (let i = 0; i < b.length; i++) { s = s + b[i][0] + b[i][1].v[0] + b[i][1].w.z + b[i][2][0][0];"
         " ok = ok && b[i][1].v[1] === 'x' + i && b[i].length === 3 }"
         "emit(s); emit(ok)",
         "17994000\ntrue\n"},
    });
}

// An undefined member is left out, but a function member is written as null, and in an array both
// become null so that the later elements keep their places. The indent is limited to ten
// characters, whether given as a number (20 gives ten spaces) or as text ('abcdefghijkl' loses its
// last two); zero, negative numbers and true mean no indent. The second argument has no effect, be
// it a list or a function. NaN and infinity are written as nan and inf, which is not JSON.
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

// Members of a built-in global are written in the order Object.keys lists them, without sorting,
// and take the indentation of their depth: one space for "n" and two for the constants inside it.
// Constants such as EPSILON are shortened to six significant digits, while the safe integer limits
// are written in full.
TEST(JsonStringify, HostObjectsInTheirOwnOrder) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    EXPECT_EQ(VxTest::runScript(*runtime, "emit(JSON.stringify({n: Number}, null, 1))"),
              "{\n \"n\": {\n  \"MAX_VALUE\": 1.79769e+308,\n  \"MAX_SAFE_INTEGER\": 9007199254740991,\n"
              "  \"MIN_SAFE_INTEGER\": -9007199254740991,\n  \"EPSILON\": 2.22045e-16\n }\n}\n");
}

// A cycle means meeting a value again inside itself, so only the enclosing values count and
// siblings may repeat. The limit is inclusive for writing and reading: 1000 arrays around a 1 give
// 2 * 1000 + 1 = 2001 characters, and the 1001st level fails. In the last row the five characters
// {"a": are doubled 20 times into 1048576 levels, and the 1001st brace stands at 5 * 1000 = 5000.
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
