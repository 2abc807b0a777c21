/*
 * Writes machine code byte by byte into one native block and hands out cells from a data area
 * beside it, both known by handles where 0 means none. allocate must come before the first byte
 * and finalize after the last.
 */
#include "javascript/jit/JitCodeBuffer.h"

#include "javascript/jit/JitNative.h"

namespace Vx::Js::Jit {

void JitCodeBuffer::allocate(int64_t size) {
    capacity = size;
    codeBase = JitNative::allocExec(size);
}

void JitCodeBuffer::emitByte(int32_t value) {
    // Later bytes are dropped too, as position stays where it is.
    if (position < 0 || position >= capacity) {
        spoilt_ = true;
        return;
    }
    JitNative::writeByte(codeBase, position, value & 0xFF);
    position++;
}

void JitCodeBuffer::noteAsm(std::string text) {
    // Records the current position, so it must be called before the instruction's bytes are
    // written.
    asmOffsets.push_back(position);
    asmTexts.push_back(std::move(text));
}

void JitCodeBuffer::markVariable(int64_t offset, int32_t length) {
    variableMarks.push_back(static_cast<int32_t>(offset));
    variableMarks.push_back(length);
}

std::string JitCodeBuffer::hex32(int32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    auto u = static_cast<uint32_t>(value);
    for (int shift = 28; shift >= 0; shift -= 4) text += digits[(u >> shift) & 0xF];
    return text;
}

void JitCodeBuffer::finalize() { JitNative::flushCaches(codeBase, capacity); }

int64_t JitCodeBuffer::takeData(int64_t bytes, int64_t areaSize) {
    if (dataBase == 0) {
        if (areaSize <= 0) return 0;
        dataBase = JitNative::allocData(areaSize);
        if (dataBase == 0) return 0;
        dataCapacity = areaSize;
        dataPosition = 0;
    }
    // Compares with the room left rather than adding to dataPosition, so a huge request cannot
    // overflow.
    if (bytes <= 0 || bytes > dataCapacity - dataPosition) return 0;
    int64_t at = dataBase + dataPosition;
    dataPosition += bytes;
    return at;
}

// A buffer nobody took over goes back to the native layer, whatever way the emitting ended.
void JitCodeBuffer::free() {
    if (dataBase != 0) {
        JitNative::freeData(dataBase, dataCapacity);
        dataBase = 0;
    }
    if (codeBase == 0) return;
    JitNative::freeExec(codeBase, capacity);
    // Clearing the handle lets the destructor call free again without effect.
    codeBase = 0;
}

}  // namespace Vx::Js::Jit
