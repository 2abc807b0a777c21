/*
 * Turns a compiled script program into a byte record that ends in a digest, and turns such a
 * record back into a program, or into null when a check fails. Writer lays the fields out and the
 * r functions read them back in the same order, so a change on one side needs its match on the
 * other. Saving encodes and replaces the file through an atomic writer; both ways of loading go
 * through readCache and meet in decodeBody. There the digest comes first, then the header with its
 * host and source fingerprints, then the classes, and verify has the last word before a program is
 * handed out.
 */
#include "script/cache/ScriptProgramCodec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/FileStream.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/Sha256.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script {

using Lang::String;

namespace {

// The start value and multiplier of 32-bit FNV-1a. Both feed the fingerprints stored in a record,
// so a change to either makes existing records mismatch and load as null.
constexpr uint32_t offsetBasis = 0x811C9DC5u;
constexpr uint32_t prime = 16777619u;

// Appends a program's parts to one byte vector with no padding or field marks. A reader finds its
// way only by order and by the counts written ahead of each list, which is why rClass, rMethod,
// rType and rValue have to mirror these methods step by step.
class Writer {
public:
    std::vector<uint8_t> bytes;
    void u8(int32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void i32(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        // Highest byte first: 0x01020304 is written as 01 02 03 04. The shifts work on the
        // unsigned copy, so -1 becomes four FF bytes without shifting a negative number.
        for (int shift = 24; shift >= 0; shift -= 8) u8(static_cast<int32_t>((u >> shift) & 0xFF));
    }
    // Two i32 writes, the upper half first, which keeps all eight bytes in the same highest-first
    // order.
    void i64(int64_t v) {
        i32(static_cast<int32_t>(static_cast<uint64_t>(v) >> 32));
        i32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))));
    }
    // A length in bytes, then the bytes. A null text is written as length 0, so a reader cannot
    // tell it from an empty one.
    void str(const String* text) {
        // Every byte of the text: a NUL inside it counts towards its length.
        std::string_view view = text ? std::string_view(text->bytes(), static_cast<size_t>(text->byteLength()))
                                     : std::string_view();
        i32(static_cast<int32_t>(view.size()));
        bytes.insert(bytes.end(), view.begin(), view.end());
    }
    // Recursive: each argument is a full type record of its own. Without arguments and with an
    // empty name a record takes 4 + 1 + 4 = 9 bytes, the smallest size rMethod counts with when it
    // reserves paramTypes.
    void type(const ScriptType& t) {
        str(t.name.get());
        boolean(t.nullable);
        i32(static_cast<int32_t>(t.args.size()));
        for (const auto& arg : t.args) type(*arg);
    }
    // A tag byte, then a payload whose form depends on the tag. The tags are part of the stored
    // format and rValue switches on the same numbers, so an existing tag cannot be given another
    // meaning without a new VERSION.
    void value(const ScriptValue& v) {
        switch (v.kind()) {
        case ScriptKind::NULL_: u8(1); return;
        case ScriptKind::BOOL: u8(2); boolean(v.boolValue()); return;
        case ScriptKind::INT: u8(3); i32(v.intValue()); return;
        case ScriptKind::LONG: u8(4); i64(v.longValue()); return;
        case ScriptKind::DOUBLE: {
            // The shortest text that reads back as the same double; any strtod reads it.
            char text[64];
            // The shortest form of a double takes at most 24 characters, so the 64-byte buffer
            // cannot run out and the error code needs no look.
            auto end = std::to_chars(text, text + sizeof text, v.doubleValue()).ptr;
            u8(5);
            auto written = String::fromUtf8(text, static_cast<uint32_t>(end - text));
            str(written.get());
            return;
        }
        case ScriptKind::STRING: u8(6); str(v.stringValue()); return;
        // Kinds without a tag of their own are written as a bare 0, which rValue gives back as the
        // void value.
        default: u8(0); return;
        }
    }
    // The counts of names and types are written separately although they should agree;
    // verifyMethod compares the two lists after reading. The same goes for localCount and the
    // number of localIntFlags.
    void method(const ScriptMethodInfo& m) {
        str(m.name.get());
        i32(m.index);
        boolean(m.isStatic);
        i32(static_cast<int32_t>(m.paramNames.size()));
        for (const auto& name : m.paramNames) str(name.get());
        i32(static_cast<int32_t>(m.paramTypes.size()));
        for (const auto& t : m.paramTypes) type(*t);
        // The return type is dereferenced without a test, so a method must have one before it is
        // encoded.
        type(*m.returnType);
        i32(static_cast<int32_t>(m.code.size()));
        for (int32_t word : m.code) i32(word);
        i32(static_cast<int32_t>(m.constants.size()));
        for (const auto& c : m.constants) value(c);
        i32(m.localCount);
        i32(static_cast<int32_t>(m.localIntFlags.size()));
        for (int32_t flag : m.localIntFlags) i32(flag);
    }
    void cls(const ScriptClassInfo& c) {
        str(c.name.get());
        i32(c.index);
        boolean(c.isHost);
        i32(c.hostIndex);
        i32(static_cast<int32_t>(c.fieldNames.size()));
        for (const auto& name : c.fieldNames) str(name.get());
        i32(static_cast<int32_t>(c.fieldTypes.size()));
        for (const auto& t : c.fieldTypes) type(*t);
        i32(c.ctorParamCount);
        // A presence byte stands ahead of the optional method: 0 means the method count follows at
        // once, 1 that a whole method record comes first.
        boolean(c.initMethod != nullptr);
        if (c.initMethod) method(*c.initMethod);
        i32(static_cast<int32_t>(c.methods.size()));
        for (const auto& m : c.methods) method(*m);
    }
};

}  // namespace

