// JsArray::splice: removed elements into the result, items inserted in their place, bounds
// raised as the index exception.
#include <gtest/gtest.h>

#include "foundation/lang/Exception.h"
#include "javascript/runtime/JsArray.h"

namespace {

using Vx::Js::JsArray;
using Vx::Js::JsValue;

std::string text(const JsArray& array) { return JsValue::arrayToString(array)->toStdString(); }

void fill(JsArray& array, std::initializer_list<const char*> items) {
    for (const char* item : items) array.push(JsValue::fromString(Vx::Lang::String::fromUtf8(item)));
}

TEST(ArraySplice, RemovesAndInserts) {
    JsArray array;
    fill(array, {"a", "b", "c", "d"});
    JsArray removed;
    std::vector<JsValue> items{JsValue::fromString(VX_STR("x"))};
    // Starting at index 1, two elements move to `removed` and "x" takes their place.
    array.splice(1, 2, &items, removed);
    EXPECT_EQ(text(removed), "b,c");
    EXPECT_EQ(text(array), "a,x,d");

    JsArray none;
    // A start equal to the length is allowed, and a null item list inserts nothing.
    array.splice(3, 0, nullptr, none);
    EXPECT_EQ(none.length(), 0);
    EXPECT_EQ(text(array), "a,x,d");
    std::vector<JsValue> two{JsValue::fromInt(1), JsValue::fromInt(2)};
    array.splice(0, 0, &two, none);
    EXPECT_EQ(text(array), "1,2,a,x,d");

    // The array now has five elements: 6 lies past the end, 4 + 2 = 6 reaches beyond it, and -1 is
    // not counted from the end as a script's negative index would be.
    EXPECT_THROW(array.splice(6, 0, nullptr, none), Vx::RaisedBase);
    EXPECT_THROW(array.splice(4, 2, nullptr, none), Vx::RaisedBase);
    EXPECT_THROW(array.splice(-1, 1, nullptr, none), Vx::RaisedBase);
    // The refused calls must leave the array as it was.
    EXPECT_EQ(text(array), "1,2,a,x,d");
}

}  // namespace
