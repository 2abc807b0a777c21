// Vx::Net::OpenDescriptorTable: the process-wide table of open socket descriptors.
//
// Every descriptor a socket creates or accepts is entered while there is room (1024 entries);
// closeAll empties the table and shuts down and closes what it held, so that threads blocked
// in the network wake up at exit. An entry also carries the number of the socket object that
// owns it: a descriptor number is reused by the system as soon as it is closed, and a socket
// whose descriptor closeAll took must not close the next owner's descriptor of that number.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Net {

class OpenDescriptorTable : public Lang::Object {
    VX_OBJECT(OpenDescriptorTable, "Vx.Net.OpenDescriptorTable", Lang::Object)
public:
    static constexpr int32_t capacity = 1024;

    // Appends the entry; false (and nothing entered) when the table is full.
    static bool registerFd(int32_t fd, uint64_t owner) noexcept;
    // Removes the entry; the last entry moves into its place. False when it was not there.
    static bool unregisterFd(int32_t fd, uint64_t owner) noexcept;
    static bool contains(int32_t fd, uint64_t owner) noexcept;
    static int32_t count() noexcept;
    // The descriptor at an index, in table order; -1 past the end.
    static int32_t fdAt(int32_t index) noexcept;
    // Empties the table, then shuts down and closes every descriptor it held, outside the lock.
    static void closeAll() noexcept;
};

}  // namespace Vx::Net
