// Vx::Net::OpenDescriptorTable: the process-wide table of open socket descriptors.
//
// Every descriptor a socket creates or accepts is entered while there is room (1024 entries);
// closeAll empties the table and shuts down and closes what it held, so that threads blocked
// in the network wake up at exit. An entry also carries the number of the socket object that
// owns it: a descriptor number is reused by the system as soon as it is closed, and a socket
// whose descriptor closeAll took must not close the next owner's descriptor of that number.
//
// A thread that calls the system with an entered descriptor holds it for the call (enter and
// leave). Closing a held descriptor would let the call go on with a number that may already
// be someone else's, so closeAll and unregisterFd only shut a held descriptor down, which
// wakes the call without freeing the number, and the last holder to leave closes it.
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
    // Removes the entry, the last entry moving into its place, and answers whether the caller
    // is to close the descriptor: false when it was not there, or when a call holds it (it is
    // then shut down and closed by the last holder).
    static bool unregisterFd(int32_t fd, uint64_t owner) noexcept;
    // Whether the entry is there and not being closed.
    static bool contains(int32_t fd, uint64_t owner) noexcept;
    // Holds the descriptor for one call to the system; false (nothing held) when the entry is
    // not there or is being closed. Every true answer is matched by one leave.
    static bool enter(int32_t fd, uint64_t owner) noexcept;
    static void leave(int32_t fd, uint64_t owner) noexcept;
    static int32_t count() noexcept;
    // The descriptor at an index, in table order; -1 past the end.
    static int32_t fdAt(int32_t index) noexcept;
    // Empties the table: shuts down every descriptor it held and closes those no call holds;
    // then waits (a few seconds at most) until the woken calls have left and closed the rest.
    static void closeAll() noexcept;
};

}  // namespace Vx::Net
