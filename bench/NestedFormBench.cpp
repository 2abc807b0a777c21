// A form of scroll views nested one inside the other, as an extension's XML builds it: each
// level a scroll view holding a label of a few words above the next level, the innermost a
// label and a text field, in a window of 420 x 800 pixels with the IDE's font.
//
// NestedFormLayout/N lays the built form out again at a width that changes every time (420,
// then 421 pixels), so that every scroll view decides on its bar afresh, with N levels: 26 and
// 60 (under the 64 the form builder takes), against the same form of one level, the anchor. A
// layout must cost what the views cost, whatever the depth: under 50 ms for 60 levels.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/RatioReporter.h"
#include "foundation/lang/String.h"
#include "foundation/xml/XmlParser.h"
#include "ide/forms/FormBuilder.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/window/Window.h"

namespace {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

std::string nestedForm(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; i++) {
        open += "<ScrollView growY=\"1\"><VStack><Label text=\"Level " + std::to_string(i) +
                " of the form, with a few words\"/>";
        close = "</VStack></ScrollView>" + close;
    }
    return "<Form title=\"Nested\">" + open + "<Label text=\"innermost\"/><TextField id=\"name\"/>" + close + "</Form>";
}

void NestedFormLayout(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    Ref<Vx::Uix::Window> window = Vx::Uix::Window::openWindow(nullptr, nullptr, 0, 0, 420, 800);
    if (!window || !window->isOpen()) {
        state.SkipWithError("no offscreen window");
        return;
    }
    window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans"), 13);
    Vx::Xml::XmlParser parser(String::fromUtf8(nestedForm(depth)));
    auto builder = make<RiDir::Forms::FormBuilder>();
    RiDir::Forms::FormBuilder::ClickAction nothing = [](const Ref<Vx::Uix::View>&) { return true; };
    Ref<RiDir::Forms::FormBuildResult> form =
        builder->build(parser.parse(), nullptr, String::empty(), nothing, nothing,
                       [](const Ref<String>&) { return true; }, [](const Ref<String>&) { return true; },
                       [](const Ref<String>&, bool) { return true; });
    window->setRootView(form->root);
    window->layout();
    double width = 420;
    for (auto _ : state) {
        width = width == 420 ? 421 : 420;
        form->root->layout(0, 0, width, 800);
    }
    window->close();
}
BENCHMARK(NestedFormLayout)->Arg(1)->Arg(26)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return VxBench::runWithRatios(argc, argv,
                                  {{"NestedFormLayout/26/real_time", "NestedFormLayout/1/real_time"},
                                   {"NestedFormLayout/60/real_time", "NestedFormLayout/1/real_time"}});
}
