#include "javascript/jit/m68k/JitCompiler.h"

namespace Vx::Js::Jit {

Ref<JitEmitter> JitCompiler::compile(const std::vector<int32_t>& ops) {
    Ref<JitEmitter> e = JitEmitter::create(static_cast<int64_t>(ops.size()) * 8 + 16);
    // Without a buffer nothing can be written: the emitter comes back as it is, empty.
    if (e->codeBase == 0) return e;
    int64_t loopStart = -1;
    for (int32_t op : ops) {
        switch (op) {
        case CLEAR_COUNT: e->moveqZero(0); break;
        case LOAD_LIMIT: e->moveLongSpDispToD(1, 4); break;
        case LOOP_START: loopStart = e->mark(); break;
        case INCREMENT: e->addqLong(1, 0); break;
        case COMPARE: e->cmpLongDD(1, 0); break;
        case LOOP_IF_LESS: {
            // Left unpatched, the displacement byte 0 would make the 68020 read the next word as
            // a 16-bit displacement.
            if (loopStart < 0) return nullptr;
            int64_t at = e->mark();
            e->bltShort(0);
            if (!e->patchBranchByte(at, loopStart)) return nullptr;
            break;
        }
        case RETURN: e->rts(); break;
        default: break;
        }
    }
    if (e->spoilt()) return nullptr;
    e->finalize();
    return e;
}

}  // namespace Vx::Js::Jit
