// RiDir::Js::ScriptBytes: the one conversion between bytes the script hosts read or receive
// (dovra.fs, dovra.workspace, include, dovra.http bodies) and the engine's text.
//
// The bytes go into the text as they are: UTF-8 reads as its characters, and bytes that are no
// UTF-8 stay in the text unchanged (they read as U+FFFD), so text that a script writes back
// unchanged is the same bytes. The engine's text cannot hold a NUL byte with anything after
// it, so bytes holding NUL raise instead of being cut short: a script never gets, or writes
// back, a shortened copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"

namespace RiDir::Js {

class ScriptBytes : public Vx::Lang::Object {
    VX_OBJECT(ScriptBytes, "RiDir.Js.ScriptBytes", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // `what` names the bytes in the error ("dovra.fs.read: notes.txt").
    static StringRef toText(const uint8_t* bytes, size_t count, const StringRef& what);
    static StringRef toText(const Vx::Ref<Vx::Lang::Array<uint8_t>>& bytes, const StringRef& what);
};

}  // namespace RiDir::Js
