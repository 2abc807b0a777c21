// The vxs driver as a user calls it: the corpus on both executors, the golden dumps, compile
// errors, and the cache through --cache.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace {

// What one run of the driver left behind: its exit status, or -1 when the process waited for did
// not exit normally, and the full text of both output streams.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Reads in binary, so comparisons are byte for byte, line ends included. A file that cannot be
// opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sourceDir() { return std::string(VX_SOURCE_DIR) + "/tests/script"; }

// gtest builds a new fixture for each test, so scripts and caches written by one test are not seen
// by another. Within a test, each run overwrites the same out.txt and err.txt, which is why both
// are read into the Outcome before the helper returns.
class Vxs : public testing::Test {
protected:
    VxTest::ScratchFolder scratch;

    // The temporary stream closes at the end of its statement, so the content is on disk before
    // the path is handed to the driver. Writing the same name again replaces the file, which the
    // cache test uses to change its source.
    std::string write(const std::string& name, const std::string& content) {
        std::string path = scratch.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // The driver with these arguments, and the most memory it held (resident, in KiB).
    Outcome runMeasured(const std::vector<std::string>& arguments, long& peakKib) {
        // Starts the driver directly instead of through a shell, so that the memory reported by
        // wait4 belongs to the driver's own process.
        std::string out = scratch.path() + "/out.txt", err = scratch.path() + "/err.txt";
        std::string program = std::string(VX_BINARY_DIR) + "/tools/vxs";
        std::vector<char*> argv{program.data()};
        // execv takes pointers to mutable characters, so the arguments are copied. argv points
        // into these strings, which must be neither resized nor destroyed before the exec; argv
        // itself ends with a null pointer, as execv requires. All of it is built before the fork,
        // leaving the child little to do.
        std::vector<std::string> kept = arguments;
        for (std::string& a : kept) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t child = fork();
        if (child == 0) {
            // The child leaves through _exit, so it neither runs the test process's exit handlers
            // nor flushes its copied output buffers. 126 means the redirection failed and 127 that
            // the driver could not be started.
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        // wait4 returns the usage of this one child, where getrusage would combine all children
        // waited for so far. ru_maxrss is in KiB on Linux, and -1 marks a failed fork or wait.
        peakKib = child > 0 && wait4(child, &status, 0, &usage) == child ? usage.ru_maxrss : -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    Outcome run(const std::string& arguments) {
        std::string out = scratch.path() + "/out.txt", err = scratch.path() + "/err.txt";
        // The shell splits `arguments` at spaces and does the redirection, so a test can pass a
        // whole command line as one string. Nothing is quoted here: an argument with a space or a
        // shell character in it would need quotes from the caller.
        std::string command = std::string(VX_BINARY_DIR) + "/tools/vxs " + arguments + " >" + out + " 2>" + err;
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
};

}  // namespace

// Every corpus program prints what its .out file holds, on the interpreter and on the op
// executor alike; a program with an .err file fails with that message after its output.
TEST_F(Vxs, CorpusOnBothEngines) {
    // Counted so that an empty corpus folder fails the test at the end instead of passing without
    // having run anything.
    int programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir() + "/corpus")) {
        if (entry.path().extension() != ".vxs") continue;
        programs++;
        std::string base = entry.path().string();
        // The extension was checked above, so the last four characters are ".vxs". The remaining
        // base leads to the .out and .err files beside the program.
        base.resize(base.size() - 4);
        // A program without an .err file is expected to succeed: nothing on the error stream and
        // status 0. With one, the text must match exactly and the status is 1.
        std::string expectedErr = std::filesystem::exists(base + ".err") ? slurp(base + ".err") : "";
        for (const char* engine : {"vm", "ops"}) {
            SCOPED_TRACE(entry.path().filename().string() + " on " + engine);
            Outcome outcome = run(std::string("--engine=") + engine + " run " + entry.path().string() + " Main main");
            // Checked for failing programs as well, so what they print before the failure must
            // still arrive.
            EXPECT_EQ(outcome.out, slurp(base + ".out"));
            EXPECT_EQ(outcome.err, expectedErr);
            EXPECT_EQ(outcome.status, expectedErr.empty() ? 0 : 1);
        }
    }
    EXPECT_GT(programs, 0);
}

#ifdef VX_HAVE_EMULATOR
// The same corpus as template code of each processor, run in the emulator: the same output,
// failures and status as the interpreter.
TEST_F(Vxs, CorpusOnEmulatedProcessors) {
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir() + "/corpus")) {
        if (entry.path().extension() != ".vxs") continue;
        std::string base = entry.path().string();
        base.resize(base.size() - 4);
        // The expectations are the very files the interpreter is held to, so a program added to
        // the corpus has to run on these engines too, with the same failure text.
        std::string expectedErr = std::filesystem::exists(base + ".err") ? slurp(base + ".err") : "";
        for (const char* engine : {"emu-arm64", "emu-m68k", "emu-ppc"}) {
            SCOPED_TRACE(entry.path().filename().string() + " on " + engine);
            Outcome outcome = run(std::string("--engine=") + engine + " run " + entry.path().string() + " Main main");
            EXPECT_EQ(outcome.out, slurp(base + ".out"));
            EXPECT_EQ(outcome.err, expectedErr);
            EXPECT_EQ(outcome.status, expectedErr.empty() ? 0 : 1);
        }
    }
}

