// The compiled-program cache: the exact bytes of the format, and every file that cannot be
// vouched for loading as null so that the source is compiled instead.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "script/cache/ScriptProgramCodec.h"
#include "script/program/ScriptOp.h"
#include "script/program/ScriptWrapperClass.h"
#include "script/vm/ScriptRuntime.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace Vx::Script;
using Vx::Lang::String;
using Vx::Ref;

// Stands in for a host class that scripts can call. Its description gives one method, put, whose
// static flag and parameter list are set by the constructor, so a test can describe a host that
// differs in one respect from the one a program was compiled against.
class Host : public ScriptWrapperClass {
    VX_OBJECT(Host, "Test.Cache.Host", ScriptWrapperClass)
public:
    Host(bool isStatic, std::string params) : isStatic_(isStatic), params_(std::move(params)) {}
    Ref<ScriptClassDesc> describe() override {
        // Scripts see the class under this name: the source below calls Out.put, not
        // Test.Cache.Host.
        auto desc = Vx::make<ScriptClassDesc>(VX_STR("Out"));
        desc->addEntry("put", isStatic_, params_, "Void");
        return desc;
    }
    ScriptValue invokeStatic(int32_t, const std::vector<ScriptValue>& args) override {
        // The method index is ignored because the description has a single entry. Text is appended
        // and never cleared, so a second run against the same Host would read "xx" where the tests
        // expect "x".
        for (const auto& a : args) seen += a.asString()->toStdString();
        return ScriptValue::voidValue();
    }
    std::string seen;

private:
    bool isStatic_;
    std::string params_;
};

// One program that uses a host call, a string, an int, a long and a double constant, a loop with a
// jump back, and a field read. The long does not fit 32 bits, so a constant cut to an int would
// change the printed total.
const char* source =
    "namespace t\n"
    "class Main(var k: Int) {\n"
    "    var pi: Double = 3.14159265358979\n"
    "    fun run(): String {\n"
    "        Out.put(\"x\")\n"
    "        var total = 0L\n"
    "        var i = 0\n"
    "        while (i < 3) { total = total + 5000000000L i = i + 1 }\n"
    "        return total.toString() + \" \" + (this.pi * 1000000000000.0).toLong().toString()\n"
    "    }\n"
    "}\n";

// Copies the first count bytes into the array type that decode takes. The count must not exceed
// bytes.size(), since nothing here checks it; a smaller count gives a truncated file.
Ref<Vx::Lang::Array<uint8_t>> bytesOf(const std::vector<uint8_t>& bytes, size_t count) {
    auto array = Vx::make<Vx::Lang::Array<uint8_t>>(static_cast<uint32_t>(count));
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), array->data());
    return array;
}

// Descriptions alone, without a runtime. The defaults match the Host registered in compiled(), so
// hosts() with no arguments describes what that program was compiled against.
std::vector<Ref<ScriptClassDesc>> hosts(bool isStatic = true, const char* params = "(text: String)") {
    return {Vx::make<Host>(isStatic, params)->describe()};
}

Ref<ScriptProgram> compiled() {
    auto runtime = Vx::make<ScriptRuntime>();
    runtime->registerClass(Vx::make<Host>(true, "(text: String)"));
    auto program = runtime->compile(String::fromUtf8(source), VX_STR("t"));
    // EXPECT rather than ASSERT, because the fatal gtest macros can be used only in functions that
    // return void. A failed compile is therefore reported while the caller carries on with the
    // program.
    EXPECT_FALSE(program->hasErrors()) << program->firstError()->toStdString();
    return program;
}

// Taken from the same text that compiled() compiles, so a decode given this value passes the
// source check and any refusal must have another cause.
int32_t sourcePrint() { return ScriptProgramCodec::sourceFingerprint(String::fromUtf8(source)); }

// A body with its SHA-256 after it, as the writer seals a file.
std::vector<uint8_t> sealed(std::vector<uint8_t> body) {
    // EVP_MAX_MD_SIZE leaves room for the longest digest OpenSSL makes. SHA-256 fills 32 bytes of
    // it and sets length to 32, which is why the insert below goes by length and not by the
    // array's size.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(body.data(), body.size(), digest, &length, EVP_sha256(), nullptr);
    body.insert(body.end(), digest, digest + length);
    return body;
}

}  // namespace

