// Core subcommands: how an exception collects its frames on the way out and how its trace
// prints.
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "tools/vxprobe/Probe.h"

namespace VxProbe {
namespace {

// Raises: the kind-1 frame.
class TraceParser : public Vx::Lang::Object {
    VX_OBJECT(TraceParser, "VxProbe.TraceDemo.Parser", Vx::Lang::Object)
public:
    static void parse(const Vx::Ref<Vx::Lang::String>& text) {
        VX_FRAME();
        VX_FAIL(VX_STR("Unexpected end of input after ") + text);
    }
};

// Passes on: the kind-0 frame.
class TraceLoader : public Vx::Lang::Object {
    VX_OBJECT(TraceLoader, "VxProbe.TraceDemo.Loader", Vx::Lang::Object)
public:
    static void load(const Vx::Ref<Vx::Lang::String>& text) {
        VX_FRAME();
        TraceParser::parse(text);
    }
};

// Raises through the two classes and prints the trace; the text to parse may be given.
int cmdTraceDemo(const std::vector<std::string>& args) {
    auto text = Vx::Lang::String::fromUtf8(args.empty() ? std::string("{\"a\":") : args[0]);
    try {
        TraceLoader::load(text);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e->printWithStackTrace();
    }
    return 0;
}

VXPROBE_COMMAND("trace-demo", "[TEXT]", cmdTraceDemo);

}  // namespace
}  // namespace VxProbe
