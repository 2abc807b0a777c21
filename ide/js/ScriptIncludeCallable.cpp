#include "ide/js/ScriptIncludeCallable.h"

#include <string>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/js/ConfinedPath.h"
#include "ide/js/DovraFsHost.h"
#include "ide/js/HostArgs.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Lang::String;

ScriptIncludeCallable::ScriptIncludeCallable(Vx::Js::JsRuntime* runtime, const Ref<String>& baseDir)
    : runtime(runtime), baseDir(baseDir ? baseDir : String::empty()) {}

std::optional<Vx::Js::JsValue> ScriptIncludeCallable::call(const std::vector<Vx::Js::JsValue>& args) {
    VX_FRAME();
    if (args.empty()) VX_FAIL("include() requires a path argument");
    Ref<String> path = HostArgs::text(args, 0, String::empty());
    if (path->isEmpty()) VX_FAIL("include(): empty path");
    if (path->indexOf(VX_STR("..")) >= 0 || path->startsWith(VX_STR("/")) || path->indexOf(VX_STR(":")) >= 0)
        VX_FAIL(String::concat({VX_STR("include(): unsafe path '").get(), path.get(), VX_STR("'").get()}));
    Ref<String> full = DovraFsHost::join(baseDir, path);
    if (!ConfinedPath::isInside(baseDir, full))
        VX_FAIL(String::concat({VX_STR("include(): unsafe path '").get(), path.get(), VX_STR("'").get()}));
    if (!Vx::make<Vx::IO::File>(full)->exists())
        VX_FAIL(String::concat({VX_STR("include(): file not found: ").get(), path.get()}));
    Ref<String> text = DovraFsHost::readAll(full);
    if (!text || text->isEmpty()) VX_FAIL(String::concat({VX_STR("include(): could not read: ").get(), path.get()}));
    if (depth_ >= maxDepth)
        VX_FAIL(String::fromUtf8("include(): nested deeper than " + std::to_string(maxDepth) + " files at '" +
                                 path->toStdString() + "'"));
    depth_++;
    try {
        runtime->run(text);
    } catch (...) {
        depth_--;
        throw;
    }
    depth_--;
    return std::nullopt;
}

}  // namespace RiDir::Js
