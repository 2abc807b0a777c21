// The PowerPC back end before it emits: the limits and the preflight scan, the instruction
// widths, the slot kinds found in the code and the registers and spill offsets handed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "javascript/jit/ppc/JitVmPpc32.h"
#include "tests/javascript/jit_ppc/PpcFunction.h"

namespace {

using Vx::Js::Jit::JitVmPpc32;
using Vx::Js::Jit::SlotInfo;
using Vx::Js::Jit::SlotList;
using VxTest::JitPpc::function;

const double nan = std::numeric_limits<double>::quiet_NaN();

// The accepted row stands at all three limits at once: 6 parameters, 16 locals and 4096 ints of
// code. Each refused row breaks one limit and keeps the others, so a failure points to the check
// concerned.
TEST(PreflightPpc32, Limits) {
    struct Case {
        int32_t params, locals, ints;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{6, 16, 4096, true}, {7, 16, 10, false}, {0, 17, 10, false}, {0, 0, 4097, false},
                                           {-1, 0, 10, false}}) {
        std::vector<int32_t> code(static_cast<size_t>(c.ints - 1), 90);
        // The fill must leave an even number of 90s before the closing 80. For 4096 ints the fill
        // has 4095 entries, so the last becomes 10 and the code is 4094 times 90, then 10, then
        // 80. For 4097 the fill is even and stays as it is.
        if ((c.ints - 1) % 2) code.back() = 10;
        code.push_back(80);
        auto f = function(code, {}, c.params < 0 ? 0 : c.params, c.locals);
        // The function is built with no parameters when the count is negative, and the real count
        // is put in afterwards, so eligible sees -1 beside an empty paramSlots.
        f->paramCount = c.params;
        EXPECT_EQ(JitVmPpc32::eligible(*f), c.ok) << c.params << " " << c.locals << " " << c.ints;
    }
}

