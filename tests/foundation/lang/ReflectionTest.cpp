/*
 * Checks how objects expose their fields at run time: printing them, watching one for changes,
 * reading and writing them by index, and looking up class descriptions by name. Sample is the main
 * subject; it hands out its own slots through vxProperties(), so a write made through PropertyInfo
 * shows up in sample->fields. The printing and watching calls report on standard output, which
 * outputOf captures as lines, while messageOf turns a raised exception into its message and, on
 * request, its first frame.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/lang/Annotation.h"
#include "foundation/lang/ClassRef.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/KeyNotFoundException.h"
#include "foundation/lang/Long.h"
#include "foundation/lang/ObjectHelper.h"
#include "foundation/lang/PropertyInfo.h"
#include "foundation/lang/Runnable.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

// A class that offers its fields to reflection.
class Sample : public Object {
    VX_OBJECT(Sample, "Demo.Sample", Object)
public:
    // The tests use this count as the first index past the end, and printDebug reports it, so
    // adding a slot means changing the expected lines and the cases with index 15 too.
    static constexpr int32_t fieldCount = 15;
    // The method is const but PropertyArray takes a mutable pointer, hence the cast. The slots are
    // the object's own, not copies.
    PropertyArray vxProperties() const noexcept override { return {const_cast<PropertySlot*>(fields), fieldCount}; }

    // The tests pick slots by position, so the order matters: 0 is a plain Int, 1 a Long, 2 a
    // String, 3 a null object, and 4 and 14 are nullable Ints, the first null and the second
    // holding 5.
    PropertySlot fields[fieldCount] = {
        PropertySlot(Any::ofInt(7)),
        PropertySlot(Any::ofLong(-1)),
        PropertySlot(Any(String::fromUtf8("hi"))),
        PropertySlot(),
        PropertySlot(Any::raw(static_cast<uint16_t>(AnyTag::Int) | anyTagNullable | anyTagNull, 0)),
        PropertySlot(Any::ofBool(true)),
        PropertySlot(Any::ofDouble(1.5)),
        PropertySlot(Any::ofFloat(2.5f)),
        PropertySlot(Any::ofUShort(65535)),
        PropertySlot(Any::ofByte(-3)),
        PropertySlot(Any::ofUInt(4000000000u)),
        PropertySlot(Any::ofULong((uint64_t{1} << 32) | 2)),
        PropertySlot(Any::ofShort(-2)),
        PropertySlot(Any::ofUByte(200)),
        PropertySlot(Any::raw(static_cast<uint16_t>(AnyTag::Int) | anyTagNullable, 5)),
    };
};

class Bare : public Object {
    VX_OBJECT(Bare, "Demo.Bare", Object)
};
// Derives from Bare so that a test can store it in a field that already holds a Bare.
class BareChild : public Bare {
    VX_OBJECT(BareChild, "Demo.BareChild", Bare)
};

class Job : public Object, public Runnable {
    VX_OBJECT(Job, "Demo.Job", Object)
    VX_IMPLEMENTS()
public:
    void run() override {}
};

std::string address(const void* p) {
    // The longest 64-bit pointer printed by the GNU C library is 0x and 16 digits, 18 characters
    // plus the terminator, so 32 is enough.
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

template <class Body>
std::vector<std::string> outputOf(Body&& body) {
    testing::internal::CaptureStdout();
    body();
    std::string text = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text ended by a newline becomes a line: "a\nb" would give just "a". An empty line
    // between two newlines is kept as an empty string.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

template <class Body>
std::string messageOf(Body&& body, std::string* item = nullptr) {
    try {
        body();
    } catch (Raised<Exception>& e) {
        // The item is written only if something was raised with at least one frame; otherwise the
        // caller's string keeps its old value.
        if (item && e->frameCount() > 0) *item = e->frameAt(0)->toStdString();
        return e.message()->toStdString();
    }
    return "(nothing raised)";
}

const char* const frameLine = "==========================";

}  // namespace

TEST(ObjectHelper, IdentityEqualsAndHash) {
    auto a = make<Bare>();
    auto b = make<Bare>();
    EXPECT_TRUE(ObjectHelper::equals(a.get(), a.get()));
    EXPECT_FALSE(ObjectHelper::equals(a.get(), b.get()));
    EXPECT_TRUE(ObjectHelper::equals(nullptr, nullptr));
    EXPECT_FALSE(ObjectHelper::equals(a.get(), nullptr));
    // Null equals null above, so null also needs one fixed hash.
    EXPECT_EQ(ObjectHelper::hash(nullptr), 0);
    EXPECT_EQ(ObjectHelper::hash(a.get()), a->hash());
}

TEST(ObjectHelper, PrintDebugOfNullAndOfAnObjectWithoutFields) {
    EXPECT_EQ(outputOf([] { ObjectHelper::printDebug(static_cast<const Object*>(nullptr)); }),
              (std::vector<std::string>{frameLine, "Object info", "Ptr: " + address(nullptr), "Class: (none)", frameLine}));
    auto bare = make<Bare>();
    EXPECT_EQ(outputOf([&] { ObjectHelper::printDebug(bare); }),
              (std::vector<std::string>{frameLine, "Object info", "Ptr: " + address(bare.get()), "Class: Demo.Bare",
                                        "Ref count: 1", "Prop ref count: 0", "Properties: 0",
                                        "  (property array is NULL)", frameLine}));
    // Seen through the interface, Ptr is the address of the Runnable part of the Job. The object's
    // own address appears on the implementation line, and no property section is printed.
    Ref<Runnable> job = make<Job>();
    EXPECT_EQ(outputOf([&] { ObjectHelper::printDebug(job); }),
              (std::vector<std::string>{frameLine, "Object info", "Ptr: " + address(job.get()), "Class: Demo.Job",
                                        "Ref count: 1", "Prop ref count: 0",
                                        "Interface -> implementation " + address(job->vxObject()), frameLine}));
}

TEST(ObjectHelper, PrintDebugShowsEveryKindOfField) {
    auto sample = make<Sample>();
    const Object* text = sample->fields[2].object();
    auto lines = outputOf([&] { ObjectHelper::printDebug(sample); });
    // The raw column shows the eight value bytes in memory order, lowest first: the ULong with 1
    // in its high half and 2 in its low half prints 0200000001000000. Signed values are
    // sign-extended, so the Byte -3 prints fdffffffffffffff. In the flags, a nullable Int is a0 +
    // 1 = a1, and a null one is a0 + 3 = a3.
    std::vector<std::string> expected = {
        frameLine,
        "Object info",
        "Ptr: " + address(sample.get()),
        "Class: Demo.Sample",
        "Ref count: 1",
        "Prop ref count: 0",
        "Properties: 15",
        "  [ 0] flags=0x00a0 raw=0700000000000000 int=7",
        "  [ 1] flags=0x00b0 raw=ffffffffffffffff long hi=4294967295 lo=4294967295",
        "  [ 2] flags=0x0000 raw=" + std::string() /* address bytes, checked below */,
        "  [ 3] flags=0x0000 raw=0000000000000000 object=NULL",
        "  [ 4] flags=0x00a3 raw=0000000000000000 (null primitive)",
        "  [ 5] flags=0x00c0 raw=0100000000000000 bool=true",
        "  [ 6] flags=0x00b8 raw=000000000000f83f double=1.500000",
        "  [ 7] flags=0x00a8 raw=0000204000000000 float=2.500000",
        "  [ 8] flags=0x0094 raw=ffff000000000000 ushort=65535",
        "  [ 9] flags=0x0080 raw=fdffffffffffffff byte=-3",
        "  [10] flags=0x00a4 raw=00286bee00000000 uint=4000000000",
        "  [11] flags=0x00b4 raw=0200000001000000 ulong hi=1 lo=2",
        "  [12] flags=0x0090 raw=feffffffffffffff short=-2",
        "  [13] flags=0x0084 raw=c800000000000000 ubyte=200",
        "  [14] flags=0x00a1 raw=0500000000000000 int=5",
        frameLine,
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); i++) {
        if (i == 9) continue;
        EXPECT_EQ(lines[i], expected[i]);
    }
    std::string raw;
    // Builds the address bytes lowest first to match the raw column: an address of 0x1234 would
    // give 3412000000000000.
    for (int b = 0; b < 8; b++) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>((reinterpret_cast<uintptr_t>(text) >> (8 * b)) & 0xFF));
        raw += hex;
    }
    EXPECT_EQ(lines[9], "  [ 2] flags=0x0000 raw=" + raw + " object=" + address(text) + " Vx.Lang.String rc=1 prc=1 \"hi\"");
}

