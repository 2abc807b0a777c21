// How dovra.form.open reads a form's title from its text and a size from a script value: the
// title is the first title attribute after the first "<Form" (so a document without one, such
// as a ViewTemplate, is titled by its caller), and a size is cut to 32 bits and then to its low
// 16 bits, a text never counting as a number.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ide/js/DovraFormHost.h"

namespace {

using RiDir::Js::DovraFormHost;
using Vx::Js::JsValue;
using Vx::Lang::String;

TEST(ScriptFormTexts, TheTitleIsTheFirstTitleAttributeAfterTheFormTag) {
    const struct {
        const char* text;
        const char* title;
    } cases[] = {
        {R"(<Form title="Settings"><Label text="x"/></Form>)", "Settings"},
        {R"(<Form><Label title="x"/></Form>)", "x"},
        {R"(<ViewTemplate title="Views"><Form/></ViewTemplate>)", ""},
        {R"(<ViewTemplate title="Views"/>)", ""},
        {R"(<Form title="">)", ""},
        {R"(<Form title="open)", ""},
        {R"(<Form title="a &amp; b">)", "a &amp; b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DovraFormHost::extractTitle(String::fromUtf8(c.text))->toStdString(), c.title) << c.text;
    EXPECT_EQ(DovraFormHost::extractTitle(nullptr)->toStdString(), "");
}

TEST(ScriptFormTexts, SizesKeepTheLow16BitsOfTheirWholeNumber) {
    const struct {
        JsValue value;
        double size;
    } cases[] = {
        {JsValue::fromNumber(300.7), 300},   {JsValue::fromNumber(-1), 65535},
        {JsValue::fromNumber(70000), 4464},  {JsValue::fromNumber(NAN), 0},
        {JsValue::fromNumber(1e12), 65535},  {JsValue::fromString(String::fromUtf8("300")), 0},
        {JsValue::fromBool(true), 0},        {JsValue::fromUndefined(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DovraFormHost::sizeOf(c.value), c.size) << c.value.debugString()->toStdString();
}

}  // namespace