// Takes the lowest byte first, the reverse of Writer's order: the value 1 mixes in 1, 0, 0, 0. The
// arithmetic is unsigned, so the product wraps at 32 bits on every step.
uint32_t ScriptProgramCodec::mixInt(uint32_t hash, int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) hash = (hash ^ ((u >> (8 * i)) & 0xFF)) * prime;
    return hash;
}

namespace {

// mixStr of a text taken a part at a time: the low byte of every unit, then the length.
class TextMix {
public:
    // The text is held by reference, so it must outlive the mix.
    TextMix(uint32_t hash, const String& text) noexcept : hash_(hash), text_(text), length_(text.length()) {}
    int32_t length() const noexcept { return length_; }
    // Mixes in the units up to `until` (at most the length).
    void upTo(int32_t until) noexcept {
        // Clamping lets a caller pass a rounded position. A position at or before next_ mixes in
        // nothing, so calls can repeat or overlap without a unit being counted twice.
        if (until > length_) until = length_;
        uint32_t hash = hash_;
        if (text_.isBytePath()) {
            // Every byte is a unit: the bytes are the units' low bytes.
            const auto* bytes = reinterpret_cast<const uint8_t*>(text_.bytes());
            for (int32_t i = next_; i < until; i++) hash = (hash ^ bytes[i]) * prime;
        } else {
            // Only the low byte of a wider unit counts: 0x20AC mixes in 0xAC. This gives the same
            // hash as the byte path for text whose units all fit a byte, however the string is
            // stored.
            for (int32_t i = next_; i < until; i++) hash = (hash ^ (text_.unitAt(static_cast<uint32_t>(i)) & 0xFF)) * prime;
        }
        // The hash was kept in a local for the loop and is stored back once, with next_ moved so
        // that the following call resumes there.
        hash_ = hash;
        if (until > next_) next_ = until;
    }
    // Mixes in what upTo has not reached yet, then the length. The result is therefore the same
    // whatever parts the text was taken in, which lets loadFor's print match one made by
    // sourceFingerprint.
    uint32_t finish() noexcept {
        upTo(length_);
        return ScriptProgramCodec::mixInt(hash_, length_);
    }

private:
    uint32_t hash_;
    const String& text_;
    int32_t length_;
    int32_t next_ = 0;
};

}  // namespace

uint32_t ScriptProgramCodec::mixStr(uint32_t hash, const String& text) { return TextMix(hash, text).finish(); }

