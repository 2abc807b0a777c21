// The record of each 64-bit translation in "jit-dump.txt" in the current folder, and the code
// kept from the last translation on a host that cannot run it.
//
// A record: the header "=== JIT id=N p=P l=L code=C emit=E ===", one line per local with its
// kind and home, the code list and the emitted bytes as hex lists of sixteen values a line, the
// listing with each instruction's offset and bytes, and "===" with an empty line. The file is
// emptied at the first record of a process and appended to afterwards; every record opens it,
// writes the whole record at once and closes it. The bytes are written as they are, embedded references and helper ids included:
// captureEmit gives the kept code with those marked bytes zeroed.
#include <string>

#include "foundation/io/File.h"
#include "foundation/io/FileAccess.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/TextStream.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"

namespace Vx::Js::Jit {

namespace {

const char* const dumpFileName = "jit-dump.txt";


void hexPair(std::string& line, int32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    line += digits[(value >> 4) & 0xF];
    line += digits[value & 0xF];
    line += ' ';
}

template <typename Get>
void hexList(std::string& out, int64_t count, Get get) {
    for (int64_t i = 0; i < count; i++) {
        hexPair(out, get(i));
        if (i % 16 == 15) out += '\n';
    }
    if (count % 16 != 0) out += '\n';
}

std::string slotLine(size_t i, const SlotInfo& s) {
    std::string kind = s.isWide ? "wide" : s.isLocalObject ? "localObject" : s.isObject ? "object" : "narrow";
    std::string home;
    if (s.isSpilled) home = "spill=" + std::to_string(s.spillOffset);
    else if (s.isWide) home = "regHigh=" + std::to_string(s.regHigh) + " regLow=" + std::to_string(s.reg);
    else home = "reg=" + std::to_string(s.reg);
    return "slot " + std::to_string(i) + ": kind=" + kind + "  " + home + "\n";
}

Ref<IO::TextStream> open(int32_t access, Ref<IO::FileStream>& file) {
    file = make<IO::FileStream>(make<IO::File>(Lang::String::fromUtf8(dumpFileName)), access);
    return make<IO::TextStream>(file);
}

}  // namespace

void JitVm::dumpHexList(std::string& out, const std::vector<int32_t>& values) {
    hexList(out, static_cast<int64_t>(values.size()), [&](int64_t i) { return values[static_cast<size_t>(i)] & 0xFF; });
}

void JitVm::dumpHexBuf(std::string& out, const JitEmitter& emitter) {
    hexList(out, emitter.position, [&](int64_t i) { return JitNative::readByte(emitter.codeBase, i); });
}

void JitVm::dumpAsmList(std::string& out, const JitEmitter& emitter) {
    const size_t count = emitter.asmOffsets.size();
    for (size_t k = 0; k < count; k++) {
        int64_t start = emitter.asmOffsets[k];
        int64_t end = k + 1 < count ? emitter.asmOffsets[k + 1] : emitter.position;
        std::string bytes;
        for (int64_t at = start; at < end; at++) hexPair(bytes, JitNative::readByte(emitter.codeBase, at));
        while (bytes.size() < 18) bytes += ' ';
        std::string offset = std::to_string(start);
        while (offset.size() < 4) offset = " " + offset;
        std::string text = k < emitter.asmTexts.size() ? emitter.asmTexts[k] : std::string();
        out += "+" + offset + ":  " + bytes + text + "\n";
    }
}

void JitVm::dumpJitToFile(const JsCompiledFunction& compiled, const SlotList& slots, const JitEmitter& emitter) {
    std::string record = "=== JIT id=" + std::to_string(nextFunctionNumber - 1) + " p=" + std::to_string(compiled.paramCount) +
                         " l=" + std::to_string(compiled.localCount) + " code=" + std::to_string(compiled.code.size()) +
                         " emit=" + std::to_string(emitter.position) + " ===\n";
    for (size_t i = 0; i < slots.size(); i++) record += slotLine(i, slots[i]);
    record += "bytecode:\n";
    dumpHexList(record, compiled.code);
    record += "\n";
    record += "emit:\n";
    dumpHexBuf(record, emitter);
    record += "asm:\n";
    dumpAsmList(record, emitter);
    record += "===\n\n";
    // The first record of a process empties the file; each record is one write.
    Ref<IO::FileStream> file;
    Ref<IO::TextStream> out = open(IO::getValue(dumpStarted ? IO::FileAccess::APPEND : IO::FileAccess::WRITE), file);
    dumpStarted = true;
    out->writeString(Lang::String::fromUtf8(record));
    file->close();
}

void JitVm::freePrevLastEmit() {
    if (lastCodeBase != 0 && lastCodeSize >= 1) JitNative::freeExec(lastCodeBase, lastCodeSize);
    lastCodeBase = 0;
    lastCodeSize = 0;
}

Ref<Lang::Array<uint8_t>> JitVm::captureEmit() {
    auto length = static_cast<int32_t>(static_cast<uint64_t>(lastCodeSize));
    Ref<Lang::Array<uint8_t>> bytes = Lang::Array<uint8_t>::create(length);
    for (int32_t i = 0; i < length; i++) bytes->set(static_cast<uint32_t>(i), static_cast<uint8_t>(JitNative::readByte(lastCodeBase, i)));
    for (size_t k = 0; k + 1 < lastVariableMarks.size(); k += 2) {
        int32_t offset = lastVariableMarks[k];
        int32_t count = lastVariableMarks[k + 1];
        for (int32_t j = 0; j < count; j++) {
            int64_t at = int64_t{offset} + j;
            if (at >= 0 && at < length) bytes->set(static_cast<uint32_t>(at), 0);
        }
    }
    return bytes;
}

}  // namespace Vx::Js::Jit
