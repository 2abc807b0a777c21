// The native layer with an emulated processor in the host's place: installing, entering and
// freeing code, handles for objects, and native method files that run.
#ifdef VX_HAVE_EMULATOR
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "script/jit/ScriptJitNative.h"
#include "script/jit/ScriptNativeMethod.h"
#include "script/vm/ScriptRuntime.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/emu/EmulatedMachine.h"

namespace {

using namespace Vx::Script;
using Vx::Lang::String;
using Vx::Script::Jit::ScriptJitNative;
using Vx::Script::Jit::ScriptNativeMethod;
using VxTest::Emu::Arch;
using VxTest::Emu::EmulatedMachine;
using VxTest::Emu::UseMachine;

// Splits each word into bytes, lowest first, as arm64 fetches its instructions: 0xD65F03C0 becomes
// C0 03 5F D6. Shifting gives this order on a host of either byte order.
std::vector<uint8_t> le(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int k = 0; k < 4; k++) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
    return bytes;
}

// The stream is a temporary that closes at the end of the statement, so the file is complete when
// the next line loads it. Binary mode keeps bytes that look like line ends unchanged.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(NativeLayerSeam, InstallsEntersAndFreesCode) {
    EmulatedMachine machine(Arch::Arm64);
    // While this object lives, the native layer works on the emulated machine instead of the host.
    // It is declared after the machine and therefore destroyed first.
    UseMachine use(machine);
    EXPECT_EQ(ScriptJitNative::arch(), ScriptJitNative::ARCH_ARM64);
    EXPECT_TRUE(ScriptJitNative::isExecutable());
    // ADD X0, X0, X1; ADD X0, X0, X2; ADD X0, X0, X3; RET
    auto sum = ScriptNativeMethod::install(le({0x8B010000, 0x8B020000, 0x8B030000, 0xD65F03C0}), 5, false);
    ASSERT_NE(sum, nullptr);
    // Byte 3 of the first word, 0x8B010000, is its top byte, which shows that the code was copied
    // in the order le produced.
    EXPECT_EQ(ScriptJitNative::readByte(sum->address, 3), 0x8B);
    EXPECT_EQ(machine.liveMappings(), 1);
    // A fifth argument is not passed.
    std::vector<ScriptValue> args = {ScriptValue::ofInt(1), ScriptValue::ofInt(2), ScriptValue::ofInt(-10),
                                     ScriptValue::ofInt(100), ScriptValue::ofInt(1000)};
    // 1 + 2 - 10 + 100 = 93. The fifth value is large enough that its 1000 could not go unnoticed.
    EXPECT_EQ(sum->run(args).intValue(), 93);
    sum->free();
    EXPECT_EQ(sum->address, 0);
    EXPECT_EQ(machine.liveMappings(), 0);
    // Freeing twice has to be harmless: the first call has set the address to 0, so nothing is
    // left to unmap.
    sum->free();
    // MOVZ X0, #5; MOVK X0, #1, LSL #32; RET: the low 32 bits are the Int.
    auto wide = ScriptNativeMethod::install(le({0xD28000A0, 0xF2C00020, 0xD65F03C0}), 0, false);
    EXPECT_EQ(wide->run({}).kind(), ScriptKind::INT);
    // The register holds 2^32 + 5 = 4294967301, and only the 5 may come back.
    EXPECT_EQ(wide->run({}).intValue(), 5);
    // The flag is changed on code that is already installed, so it must be read at each run and
    // not fixed at installation.
    wide->returnsVoid = true;
    EXPECT_EQ(wide->run({}).kind(), ScriptKind::VOID);
    wide->free();
    EXPECT_EQ(machine.conventionFaults(), 0);
}

TEST(NativeLayerSeam, HandsOutThirtyTwoBitHandles) {
    EmulatedMachine machine(Arch::M68k);
    UseMachine use(machine);
    auto a = Vx::make<Vx::Lang::Object>();
    auto b = Vx::make<Vx::Lang::Object>();
    // The host's objects may lie at 64-bit addresses, which a 32-bit register cannot hold, so a
    // handle takes their place. It has to stay the same for one object and differ between two that
    // are alive together.
    int64_t ha = ScriptJitNative::objectAddress(a.get());
    EXPECT_EQ(ScriptJitNative::objectAddress(a.get()), ha);
    EXPECT_NE(ScriptJitNative::objectAddress(b.get()), ha);
    EXPECT_LE(ha, 0xFFFFFFFFll);
    EXPECT_EQ(ScriptJitNative::execOpAddr(), EmulatedMachine::trampolineBase);
}