// Twenty-one bytes of body and the SHA-256 of them.
TEST(ProgramCache, EmptyProgramIsTwentyOneBytesAndTheirDigest) {
    auto program = Vx::make<ScriptProgram>();
    auto bytes = ScriptProgramCodec::encode(*program, {}, ScriptProgramCodec::sourceFingerprint(VX_STR("abc")));
    // The body opens with 13 bytes: a four-byte mark, the version 3, the fingerprint of the hosts
    // and that of the source, high byte first. Eight zero bytes follow for an empty program, which
    // makes 21, and the remaining 32 are the digest, 53 bytes in all.
    std::vector<uint8_t> expected = {0x56, 0x58, 0x53, 0x42, 0x03, 0x81, 0x1C, 0x9D, 0xC5, 0xFE, 0x7F,
                                     0x71, 0x88, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0xDE, 0x68, 0x8E, 0x77, 0x29, 0xA1, 0x91, 0xB6, 0x97, 0xE3, 0x33,
                                     0x6F, 0xB5, 0x76, 0xE0, 0xDB, 0xE5, 0xB2, 0xDF, 0xBA, 0xC7, 0xEB,
                                     0xA2, 0xDA, 0x78, 0x64, 0x86, 0xA2, 0xBB, 0x9B, 0xE7, 0xAB};
    EXPECT_EQ(bytes, expected);
    // The same value as bytes 5 to 8 of the expected file, which ties the fingerprint function to
    // what the writer stores.
    EXPECT_EQ(static_cast<uint32_t>(ScriptProgramCodec::fingerprint({})), 0x811C9DC5u);
    auto back = ScriptProgramCodec::decode(bytesOf(bytes, bytes.size()), {}, ScriptProgramCodec::sourceFingerprint(VX_STR("abc")));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->classes.empty());
}

// Every prefix of a real cache is refused, and the whole file runs as the compiled program does.
TEST(ProgramCache, EveryTruncatedPrefixLoadsAsNull) {
    auto program = compiled();
    auto bytes = ScriptProgramCodec::encode(*program, hosts(), sourcePrint());
    // Starts at n = 0, the empty file, and stops one byte short of the full size; the complete
    // file is loaded further down. ASSERT ends the test at the first prefix that loads.
    for (size_t n = 0; n < bytes.size(); n++)
        ASSERT_FALSE(ScriptProgramCodec::decode(bytesOf(bytes, n), hosts(), sourcePrint())) << "prefix of " << n;
    auto whole = bytes;
    whole.push_back(0x99);  // a byte after the digest makes the digest wrong
    EXPECT_FALSE(ScriptProgramCodec::decode(bytesOf(whole, whole.size()), hosts(), sourcePrint()));
    auto loaded = ScriptProgramCodec::decode(bytesOf(bytes, bytes.size()), hosts(), sourcePrint());
    ASSERT_TRUE(loaded);

    // Runs the compiled program first and the loaded one second, each with its own runtime and its
    // own Host. The loaded program thus cannot lean on anything left in the runtime of the first
    // run, and seen starts empty both times.
    for (ScriptProgram* p : {program.get(), loaded.get()}) {
        auto runtime = Vx::make<ScriptRuntime>();
        auto host = Vx::make<Host>(true, "(text: String)");
        runtime->registerClass(host);
        // The constructor wants a value for k, but run() never reads it, so the 1 has no effect on
        // the result.
        auto instance = runtime->newInstance(*p, "t.Main", {ScriptValue::ofInt(1)});
        auto result = runtime->call(*p, &instance, *p->lookup("Main", "run"), {});
        // Three turns of the loop add 5,000,000,000 each, giving 15000000000. The field times
        // 10^12 is about 3141592653589.79, and toLong() drops the fraction.
        EXPECT_EQ(result.asString()->toStdString(), "15000000000 3141592653589");
        EXPECT_EQ(host->seen, "x");
    }
}