TEST(ObjectHelper, WatchRefusesOutOfRangeAndArmsOnAField) {
    auto sample = make<Sample>();
    auto bare = make<Bare>();
    struct Case {
        const Object* object;
        int32_t index;
        std::string line;
    };
    // Covers both ends of the range: -1 lies below it, and 15 is the first index past Sample's
    // slots. For Bare, which has no slots, even 0 is out of range.
    std::vector<Case> refusals = {
        {nullptr, 0, "[watch] refusing to arm: no class"},
        {sample.get(), -1, "[watch] refusing to arm: index -1 out of range for Demo.Sample (15 properties)"},
        {sample.get(), 15, "[watch] refusing to arm: index 15 out of range for Demo.Sample (15 properties)"},
        {bare.get(), 0, "[watch] refusing to arm: index 0 out of range for Demo.Bare (0 properties)"},
    };
    for (auto& c : refusals)
        EXPECT_EQ(outputOf([&] { ObjectHelper::watchProperty(c.object, c.index); }), std::vector<std::string>{c.line});

    auto lines = outputOf([&] { ObjectHelper::watchProperty(sample.get(), 0); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[watch] Demo.Sample[0] on object " + address(sample.get()));
    EXPECT_EQ(lines[1].rfind("[watch] check routine at ", 0), 0u);
    // Twelve bytes of the slot are shown. The tag a0 comes first, and the value 7 starts at byte
    // 8.
    EXPECT_EQ(lines[2], "[watch] armed on " + address(&sample->fields[0]) + " bytes=a00000000000000007000000");
    EXPECT_FALSE(ObjectHelper::checkWatch());
    // Storing 8 over 7 changes a watched byte. The check just before this shows that arming alone
    // doesn't count as a change.
    PropertyInfo(VX_STR("first"), 0, nullptr).setValue(sample, Any::ofInt(8));
    EXPECT_TRUE(ObjectHelper::checkWatch());
}

TEST(PropertyInfo, SetValueChecksTheFieldType) {
    auto sample = make<Sample>();
    // The class argument is null in each PropertyInfo made here, so the refusals below are decided
    // by what the field holds, not by a declared class.
    auto field = [](uint8_t index) { return make<PropertyInfo>(VX_STR("f"), index, nullptr); };
    std::string item;
    // An Int isn't widened to fit a Long field. The refused write leaves the field at -1, as the
    // read below confirms.
    EXPECT_EQ(messageOf([&] { field(1)->setValue(sample, Any::ofInt(3)); }, &item), "Failed to set property");
    EXPECT_EQ(item, "in Vx_Lang_PropertyInfo_setValue_0");
    EXPECT_EQ(field(1)->getValue(sample).asLong(), -1);

    field(0)->setValue(sample, Any::ofInt(42));
    Any value = field(0)->getValue(sample);
    EXPECT_EQ(value.tag(), static_cast<uint16_t>(AnyTag::Int));
    EXPECT_EQ(value.asLong(), 42);

    struct Refusal {
        uint8_t index;
        Any value;
    };
    // Primitive tags must agree in kind, and a plain field doesn't take a nullable value even when
    // it isn't null. Field 0 is read again after the loop to show that the refused writes left 42
    // in place.
    std::vector<Refusal> refusals = {
        {0, Any::raw(static_cast<uint16_t>(AnyTag::Int) | anyTagNullable, 1)},  // nullable into a plain Int
        {0, Any::ofUInt(1)},
        {0, Any(make<Bare>())},
        {2, Any::ofInt(1)},
        {2, Any(make<Bare>())},   // not a String
        {2, Any()},               // null
        {3, Any(make<Bare>())},   // the field holds null: no class to compare
    };
    for (auto& r : refusals)
        EXPECT_EQ(messageOf([&] { field(r.index)->setValue(sample, r.value); }), "Failed to set property") << int(r.index);
    EXPECT_EQ(field(0)->getValue(sample).asLong(), 42);

    // A nullable field takes both kinds and stays nullable.
    field(14)->setValue(sample, Any::ofInt(9));
    EXPECT_EQ(field(14)->getValue(sample).tag(), static_cast<uint16_t>(AnyTag::Int) | anyTagNullable);
    field(14)->setValue(sample, Any::raw(static_cast<uint16_t>(AnyTag::Int) | anyTagNullable | anyTagNull, 0));
    EXPECT_EQ(field(14)->getValue(sample).tag(), static_cast<uint16_t>(AnyTag::Int) | anyTagNullable | anyTagNull);

    // An object field takes an object of the held class, and releases what it held.
    Ref<Object> old(sample->fields[2].object());
    auto replacement = String::fromUtf8("there");
    field(2)->setValue(sample, Any(replacement));
    // The reference taken before the write keeps the old string alive for inspection. A count of 1
    // means that the field has let go, and the separate count of holding fields has dropped to 0.
    EXPECT_EQ(old->vxRefCount(), 1);
    EXPECT_EQ(PropertySlot::fieldHeldCount(old.get()), 0);
    EXPECT_EQ(PropertySlot::fieldHeldCount(replacement.get()), 1);
    EXPECT_EQ(field(2)->getValue(sample).object().get(), replacement.get());

    // Field 3 refused an object above because it held null. store() puts a Bare there directly,
    // which gives the field a class to compare with, and a BareChild then passes as a subclass.
    sample->fields[3].store(Any(make<Bare>()));
    field(3)->setValue(sample, Any(make<BareChild>()));
    EXPECT_STREQ(sample->fields[3].object()->classRecord().fullName(), "Demo.BareChild");
}

TEST(PropertyInfo, AccessorsAndFailures) {
    PropertyInfo empty;
    EXPECT_TRUE(empty.getName().isNull());
    EXPECT_EQ(empty.index, 0);
    std::string item;
    EXPECT_EQ(messageOf([&] { PropertyInfo(VX_STR("n"), 0, &Long::vxStaticClass()).getPropertyClassRef(); }, &item),
              "getClassRef() requires the binary to be compiled with -reflection");
    EXPECT_EQ(item, "in Vx_Lang_PropertyInfo_getPropertyClassRef_0");
    // The bound is the slot count of the object passed in, not anything known to the PropertyInfo:
    // index 0 is already outside Bare, and index 15 is the first outside Sample.
    EXPECT_EQ(messageOf([] { PropertyInfo(VX_STR("n"), 0, nullptr).getValue(make<Bare>()); }), "Array index out of bounds");
    EXPECT_EQ(messageOf([] { PropertyInfo(VX_STR("n"), 15, nullptr).getValue(make<Sample>()); }), "Array index out of bounds");
    EXPECT_EQ(messageOf([] { PropertyInfo(VX_STR("n"), 0, nullptr).getValue(Ref<Object>()); }), "Null reference: object");
}

TEST(ClassRef, RegistryReplacesAndMisses) {
    auto first = make<ClassRef>();
    first->className = VX_STR("Demo.Registered");
    auto second = make<ClassRef>();
    ClassRef::registerClassRef(VX_STR("Demo.Registered"), first);
    // The lookup uses a newly built string, so names match by content rather than by address.
    EXPECT_EQ(ClassRef::getClassRef(String::fromUtf8("Demo.Registered")).get(), first.get());
    ClassRef::registerClassRef(VX_STR("Demo.Registered"), second);
    EXPECT_EQ(ClassRef::getClassRef(VX_STR("Demo.Registered")).get(), second.get());
    EXPECT_EQ(first->toString()->toStdString(), "Demo.Registered");
    // Registering a ClassRef under a name doesn't write that name into it, so second still has no
    // class name.
    EXPECT_TRUE(second->getClassName().isNull());
    EXPECT_TRUE(second->getProperties().isNull());
    try {
        ClassRef::getClassRef(VX_STR("Demo.Missing"));
        FAIL() << "nothing raised";
    } catch (Raised<KeyNotFoundException>& e) {
        EXPECT_EQ(e.message()->toStdString(), "Key not found: Demo.Missing");
    }
}

TEST(ClassRef, GetClassRefFromAnyFailsForEveryValue) {
    const std::string reflection = "getClassRef() requires the binary to be compiled with -reflection";
    // Objects, plain primitives and nullable ones all end in the same error. The raw tags 161 and
    // 163 are a nullable Int and a null Int: 0xa0 + 1 and 0xa0 + 3.
    std::vector<Any> values = {Any(make<Bare>()),      Any(VX_STR("s")),  Any::ofInt(1),
                               Any::ofDouble(2),       Any::ofBool(true), Any::raw(161, 0),
                               Any::raw(163, 0),       Any::ofULong(1),   Any(make<Annotation>())};
    for (const Any& value : values) {
        std::string item;
        EXPECT_EQ(messageOf([&] { ClassRef::getClassRefFromAny(value); }, &item), reflection) << value.tag();
        EXPECT_EQ(item, "getClassRefFromAny");
    }
    // The payload is 0 each time, so the tag alone causes the refusal, which has a different
    // message from the one for valid kinds.
    for (uint16_t tag : {1, 0x88, 0xA2 + 0x100, 0xFF, 0x8C}) {
        std::string item;
        EXPECT_EQ(messageOf([&] { ClassRef::getClassRefFromAny(Any::raw(tag, 0)); }, &item), "Invalid primitive type") << tag;
        EXPECT_EQ(item, "getClassRefFromAny");
    }
    // An empty Any counts as a null object, so it raises the null reference error rather than the
    // one for an invalid tag.
    EXPECT_EQ(messageOf([] { ClassRef::getClassRefFromAny(Any()); }), "Null reference: value");
}