// A null source gets the same fingerprint as an empty text. loadFor treats null the same way, so
// the two agree.
int32_t ScriptProgramCodec::sourceFingerprint(const Ref<String>& source) {
    return static_cast<int32_t>(mixStr(offsetBasis, source ? *source : *String::empty()));
}

// Order matters: the same hosts in another order give another value, as they must, because
// instructions name hosts and their methods by position. Parameter types enter only as a count
// here; verify compares them one by one after decoding.
int32_t ScriptProgramCodec::fingerprint(const std::vector<Ref<ScriptClassDesc>>& hosts) {
    uint32_t h = offsetBasis;
    for (const auto& desc : hosts) {
        h = mixStr(h, *desc->name);
        for (const auto& sig : desc->methods) {
            h = mixStr(h, *sig->name);
            h = mixInt(h, sig->isStatic ? 1 : 0);
            h = mixInt(h, static_cast<int32_t>(sig->paramTypes.size()));
            h = mixStr(h, *sig->returnType->name);
        }
    }
    return static_cast<int32_t>(h);
}

std::string ScriptProgramCodec::cacheKey(const Ref<String>& source, const std::vector<Ref<ScriptClassDesc>>& hosts) {
    VX_FRAME();
    // The tag is hashed along with the rest, so changing it changes every key.
    std::string text = "vxsb3";
    auto add = [&](std::string_view part) {
        // The length ahead of each part keeps neighbouring parts from running together: "ab" and
        // "c" give 2:ab1:c, while "a" and "bc" give 1:a2:bc.
        text += std::to_string(part.size());
        text += ':';
        text += part;
    };
    add(source ? source->view() : std::string_view());
    for (const auto& desc : hosts) {
        add(desc->name->view());
        for (const auto& sig : desc->methods) {
            add(sig->name->view());
            add(sig->isStatic ? "static" : "instance");
            // Here each parameter's key and null mark take part, so an overload that differs only
            // in a parameter type gets a key of its own, which the 32-bit fingerprint would not
            // tell apart by itself.
            for (const auto& param : sig->paramTypes) add(param->key() + (param->nullable ? "?" : ""));
            add(sig->returnType->key());
        }
    }
    uint8_t digest[Util::Sha256::digestSize];
    Util::Sha256::of(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string key;
    for (size_t i = 0; i < Util::Sha256::digestSize; i++) {
        // High half first: the byte 0xAF becomes "af", and the 32 digest bytes become 64
        // characters.
        key += hex[digest[i] >> 4];
        key += hex[digest[i] & 15];
    }
    return key;
}

// Header, namespace, classes, then the digest of everything before it. The header takes 4 magic
// bytes, 1 version byte and two fingerprints of 4 bytes, 13 in all, which is the minimum body size
// that decode and loadFor test for.
std::vector<uint8_t> ScriptProgramCodec::encode(const ScriptProgram& program,
                                                const std::vector<Ref<ScriptClassDesc>>& hosts,
                                                int32_t sourceFingerprint) {
    Writer w;
    for (uint8_t b : {MAGIC_0, MAGIC_1, MAGIC_2, MAGIC_3, VERSION}) w.u8(b);
    w.i32(fingerprint(hosts));
    w.i32(sourceFingerprint);
    w.str(program.namespaceName.get());
    w.i32(static_cast<int32_t>(program.classes.size()));
    for (const auto& cls : program.classes) w.cls(*cls);
    std::vector<uint8_t> bytes = std::move(w.bytes);
    uint8_t digest[digestSize];
    // The digest is taken before anything is appended, so it covers the body alone; decodeBody
    // splits the record at the same place.
    digestOf(bytes.data(), bytes.size(), digest);
    bytes.insert(bytes.end(), digest, digest + digestSize);
    return bytes;
}

void ScriptProgramCodec::digestOf(const uint8_t* bytes, size_t count, uint8_t (&digest)[digestSize]) {
    // The digest size is declared by this class, so the build stops if it ever differs from what
    // the hash writes into the array.
    static_assert(digestSize == Util::Sha256::digestSize);
    Util::Sha256::of(bytes, count, digest);
}

void ScriptProgramCodec::save(const ScriptProgram& program, const std::vector<Ref<ScriptClassDesc>>& hosts,
                              int32_t sourceFingerprint, const Ref<String>& path) {
    VX_FRAME();
    std::vector<uint8_t> bytes = encode(program, hosts, sourceFingerprint);
    Ref<Lang::Array<uint8_t>> array = Lang::Array<uint8_t>::copyOf(bytes.data(), bytes.size());
    // A named pipe or a device would be written in place: a pipe without a reader waits forever.
    IO::File::Kind kind = make<IO::File>(path)->getKind();
    // A missing path passes, since a first save has nothing to replace. Any other kind raises
    // before the writer is made, so the target is left as it was.
    if (kind != IO::File::Kind::Missing && kind != IO::File::Kind::RegularFile)
        VX_FAIL(String::fromUtf8("Failed to replace file '" + path->toStdString() + "': not a regular file"));
    // A cache is replaced whole, so a crash mid-write never leaves half a file behind.
    auto writer = make<IO::AtomicFileWriter>(path);
    writer->write(*array, 0, array->length());
    writer->commit();
}

Ref<ScriptProgram> ScriptProgramCodec::load(const Ref<String>& path, const std::vector<Ref<ScriptClassDesc>>& hosts,
                                            int32_t sourceFingerprint) {
    // readCache's null goes straight into decode, which tests for it, so a missing file and an
    // invalid record look the same to the caller: a null program.
    return decode(readCache(path), hosts, sourceFingerprint);
}

// Gives what load gives with sourceFingerprint(source), but computes that fingerprint and the
// body's digest in one pass over both.
Ref<ScriptProgram> ScriptProgramCodec::loadFor(const Ref<String>& path, const std::vector<Ref<ScriptClassDesc>>& hosts,
                                               const Ref<String>& source) {
    Ref<Lang::Array<uint8_t>> bytes = readCache(path);
    // Tested before the subtraction below, which is unsigned and would wrap on a shorter file.
    if (!bytes || bytes->length() < 13 + digestSize) return nullptr;
    // The digest of the body and the source's fingerprint are both chains of steps that each
    // wait for the last; taken a block of the body and a matching part of the source at a
    // time, the processor runs the two chains side by side.
    const uint32_t bodySize = bytes->length() - digestSize;
    TextMix print(offsetBasis, source ? *source : *String::empty());
    Util::Sha256 sha;
    // 64 bytes is the block size of SHA-256, so each update hands over one whole block. A body
    // under 64 bytes gives 0 blocks: the loop is skipped, nothing is divided by zero, and the
    // lines after it do all the work.
    const size_t blocks = bodySize / 64;
    const int64_t length = print.length();
    for (size_t b = 0; b < blocks; b++) {
        sha.update(bytes->data() + b * 64, 64);
        // Spreads the source evenly over the blocks: 1000 units over 3 blocks stop at 333, 666 and
        // 1000. The product is formed in 64 bits because length times block count can pass the
        // 32-bit range.
        print.upTo(static_cast<int32_t>(length * static_cast<int64_t>(b + 1) / static_cast<int64_t>(blocks)));
    }
    // The last 0 to 63 bytes of the body, which the loop leaves over.
    sha.update(bytes->data() + blocks * 64, bodySize - blocks * 64);
    uint8_t digest[digestSize];
    sha.finish(digest);
    // finish mixes in any units still left, all of them when there were no blocks, and then the
    // length.
    return decodeBody(bytes, digest, hosts, static_cast<int32_t>(print.finish()));
}

Ref<Lang::Array<uint8_t>> ScriptProgramCodec::readCache(const Ref<String>& path) {
    Ref<Lang::Array<uint8_t>> bytes;
    try {
        auto file = make<IO::File>(path);
        // Only a regular file can hold a cache: opening a named pipe would wait for a writer.
        if (file->getKind() != IO::File::Kind::RegularFile) return nullptr;
        // Code that someone else could have written is not run: the source is compiled instead.
        struct stat st;
        // The owner must be the effective user and the mode must not let others write: a file of
        // mode 0646 is refused even when the owner matches.
        if (stat(path->cString(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & S_IWOTH)) return nullptr;
        auto stream = make<IO::FileStream>(file, 1);
        bytes = stream->readAll();
        stream->close();
    } catch (RaisedBase&) {
        // Failures raised while opening or reading turn into the same null as a refused file;
        // exceptions of other kinds pass through.
        return nullptr;
    }
    return bytes;
}

// Types never change once built, so a decode makes one record for each type without
// arguments (Int, String?, a class) and hands it to every place that names it.
struct ScriptProgramCodec::Decoding {
    ScriptProgramReader& reader;
    // By the shared name, one table for each nullable mark.
    std::unordered_map<const String*, Ref<ScriptType>> plain[2];
};

Ref<ScriptProgram> ScriptProgramCodec::decode(Ref<Lang::Array<uint8_t>> bytes,
                                              const std::vector<Ref<ScriptClassDesc>>& hosts,
                                              int32_t sourceFingerprint) {
    // The size test must come first: the digest is taken over length minus digestSize, and
    // decodeBody relies on both callers having made sure of a full header and digest.
    if (!bytes || bytes->length() < 13 + digestSize) return nullptr;
    uint8_t digest[digestSize];
    digestOf(bytes->data(), bytes->length() - digestSize, digest);
    return decodeBody(bytes, digest, hosts, sourceFingerprint);
}

Ref<ScriptProgram> ScriptProgramCodec::decodeBody(const Ref<Lang::Array<uint8_t>>& bytes,
                                                  const uint8_t (&digest)[digestSize],
                                                  const std::vector<Ref<ScriptClassDesc>>& hosts, int32_t sourceFingerprint) {
    try {
        // The body is read only when its digest holds: range checks alone let an altered body
        // through as another program.
        const uint32_t bodySize = bytes->length() - digestSize;
        if (std::memcmp(digest, bytes->data() + bodySize, digestSize) != 0) return nullptr;
        // The reader is given the body's size, not the array's, so the trailing digest is not part
        // of what remaining() counts.
        auto reader = make<ScriptProgramReader>(bytes, bodySize);
        for (uint8_t magic : {MAGIC_0, MAGIC_1, MAGIC_2, MAGIC_3})
            if (reader->u8() != magic) return nullptr;
        if (reader->u8() != VERSION) return nullptr;
        // The host list must match the one the record was encoded with, since its instructions
        // call hosts by index. A mismatch is no error, just a record that is no longer usable.
        if (reader->i32() != fingerprint(hosts)) return nullptr;
        if (reader->i32() != sourceFingerprint) return nullptr;
        auto program = make<ScriptProgram>();
        program->namespaceName = reader->name();
        int32_t count = reader->i32();
        Decoding decoding{*reader, {}};
        for (int32_t i = 0; i < count; i++) program->classes.push_back(rClass(decoding));
        // The classes must use up the body exactly; bytes left over mean that the counts and the
        // contents disagree.
        if (reader->remaining() != 0) return nullptr;
        // The digest shows only that the bytes are the ones written with it. Whether indexes and
        // jumps make sense for these hosts is decided here, and a program that fails is dropped
        // whole.
        if (!verify(*program, hosts)) return nullptr;
        return program;
    } catch (RaisedBase&) {
        return nullptr;
    }
}

void ScriptProgramCodec::failTypeDepth() {
    VX_FRAME();
    VX_FAIL("vxsb: types nested too deep");
}

// Depth is 0 for a type named directly by a field, parameter or result and grows by one per level
// of arguments. The limit stops a deeply nested record from exhausting the native stack through
// this recursion.
Ref<ScriptType> ScriptProgramCodec::rType(Decoding& d, int32_t depth) {
    // Read for every parameter and result: only the failure takes a frame guard.
    if (depth > maxTypeDepth) [[unlikely]]
        failTypeDepth();
    ScriptProgramReader& reader = d.reader;
    Ref<String> name = reader.name();
    bool nullable = reader.boolean();
    int32_t count = reader.i32();
    if (count <= 0) {
        // The slot is looked up while name still holds its string, before the string moves into
        // the new type. The key is the string's address, so sharing depends on the reader giving
        // equal names one string.
        Ref<ScriptType>& shared = d.plain[nullable ? 1 : 0][name.get()];
        if (!shared) {
            shared = make<ScriptType>(std::move(name));
            shared->nullable = nullable;
        }
        return shared;
    }
    // Types with arguments are built afresh each time: the tables know only name and null mark, so
    // two uses of one generic name with different arguments would otherwise get the same record.
    auto type = make<ScriptType>(std::move(name));
    type->nullable = nullable;
    for (int32_t i = 0; i < count; i++) type->args.push_back(rType(d, depth + 1));
    return type;
}

ScriptValue ScriptProgramCodec::rValue(ScriptProgramReader& reader) {
    switch (reader.u8()) {
    case 1: return ScriptValue::nullValue();
    case 2: return ScriptValue::ofBool(reader.boolean());
    case 3: return ScriptValue::ofInt(reader.i32());
    case 4: return ScriptValue::ofLong(reader.i64());
    // Doubles travel as text, so this parse has to give back the exact value that to_chars wrote.
    case 5: return ScriptValue::ofDouble(Lang::Double::parse(reader.str()));
    case 6: return ScriptValue::ofString(reader.str());
    // Tag 0 and any unknown tag both become the void value, so an unknown tag does not fail the
    // load by itself.
    default: return ScriptValue::voidValue();
    }
}

// Reads in the order Writer::method wrote. Counts and indexes are stored as they come, and a
// negative list count read by a loop here just gives an empty list; whether the lists agree with
// each other is left to verifyMethod.
Ref<ScriptMethodInfo> ScriptProgramCodec::rMethod(Decoding& d) {
    ScriptProgramReader& reader = d.reader;
    Ref<String> name = reader.name();
    int32_t index = reader.i32();
    auto m = make<ScriptMethodInfo>(name, index);
    m->isStatic = reader.boolean();
    // Each list is reserved for as many elements as the bytes left can hold at their smallest
    // (a str of 4 bytes, a type record of 9, a value record of 1).
    int32_t names = reader.i32();
    m->paramNames.reserve(reader.room(names, 4));
    for (int32_t i = 0; i < names; i++) m->paramNames.push_back(reader.name());
    int32_t types = reader.i32();
    m->paramTypes.reserve(reader.room(types, 9));
    for (int32_t i = 0; i < types; i++) m->paramTypes.push_back(rType(d, 0));
    m->returnType = rType(d, 0);
    // The inner call reads the word count, then i32s takes the words that follow it.
    reader.i32s(reader.i32(), m->code);
    int32_t constants = reader.i32();
    m->constants.reserve(reader.room(constants, 1));
    for (int32_t i = 0; i < constants; i++) m->constants.push_back(rValue(reader));
    m->localCount = reader.i32();
    reader.i32s(reader.i32(), m->localIntFlags);
    return m;
}

Ref<ScriptClassInfo> ScriptProgramCodec::rClass(Decoding& d) {
    ScriptProgramReader& reader = d.reader;
    Ref<String> name = reader.name();
    int32_t index = reader.i32();
    auto c = make<ScriptClassInfo>(name, index);
    c->isHost = reader.boolean();
    c->hostIndex = reader.i32();
    // The count is read once, in the loop's initialiser, before the first element.
    for (int32_t i = 0, n = reader.i32(); i < n; i++) c->fieldNames.push_back(reader.name());
    for (int32_t i = 0, n = reader.i32(); i < n; i++) c->fieldTypes.push_back(rType(d, 0));
    c->ctorParamCount = reader.i32();
    // Without the presence byte initMethod stays null, which verify demands of a host class and
    // refuses in a script class.
    if (reader.boolean()) c->initMethod = rMethod(d);
    for (int32_t i = 0, n = reader.i32(); i < n; i++) c->methods.push_back(rMethod(d));
    c->attachFieldKinds();
    return c;
}

namespace {

bool sameTypes(const std::vector<Ref<ScriptType>>& a, const std::vector<Ref<ScriptType>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i]->key() != b[i]->key() || a[i]->nullable != b[i]->nullable) return false;
    return true;
}

// Where instructions start and where jumps go, kept from method to method so that checking a
// program allocates for its longest method only.
struct CodeMarks {
    // One entry for each code word and one more for the end: 1 where an instruction starts, 0 on
    // an operand.
    std::vector<uint8_t> starts;
    // Jumps are collected during the walk and tested after it, because the target of a forward
    // jump is not marked yet when the jump is met.
    std::vector<int32_t> targets;
};

// Walks the instructions once in order, testing operands against the tables they index, and then
// tests the jumps. localCount must already be known not to be negative, as verifyMethod makes
// sure, because it is cast to an unsigned bound here.
bool verifyCode(const ScriptProgram& program, const ScriptMethodInfo& m, const std::vector<Ref<ScriptClassDesc>>& hosts,
                size_t maxFields, CodeMarks& marks) {
    const auto& code = m.code;
    size_t size = code.size();
    std::vector<uint8_t>& starts = marks.starts;
    std::vector<int32_t>& targets = marks.targets;
    starts.assign(size + 1, 0);
    targets.clear();
    for (size_t pc = 0; pc < size;) {
        int32_t op = code[pc];
        if (!ScriptOp::isKnown(op)) return false;
        size_t n = static_cast<size_t>(ScriptOp::operandCount(op));
        // The last operand sits at pc + n and must lie inside the code: with 3 words, an
        // instruction at 1 with one operand passes, one at 2 does not.
        if (n > 0 && pc + n >= size) return false;
        starts[pc] = 1;
        // Operands the instruction does not have read as 0, so nothing past its own words is
        // touched.
        int32_t a = n > 0 ? code[pc + 1] : 0, b = n > 1 ? code[pc + 2] : 0, c = n > 2 ? code[pc + 3] : 0;
        auto within = [](int32_t v, size_t bound) { return v >= 0 && static_cast<size_t>(v) < bound; };
        switch (op) {
        case ScriptOp::PUSH_CONST: if (!within(a, m.constants.size())) return false; break;
        case ScriptOp::LOAD_LOCAL:
        case ScriptOp::STORE_LOCAL: if (!within(a, static_cast<size_t>(m.localCount))) return false; break;
        case ScriptOp::LOAD_FIELD:
        // maxFields is the largest field count of any class in the program, since this walk does
        // not know the object's class. With classes of 2 and 5 fields, indexes 0 to 4 pass.
        case ScriptOp::STORE_FIELD: if (!within(a, maxFields)) return false; break;
        case ScriptOp::JUMP:
        case ScriptOp::JUMP_IF_FALSE:
        case ScriptOp::JUMP_IF_TRUE: targets.push_back(a); break;
        case ScriptOp::NEW:
            if (!within(a, program.classes.size()) || program.classes[static_cast<size_t>(a)]->isHost || c < 0) return false;
            break;
        case ScriptOp::CALL_METHOD:
        case ScriptOp::CALL_STATIC: {
            if (!within(a, program.classes.size()) || c < 0) return false;
            const ScriptClassInfo& cls = *program.classes[static_cast<size_t>(a)];
            // Host classes sit in program.classes too, but are reached through the host call
            // instructions, whose operands index hosts instead.
            if (cls.isHost || !within(b, cls.methods.size())) return false;
            // The instruction must agree with the method's kind: CALL_STATIC needs a static
            // method, CALL_METHOD one that is not.
            if (cls.methods[static_cast<size_t>(b)]->isStatic != (op == ScriptOp::CALL_STATIC)) return false;
            break;
        }
        case ScriptOp::CALL_HOST_STATIC:
        case ScriptOp::CALL_HOST_METHOD:
            // The order of the tests matters: hosts is indexed by a only once a is known to be in
            // range.
            if (!within(a, hosts.size()) || !within(b, hosts[static_cast<size_t>(a)]->methods.size()) || c < 0) return false;
            break;
        default: break;
        }
        pc += 1 + n;
    }
    // The end of the code is a valid target. For a two-word jump on its own, target 2 passes,
    // while target 1 fails because it is the jump's own operand.
    starts[size] = 1;
    for (int32_t target : targets)
        if (target < 0 || static_cast<size_t>(target) > size || !starts[static_cast<size_t>(target)]) return false;
    return true;
}

// The expected index is the method's place in its class, or -1 for an init method. localCount is
// held between the parameter count and that count plus the code's length: with 2 parameters and 10
// code words, 2 to 12 pass, so a short method cannot claim a huge number of locals.
bool verifyMethod(const ScriptProgram& program, const ScriptMethodInfo& m, int32_t index,
                  const std::vector<Ref<ScriptClassDesc>>& hosts, size_t maxFields, CodeMarks& marks) {
    if (m.index != index || m.paramNames.size() != m.paramTypes.size()) return false;
    size_t params = m.paramTypes.size();
    // Every local past the parameters is stored by an instruction of the method.
    if (m.localCount < static_cast<int32_t>(params) || static_cast<size_t>(m.localCount) > params + m.code.size())
        return false;
    if (m.localIntFlags.size() != static_cast<size_t>(m.localCount)) return false;
    return verifyCode(program, m, hosts, maxFields, marks);
}

}  // namespace