// Any byte changed anywhere in the file, body or digest, is refused: the range checks alone let
// many such bodies through as other programs (a changed constant, a jump that still lands).
TEST(ProgramCache, EveryAlteredByteLoadsAsNull) {
    auto bytes = ScriptProgramCodec::encode(*compiled(), hosts(), sourcePrint());
    for (size_t at = 0; at < bytes.size(); at++) {
        // The lowest and the highest bit of the byte. XOR with a non-zero value always changes the
        // byte, so no pass decodes the untouched file by accident.
        for (uint8_t flip : {0x01, 0x80}) {
            auto altered = bytes;
            altered[at] ^= flip;
            ASSERT_FALSE(ScriptProgramCodec::decode(bytesOf(altered, altered.size()), hosts(), sourcePrint()))
                << "byte " << at << " flipped by " << int(flip);
        }
    }
}

// The body must end where the digest begins, even under a digest that matches it.
TEST(ProgramCache, BytesBetweenTheBodyAndTheDigestLoadAsNull) {
    auto bytes = ScriptProgramCodec::encode(*compiled(), hosts(), sourcePrint());
    std::vector<uint8_t> body(bytes.begin(), bytes.end() - ScriptProgramCodec::digestSize);
    // Shows that sealed() makes the same digest as the writer. Without this, the refusal below
    // could come from a wrong digest and would say nothing about the extra byte.
    ASSERT_EQ(sealed(body), bytes);
    body.push_back(0);
    auto loose = sealed(body);
    EXPECT_FALSE(ScriptProgramCodec::decode(bytesOf(loose, loose.size()), hosts(), sourcePrint()));
}

// A body cut short, or one whose counts claim more than it holds, under a digest that matches
// it: the reads stop at the end of the body, and nothing is allocated for the claimed counts.
TEST(ProgramCache, ShortBodiesUnderTheirOwnDigestLoadAsNull) {
    auto bytes = ScriptProgramCodec::encode(*compiled(), hosts(), sourcePrint());
    std::vector<uint8_t> body(bytes.begin(), bytes.end() - ScriptProgramCodec::digestSize);
    // At n = 0 the file is nothing but the digest of an empty body. The digest fits the body at
    // every length, so a refusal has to come from reading the body itself.
    for (size_t n = 0; n < body.size(); n++) {
        auto cut = sealed(std::vector<uint8_t>(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n)));
        ASSERT_FALSE(ScriptProgramCodec::decode(bytesOf(cut, cut.size()), hosts(), sourcePrint())) << "body of " << n;
    }
    // The code of the one-instruction method below: its word count, then RETURN_VOID.
    auto program = Vx::make<ScriptProgram>();
    auto cls = Vx::make<ScriptClassInfo>(VX_STR("A"), 0);
    cls->initMethod = Vx::make<ScriptMethodInfo>(VX_STR("<init>"), -1);
    cls->initMethod->code = {ScriptOp::RETURN_VOID};
    program->classes.push_back(cls);
    auto small = ScriptProgramCodec::encode(*program, {}, 0);
    // The undamaged file must load first; otherwise the refusals below could be due to the small
    // program and not to the changed counts. No hosts and a source fingerprint of 0 are what it
    // was encoded with.
    ASSERT_TRUE(ScriptProgramCodec::decode(bytesOf(small, small.size()), {}, 0));
    std::vector<uint8_t> smallBody(small.begin(), small.end() - ScriptProgramCodec::digestSize);
    const uint32_t op = static_cast<uint32_t>(ScriptOp::RETURN_VOID);
    // The number of code words, 1, and then the opcode, both as four bytes with the high byte
    // first. This run of eight bytes is searched for, so the test need not fix the offset of the
    // code in the body.
    const uint8_t run[] = {0, 0, 0, 1, uint8_t(op >> 24), uint8_t(op >> 16), uint8_t(op >> 8), uint8_t(op)};
    auto at = std::search(smallBody.begin(), smallBody.end(), std::begin(run), std::end(run));
    ASSERT_NE(at, smallBody.end());
    for (uint8_t high : {0x7F, 0x00}) {
        // 2^31 - 1 words, then 65,536: both more than the body holds.
        auto claimed = smallBody;
        // The iterator found above belongs to smallBody and cannot be used on the copy, so it is
        // turned into an offset and applied to claimed.
        auto count = claimed.begin() + (at - smallBody.begin());
        // high also selects the other three bytes: 0x7F gives 7F FF FF FF, which is 2147483647,
        // and 0x00 gives 00 01 00 00, which is 65536. The four bytes are overwritten in place, so
        // the body keeps its length.
        count[0] = high, count[1] = high ? 0xFF : 0x01, count[2] = high ? 0xFF : 0, count[3] = high ? 0xFF : 0;
        auto file = sealed(claimed);
        EXPECT_FALSE(ScriptProgramCodec::decode(bytesOf(file, file.size()), {}, 0)) << int(high);
    }
    // A text longer than the body.
    std::vector<uint8_t> head(smallBody.begin(), smallBody.begin() + 13);
    // Straight after the 13 opening bytes comes a text with its length before it. The length 00 00
    // 10 00 claims 4096 bytes, and two follow.
    for (uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x6E, 0x73}) head.push_back(b);
    auto file = sealed(head);
    EXPECT_FALSE(ScriptProgramCodec::decode(bytesOf(file, file.size()), {}, 0));
}

