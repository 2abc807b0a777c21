/*
 * Turns a console call into one text and writes it out. invokeMethod() checks the name, joins the
 * arguments and passes the text to the sink and then to the log. The level is not written, so
 * "log" and "error" give the same output. Reading a property gives no value, and setting one has
 * no effect.
 */
#include "ide/js/ScriptConsoleHost.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/js/HostArgs.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

std::optional<JsValue> ScriptConsoleHost::getProperty(const Ref<String>&) { return std::nullopt; }

void ScriptConsoleHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> ScriptConsoleHost::listPropertyNames() { return HostArgs::names({}); }

std::optional<JsValue> ScriptConsoleHost::invokeMethod(const Ref<String>& name, const std::vector<JsValue>& args) {
    VX_FRAME();
    if (!HostArgs::is(name, "log") && !HostArgs::is(name, "warn") && !HostArgs::is(name, "error") &&
        !HostArgs::is(name, "info") && !HostArgs::is(name, "debug"))
        HostArgs::noMethod("console", name);
    Vx::Lang::StringBuilder line;
    for (size_t i = 0; i < args.size(); i++) {
        // The space goes before each argument but the first, so ("a", "b") gives "a b" with none
        // at the end; no arguments give an empty text.
        if (i > 0) line.add(VX_STR(" "));
        line.add(HostArgs::text(args, i, String::empty()));
    }
    Ref<String> text = line.toString();
    if (sink) sink(text);
    Vx::Lang::LogLine::printLines(text);
    return std::nullopt;
}

}  // namespace RiDir::Js
