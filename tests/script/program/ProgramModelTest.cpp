// The program model, types and host descriptions as the compiler and hosts rely on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/program/ScriptClassDesc.h"
#include "script/program/ScriptProgram.h"
#include "script/program/ScriptType.h"
#include "script/program/ScriptValueArray.h"
#include "script/program/ScriptWrapperClass.h"
#include "script/program/WrappedObject.h"

namespace {

using namespace Vx::Script;
using Vx::Lang::String;

}  // namespace

// Values keep their contents and their counts through the array's growth in place, removal
// from any position, an add of one of its own elements when it is full, and emptying (the
// sanitizer build sees a count lost or dropped twice).
TEST(ProgramModel, ValueArraysKeepTheirValues) {
    ScriptValueArray values;
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; i++) {
        const std::string text = "v" + std::to_string(i);
        // Every third value is an Int and the rest are Strings, so growth and removal handle both
        // kinds side by side: index 3 holds the Int 3, index 4 the text "v4".
        values.push_back(i % 3 ? ScriptValue::ofString(String::fromUtf8(text)) : ScriptValue::ofInt(i));
        expected.push_back(i % 3 ? text : std::to_string(i));
    }
    // Removed from the front, the back and between.
    for (size_t at : {size_t{0}, size_t{998}, size_t{500}, size_t{1}}) {
        // The order of the positions matters: 998 is the last index only once the front removal
        // has left 999 elements. After all four removals 996 remain, beginning "v1", 3, "v4".
        values.erase(at);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Full, then given one of its own elements, copied and then moved (what is left where it
    // was moved from is not looked at).
    auto fill = [&](size_t count) {
        while (values.size() < count) {
            values.push_back(ScriptValue::ofInt(-1));
            expected.push_back("-1");
        }
    };
    // Tops the array up from 996 to 1024 elements, and the add below makes it 1025.
    fill(1024);
    // The argument refers into the array itself, here to the Int 3, so it has to be read correctly
    // even if the add changes the storage it lives in.
    values.push_back(values[1]);
    expected.push_back(expected[1]);
    fill(2048);
    // Index 2 holds the String "v4", which must turn up whole at index 2048. The text is still in
    // expected[2], because only the value was moved, not its expected copy.
    values.push_back(std::move(values[2]));
    expected.push_back(expected[2]);
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < values.size(); i++)
        if (i != 2) { EXPECT_EQ(values[i].describe()->toStdString(), expected[i]) << i; }
    // The temporary takes over all the elements and releases them when this statement ends,
    // leaving the array empty.
    ScriptValueArray().swap(values);
    EXPECT_TRUE(values.empty());
}

TEST(ProgramModel, TypeKeysAndFamilies) {
    auto nested = ScriptType::mapOf(ScriptType::simple("String"), ScriptType::listOf(ScriptType::simple("Int")));
    // The key nests the element types' own keys and puts no space after the comma.
    EXPECT_EQ(nested->key(), "HashMap<String,List<Int>>");
    auto bareList = ScriptType::simple("List");
    EXPECT_EQ(bareList->key(), "List");
    EXPECT_TRUE(bareList->isList());
    auto nullable = ScriptType::simple("Int");
    nullable->nullable = true;
    // Nullability plays no part in sameAs, so Int? and Int count as the same type; a null argument
    // is answered with false.
    EXPECT_TRUE(nullable->sameAs(ScriptType::simple("Int").get()));
    EXPECT_FALSE(nullable->sameAs(nullptr));
    EXPECT_TRUE(ScriptType::simple("Float")->isDouble());
    EXPECT_TRUE(ScriptType::simple("Float")->isNumeric());
    for (const char* name : {"Bool", "String", "Void", "Null", "Point"}) EXPECT_FALSE(ScriptType::simple(name)->isNumeric()) << name;
    for (const char* name : {"Int", "UInt", "Short", "UShort", "Byte", "UByte"}) EXPECT_TRUE(ScriptType::simple(name)->isIntFamily());
    EXPECT_TRUE(ScriptType::simple("ULong")->isLongFamily());
}