// Types come back as they were written, each with its own nullable mark, however many places
// name the same type.
TEST(ProgramCache, TypesKeepTheirArgumentsAndMarks) {
    auto runtime = Vx::make<ScriptRuntime>();
    // f and g use String with opposite marks: a is nullable in f and plain in g, and b the other
    // way round. A reader that kept one mark for all uses of a type would get at least one of them
    // wrong.
    auto text = String::fromUtf8("class Main {\n"
                                 "    static fun f(a: String?, b: String, c: List<Int>, d: HashMap<String, Int?>?): String? {\n"
                                 "        return a\n"
                                 "    }\n"
                                 "    static fun g(a: String, b: String?): String { return a }\n"
                                 "}\n");
    auto program = runtime->compile(text, VX_STR("t"));
    ASSERT_FALSE(program->hasErrors()) << program->firstError()->toStdString();
    auto print = ScriptProgramCodec::sourceFingerprint(text);
    auto bytes = ScriptProgramCodec::encode(*program, runtime->descriptions(), print);
    auto loaded = ScriptProgramCodec::decode(bytesOf(bytes, bytes.size()), runtime->descriptions(), print);
    ASSERT_TRUE(loaded);
    // Writes a type as its key, its own mark and one mark per direct argument, so that types can
    // be compared as text. HashMap<String, Int?>? becomes its key followed by "? - ?": nullable
    // itself, first argument plain, second nullable.
    auto marks = [](const ScriptType& t) {
        std::string text = t.key() + (t.nullable ? "?" : "");
        for (const auto& arg : t.args) text += arg->nullable ? " ?" : " -";
        return text;
    };
    for (const char* name : {"f", "g"}) {
        const ScriptMethodInfo& before = *program->findClass("Main")->findMethod(name);
        const ScriptMethodInfo& after = *loaded->findClass("Main")->findMethod(name);
        // Fatal, because the loop below indexes both lists by the size of the first.
        ASSERT_EQ(after.paramTypes.size(), before.paramTypes.size());
        for (size_t i = 0; i < before.paramTypes.size(); i++)
            EXPECT_EQ(marks(*after.paramTypes[i]), marks(*before.paramTypes[i])) << name << " parameter " << i;
        EXPECT_EQ(marks(*after.returnType), marks(*before.returnType)) << name;
    }
}

// One file is decoded again and again with one input changed at a time. The first decode, with
// nothing changed, shows that the file is good, so the refusals after it are due to the changed
// host or source.
TEST(ProgramCache, ChangedHostsOrSourceForceACompile) {
    auto program = compiled();
    auto bytes = ScriptProgramCodec::encode(*program, hosts(), sourcePrint());
    auto file = bytesOf(bytes, bytes.size());
    EXPECT_TRUE(ScriptProgramCodec::decode(file, hosts(), sourcePrint()));
    // The same name and parameters, but put is now an instance method, so a static call compiled
    // into the file would no longer fit.
    EXPECT_FALSE(ScriptProgramCodec::decode(file, hosts(false), sourcePrint()));
    EXPECT_FALSE(ScriptProgramCodec::decode(file, hosts(true, "(text: String, n: Int)"), sourcePrint()));
    // The 32-bit fingerprint leaves parameter types out; the stored host classes do not.
    EXPECT_EQ(ScriptProgramCodec::fingerprint(hosts(true, "(n: Int)")), ScriptProgramCodec::fingerprint(hosts()));
    EXPECT_FALSE(ScriptProgramCodec::decode(file, hosts(true, "(n: Int)"), sourcePrint()));
    EXPECT_FALSE(ScriptProgramCodec::decode(file, {}, sourcePrint()));
    EXPECT_FALSE(ScriptProgramCodec::decode(file, hosts(), sourcePrint() + 1));
    EXPECT_NE(ScriptProgramCodec::cacheKey(VX_STR("a"), hosts()), ScriptProgramCodec::cacheKey(VX_STR("b"), hosts()));
    EXPECT_NE(ScriptProgramCodec::cacheKey(VX_STR("a"), hosts()),
              ScriptProgramCodec::cacheKey(VX_STR("a"), hosts(true, "(n: Int)")));
    // Texts that differ only in the high bytes of their units share the 32-bit fingerprint,
    // but not the key of the cache path.
    EXPECT_EQ(ScriptProgramCodec::sourceFingerprint(String::fromUtf8("\u0141")),
              ScriptProgramCodec::sourceFingerprint(String::fromUtf8("A")));
    EXPECT_NE(ScriptProgramCodec::cacheKey(String::fromUtf8("\u0141"), {}), ScriptProgramCodec::cacheKey(VX_STR("A"), {}));
}