// The recursive fib on every template engine; the iterative one on the direct engines, which
// refuse the recursive one (it calls) with a message and status 1, never an answer of 0.
TEST_F(Vxs, FibOnEmulatedProcessors) {
    // `loop` keeps two neighbouring Fibonacci numbers and moves them on n times: from (0, 1) three
    // steps give (1, 1), (1, 2), (2, 3), so loop(3) returns 2. It makes no call, which is what
    // lets the direct engines compile it, and for 20 it must agree with the recursive `fib`.
    std::string fib = write("fib.vxs",
                            "class Main {\n"
                            "    static fun fib(n: Int): Int {\n"
                            "        if (n < 2) { return n }\n"
                            "        return fib(n - 1) + fib(n - 2)\n"
                            "    }\n"
                            "    static fun loop(n: Int): Int {\n"
                            "        var a = 0\n"
                            "        var b = 1\n"
                            "        while (n > 0) {\n"
                            "            var t = a + b\n"
                            "            a = b\n"
                            "            b = t\n"
                            "            n = n - 1\n"
                            "        }\n"
                            "        return a\n"
                            "    }\n"
                            "}\n");
    for (const char* engine : {"emu-arm64", "emu-m68k", "emu-ppc"}) {
        SCOPED_TRACE(engine);
        Outcome outcome = run(std::string("--engine=") + engine + " run " + fib + " Main fib 20");
        EXPECT_EQ(outcome.out, "6765\n");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
    }
    for (const char* engine : {"emu-arm64-direct", "emu-m68k-direct"}) {
        SCOPED_TRACE(engine);
        Outcome loop = run(std::string("--engine=") + engine + " run " + fib + " Main loop 20");
        EXPECT_EQ(loop.out, "6765\n");
        EXPECT_EQ(loop.status, 0);
        // The same file has just run `loop` on this engine, so the refusal concerns the method
        // asked for and not the whole program. The output must stay empty, so that no number can
        // be taken for a result.
        Outcome refused = run(std::string("--engine=") + engine + " run " + fib + " Main fib 20");
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "vxs: the direct compiler refuses Main.fib\n");
        EXPECT_EQ(refused.status, 1);
    }
}
#endif

TEST_F(Vxs, GoldenDumps) {
    struct Case {
        const char* option;
        const char* source;
        const char* golden;
    };
    // Each option has a source and a recorded dump of its own. The comparison is exact, so any
    // change to a dump's format, even in spacing, needs its golden file renewed.
    for (const Case& c : {Case{"--tokens", "lexer.vxs", "lexer.tokens"}, Case{"--ast", "parser.vxs", "parser.tree"},
                          Case{"--code", "code.vxs", "code.dump"}}) {
        SCOPED_TRACE(c.golden);
        Outcome outcome = run(std::string(c.option) + " " + sourceDir() + "/golden/" + c.source);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.out, slurp(sourceDir() + "/golden/" + c.golden));
    }
}

