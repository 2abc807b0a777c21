// The emulated 68020 itself, before any generated code runs on it: the 68020 forms the back end
// uses (MULS.L, DIVSL.L, EXTB.L, BRA.L) give the processor's answers, and the host's own answer
// for the one division the engine cannot take.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <vector>

#include "foundation/lang/Exception.h"
#include "tests/support/emu/EmulatedMachine.h"

namespace {

using VxTest::Emu::Arch;
using VxTest::Emu::EmulatedMachine;

// Instruction words, most significant byte first. Each piece of code returns D0:D1 as the
// 64-bit result (D0 the high half), as direct code does.
std::vector<uint8_t> words(std::initializer_list<uint16_t> list) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : list) {
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return bytes;
}

}  // namespace

TEST(M68kSmoke, LongFormsOfThe68020) {
    EmulatedMachine machine(Arch::M68k);
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        int64_t result;
    };
    const Case cases[] = {
        // MOVE.L #-7, D0; MOVE.L #100000, D1; MULS.L D0, D1; MOVEQ #0, D0; RTS
        {"muls.l", words({0x203C, 0xFFFF, 0xFFF9, 0x223C, 0x0001, 0x86A0, 0x4C00, 0x1800, 0x7000, 0x4E75}), -700000 & 0xFFFFFFFFll},
        // MOVE.L #-100, D0; DIVSL.L #7, D1:D0; RTS: the quotient in D0, the remainder in D1
        {"divsl.l", words({0x203C, 0xFFFF, 0xFF9C, 0x4C7C, 0x0801, 0x0000, 0x0007, 0x4E75}),
         (int64_t{0xFFFFFFF2} << 32) | 0xFFFFFFFEll},
        // MOVE.L #0x1280, D0; EXTB.L D0; MOVE.L D0, D1; MOVEQ #0, D0; RTS
        {"extb.l", words({0x203C, 0x0000, 0x1280, 0x49C0, 0x2200, 0x7000, 0x4E75}), 0xFFFFFF80ll},
        // MOVEQ #1, D1; BRA.L over MOVEQ #2, D1; MOVEQ #0, D0; RTS
        {"bra.l", words({0x7201, 0x60FF, 0x0000, 0x0006, 0x7202, 0x7000, 0x4E75}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            EXPECT_EQ(machine.runCode(c.code), c.result);
        } catch (Vx::RaisedBase& raised) {
            ADD_FAILURE() << raised.message()->cString();
        }
    }
    EXPECT_EQ(machine.conventionFaults(), 0);
}

// -2147483648 / -1 overflows: the 68020 sets V and leaves both registers as they were.
TEST(M68kSmoke, DivisionOverflowGivesTheProcessorsAnswer) {
    EmulatedMachine machine(Arch::M68k);
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
    };
    // MOVE.L #INT_MIN, D0; MOVEQ #5, D1 (or #-1 as the divisor); the division; BVC.S over
    // MOVEQ #7, D1; RTS
    const Case cases[] = {
        {"divsl.l #-1, d1:d0", words({0x203C, 0x8000, 0x0000, 0x7205, 0x4C7C, 0x0801, 0xFFFF, 0xFFFF, 0x6802, 0x7207, 0x4E75})},
        {"divs.l #-1, d0", words({0x203C, 0x8000, 0x0000, 0x7205, 0x4C7C, 0x0800, 0xFFFF, 0xFFFF, 0x6802, 0x7207, 0x4E75})},
        {"divs.l d1, d0", words({0x203C, 0x8000, 0x0000, 0x72FF, 0x4C41, 0x0800, 0x6802, 0x7207, 0x4E75})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            EXPECT_EQ(machine.runCode(c.code), (int64_t{INT32_MIN} << 32) | 7);
        } catch (Vx::RaisedBase& raised) {
            ADD_FAILURE() << raised.message()->cString();
        }
    }
}