// A body that does not hold together is refused however it came about.
TEST(ProgramCache, InconsistentCodeLoadsAsNull) {
    // A name for the failure message and an edit made in place on the method. A plain function
    // pointer is enough because the lambdas capture nothing.
    struct Damage {
        const char* what;
        void (*apply)(ScriptMethodInfo& run);
    };
    // Code is a flat list of words in which an opcode is followed by its operands, so {PUSH_INT}
    // ends where an operand is due. In the calls, class 1 is Main and its method 0 is run()
    // itself, an instance method, which is what makes CALL_STATIC 1, 0 wrong.
    const Damage damages[] = {
        {"constant index", [](ScriptMethodInfo& m) { m.code = {ScriptOp::PUSH_CONST, 99, ScriptOp::RETURN}; }},
        {"local slot", [](ScriptMethodInfo& m) { m.code = {ScriptOp::LOAD_LOCAL, 7, ScriptOp::RETURN}; }},
        {"jump into an operand", [](ScriptMethodInfo& m) { m.code = {ScriptOp::PUSH_INT, 1, ScriptOp::JUMP, 1}; }},
        {"jump past the end", [](ScriptMethodInfo& m) { m.code = {ScriptOp::JUMP, 3}; }},
        {"missing operand", [](ScriptMethodInfo& m) { m.code = {ScriptOp::PUSH_INT}; }},
        {"unknown opcode", [](ScriptMethodInfo& m) { m.code = {9}; }},
        {"class index", [](ScriptMethodInfo& m) { m.code = {ScriptOp::CALL_STATIC, 50, 0, 0}; }},
        {"method index", [](ScriptMethodInfo& m) { m.code = {ScriptOp::CALL_METHOD, 1, 9, 0}; }},
        {"static call of an instance method", [](ScriptMethodInfo& m) { m.code = {ScriptOp::CALL_STATIC, 1, 0, 0}; }},
        {"host index", [](ScriptMethodInfo& m) { m.code = {ScriptOp::CALL_HOST_STATIC, 3, 0, 0}; }},
        {"host method", [](ScriptMethodInfo& m) { m.code = {ScriptOp::CALL_HOST_STATIC, 0, 4, 0}; }},
        {"new of a host class", [](ScriptMethodInfo& m) { m.code = {ScriptOp::NEW, 0, 0, 0}; }},
        {"negative count", [](ScriptMethodInfo& m) { m.code = {ScriptOp::NEW, 1, 0, -1}; }},
        {"field index", [](ScriptMethodInfo& m) { m.code = {ScriptOp::LOAD_THIS, ScriptOp::LOAD_FIELD, 40}; }},
        {"locals beyond the code", [](ScriptMethodInfo& m) {
             // Claims 1,073,741,824 local slots while giving a flag for one of them.
             m.localCount = 1 << 30;
             m.localIntFlags.assign(1, 0);
         }},
    };
    for (const Damage& damage : damages) {
        // Compiled afresh for each case, since the damage is done in place and would otherwise
        // carry over to the next.
        auto program = compiled();
        ScriptMethodInfo& run = *program->classes[1]->methods[0];
        damage.apply(run);
        // Keeps one int flag per local, so that a case about code is not refused over the flags.
        // The limit of 1000 leaves the huge local count as it is; evening it out would fill 2^30
        // flags and undo the damage.
        if (run.localIntFlags.size() != static_cast<size_t>(run.localCount) && run.localCount < 1000)
            run.localIntFlags.assign(static_cast<size_t>(run.localCount), 0);
        // The writer seals the damaged program under a matching digest, so the digest cannot be
        // what refuses it; the reader has to check the code.
        auto bytes = ScriptProgramCodec::encode(*program, hosts(), sourcePrint());
        EXPECT_FALSE(ScriptProgramCodec::decode(bytesOf(bytes, bytes.size()), hosts(), sourcePrint())) << damage.what;
    }
}

