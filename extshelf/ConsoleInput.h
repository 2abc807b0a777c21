// Extshelf::ConsoleInput: the console's line reader and the immediate process exit.
//
// readLine reads standard input with the C library in pieces of at most 4095 bytes, so a
// longer line arrives as several pieces, each taken as a line of its own; a piece ends at
// its first NUL byte.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Extshelf {

class ConsoleInput : public Vx::Lang::Object {
    VX_OBJECT(ConsoleInput, "Extshelf.ConsoleInput", Vx::Lang::Object)
public:
    // The next line without its line end; null at the end of input or on a read error.
    static Vx::Ref<Vx::Lang::String> readLine();
    // Flushes standard output and ends the process at once with the status.
    [[noreturn]] static void finish(int32_t status);
};

}  // namespace Extshelf
