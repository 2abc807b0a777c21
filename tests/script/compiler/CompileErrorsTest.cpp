// Compile errors as a host sees them: each source gives exactly these messages, in order.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "script/program/ScriptWrapperClass.h"
#include "script/vm/ScriptRuntime.h"

namespace {

using namespace Vx::Script;
using Vx::Lang::String;

// A host class that scripts know as H: describe() gives the runtime its name and two signatures,
// with no code behind them. That suffices because the sources naming H are compiled here and not
// invoked. The tables rely on these signatures: `H.make().x` fails on a value of type H,
// `poke("x")` is checked against `(n: Int)`, and a script's own `class H` is a duplicate.
class Host : public ScriptWrapperClass {
    VX_OBJECT(Host, "Test.CompileErrors.Host", ScriptWrapperClass)
public:
    Vx::Ref<ScriptClassDesc> describe() override {
        auto desc = Vx::make<ScriptClassDesc>(VX_STR("H"));
        desc->addStatic("make", "()", "H");
        desc->addMethod("poke", "(n: Int)", "Void");
        return desc;
    }
};

// Compiles on a runtime made for this call, so a class declared by one source cannot clash with
// the same name in the next. H is registered before compile(), since the compiler must know it
// while it reads the body. The name "main" given here is the prefix of each expected message.
std::vector<std::string> errorsOf(const std::string& body) {
    auto runtime = Vx::make<ScriptRuntime>();
    runtime->registerClass(Vx::make<Host>());
    auto program = runtime->compile(String::fromUtf8(body), VX_STR("main"));
    std::vector<std::string> errors;
    // The messages are copied into plain strings, so the result does not depend on the program or
    // the runtime, which both end with this function.
    for (const auto& e : program->errors) errors.push_back(e->toStdString());
    return errors;
}

// A method body inside class M, on line 2.
std::vector<std::string> inMethod(const std::string& statements) {
    return errorsOf("class M { var count: Int\n static fun s(): Int { return 1 }\n fun f(i: Int, s: String, b: Byte, l: List<Int>, m: HashMap<String, String>, d: Double, u: Util, x: Bool) {\n" +
                    statements + "\n} }\nclass Util { static fun twice(x: Int): Int { return x } fun make(): Int { return 1 } }\nclass P(var x: Int, var y: Int) { }\n");
}

// An empty `errors` is an expectation too: that source must compile without a message.
struct Case {
    const char* source;
    std::vector<std::string> errors;
};

}  // namespace