// A long operator chain is checked and dumped by loops: on a 256 KiB stack its spine of
// BINARY nodes prints one a line, each a level deeper than the one before: indented while it
// is shallow, then with its depth written out.
TEST_F(Vxs, LongChainsCheckAndDumpOnASmallStack) {
    std::string chain = "1";
    // One literal and 2000 additions give 2001 terms and therefore 2000 BINARY nodes, the count
    // checked at the end.
    for (int i = 0; i < 2000; i++) chain += " + 1";
    std::string file = write("chain.vxs", "class Main {\n    static fun f(): Int { return " + chain + " }\n}\n");
    // The limit, in KiB, is set in an inner shell and survives its exec into the driver. The words
    // after the quoted script become its parameters: `$0` is the driver's path and `$@` its
    // options. The single quotes keep the outer shell from expanding them first, and the
    // redirection appended later belongs to the outer shell.
    std::string small = "sh -c 'ulimit -s 256 && exec \"$0\" \"$@\"' ";
    std::string command = std::string(VX_BINARY_DIR) + "/tools/vxs";
    for (const char* option : {"--check", "--ast"}) {
        SCOPED_TRACE(option);
        std::string out = scratch.path() + "/out.txt", err = scratch.path() + "/err.txt";
        int status = std::system((small + command + " " + option + " " + file + " >" + out + " 2>" + err).c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        EXPECT_EQ(slurp(err), "");
        // --check has no tree to look at; for it the status and the empty error stream are the
        // whole test.
        if (std::string(option) != "--ast") continue;
        std::string tree = slurp(out);
        size_t binaries = 0, at = 0;
        // The topmost BINARY is at depth 5. Addition groups to the left, so the next one found is
        // the left operand of the one before and one level deeper; the last of the 2000 is at
        // depth 2004. Advancing `at` by one keeps the search from finding the same node again.
        for (size_t depth = 5; (at = tree.find("BINARY \"+\"", at)) != std::string::npos; depth++, at++) {
            // On a first line rfind finds no break and returns npos, and adding 1 wraps that to 0,
            // the start of the text.
            size_t lineStart = tree.rfind('\n', at) + 1;
            // Indentation is two spaces a level up to 32 levels. Depth 5 has 10 spaces; depth 33
            // has 64 spaces followed by "(depth 33) ". ASSERT_EQ stops at the first wrong line,
            // since after one slip the later depths would be off as well.
            const std::string shown = depth > 32 ? "(depth " + std::to_string(depth) + ") " : "";
            ASSERT_EQ(tree.substr(lineStart, at - lineStart), std::string(std::min<size_t>(depth, 32) * 2, ' ') + shown)
                << "BINARY " << binaries;
            binaries++;
        }
        EXPECT_EQ(binaries, 2000u);
    }
}

// The tree of a chain of 20,000 and of 1,000,000 terms prints in time and memory linear in its
// size, within 1 GiB: no line is longer than the deepest indent and its depth, where each line
// used to be indented by its depth (801 MB for 20,000 terms; 1,000,000 ran out of memory).
TEST_F(Vxs, DeepTreesPrintInTimeAndMemoryLinearInTheirSize) {
    // The two sizes differ by a factor of 50. Indenting by depth would make the output grow with
    // the square of the size, so the larger one is where such growth shows.
    for (int terms : {20000, 1000000}) {
        SCOPED_TRACE(terms);
        std::string chain = "1";
        // Each added term is four characters, so the reserved size covers the whole chain without
        // regrowing.
        chain.reserve(static_cast<size_t>(terms) * 4);
        for (int i = 1; i < terms; i++) chain += " + 1";
        std::string file = write("chain.vxs", "class Main {\n    static fun f(): Int { return " + chain + " }\n}\n");
        long peakKib = 0;
        Outcome tree = runMeasured({"--ast", file}, peakKib);
        EXPECT_EQ(tree.status, 0);
        // The tree of 2,000,000 nodes and a line at a time (with the sanitizers' own share).
        EXPECT_LT(peakKib, 1L << 20);
        EXPECT_EQ(tree.err, "");
        size_t lines = 0, longest = 0;
        for (size_t at = 0, next; at < tree.out.size(); at = next + 1, lines++) {
            // A last line without a line break ends at the end of the text and is still counted;
            // `at` then passes the size and the loop stops.
            next = tree.out.find('\n', at);
            if (next == std::string::npos) next = tree.out.size();
            longest = std::max(longest, next - at);
        }
        // A line per literal and per BINARY node above them, and six from the program down to
        // the return.
        EXPECT_EQ(lines, static_cast<size_t>(2 * terms + 5));
        // The bound holds whatever the number of terms, because a depth adds its digits and not
        // its indentation. At a million terms the deepest literal line has 64 spaces, 16
        // characters for "(depth 1000004) " and 14 for the literal, 94 in all.
        EXPECT_LT(longest, 100u);
        // The first two terms, under the deepest BINARY node.
        EXPECT_NE(tree.out.find(std::string(64, ' ') + "(depth " + std::to_string(terms + 4) + ") INT_LIT \"1\" @2\n"),
                  std::string::npos);
    }
}

TEST_F(Vxs, RunsMethodsWithTypedArguments) {
    std::string fib = write("fib.vxs",
                            "class Main {\n"
                            "    static fun fib(n: Int): Int {\n"
                            "        if (n < 2) { return n }\n"
                            "        return fib(n - 1) + fib(n - 2)\n"
                            "    }\n"
                            "}\n"
                            "class Greeter(var greeting: String) {\n"
                            "    fun greet(name: String, times: Long, big: Bool): String {\n"
                            "        return \"hi \" + name + \" \" + times.toString() + \" \" + big.toString()\n"
                            "    }\n"
                            "}\n");
    for (const char* engine : {"vm", "ops"}) {
        Outcome outcome = run(std::string("--engine=") + engine + " run " + fib + " Main fib 25");
        EXPECT_EQ(outcome.out, "75025\n");
        EXPECT_EQ(outcome.status, 0);
    }
    // `greet` is not static and Greeter has a constructor parameter, yet the three words all go to
    // the method and none to `greeting`, which the method does not read. 12345678901 exceeds the
    // range of Int, so it prints whole only if it is read as the declared Long. No engine is
    // named, so this also covers the default one.
    Outcome greet = run("run " + fib + " Greeter greet bob 12345678901 true");
    EXPECT_EQ(greet.out, "hi bob 12345678901 true\n");
    Outcome missing = run("run " + fib + " Main nope");
    EXPECT_EQ(missing.status, 1);
    // A method that does not exist gives status 1, unlike arguments that do not fit, which give 2
    // in the next test.
    EXPECT_EQ(missing.err, "vxs: no method Main.nope\n");
}

// Arguments that do not fit the method are refused before it runs, not read as 0 or null.
TEST_F(Vxs, RefusesArgumentsThatDoNotFitTheMethod) {
    std::string file = write("args.vxs",
                             "class Main {\n"
                             "    static fun two(a: Int, b: Long): Long { return a.toLong() + b }\n"
                             "    static fun half(d: Double, big: Bool): Double { return d / 2.0 }\n"
                             "    static fun size(l: List<Int>): Int { return l.getSize() }\n"
                             "}\n");
    struct Case {
        const char* args;
        const char* message;
    };
    // The whole word must fit the type: `2x` and `1.5e` begin like numbers but are refused, and
    // 99999999999 is beyond Int's 2147483647. A plain `1` does serve as a Double, so that row gets
    // as far as its second argument. With both arguments wrong, as in `1.5e yes`, the first one is
    // reported. A List has no command line form, whatever the text.
    const Case cases[] = {
        {"Main two 1", "vxs: Main.two takes 2 arguments, got 1\n"},
        {"Main two 1 2 3", "vxs: Main.two takes 2 arguments, got 3\n"},
        {"Main two x 2", "vxs: argument 1 of Main.two: 'x' is not an Int\n"},
        {"Main two 99999999999 2", "vxs: argument 1 of Main.two: '99999999999' is not an Int\n"},
        {"Main two 1 2x", "vxs: argument 2 of Main.two: '2x' is not a Long\n"},
        {"Main half 1.5e yes", "vxs: argument 1 of Main.half: '1.5e' is not a Double\n"},
        {"Main half 1 yes", "vxs: argument 2 of Main.half: 'yes' is not a Bool\n"},
        {"Main size 5", "vxs: argument 1 of Main.size: a List<Int> cannot be given on the command line\n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = run("run " + file + " " + c.args);
        EXPECT_EQ(outcome.status, 2) << c.args;
        EXPECT_EQ(outcome.err, c.message) << c.args;
        EXPECT_EQ(outcome.out, "") << c.args;
    }
    // The lowest Int and the highest Long must be accepted. Their sum stays within Long:
    // 9223372036854775807 - 2147483648 = 9223372034707292159.
    Outcome fits = run("run " + file + " Main two -2147483648 9223372036854775807");
    EXPECT_EQ(fits.out, "9223372034707292159\n");
    EXPECT_EQ(fits.status, 0);
    // A word with a leading minus after the method's name is an argument and not an option, and an
    // integer is enough for a Double: -3 / 2.0 is -1.5.
    EXPECT_EQ(run("run " + file + " Main half -3 false").out, "-1.5\n");
}

TEST_F(Vxs, CacheAtTheScriptItselfIsRefused) {
    std::string text = "class Main {\n    static fun f(): Int { return 7 }\n}\n";
    std::string file = write("self.vxs", text);
    std::filesystem::create_symlink(file, scratch.path() + "/link.vxsb");
    // Three ways to reach one file: the same path, a path with an extra `./`, and a symbolic link
    // under another name. Comparing the path text would catch just the first, so the driver has to
    // find out whether both paths lead to the same file.
    for (const std::string& cache : {file, scratch.path() + "/./self.vxs", scratch.path() + "/link.vxsb"}) {
        Outcome outcome = run("--cache " + cache + " run " + file + " Main f");
        EXPECT_EQ(outcome.status, 2) << cache;
        EXPECT_EQ(outcome.err, "vxs: the cache " + cache + " is the script itself\n");
        // The script must be unchanged after the refusal, since saving a cache to any of these
        // paths would replace its source.
        EXPECT_EQ(slurp(file), text);
    }
}

TEST_F(Vxs, CounterWrapsLikeAnInt) {
    // The counter starts at the largest Int, 2147483647, so adding 1 must give -2147483648 on both
    // engines, with no failure and no wider number.
    std::string file = write("wrap.vxs",
                             "class Main {\n"
                             "    static fun f(): Int { var c = Console.counter(2147483647)  c.add(1)  return c.value() }\n"
                             "}\n");
    for (const char* engine : {"vm", "ops"}) {
        Outcome outcome = run(std::string("--engine=") + engine + " run " + file + " Main f");
        EXPECT_EQ(outcome.out, "-2147483648\n");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
    }
}

TEST_F(Vxs, CheckListsParseThenCompileErrors) {
    std::string bad = write("bad.vxs",
                            "class Main {\n"
                            "    fun f(): Int { var x: Long = 5\n"
                            "        return }\n"
                            "    fun f() { }\n"
                            "    var n: Int = \"a\"\n"
                            "}\n"
                            "fun main() { }\n");
    Outcome outcome = run("--check " + bad);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    std::string name = bad + ": ";
    EXPECT_EQ(outcome.err, name + "line 7: expected 'class', got 'fun'\n" + name + "line 7: expected 'class', got 'main'\n" +
                               name + "line 7: expected 'class', got '('\n" + name + "line 7: expected 'class', got ')'\n" +
                               name + "line 7: expected 'class', got '{'\n" + name + "line 7: expected 'class', got '}'\n" +
                               name + "line 4: duplicate method 'f' in class 'Main'\n" + name +
                               "line 5: field 'n' initializer: expected Int, got String\n" + name +
                               "line 2: var 'x': expected Long, got Int\n" + name +
                               "line 3: return needs a value of type Int\n");
    // A file without a Main class or any method passes, since --check runs nothing.
    Outcome good = run("--check " + write("good.vxs", "class A { }\n"));
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
}

// The first run compiles and saves; the second loads, and computes the same with every digit
// of its Double constants; a changed source is compiled again.
TEST_F(Vxs, CacheRoundTrip) {
    // The product moves all 13 decimals of the constant in front of the point, so digits lost in
    // the cache become visible: a constant stored as 0.123457 would print 1234570000000.
    std::string text = "class Main { static fun main() {\n"
                       "    var x = 0.1234567891234\n"
                       "    Console.print((x * 10000000000000.0).toLong().toString())\n"
                       "} }\n";
    std::string file = write("c.vxs", text);
    std::string cache = scratch.path() + "/c.vxsb";
    Outcome first = run("--cache " + cache + " run " + file + " Main main");
    EXPECT_EQ(first.out, "1234567891234\n");
    ASSERT_TRUE(std::filesystem::exists(cache));
    // The output is the same whether the program was loaded or compiled again, so the file's time
    // is the evidence: it must stay as it is through both cached runs and change once the source
    // has changed. Both engines read the one cache saved by a run that named no engine.
    auto stamp = std::filesystem::last_write_time(cache);
    for (const char* engine : {"vm", "ops"}) {
        Outcome again = run(std::string("--engine=") + engine + " --cache " + cache + " run " + file + " Main main");
        EXPECT_EQ(again.out, "1234567891234\n");
        EXPECT_EQ(again.status, 0);
    }
    EXPECT_EQ(std::filesystem::last_write_time(cache), stamp);
    // The added class leaves the output as it was, so an outdated cache would go unnoticed in the
    // result; the check on the file's time below is what reveals it.
    write("c.vxs", text + "class Extra { }\n");
    Outcome changed = run("--cache " + cache + " run " + file + " Main main");
    EXPECT_EQ(changed.out, "1234567891234\n");
    EXPECT_NE(std::filesystem::last_write_time(cache), stamp);
}

// A call past --time-limit ends with the runtime's failure and status 1; one within it runs.
TEST_F(Vxs, TimeLimitStopsACallThatNeverEnds) {
    // The endless loop makes no calls, so the limit has to be noticed inside the loop itself and
    // not on entering a method.
    std::string spin = write("spin.vxs",
                             "class Main {\n"
                             "    static fun spin(): Int {\n"
                             "        var n = 0\n"
                             "        while (true) { n = n + 1 }\n"
                             "        return n\n"
                             "    }\n"
                             "    static fun quick(): Int { return 7 }\n"
                             "}\n");
    std::vector<const char*> engines = {"vm", "ops"};
#ifdef VX_HAVE_EMULATOR
    // Generated loops count their backward branches and stop as the interpreter's do.
    engines.insert(engines.end(), {"emu-arm64", "emu-m68k", "emu-ppc", "emu-arm64-direct", "emu-m68k-direct"});
#endif
    // Each engine runs until its limit of one second is reached, so an engine added to the list
    // lengthens the test by about that much.
    for (const char* engine : engines) {
        Outcome stopped = run(std::string("--engine=") + engine + " --time-limit 1 run " + spin + " Main spin");
        EXPECT_EQ(stopped.status, 1) << engine;
        EXPECT_EQ(stopped.err, "script: time limit of 1 s exceeded\n") << engine;
    }
    // With the same limit, a call that finishes in time must give its normal result and status.
    Outcome quick = run("--time-limit 1 run " + spin + " Main quick");
    EXPECT_EQ(quick.status, 0);
    EXPECT_EQ(quick.out, "7\n");
    // The limit is a positive whole number of seconds: zero, a negative number, a word and a
    // fraction are refused with status 2. The method asked for would finish at once, so the status
    // comes from the option alone.
    for (const char* bad : {"0", "-1", "soon", "1.5"}) EXPECT_EQ(run(std::string("--time-limit ") + bad + " run " + spin + " Main quick").status, 2) << bad;
}

TEST_F(Vxs, UsageAndUnreadableFiles) {
    // Status 2 stands for a command the driver cannot carry out: no arguments, an unknown engine
    // or a file it cannot read. A script that fails or does not compile gives 1, so callers can
    // tell the two apart.
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("--engine=jit run a B c").status, 2);
    Outcome unreadable = run("--tokens " + scratch.path() + "/absent.vxs");
    EXPECT_EQ(unreadable.status, 2);
    // The start of the message is searched for instead of compared whole, so the test does not fix
    // the text that follows it.
    EXPECT_NE(unreadable.err.find("vxs: cannot read"), std::string::npos);
}