// Checks how constants are stored, first as raw bytes in the file and then as values after a round
// trip.
TEST(ProgramCache, ValueRecordsAndHugeCounts) {
    auto program = Vx::make<ScriptProgram>();
    auto cls = Vx::make<ScriptClassInfo>(VX_STR("A"), 0);
    cls->initMethod = Vx::make<ScriptMethodInfo>(VX_STR("<init>"), -1);
    auto m = Vx::make<ScriptMethodInfo>(VX_STR("f"), 0);
    m->constants = {ScriptValue::ofLong(-1), ScriptValue::ofInt(-2), ScriptValue::ofDouble(3.14159265),
                    ScriptValue::ofString(nullptr), ScriptValue::ofBool(true)};
    m->code = {ScriptOp::RETURN_VOID};
    cls->methods.push_back(m);
    program->classes.push_back(cls);
    auto bytes = ScriptProgramCodec::encode(*program, {}, 0);
    // A std::string carries its length, so zero bytes in the file do not cut the search short.
    std::string text(bytes.begin(), bytes.end());
    // A byte for the kind, 4, and then the long -1 as eight bytes of two's complement. The
    // explicit length makes the pattern nine bytes.
    EXPECT_NE(text.find(std::string("\x04\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9)), std::string::npos);
    // Kind 3 and the int -2 in four bytes. FF FF FF FE also pins the byte order: with the low byte
    // first it would read FE FF FF FF.
    EXPECT_NE(text.find(std::string("\x03\xFF\xFF\xFF\xFE", 5)), std::string::npos);
    auto back = ScriptProgramCodec::decode(bytesOf(bytes, bytes.size()), {}, 0);
    ASSERT_TRUE(back);
    const auto& constants = back->classes[0]->methods[0]->constants;
    ASSERT_EQ(constants.size(), 5u);
    EXPECT_EQ(constants[0].longValue(), -1);
    EXPECT_EQ(constants[1].intValue(), -2);
    // Compared without a tolerance: the double has to come back exactly as it was.
    EXPECT_EQ(constants[2].doubleValue(), 3.14159265);
    EXPECT_EQ(constants[3].kind(), ScriptKind::STRING);
    // A string constant made from null is not null after loading: it keeps the kind STRING and
    // reads as the empty text.
    EXPECT_EQ(constants[3].asString()->toStdString(), "");
    EXPECT_TRUE(constants[4].boolValue());

    // A count near 2^31 with nothing behind it ends at the end of the data, allocating nothing.
    std::vector<uint8_t> huge = {0x56, 0x58, 0x53, 0x42, 0x03, 0x81, 0x1C, 0x9D, 0xC5, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(ScriptProgramCodec::decode(bytesOf(huge, huge.size()), {}, 0));
    std::vector<uint8_t> wrongVersion = bytes;
    wrongVersion[4] = 2;
    EXPECT_FALSE(ScriptProgramCodec::decode(bytesOf(wrongVersion, wrongVersion.size()), {}, 0));
    std::vector<uint8_t> wrongMagic = bytes;
    wrongMagic[3] = 'C';
    EXPECT_FALSE(ScriptProgramCodec::decode(bytesOf(wrongMagic, wrongMagic.size()), {}, 0));
}

// The same refusals seen through real files. loadCache answers null for a path that does not
// exist, a changed source, an altered file, a file of four bytes and a folder, so a caller can
// simply compile instead.
TEST(ProgramCache, FilesThroughTheRuntime) {
    VxTest::ScratchFolder scratch;
    auto runtime = Vx::make<ScriptRuntime>();
    runtime->registerClass(Vx::make<Host>(true, "(text: String)"));
    auto text = String::fromUtf8(source);
    auto path = String::fromUtf8(scratch.path() + "/main.vxsb");
    EXPECT_FALSE(runtime->loadCache(path, text));
    auto program = runtime->compile(text, VX_STR("t"));
    runtime->saveCache(*program, text, path);
    EXPECT_TRUE(runtime->loadCache(path, text));
    EXPECT_FALSE(runtime->loadCache(path, String::fromUtf8(std::string(source) + " ")));
    {
        // Opening with in and out together keeps the contents, where out alone would empty the
        // file. The block closes the stream, so the changed byte is on its way to the file before
        // loadCache opens it.
        std::fstream altered(path->toStdString(), std::ios::in | std::ios::out | std::ios::binary);
        altered.seekp(40);
        altered.put('\x7f');
    }
    EXPECT_FALSE(runtime->loadCache(path, text));
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the load.
    std::ofstream(scratch.path() + "/short.vxsb") << "VXSB";
    EXPECT_FALSE(runtime->loadCache(String::fromUtf8(scratch.path() + "/short.vxsb"), text));
    EXPECT_FALSE(runtime->loadCache(String::fromUtf8(scratch.path()), text));

    // Set after the runtime was made, so cachePathFor has to look at the variable when it is
    // called.
    setenv("XDG_CACHE_HOME", scratch.path().c_str(), 1);
    std::string cachePath = runtime->cachePathFor(text)->toStdString();
    // rfind with position 0 can match only at the start, so a result of 0 means the path begins
    // with this folder.
    EXPECT_EQ(cachePath.rfind(scratch.path() + "/ostrel-dovra/script/", 0), 0u);
    // After the folder come 64 characters of name and 5 of ending, the length of ".vxsb". The size
    // is checked and the name itself is not.
    EXPECT_EQ(cachePath.size(), scratch.path().size() + std::string("/ostrel-dovra/script/").size() + 64 + 5);
}

// A load takes the source's fingerprint a part at a time beside the file's digest: the source it
// was saved for loads, and the same source with any one unit changed does not, for a text of
// bytes and for one with units beyond them (surrogates included), and for a program a little
// short of a block and one of many.
TEST(ProgramCache, EveryChangedUnitOfTheSourceForcesACompile) {
    VxTest::ScratchFolder scratch;
    auto path = String::fromUtf8(scratch.path() + "/main.vxsb");
    // Plain ASCII in a short program, the longer program that calls the host, and a text with
    // accented letters and a character outside the 16-bit range, which takes two units. All three
    // are saved to the same path, one over the other.
    const std::string sources[] = {
        "class M { static fun f(): Int { return 1 } }\n",
        std::string(source),
        "class M { static fun f(): String { return \"caf\u00e9 \U0001F600\" } }\n// \u00fcber alles\n",
    };
    for (const std::string& text : sources) {
        auto runtime = Vx::make<ScriptRuntime>();
        runtime->registerClass(Vx::make<Host>(true, "(text: String)"));
        auto program = runtime->compile(String::fromUtf8(text), VX_STR("t"));
        ASSERT_FALSE(program->hasErrors()) << program->firstError()->toStdString();
        runtime->saveCache(*program, String::fromUtf8(text), path);
        ASSERT_TRUE(runtime->loadCache(path, String::fromUtf8(text))) << text;
        for (size_t at = 0; at < text.size(); at++) {
            // Bytes from 0x80 up belong to a multi-byte UTF-8 character. Replacing one alone would
            // break the encoding instead of changing a single unit, so they are passed over.
            if (static_cast<unsigned char>(text[at]) >= 0x80) continue;
            std::string changed = text;
            // An x becomes y and anything else becomes x, so the text differs from the saved one
            // at exactly this place and keeps its length.
            changed[at] = text[at] == 'x' ? 'y' : 'x';
            EXPECT_FALSE(runtime->loadCache(path, String::fromUtf8(changed))) << "unit at byte " << at << " of " << text;
        }
        EXPECT_FALSE(runtime->loadCache(path, String::fromUtf8(text + " ")));
    }
}

// Opening a pipe normally waits until the other end is opened too, so a cache path that names one
// could hang the program. Loading must answer null and saving must raise, both without waiting.
TEST(ProgramCache, NamedPipeIsNeitherReadNorWritten) {
    VxTest::ScratchFolder scratch;
    std::string pipe = scratch.path() + "/main.vxsb";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto runtime = Vx::make<ScriptRuntime>();
    // Run on another thread so that a load that blocks can be noticed after 20 seconds. The future
    // from std::async waits for its task when destroyed, so a stuck task has to be released before
    // the test can return.
    auto loading = std::async(std::launch::async, [&] {
        return runtime->loadCache(String::fromUtf8(pipe), String::fromUtf8(source)) == nullptr;
    });
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the blocked reader see an end of file, so the test ends.
        close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "loading a named pipe waits for a writer";
    }
    EXPECT_TRUE(loading.get());

    auto text = String::fromUtf8(source);
    auto program = runtime->compile(text, VX_STR("t"));
    auto saving = std::async(std::launch::async, [&] {
        try {
            runtime->saveCache(*program, text, String::fromUtf8(pipe));
        } catch (Vx::RaisedBase& raised) {
            // The message is handed back as the task's result. The empty string returned otherwise
            // means that nothing was raised, and it fails the final check because the expected
            // words are not in it.
            return raised.message()->toStdString();
        }
        return std::string();
    });
    if (saving.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Opens without waiting for a writer and lets a blocked save go on. The pipe is then
        // drained until the save is done, since a full pipe would block the writer again.
        int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        char sink[4096];
        while (saving.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) (void)!read(reader, sink, sizeof sink);
        close(reader);
        FAIL() << "saving to a named pipe waits for a reader";
    }
    EXPECT_NE(saving.get().find("not a regular file"), std::string::npos);
}

// A cache file is loaded only if its mode and owner rule out a change by others. The contents stay
// the same throughout, so mode and owner alone decide the results.
TEST(ProgramCache, CacheOthersCouldHaveWrittenIsNotLoaded) {
    VxTest::ScratchFolder scratch;
    auto runtime = Vx::make<ScriptRuntime>();
    auto text = String::fromUtf8(source);
    std::string path = scratch.path() + "/main.vxsb";
    runtime->saveCache(*runtime->compile(text, VX_STR("t")), text, String::fromUtf8(path));
    // The owner may write and others may only read, which is accepted. Setting the mode outright
    // keeps the result independent of the umask.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_TRUE(runtime->loadCache(String::fromUtf8(path), text));
    // Now group and others may write as well, and the same valid bytes are refused.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    EXPECT_FALSE(runtime->loadCache(String::fromUtf8(path), text));
    // Back to the accepted mode, so that a refusal after the change of owner can only be due to
    // the owner.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // Only a privileged run can hand the file to another user.
    if (geteuid() == 0 && chown(path.c_str(), 65534, 65534) == 0) { EXPECT_FALSE(runtime->loadCache(String::fromUtf8(path), text)); }
}

// A zero byte inside a text constant must not end it, neither in the compiled program nor after a
// save and a load.
TEST(ProgramCache, TextConstantWithNulKeepsItsLength) {
    VxTest::ScratchFolder scratch;
    auto runtime = Vx::make<ScriptRuntime>();
    // The doubled backslash passes \0 on to the script as its own escape. The first constant has
    // length 3, so f() returns "3" followed by "a" and a zero byte.
    auto text = String::fromUtf8("class Main {\n    static fun f(): String { return \"a\\0b\".length().toString() + \"a\\0\" }\n}\n");
    auto path = String::fromUtf8(scratch.path() + "/main.vxsb");
    auto compiled = runtime->compile(text, VX_STR("t"));
    ASSERT_FALSE(compiled->hasErrors()) << compiled->firstError()->toStdString();
    runtime->saveCache(*compiled, text, path);
    auto loaded = runtime->loadCache(path, text);
    ASSERT_TRUE(loaded);
    for (auto* program : {compiled.get(), loaded.get()}) {
        ScriptValue result = runtime->invoke(*program, "Main", "f", {});
        // The characters 3 and a and the zero byte make three. A constant stored up to its first
        // zero byte would lose the last one.
        EXPECT_EQ(result.asString()->byteLength(), 3);
        EXPECT_EQ(result.asString()->length(), 3);
        EXPECT_EQ(result.asString()->view(), "3a");
    }
}