TEST(CompileErrors, Statements) {
    const std::string at = "main: line 4: ";
    // Null fits a declared Int and a bare return from a Void method, but a variable inferred from
    // null has type Null and then refuses a String. A field needs `this.`, so plain `count` is
    // unknown. Unknown types are reported one by one: `List<Foo>` gives one message, `Foo<Bar>`
    // gives one for the outer name and one for the inner.
    const Case cases[] = {
        {"var a: Long = 5", {at + "var 'a': expected Long, got Int"}},
        {"var a = null a = \"x\"", {at + "assignment to 'a': expected Null, got String"}},
        {"var n: Int = null", {}},
        {"var i = 2", {at + "duplicate variable 'i'"}},
        {"var z = z", {at + "unknown variable 'z'"}},
        {"if (1) { }", {at + "if condition must be Bool, got Int"}},
        {"while (s) { }", {at + "while condition must be Bool, got String"}},
        {"each (i, e) { }", {at + "each expects a List, got Int"}},
        {"each (l, e) { } each (l, e) { }", {at + "loop variable 'e' shadows an existing variable"}},
        {"return 1", {at + "return value: expected Void, got Int"}},
        {"return null", {}},
        {"s.length = 1", {at + "cannot assign to field 'length' on String"}},
        {"this.nope = 1", {at + "unknown field 'nope' on M"}},
        {"count = 1", {at + "unknown variable 'count'"}},
        {"1 = 2", {at + "invalid assignment target"}},
        {"var t: Foo = null var v: List<Foo> = null", {at + "unknown type 'Foo'", at + "unknown type 'Foo'"}},
        {"var w: Foo<Bar> = null", {at + "unknown type 'Foo'", at + "unknown type 'Bar'"}},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed source tells which
    // row failed.
    for (const Case& c : cases) EXPECT_EQ(inMethod(c.source), c.errors) << c.source;
}

TEST(CompileErrors, Expressions) {
    const std::string at = "main: line 4: ";
    // Arithmetic mismatches end with this hint; comparison mismatches do not, as the `<` and `==`
    // rows show.
    const std::string hint = " (conversions are explicit \u2014 use toInt()/toLong()/toDouble())";
    // Int and Byte mix freely, even when the sum goes back into a Byte, while Int and Long do not.
    // A bare call finds the static `s` but not the instance method `f`, which is why `f(1)` is an
    // unknown function and not a wrong argument count.
    const Case cases[] = {
        {"var a = 1 + 2L", {at + "operator '+' type mismatch: Int vs Long" + hint}},
        {"var a = \"n=\" + 5", {at + "operator '+' type mismatch: String vs Int" + hint}},
        {"var a = 7.5 % 2.0", {at + "operator '%' type mismatch: Double vs Double" + hint}},
        {"var a = 1 < 2L", {at + "comparison '<' type mismatch: Int vs Long"}},
        {"var a = \"a\" < \"b\"", {at + "comparison '<' type mismatch: String vs String"}},
        {"var a = u == this", {at + "comparison '==' type mismatch: Util vs M"}},
        {"var a = true && 1", {at + "'&&' right side must be Bool, got Int"}},
        {"var a = -s", {at + "unary '-' needs a numeric operand, got String"}},
        {"var a = !i", {at + "unary '!' must be Bool, got Int"}},
        {"var a = i.x", {at + "unknown field 'x' on Int"}},
        {"var a = H.make().x", {at + "unknown field 'x' on H"}},
        {"var a = f(1)", {at + "unknown function 'f'"}},
        {"var a = s()", {}},
        {"var a = nothing", {at + "unknown variable 'nothing'"}},
        {"var a = i + b", {}},
        {"var a: Byte = b + i", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(inMethod(c.source), c.errors) << c.source;
}

TEST(CompileErrors, CallsAndBuiltins) {
    const std::string at = "main: line 4: ";
    // Messages name the type the checker works with: a Byte receiver is reported as Int and a
    // ULong one as Long. An unknown variable continues as Void, so `nothing.f()` gives a second
    // message for the call. Where an Int is wanted a Byte passes and a Long does not, as in the
    // two `substring` rows.
    const Case cases[] = {
        {"Util.make()", {at + "'make' is not static on Util"}},
        {"u.twice(3)", {at + "'twice' is static \u2014 call it on the class name"}},
        {"Util.nope()", {at + "unknown method 'nope' on Util"}},
        {"x.toString(1)", {at + "unknown method 'toString' on Bool"}},
        {"x.size()", {at + "unknown method 'size' on Bool"}},
        {"null.f()", {at + "cannot call 'f' on Null"}},
        {"nothing.f()", {at + "unknown variable 'nothing'", at + "cannot call 'f' on Void"}},
        {"new List<Int>(3)", {at + "new List takes no arguments"}},
        {"new HashMap<String, Int>(1)", {at + "new HashMap takes no arguments"}},
        {"new List<Foo>()", {at + "unknown type 'Foo'"}},
        {"new Foo()", {at + "cannot construct 'Foo'"}},
        {"new H()", {at + "cannot construct 'H'"}},
        {"new P(1)", {at + "'P' constructor expects 2 argument(s), got 1"}},
        {"new P(1, \"a\")", {at + "constructor argument 2: expected Int, got String"}},
        {"new P(1, 2, 3)", {at + "'P' constructor expects 2 argument(s), got 3"}},
        {"Util.twice(1, 2)", {at + "'twice' expects 1 argument(s), got 2"}},
        {"Util.twice(\"a\")", {at + "argument 1 of 'twice': expected Int, got String"}},
        {"s.length(1)", {at + "unknown String method 'length'"}},
        {"s.indexOf(5)", {at + "indexOf expects a String"}},
        {"s.substring(0, 2L)", {at + "expected an Int argument, got Long"}},
        {"s.substring(0, b)", {}},
        {"s.toString(1)", {at + "unknown String method 'toString'"}},
        {"i.toString(1)", {at + "'toString' takes no arguments"}},
        {"b.toULong()", {at + "unknown method 'toULong' on Int"}},
        {"(5UL).toUInt()", {at + "unknown method 'toUInt' on Long"}},
        {"d.toFloat()", {at + "unknown method 'toFloat' on Double"}},
        {"l.add(\"a\")", {at + "List.add: expected Int, got String"}},
        {"l.get(1L)", {at + "expected an Int argument, got Long"}},
        {"l.push(1)", {at + "unknown List method 'push'"}},
        {"m.set(\"a\", 1)", {at + "HashMap.set value: expected String, got Int"}},
        {"new HashMap<Int, Int>().getSize()", {at + "HashMap keys must be String (P1 limitation)"}},
        {"m.keys()", {at + "unknown HashMap method 'keys'"}},
        {"H.make().poke(\"x\")", {at + "argument 1 of 'poke': expected Int, got String"}},
    };
    for (const Case& c : cases) EXPECT_EQ(inMethod(c.source), c.errors) << c.source;
}

TEST(CompileErrors, ClassesAndParser) {
    const Case cases[] = {
        {"class H { }", {"main: line 1: duplicate class 'H'"}},
        {"class A { }\nclass A { }", {"main: line 2: duplicate class 'A'"}},
        {"class A {\n fun f() { }\n fun f(): Int { return 1 }\n}", {"main: line 3: duplicate method 'f' in class 'A'"}},
        {"class A {\n var n: Int = \"a\"\n}", {"main: line 2: field 'n' initializer: expected Int, got String"}},
        {"class A { static fun f() { var t = this } }", {"main: line 1: 'this' is not available in a static method"}},
        {"class A { fun f(): Int { return } }", {"main: line 1: return needs a value of type Int"}},
        {"namespace 5", {"main: line 1: expected namespace name, got '5'", "main: line 1: expected 'class', got '5'"}},
        {"class P(x: Int) { }", {"main: line 1: primary-constructor params must be 'var name: Type'"}},
        {"class A { fun f() { var x: Int } }", {"main: line 1: var 'x' needs an initializer"}},
        {"class A { fun f() { x[0] } }",
         {"main: line 1: unexpected token '['", "main: line 1: unexpected token ']'", "main: line 1: unknown variable 'x'"}},
        {"class A {\n fun f() { }\n", {"main: line 3: expected '}', got ''"}},
        {"class A { 5 }", {"main: line 1: expected 'fun' or 'var' in class body, got '5'"}},
        {"class A { fun f(var x: Int) { } }",
         {"main: line 1: expected parameter name, got 'var'", "main: line 1: expected ':'",
          "main: line 1: expected type name, got 'var'"}},
    };
    for (const Case& c : cases) EXPECT_EQ(errorsOf(c.source), c.errors) << c.source;
}

// Runs `body` on a thread of its own with a stack of `bytes`.
template <class Body>
void onStack(size_t bytes, Body body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    // The thread receives the address of `body`, a parameter of this function, through a lambda
    // without captures, the form that converts to the function pointer pthread_create takes.
    // ASSERT_EQ returns at once on failure, so a thread that was not created is not joined.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* data) -> void* {
                      (*static_cast<Body*>(data))();
                      return nullptr;
                  },
                  &body),
              0);
    // The join must come before returning: the thread uses `body` and whatever it captured by
    // reference, and callers read those results straight afterwards.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    // Reserving the full size avoids repeated copying as the text grows: 999999 times the four
    // characters of " + a" is 3,999,996 bytes. The cast makes the product a size_t.
    out.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; i++) out += text;
    return out;
}

