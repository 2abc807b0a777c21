/*
 * Checks how an Any turns its content into text and into a 32-bit hash, for primitives, objects
 * and null. The primitive cases build a value with a typed factory or from a raw tag and payload,
 * then compare both results with a table. Object cases go through the toString and hash of the
 * object held. Tags that name no primitive type must raise from both operations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/lang/Any.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

// Both overrides return fixed values, so a result made by Any itself would show.
class Named : public Object {
    VX_OBJECT(Named, "Demo.Named", Object)
public:
    Ref<String> toString() const override { return VX_STR("named"); }
    int32_t hash() const override { return 4242; }
};

}  // namespace

TEST(AnyValue, PrimitivesPrintAndHashThroughTheirValueType) {
    struct Case {
        Any value;
        const char* text;
        int32_t hash;
    };
    // 64-bit integers hash as high half xor low half: 4294967296 has halves 1 and 0, giving 1, and
    // -1 has equal halves, giving 0. UInt 4294967295 keeps its bits and becomes -1, 2.75 loses its
    // fraction and gives 2, and a NaN prints without its sign.
    const std::vector<Case> cases = {
        {Any::ofByte(-128), "-128", -128},
        {Any::ofUByte(255), "255", 255},
        {Any::ofShort(-1), "-1", -1},
        {Any::ofUShort(65), "65", 65},
        {Any::ofInt(-2147483647 - 1), "-2147483648", -2147483647 - 1},
        {Any::ofUInt(4294967295u), "4294967295", -1},
        {Any::ofLong(-1), "-1", 0},
        {Any::ofLong(4294967296LL), "4294967296", 1},
        {Any::ofULong(18446744073709551615ull), "18446744073709551615", 0},
        {Any::ofFloat(0.1f), "0.1", 0},
        {Any::ofFloat(2.75f), "2.75", 2},
        {Any::ofDouble(1234567.0), "1.23457e+06", 1234567},
        {Any::ofDouble(-std::nan("")), "nan", 0},
        {Any::ofDouble(1e10), "1e+10", -1},
        {Any::ofBool(true), "true", 1},
        {Any::ofBool(false), "false", 0},
        // A nullable primitive that holds a value prints the value.
        {Any::raw(160 | anyTagNullable, 7), "7", 7},
        // Only bit 0 of a Bool payload counts.
        {Any::raw(192, 0xFE), "false", 0},
        // A null nullable primitive.
        {Any::raw(164 | anyTagNullable | anyTagNull, 0), "null", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toString()->toStdString(), c.text) << "tag " << c.value.tag();
        EXPECT_EQ(c.value.hash(), c.hash) << "tag " << c.value.tag();
    }
}

TEST(AnyValue, ObjectsUseTheirOwnOperations) {
    Any named(make<Named>());
    EXPECT_EQ(named.toString()->toStdString(), "named");
    EXPECT_EQ(named.hash(), 4242);
    Any text(Ref<Object>(String::fromUtf8("abc")));
    EXPECT_EQ(text.toString()->toStdString(), "abc");
    // 104609 equals 97 + 98 * 32 + 99 * 1024, built from the codes of a, b and c.
    EXPECT_EQ(text.hash(), 104609);
    Any null;
    EXPECT_EQ(null.toString()->toStdString(), "null");
    EXPECT_EQ(null.hash(), 0);
}

TEST(AnyValue, InvalidPrimitiveTagRaises) {
    for (uint16_t tag : {uint16_t(1), uint16_t(136), uint16_t(196), uint16_t(200), uint16_t(0x8000)}) {
        Any bad = Any::raw(tag, 0);
        try {
            bad.toString();
            // Non-fatal, so hash and the remaining tags are still checked.
            ADD_FAILURE() << "toString of tag " << tag;
        } catch (Raised<Exception>& e) {
            EXPECT_EQ(e.message()->toStdString(), "Invalid primitive type");
        }
        try {
            bad.hash();
            ADD_FAILURE() << "hash of tag " << tag;
        } catch (Raised<Exception>& e) {
            EXPECT_EQ(e.message()->toStdString(), "Invalid primitive type");
        }
    }
}