// Expects the host classes first, in the order of hosts, and the script classes after them. Host
// classes are compared with their descriptions; script classes have their shape and every method's
// code checked.
bool ScriptProgramCodec::verify(const ScriptProgram& program, const std::vector<Ref<ScriptClassDesc>>& hosts) {
    if (program.classes.size() < hosts.size()) return false;
    size_t maxFields = 0;
    // Taken over all classes before any code is checked, because a method may touch fields of a
    // class that comes later.
    for (const auto& cls : program.classes) maxFields = std::max(maxFields, cls->fieldNames.size());
    CodeMarks marks;
    for (size_t i = 0; i < program.classes.size(); i++) {
        const ScriptClassInfo& cls = *program.classes[i];
        // Instructions name classes by position, so the stored index has to be that position.
        if (cls.index != static_cast<int32_t>(i)) return false;
        if (i < hosts.size()) {
            // The host classes are the registered ones, signature by signature.
            const ScriptClassDesc& desc = *hosts[i];
            if (!cls.isHost || cls.hostIndex != static_cast<int32_t>(i) || !cls.name->equals(desc.name.get())) return false;
            // A host class carries signatures only: no field names, no init method and, by the
            // test below, no code.
            if (!cls.fieldNames.empty() || cls.initMethod || cls.methods.size() != desc.methods.size()) return false;
            for (size_t j = 0; j < desc.methods.size(); j++) {
                const ScriptMethodSig& sig = *desc.methods[j];
                const ScriptMethodInfo& m = *cls.methods[j];
                if (m.index != static_cast<int32_t>(j) || !m.name->equals(sig.name.get()) || m.isStatic != sig.isStatic ||
                    !sameTypes(m.paramTypes, sig.paramTypes) || m.returnType->key() != sig.returnType->key() ||
                    !m.code.empty())
                    return false;
            }
            continue;
        }
        if (cls.isHost || cls.hostIndex != -1) return false;
        if (cls.fieldTypes.size() != cls.fieldNames.size()) return false;
        // Constructor parameters cannot outnumber the fields: with 3 fields, counts 0 to 3 pass.
        if (cls.ctorParamCount < 0 || static_cast<size_t>(cls.ctorParamCount) > cls.fieldNames.size()) return false;
        if (!cls.initMethod || cls.initMethod->isStatic ||
            cls.initMethod->paramTypes.size() != static_cast<size_t>(cls.ctorParamCount))
            return false;
        // The init method goes through the same checks as the others but carries index -1, as it
        // is not in the methods list that call instructions index.
        if (!verifyMethod(program, *cls.initMethod, -1, hosts, maxFields, marks)) return false;
        for (size_t j = 0; j < cls.methods.size(); j++)
            if (!verifyMethod(program, *cls.methods[j], static_cast<int32_t>(j), hosts, maxFields, marks)) return false;
    }
    return true;
}

}  // namespace Vx::Script