// Nesting without end stops with one clean error where the stack ends, on a small stack as
// on the main thread's, whatever nests: parentheses, prefixes, member calls, operands inside
// operands, blocks or generic types.
TEST(CompileErrors, DeepNestingEndsWhereTheStackDoes) {
    // The count must exhaust the larger stack as well: with 8 MiB, 100000 levels leave about 84
    // bytes for each, less than a recursive parser needs.
    const int deep = 100000;
    const std::string prefix = "class A { fun f(): A { return ";
    const std::string suffix = " } }";
    // Several of these leave their brackets open, yet one message is expected, so the parser must
    // stop at the limit without adding an "expected ')'" for each level it leaves. `f` returns A
    // so that a chain of `.f()` has no type error of its own.
    const std::string sources[] = {
        prefix + repeated("(", deep) + suffix,
        prefix + repeated("-", deep) + "1" + suffix,
        prefix + "this" + repeated(".f()", deep) + suffix,
        prefix + repeated("1 + (", deep) + "1" + suffix,
        prefix + "(" + repeated("-", deep) + "1)" + suffix,
        "class A { fun f() { " + repeated("if (true) { ", deep) + suffix,
        "class A { var x: " + repeated("List<", deep) + "Int" + suffix,
    };
    // Zero selects the calling thread, whose stack is not set here.
    for (size_t stack : {size_t(256) * 1024, size_t(0)}) {
        for (const std::string& source : sources) {
            // Declared outside the lambda, which fills it by reference; onStack has joined its
            // thread by the time it is compared.
            std::vector<std::string> errors;
            if (stack)
                onStack(stack, [&] { errors = errorsOf(source); });
            else
                errors = errorsOf(source);
            EXPECT_EQ(errors, std::vector<std::string>{"main: line 1: nesting too deep"})
                << source.substr(0, 60) << " on " << (stack ? "a small stack" : "the main stack");
        }
    }
}

// A chain of one operator is read, compiled and destroyed by loops: a million terms take no
// more stack than one, and the program runs to the chain's value.
TEST(CompileErrors, MillionTermChainsCompileOnASmallStack) {
    // The first `a` and 999999 repeats make a million terms. With `a` as 3 the sum is 3000000,
    // well within Int, so a lost or doubled term would show in the result.
    const std::string source = "class A { static fun f(a: Int): Int { return a" + repeated(" + a", 999999) + " } }";
    // Runtime and program are locals of this lambda, so their destruction runs on the small stack
    // too, not just compiling and invoking.
    onStack(256 * 1024, [&] {
        auto runtime = Vx::make<ScriptRuntime>();
        auto program = runtime->compile(String::fromUtf8(source), VX_STR("main"));
        // ASSERT_TRUE leaves the lambda alone, which is enough to skip the invoke. `errors[0]` is
        // evaluated when the check fails, and then the list is not empty.
        ASSERT_TRUE(program->errors.empty()) << program->errors[0]->toStdString();
        ScriptValue argument = ScriptValue::ofInt(3);
        EXPECT_EQ(runtime->invoke(*program, "A", "f", {argument}).intValue(), 3000000);
    });
}