// A constant is judged by the instruction that uses it. 1.5 and NaN are refused when op 1 pushes
// them but accepted as the operand of op 140, while 2^31 is refused in both places. Names matter
// in the same way: Date.now passes where Date.parse does not, and op 61 wants a string constant
// where op 60 accepts a number.
TEST(PreflightPpc32, AcceptedAndRejectedForms) {
    struct Case {
        const char* what;
        std::vector<int32_t> code;
        std::vector<VxTest::JitPpc::Constant> constants;
        bool ok;
    };
    // The object and array rows are whole sequences, from the op that creates the value to the
    // store into a local. In the first object row, 50 creates it, each 51 sets the property named
    // by its constant from the value pushed before it, and 3, 3 stores the result in local 3. A
    // third property, a string value or an array that is not stored makes the form fail.
    const std::vector<Case> cases = {
        {"no return", {2, 0, 3, 1}, {}, false},
        {"return", {2, 0, 80}, {}, true},
        {"remainder", {2, 0, 2, 1, 24, 80}, {}, false},
        {"loose equality", {2, 0, 2, 1, 34, 80}, {}, false},
        {"typeof", {2, 0, 227, 80}, {}, false},
        {"closure", {228, 0, 80}, {}, false},
        {"try", {200, 5, 0, 81}, {}, false},
        {"unboxed", {180, 81}, {}, false},
        {"strict equality", {2, 0, 2, 1, 36, 80}, {}, true},
        {"constant 1.5", {1, 0, 80}, {1.5}, false},
        {"constant 2^31", {1, 0, 80}, {2147483648.0}, false},
        {"constant NaN", {1, 0, 80}, {nan}, false},
        {"constant -2^31", {1, 0, 80}, {-2147483648.0}, true},
        {"string constant", {1, 0, 80}, {"s"}, true},
        {"local plus 1.5", {140, 0, 0, 80}, {1.5}, true},
        {"local plus NaN", {140, 0, 0, 80}, {nan}, true},
        {"local plus 2^31", {140, 0, 0, 80}, {2147483648.0}, false},
        {"compare with 2^31", {111, 0, 0, 6, 81}, {2147483648.0}, false},
        {"object of two numbers into local 3", {50, 1, 0, 51, 1, 2, 1, 51, 2, 3, 3, 81}, {1.0, "a", "b"}, true},
        {"object of three numbers", {50, 1, 0, 51, 1, 1, 0, 51, 2, 1, 0, 51, 3, 3, 3, 81}, {1.0, "a", "b", "c"}, false},
        {"object with a string", {50, 1, 0, 51, 1, 3, 3, 81}, {"x", "a"}, false},
        {"empty object returned", {50, 80}, {}, true},
        {"empty array into a local", {52, 0, 3, 15, 81}, {}, true},
        {"array of four", {52, 4, 3, 1, 81}, {}, false},
        {"array into local 16", {52, 0, 3, 16, 81}, {}, false},
        {"array not stored", {52, 0, 80}, {}, false},
        {"method with three arguments", {2, 0, 2, 1, 2, 1, 2, 1, 71, 0, 3, 10, 81}, {"m"}, true},
        {"method with four arguments", {2, 0, 2, 1, 2, 1, 2, 1, 2, 1, 71, 0, 4, 10, 81}, {"m"}, false},
        {"direct call of six", {4, 0, 2, 0, 2, 0, 2, 0, 1, 1, 2, 0, 2, 0, 70, 6, 80}, {"f", 1.0}, true},
        {"direct call of seven", {4, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 70, 7, 80}, {"f"}, false},
        {"call alone", {70, 0, 80}, {}, false},
        {"Date.now()", {4, 0, 71, 1, 0, 80}, {"Date", "now"}, true},
        {"Date.parse()", {4, 0, 71, 1, 0, 80}, {"Date", "parse"}, false},
        {"Math with three arguments", {4, 0, 2, 0, 2, 0, 2, 0, 71, 1, 3, 80}, {"Math", "max"}, false},
        {"Math with two arguments", {4, 0, 2, 0, 2, 0, 71, 1, 2, 80}, {"Math", "max"}, true},
        {"property of local 15", {160, 15, 0, 80}, {"x"}, true},
        {"property of local 16", {160, 16, 0, 80}, {"x"}, false},
        {"set named needs a name", {61, 0, 81}, {1.0}, false},
        {"get named needs only an index", {60, 0, 81}, {1.0}, true},
    };
    for (const Case& c : cases) {
        // Each case gets 2 parameters and 16 locals, so local 15 is the last valid one and the
        // rows that use 16 are one past it.
        auto f = function(c.code, c.constants, 2, 16);
        EXPECT_EQ(JitVmPpc32::preflight(*f), c.ok) << c.what;
    }
}

// A width counts the op together with its operands, so adding it gives the offset of the next
// instruction: 110 at 3 is four wide and leads to 7, 71 is three wide and leads to 10, and 4 is
// two wide and leads to 12, the end. A known width does not mean the op is accepted: 24 has width
// 1 here, yet preflight refuses the remainder. The answer is -1 for an op without a width and for
// an offset before or past the code.
TEST(PreflightPpc32, Widths) {
    auto f = function({24, 34, 226, 110, 0, 1, 2, 71, 0, 0, 4, 0});
    EXPECT_EQ(JitVmPpc32::opWidth(*f, 0), 1);
    EXPECT_EQ(JitVmPpc32::opWidth(*f, 1), -1);
    EXPECT_EQ(JitVmPpc32::opWidth(*f, 2), -1);
    EXPECT_EQ(JitVmPpc32::opWidth(*f, 3), 4);
    EXPECT_EQ(JitVmPpc32::opWidth(*f, 7), 3);
    EXPECT_EQ(JitVmPpc32::opWidth(*f, 10), 2);
    EXPECT_EQ(JitVmPpc32::opWidth(*f, 12), -1);
    EXPECT_EQ(JitVmPpc32::opWidth(*f, -1), -1);
}