// A file made by the direct compiler of the 68020 runs on the 68020 and on nothing else.
TEST(NativeLayerSeam, NativeMethodFilesRunOnTheirProcessorOnly) {
    VxTest::ScratchFolder scratch;
    std::string path = scratch.path() + "/sum.vxsn";
    // The factor 10 makes the order of the arguments visible: 4 and 2 give 42, but swapped they
    // would give 24.
    const char* source = "class Main { static fun sum(a: Int, b: Int): Int { return a * 10 + b } }\n";
    {
        // Each processor has its own scope, so the first machine is gone before the next one takes
        // its place. The file in the scratch folder is all that passes from one to the other.
        EmulatedMachine machine(Arch::M68k);
        UseMachine use(machine);
        auto runtime = Vx::make<ScriptRuntime>();
        auto program = runtime->compile(String::fromUtf8(source), String::fromUtf8("sum.vxs"));
        ASSERT_TRUE(runtime->encodeNative(*program, "Main", "sum", String::fromUtf8(path)));
        EXPECT_EQ(runtime->runNativeFile(String::fromUtf8(path), {ScriptValue::ofInt(4), ScriptValue::ofInt(2)}), 42);
        EXPECT_EQ(runtime->runNativeInt(*program, "Main", "sum", {ScriptValue::ofInt(-1), ScriptValue::ofInt(3)}), -7);
        EXPECT_EQ(machine.liveMappings(), 0) << "runs free their code";
    }
    {
        EmulatedMachine machine(Arch::Arm64);
        UseMachine use(machine);
        // A file for another processor is an ordinary refusal and gives null. runNativeFile turns
        // the same case into 0.
        EXPECT_EQ(ScriptNativeMethod::load(String::fromUtf8(path)), nullptr);
        EXPECT_EQ(Vx::make<ScriptRuntime>()->runNativeFile(String::fromUtf8(path), {}), 0);
    }
    // Back on the processor the headers below name, so they are refused for their contents and not
    // for their processor.
    EmulatedMachine machine(Arch::M68k);
    UseMachine use(machine);
    std::string empty = scratch.path() + "/empty.vxsn";
    // Four letters, the format version, the processor, the argument count, the void flag and two
    // bytes of length, high byte first. The length is 0 here, and a method without code is refused
    // quietly.
    writeFile(empty, {'V', 'X', 'S', 'N', 2, 2, 0, 0, 0, 0});
    EXPECT_EQ(ScriptNativeMethod::load(String::fromUtf8(empty)), nullptr);
    std::string shortFile = scratch.path() + "/short.vxsn";
    // A header that announces 256 bytes of code, and 255 of them.
    const uint8_t header[] = {'V', 'X', 'S', 'N', 2, 2, 0, 0, 1, 0};
    std::vector<uint8_t> bytes(sizeof header + 255, 0x4E);
    std::copy(std::begin(header), std::end(header), bytes.begin());
    writeFile(shortFile, bytes);
    // A file that ends too early raises an exception, unlike the null for an empty or foreign one.
    // Callers have to be ready for both.
    EXPECT_THROW(ScriptNativeMethod::load(String::fromUtf8(shortFile)), Vx::RaisedBase);
    std::string version = scratch.path() + "/version.vxsn";
    // Length and code agree here, so the version byte, 1 instead of 2, is the only thing that
    // differs from the layout loaded above.
    writeFile(version, {'V', 'X', 'S', 'N', 1, 2, 0, 0, 0, 2, 0x4E, 0x75});
    EXPECT_EQ(ScriptNativeMethod::load(String::fromUtf8(version)), nullptr);
}

// The tiering rule with a processor that has a code generator: each method is compiled once,
// installed, and run as native code from then on.
TEST(NativeLayerSeam, MethodsAreCompiledOnceAndRunNatively) {
    EmulatedMachine machine(Arch::Ppc32);
    UseMachine use(machine);
    auto runtime = Vx::make<ScriptRuntime>();
    auto program = runtime->compile(String::fromUtf8("class Main { static fun twice(n: Int): Int { return n + n } }\n"),
                                    String::fromUtf8("t.vxs"));
    ScriptMethodInfo* twice = program->findClass("Main")->findMethod("twice");
    // The first call already has to compile and install the method; the two checks below look at
    // what it left behind.
    EXPECT_EQ(runtime->invoke(*program, "Main", "twice", {ScriptValue::ofInt(21)}).intValue(), 42);
    EXPECT_TRUE(twice->nativeTried);
    ASSERT_NE(twice->nativeMethod, nullptr);
    // The result 10 would be the same in the interpreter. Only the machine's run counter, up by
    // exactly one, proves that the second call entered native code.
    int64_t runs = machine.runs();
    EXPECT_EQ(runtime->invoke(*program, "Main", "twice", {ScriptValue::ofInt(5)}).intValue(), 10);
    EXPECT_EQ(machine.runs(), runs + 1);
    // Still one mapping after two calls, so the second call used the installed code again.
    EXPECT_EQ(machine.liveMappings(), 1);
    EXPECT_EQ(runtime->invokeViaNative(*program, "Main", "twice", {ScriptValue::ofInt(4)}).intValue(), 8);
    EXPECT_EQ(machine.liveMappings(), 1) << "invokeViaNative frees its own code";
}
#endif