// Classes are found by bare name or by the full namespace plus name, and methods through lookup,
// which answers host classes as well as script ones.
TEST(ProgramModel, FindClassAndLookup) {
    auto program = Vx::make<ScriptProgram>();
    program->namespaceName = VX_STR("acme.tools");
    auto host = Vx::make<ScriptClassInfo>(VX_STR("Json"), 0);
    host->isHost = true;
    auto parse = Vx::make<ScriptMethodInfo>(VX_STR("parse"), 0);
    parse->isStatic = true;
    host->addMethod(parse);
    program->classes.push_back(host);
    auto main = Vx::make<ScriptClassInfo>(VX_STR("Main"), 1);
    // The initializer sits in its own field with index -1 and is not added to the methods, which
    // is why the lookup of "<init>" below finds nothing.
    main->initMethod = Vx::make<ScriptMethodInfo>(VX_STR("<init>"), -1);
    main->addMethod(Vx::make<ScriptMethodInfo>(VX_STR("run"), 0));
    program->classes.push_back(main);
    EXPECT_EQ(program->findClass("Main"), main.get());
    EXPECT_EQ(program->findClass("acme.tools.Main"), main.get());
    // A qualified name must match the whole namespace, so its tail "tools" is not enough, and the
    // next check shows that case counts.
    EXPECT_EQ(program->findClass("tools.Main"), nullptr);
    EXPECT_EQ(program->findClass("acme.tools.main"), nullptr);
    program->namespaceName = String::empty();
    // With no namespace set, a prefix is not simply stripped off: "x.Main" stays unknown although
    // Main exists.
    EXPECT_EQ(program->findClass("x.Main"), nullptr);
    auto handle = program->lookup("Json", "parse");
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->isStatic);
    EXPECT_EQ(handle->classIndex, 0);
    EXPECT_FALSE(program->lookup("Main", "nope"));
    EXPECT_FALSE(program->lookup("Main", "<init>"));
    EXPECT_EQ(program->firstError()->toStdString(), "");
    EXPECT_EQ(main->fieldSlot("nope"), -1);
}

TEST(ProgramModel, FieldKindsAreSharedByEveryMethod) {
    ScriptClassInfo cls(VX_STR("P"), 0);
    cls.fieldTypes = {ScriptType::simple("Int"), ScriptType::simple("String"), ScriptType::simple("UByte")};
    cls.addMethod(Vx::make<ScriptMethodInfo>(VX_STR("a"), 0));
    cls.addMethod(Vx::make<ScriptMethodInfo>(VX_STR("b"), 1));
    cls.initMethod = Vx::make<ScriptMethodInfo>(VX_STR("<init>"), -1);
    // Called once the field types, both methods and the initializer are in place, since it hands
    // the flags to the methods the class has. Int and UByte give 1 and String gives 0, hence {1,
    // 0, 1}.
    cls.attachFieldKinds();
    ASSERT_NE(cls.methods[0]->fieldIntFlags, nullptr);
    EXPECT_EQ(*cls.methods[0]->fieldIntFlags, (std::vector<int32_t>{1, 0, 1}));
    // Compares the pointers and not the contents: the methods must refer to one shared vector,
    // where equal copies would fail.
    EXPECT_EQ(cls.methods[0]->fieldIntFlags, cls.methods[1]->fieldIntFlags);
    EXPECT_EQ(cls.methods[0]->fieldIntFlags, cls.initMethod->fieldIntFlags);
}

TEST(ProgramModel, HostDescriptions) {
    struct Case {
        const char* params;
        std::vector<std::string> keys;
        std::vector<bool> nullable;
    };
    const Case cases[] = {
        {"(start: Int, length: Int, scopeName: String)", {"Int", "Int", "String"}, {false, false, false}},
        {"(title: String?, width: Int)", {"String", "Int"}, {true, false}},
        {"(items: List<Int>)", {"List"}, {false}},
        {"()", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        // Parameter names are dropped, a trailing ? becomes the nullable flag and stays out of the
        // key, and List<Int> is reduced to plain List. Both "()" and an empty text give no types.
        auto types = ScriptClassDesc::parseSignature(c.params);
        ASSERT_EQ(types.size(), c.keys.size()) << c.params;
        for (size_t i = 0; i < types.size(); i++) {
            EXPECT_EQ(types[i]->key(), c.keys[i]);
            EXPECT_EQ(types[i]->nullable, c.nullable[i]);
        }
    }
    ScriptClassDesc desc(VX_STR("Mixed"));
    desc.addStatic("a", "()", "Void");
    desc.addMethod("b", "()", "Json");
    desc.addStatic("c", "()", "Int");
    // Static and instance methods share one list in the order they were added, so b is at index 1
    // between the two static ones.
    ASSERT_EQ(desc.methodCount(), 3);
    EXPECT_TRUE(desc.methods[0]->isStatic);
    EXPECT_FALSE(desc.methods[1]->isStatic);
    EXPECT_EQ(desc.methods[1]->returnType->key(), "Json");
    // A wrapper class that overrides nothing still answers: it has a placeholder name and no
    // methods, and calls with any index used here return void instead of failing.
    ScriptWrapperClass base;
    EXPECT_EQ(base.describe()->name->toStdString(), "Unnamed");
    EXPECT_EQ(base.describe()->methodCount(), 0);
    EXPECT_EQ(base.invokeStatic(3, {}).kind(), ScriptKind::VOID);
    WrappedObject target(VX_STR("X"), nullptr);
    EXPECT_EQ(base.invoke(target, 0, {}).kind(), ScriptKind::VOID);
}