// The places of slots given as 'w' (wide) and 'n' (one word), as "reg", "hi:lo" or "@offset".
std::vector<std::string> places(const std::string& kinds, int32_t* spill = nullptr) {
    SlotList slots(kinds.size());
    // Width is the one property set before allocation; the other fields keep their defaults.
    for (size_t i = 0; i < kinds.size(); i++) slots[i].isWide = kinds[i] == 'w';
    EXPECT_TRUE(JitVmPpc32::allocateRegs(slots));
    std::vector<std::string> out;
    for (const SlotInfo& s : slots) {
        // A spilled slot is shown by its offset whatever its width; the width can be read from the
        // distance to the next offset.
        if (s.isSpilled) out.push_back("@" + std::to_string(s.spillOffset));
        else if (s.isWide) out.push_back(std::to_string(s.regHigh) + ":" + std::to_string(s.reg));
        else out.push_back(std::to_string(s.reg));
    }
    if (spill) *spill = JitVmPpc32::spillAreaBytes(slots);
    return out;
}

// One-word slots take r14 to r21 and wide slots the three pairs from r22 to r27. Neither kind
// borrows from the other: in wnwww the fourth wide slot is spilled although r15 to r21 are free.
// Spilled slots are packed in slot order, 4 bytes for one word and 8 for a wide slot.
TEST(AllocationPpc32, RegistersThenSpillOffsetsInSlotOrder) {
    struct Case {
        std::string kinds;
        std::vector<std::string> places;
        int32_t spill;
        int32_t frame;
    };
    // The frames here are 80 bytes plus the spill area, rounded up to a multiple of 8: 4 bytes of
    // spill make 84 and so 88, 12 make 92 and so 96. In the row of sixteen wide slots, three get
    // pairs and thirteen are spilled, which is 13 * 8 = 104 bytes and a frame of 184.
    const std::vector<Case> cases = {
        {"nnnnnnnnn", {"14", "15", "16", "17", "18", "19", "20", "21", "@0"}, 4, 88},
        {"wnwww", {"22:23", "14", "24:25", "26:27", "@0"}, 8, 88},
        {"wwwwwwwwwwwwwwww",
         {"22:23", "24:25", "26:27", "@0", "@8", "@16", "@24", "@32", "@40", "@48", "@56", "@64", "@72", "@80", "@88", "@96"},
         104, 184},
        // A wide slot is not moved to an offset that is a multiple of 8.
        {"nnnnnnnnwwwnw", {"14", "15", "16", "17", "18", "19", "20", "21", "22:23", "24:25", "26:27", "@0", "@4"}, 12, 96},
        {"nn", {"14", "15"}, 0, 80},
    };
    for (const Case& c : cases) {
        int32_t spill = -1;
        EXPECT_EQ(places(c.kinds, &spill), c.places) << c.kinds;
        EXPECT_EQ(spill, c.spill) << c.kinds;
        EXPECT_EQ(JitVmPpc32::frameSizeFor(spill), c.frame) << c.kinds;
    }
}

// Kind marks as text: w wide, o object, O owned object, S owned string, - none.
std::string kinds(const std::vector<int32_t>& code, const std::vector<VxTest::JitPpc::Constant>& constants, int32_t locals) {
    auto f = function(code, constants, 0, locals);
    SlotList slots(static_cast<size_t>(locals));
    EXPECT_TRUE(JitVmPpc32::classifySlots(*f, slots));
    // The string pass comes second because it depends on the marks of the first: a slot already
    // found wide does not become a string when a string constant is stored into it.
    JitVmPpc32::classifyStringSlots(*f, slots);
    std::string text;
    for (const SlotInfo& s : slots) {
        std::string k;
        if (s.isWide) k += "w";
        if (s.isObject) k += "o";
        if (s.isLocalObject) k += "O";
        // Both flags are needed for an S, so a slot marked as a string without owning it would
        // show as having no string mark.
        if (s.isString && s.isLocalString) k += "S";
        // Each slot ends with one space, also the last, and the test below counts these spaces to
        // learn the number of locals.
        text += (k.empty() ? "-" : k) + " ";
    }
    return text;
}

