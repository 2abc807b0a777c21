// The native layer as the runtime meets it on linux-x64, where no generated code may run, and
// the native method file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "script/jit/ScriptJitNative.h"
#include "script/jit/ScriptNativeMethod.h"
#include "script/vm/ScriptRuntime.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace Vx::Script;
using Vx::Script::Jit::ScriptJitNative;
using Vx::Script::Jit::ScriptNativeMethod;
using Vx::Lang::String;

// Reads the raw characters to the end without skipping blanks, which a formatted read would drop.
// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(NativeLayerOnHost, RunsNothingAndHandsOutNoExecutableMemory) {
    EXPECT_EQ(ScriptJitNative::arch(), ScriptJitNative::ARCH_NONE);
    EXPECT_FALSE(ScriptJitNative::isExecutable());
    EXPECT_EQ(ScriptJitNative::allocExec(4096), 0);
    // Were the call really made, jumping to this made-up address would bring the test down. The 0
    // shows that it is turned away first.
    EXPECT_EQ(ScriptJitNative::callLong1(0x1000, 7), 0);
    EXPECT_EQ(ScriptJitNative::readByte(0, 0), 0);
    // 0xC3 is a complete x86 return, so the code is refused because of the build and not because
    // it could not run.
    EXPECT_EQ(ScriptNativeMethod::install({0xC3}, 0, false), nullptr);
    // The shims are there for a processor that has code generators.
    EXPECT_NE(ScriptJitNative::execOpAddr(), 0);
    EXPECT_NE(ScriptJitNative::setThisFieldIntAddr(), 0);
}

TEST(NativeLayerOnHost, EveryMethodRunsInTheInterpreterSilently) {
    auto runtime = Vx::make<ScriptRuntime>();
    auto program = runtime->compile(String::fromUtf8("class Main {\n"
                                                     "    static fun fib(n: Int): Int {\n"
                                                     "        if (n < 2) { return n }\n"
                                                     "        return fib(n - 1) + fib(n - 2)\n"
                                                     "    }\n"
                                                     "}\n"),
                                    String::fromUtf8("fib.vxs"));
    ASSERT_FALSE(program->hasErrors());
    runtime->compileAllNative(*program);
    ScriptMethodInfo* fib = program->findClass("Main")->findMethod("fib");
    // "Tried" and "has native code" are separate facts. The flag is set even though the compile
    // gave nothing, and the null pointer sends calls to the interpreter.
    EXPECT_TRUE(fib->nativeTried);
    EXPECT_EQ(fib->nativeMethod, nullptr);
    EXPECT_EQ(runtime->invoke(*program, "Main", "fib", {ScriptValue::ofInt(20)}).asInt(), 6765);
    EXPECT_EQ(runtime->compileTemplate(*program, "Main", "fib"), nullptr);
    EXPECT_EQ(runtime->compileNative(*program, "Main", "fib"), nullptr);
    // fib(5) would be 5, so the 0 shows that this entry does not fall back to the interpreter as
    // invoke does.
    EXPECT_EQ(runtime->runNativeInt(*program, "Main", "fib", {ScriptValue::ofInt(5)}), 0);
    VxTest::ScratchFolder scratch;
    std::string path = scratch.path() + "/fib.vxsn";
    EXPECT_FALSE(runtime->encodeNative(*program, "Main", "fib", String::fromUtf8(path)));
    // A refusal must not leave an empty or half-written file behind.
    EXPECT_FALSE(std::ifstream(path).good());
    try {
        // Unlike runNativeInt, this call reports missing native code by raising. FAIL is reached
        // only if it returns normally.
        runtime->invokeViaNative(*program, "Main", "fib", {ScriptValue::ofInt(5)});
        FAIL() << "no template code on this processor";
    } catch (Vx::RaisedBase& raised) {
        EXPECT_STREQ(raised.message()->cString(), "script: template compile unavailable");
    }
}

TEST(NativeMethodFile, WritesTheHeaderAndTheCode) {
    VxTest::ScratchFolder scratch;
    std::string path = scratch.path() + "/m.vxsn";
    // 300 does not fit one byte, so both length bytes are used: 300 = 1 * 256 + 44, stored as 1
    // and 44.
    std::vector<uint8_t> code(300, 0xAB);
    // The first byte differs from the rest, so code shifted by a byte would be noticed.
    code[0] = 1;
    ScriptNativeMethod::saveBytes(code, 3, true, String::fromUtf8(path));
    std::vector<uint8_t> bytes = fileBytes(path);
    // 10 bytes of header and 300 of code. It is an ASSERT because the lines below step 10 bytes
    // into the vector.
    ASSERT_EQ(bytes.size(), 310u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
              (std::vector<uint8_t>{'V', 'X', 'S', 'N', 2, ScriptJitNative::ARCH_NONE, 3, 1, 1, 44}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()), code);
}

TEST(NativeMethodFile, RefusesCodeItsLengthFieldCannotHold) {
    VxTest::ScratchFolder scratch;
    std::string path = scratch.path() + "/big.vxsn";
    // The largest length two bytes can hold; with the header the file has 65535 + 10 = 65545
    // bytes.
    ScriptNativeMethod::saveBytes(std::vector<uint8_t>(65535, 0), 0, false, String::fromUtf8(path));
    EXPECT_EQ(fileBytes(path).size(), 65545u);
    std::string other = scratch.path() + "/bigger.vxsn";
    // One byte more would wrap the length field to 0 and describe a file without code, so it has
    // to raise instead.
    EXPECT_THROW(ScriptNativeMethod::saveBytes(std::vector<uint8_t>(65536, 0), 0, false, String::fromUtf8(other)),
                 Vx::RaisedBase);
    // The length is checked before the file is created, so nothing is left on disk.
    EXPECT_FALSE(std::ifstream(other).good());
}

// On this build no file loads: one written here carries the id 0, which never runs as x86 code.
TEST(NativeMethodFile, LoadsNothingOnTheHost) {
    VxTest::ScratchFolder scratch;
    auto runtime = Vx::make<ScriptRuntime>();
    std::string path = scratch.path() + "/m.vxsn";
    // These bytes are valid x86 code that returns 5. If they were ever run, the check of
    // runNativeFile below would see 5 instead of 0.
    ScriptNativeMethod::saveBytes({0xB8, 5, 0, 0, 0, 0xC3}, 0, false, String::fromUtf8(path));
    EXPECT_EQ(ScriptNativeMethod::load(String::fromUtf8(path)), nullptr);
    EXPECT_EQ(runtime->runNativeFile(String::fromUtf8(path), {}), 0);
    // A missing file is answered like an unsuitable one, with null and no exception, and
    // runNativeFile again gives 0.
    EXPECT_EQ(ScriptNativeMethod::load(String::fromUtf8(scratch.path() + "/missing.vxsn")), nullptr);
    EXPECT_EQ(runtime->runNativeFile(String::fromUtf8(scratch.path() + "/missing.vxsn"), {}), 0);
}
