// Vx::Script::ScriptProgramCodec: compiled programs to and from "VXSB" version 3 cache files.
//
// A file is tied to its source and to the registered host classes by two 32-bit fingerprints in
// its header. Loading answers null for anything it cannot vouch for: a missing, short,
// foreign, outdated or truncated file, and also one whose body does not hold together (an index
// or jump target out of range, a host class that is not the registered one, signature types
// included), so every program it answers runs without reaching outside itself. Nothing is
// allocated from a count read in the file unless the file holds the bytes of that many
// elements: lists grow as their elements are read, or, for runs of words, once the bytes of the
// whole run are known to be there. Double constants are written as the shortest text that reads
// back as the same value, so a program computes the same after a load as after a compile.
//
// The file's last digestSize bytes are a SHA-256 of every byte before them. A file whose digest
// does not match is not decoded at all, and a body must end exactly where its digest begins: a
// body altered in ways the range checks cannot see (a flipped constant, a changed jump that
// still lands on an instruction) compiles again instead of running as its bytes say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lang/String.h"
#include "script/cache/ScriptProgramReader.h"
#include "script/program/ScriptClassDesc.h"
#include "script/program/ScriptProgram.h"

namespace Vx::Script {

class ScriptProgramCodec : public Lang::Object {
    VX_OBJECT(ScriptProgramCodec, "Vx.Script.ScriptProgramCodec", Lang::Object)
public:
    static constexpr uint8_t MAGIC_0 = 0x56, MAGIC_1 = 0x58, MAGIC_2 = 0x53, MAGIC_3 = 0x42;
    static constexpr uint8_t VERSION = 3;
    static constexpr int32_t maxTypeDepth = 64;
    static constexpr uint32_t digestSize = 32;

    static void save(const ScriptProgram& program, const std::vector<Ref<ScriptClassDesc>>& hosts,
                     int32_t sourceFingerprint, const Ref<Lang::String>& path);
    static std::vector<uint8_t> encode(const ScriptProgram& program, const std::vector<Ref<ScriptClassDesc>>& hosts,
                                       int32_t sourceFingerprint);
    static Ref<ScriptProgram> load(const Ref<Lang::String>& path, const std::vector<Ref<ScriptClassDesc>>& hosts,
                                   int32_t sourceFingerprint);
    // load with the fingerprint of this source, taken while the file's digest is checked.
    static Ref<ScriptProgram> loadFor(const Ref<Lang::String>& path, const std::vector<Ref<ScriptClassDesc>>& hosts,
                                      const Ref<Lang::String>& source);
    static Ref<ScriptProgram> decode(Ref<Lang::Array<uint8_t>> bytes, const std::vector<Ref<ScriptClassDesc>>& hosts,
                                     int32_t sourceFingerprint);
    // Whether every index, count and jump of the program lies in range for these host classes.
    static bool verify(const ScriptProgram& program, const std::vector<Ref<ScriptClassDesc>>& hosts);

    static int32_t fingerprint(const std::vector<Ref<ScriptClassDesc>>& hosts);
    static int32_t sourceFingerprint(const Ref<Lang::String>& source);
    static uint32_t mixStr(uint32_t hash, const Lang::String& text);
    static uint32_t mixInt(uint32_t hash, int32_t value);
    // A SHA-256 in hex of the source and every registered signature, parameter types included.
    static std::string cacheKey(const Ref<Lang::String>& source, const std::vector<Ref<ScriptClassDesc>>& hosts);

private:
    static void digestOf(const uint8_t* bytes, size_t count, uint8_t (&digest)[digestSize]);
    // The file's bytes; null when it is not a regular file of this user's or cannot be read.
    static Ref<Lang::Array<uint8_t>> readCache(const Ref<Lang::String>& path);
    // decode once the digest of the body is known.
    static Ref<ScriptProgram> decodeBody(const Ref<Lang::Array<uint8_t>>& bytes, const uint8_t (&digest)[digestSize],
                                         const std::vector<Ref<ScriptClassDesc>>& hosts, int32_t sourceFingerprint);
    // The reader of one decode and the records it shares among those it reads.
    struct Decoding;
    static Ref<ScriptType> rType(Decoding& d, int32_t depth);
    [[noreturn, gnu::cold, gnu::noinline]] static void failTypeDepth();
    static ScriptValue rValue(ScriptProgramReader& reader);
    static Ref<ScriptMethodInfo> rMethod(Decoding& d);
    static Ref<ScriptClassInfo> rClass(Decoding& d);
};

}  // namespace Vx::Script
