// The vxjs runner as a user calls it: its output, its messages and its exit status.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace {

// A `status` of -1 means the runner did not exit by itself, for example because a signal ended it.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Vxjs : public testing::Test {
protected:
    VxTest::ScratchFolder scratch;

    std::string write(const std::string& name, const std::string& content) {
        std::string path = scratch.path() + "/" + name;
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before a runner is started on the path.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // The arguments go to the shell as one unquoted string, so a call can pass several flags at
    // once, but a path with a space in it would be split. Each run overwrites the same two output
    // files; the texts are copied into the result, so earlier outcomes stay valid.
    Outcome run(const std::string& arguments) {
        std::string out = scratch.path() + "/out.txt", err = scratch.path() + "/err.txt";
        std::string command = std::string(VX_BINARY_DIR) + "/tools/vxjs " + arguments + " >" + out + " 2>" + err;
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
};

}  // namespace

TEST_F(Vxjs, TokensAndTree) {
    std::string file = write("a.js", "let x = /b/g\n`t${x}`");
    Outcome tokens = run("--tokens " + file);
    EXPECT_EQ(tokens.status, 0);
    EXPECT_EQ(tokens.err, "");
    // The empty text between the closing brace and the final backtick still gets its own token,
    // and the tree below keeps it as the second entry of `names`.
    EXPECT_EQ(tokens.out,
              "KEYWORD \"let\" 1\nIDENTIFIER \"x\" 1\nOPERATOR \"=\" 1\nREGEX \"b\" 1 flags=\"g\"\n"
              "TEMPLATE_START \"`\" 2\nTEMPLATE_STRING \"t\" 2\nTEMPLATE_EXPR_START \"${\" 2\n"
              "IDENTIFIER \"x\" 2\nTEMPLATE_EXPR_END \"}\" 2\nTEMPLATE_STRING \"\" 2\nTEMPLATE_END \"`\" 2\n"
              "EOF \"\" 2\n");
    Outcome tree = run("--ast " + file);
    EXPECT_EQ(tree.status, 0);
    EXPECT_EQ(tree.out,
              "PROGRAM @1\n"
              "  body[0]: VAR_DECL name=\"x\" op=\"let\" @1\n"
              "    right: REGEX value=\"b\" op=\"g\" @1\n"
              "  body[1]: EXPRESSION_STATEMENT @1\n"
              "    right: TEMPLATE names=[\"t\",\"\"] @2\n"
              "      children[0]: IDENTIFIER name=\"x\" @2\n");
}

TEST_F(Vxjs, SyntaxErrorsPrintTheirMessageAndExitWithOne) {
    std::string bad = write("bad.js", "let x = (1 +\n");
    Outcome tree = run("--ast " + bad);
    EXPECT_EQ(tree.status, 1);
    EXPECT_EQ(tree.out, "");
    EXPECT_EQ(tree.err, "Unexpected token '' at line 2\n");
    std::string regex = write("regex.js", "x = /open\n");
    Outcome tokens = run("--tokens " + regex);
    EXPECT_EQ(tokens.status, 1);
    EXPECT_EQ(tokens.err, "SyntaxError: unterminated regex literal at line 1\n");
    // The lexer alone does not judge the grammar.
    EXPECT_EQ(run("--tokens " + bad).status, 0);
}

// `emit` without an argument prints the name "event". Output and errors go to separate streams, so
// what was printed before a failure can be checked apart from the message.
TEST_F(Vxjs, RunsScriptsPrintingEachEmittedName) {
    std::string file = write("ok.js", "emit('x')\nfunction twice(n) { return n * 2 }\nemit(twice(21))\nemit()");
    Outcome ok = run(file);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "x\n42\nevent\n");
    EXPECT_EQ(ok.err, "");

    // What ran before the error stays printed; the error names the script and the line.
    std::string failing = write("bad.js", "emit('before')\n\nmissing()");
    Outcome error = run(failing);
    EXPECT_EQ(error.status, 1);
    EXPECT_EQ(error.out, "before\n");
    EXPECT_EQ(error.err, "at " + failing + ":3: ReferenceError: missing is not defined\n");

    // An uncaught value that is not an error object is printed in its inspected form, with strings
    // in double quotes.
    Outcome thrown = run(write("throw.js", "throw [1, 'a']"));
    EXPECT_EQ(thrown.status, 1);
    EXPECT_EQ(thrown.err, "Uncaught [ 1, \"a\" ]\n");
}

// Status 2 stands for a call that could not start its work: no file, an unknown flag, two modes at
// once or an unreadable file. Errors in the script itself give 1.
TEST_F(Vxjs, MisuseExitsWithTwo) {
    std::string file = write("ok.js", "emit('x')");
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("--bogus " + file).status, 2);
    EXPECT_EQ(run("--ast --tokens " + file).status, 2);
    Outcome missing = run("--ast " + scratch.path() + "/missing.js");
    EXPECT_EQ(missing.status, 2);
    // Only part of the message is compared, so the rest of its wording may change.
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}