// The order of the code decides some marks. A property read marks its slot as an object unless an
// earlier += has made it wide, so the same two operations give w in one order and wo in the other.
// An unsupported form, such as the object of three, ends the walk without failing it:
// classifySlots still returns true and the store after it leaves slot 2 unmarked.
TEST(ClassificationPpc32, KindsFromTheCode) {
    struct Case {
        const char* what;
        std::vector<int32_t> code;
        std::vector<VxTest::JitPpc::Constant> constants;
        std::string kinds;
    };
    const std::vector<Case> cases = {
        {"-= makes wide, an empty array owns", {52, 0, 3, 0, 1, 0, 121, 0, 81}, {1.0}, "wO - "},
        {"+= before the property read", {1, 0, 120, 0, 160, 0, 1, 81}, {1.0, "x"}, "w - "},
        {"property read before +=", {160, 0, 1, 10, 1, 0, 120, 0, 81}, {1.0, "x"}, "wo - "},
        {"object of two into slot 2", {50, 1, 0, 51, 1, 2, 0, 51, 2, 3, 2, 81}, {1.0, "a", "b"}, "- - O "},
        {"object of three stops the walk", {50, 1, 0, 51, 1, 1, 0, 51, 1, 1, 0, 51, 1, 3, 2, 81}, {1.0, "a"}, "- - - "},
        {"string constant into a local", {1, 0, 3, 1, 81}, {"s"}, "- S "},
        {"string constant into a wide slot", {1, 0, 3, 0, 1, 1, 120, 0, 81}, {"s", 1.0}, "w - "},
        {"concatenation of a string slot", {1, 0, 3, 0, 2, 0, 1, 0, 20, 3, 1, 81}, {"s"}, "S S "},
        // One forward walk: slot 1 becomes a string after the concatenation that reads it.
        {"concatenation before its operand is a string", {2, 1, 1, 0, 20, 3, 2, 1, 0, 3, 0, 2, 0, 1, 0, 20, 3, 1, 81}, {"s"},
         "S S - "},
        {"substring of a string slot", {1, 0, 3, 0, 2, 0, 1, 1, 1, 1, 71, 2, 2, 3, 1, 81}, {"s", 0.0, "substring"}, "S S "},
        // A direct call is walked instruction by instruction: its argument pushes are not read
        // as ops (the load of slot 121 would otherwise be a -= of slot 2).
        {"direct call", {4, 0, 2, 1, 1, 121, 2, 0, 70, 3, 81}, {"f"}, "- - - "},
    };
    for (const Case& c : cases) {
        // The expected text also gives the number of locals: "wO - " has two spaces and so two
        // slots.
        auto locals = static_cast<int32_t>(std::count(c.kinds.begin(), c.kinds.end(), ' '));
        EXPECT_EQ(kinds(c.code, c.constants, locals), c.kinds) << c.what;
    }
}

// The slot carries no string mark, so the answer comes from what follows the load. At offset 0 the
// load is followed by a read of the property length, which counts as a string use; at offset 4 the
// same load is followed by a read of size, which does not.
TEST(ClassificationPpc32, StringUses) {
    auto f = function({2, 0, 60, 1, 2, 0, 60, 2, 80}, {"s", "length", "size"}, 0, 1);
    SlotList slots(1);
    EXPECT_TRUE(JitVmPpc32::isStringUseAt(*f, slots, 0));
    EXPECT_FALSE(JitVmPpc32::isStringUseAt(*f, slots, 4));
}

}  // namespace
