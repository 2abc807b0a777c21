/*
 * Runs another script file in the runtime it was given, while the including script waits. call()
 * tests the path as text, reads the file through a folder opened on baseDir, turns the bytes into
 * text and runs them, with a depth count that stops files from including each other without end.
 */
#include "ide/js/ScriptIncludeCallable.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/extensions/Extension.h"
#include "ide/js/DovraFsHost.h"
#include "ide/js/HostArgs.h"
#include "ide/js/ScriptBytes.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Lang::String;

// The runtime is held as a plain pointer, so it must still be alive at each call().
ScriptIncludeCallable::ScriptIncludeCallable(Vx::Js::JsRuntime* runtime, const Ref<String>& baseDir)
    : runtime(runtime), baseDir(baseDir ? baseDir : String::empty()) {}

std::optional<Vx::Js::JsValue> ScriptIncludeCallable::call(const std::vector<Vx::Js::JsValue>& args) {
    VX_FRAME();
    if (args.empty()) VX_FAIL("include() requires a path argument");
    Ref<String> path = HostArgs::text(args, 0, String::empty());
    if (path->isEmpty()) VX_FAIL("include(): empty path");
    // These are plain text tests: ".." is refused anywhere, so `a..b.js` fails just as `../b.js`
    // does, and ":" keeps out drive paths such as `C:x.js`.
    if (path->indexOf(VX_STR("..")) >= 0 || path->startsWith(VX_STR("/")) || path->indexOf(VX_STR(":")) >= 0)
        VX_FAIL(String::concat({VX_STR("include(): unsafe path '").get(), path.get(), VX_STR("'").get()}));
    Ref<Vx::IO::ConfinedFolder> folder = DovraFsHost::openFolder(baseDir, "include()");
    std::string raw;
    int error = folder->readBytes(path->view(), raw, Modules::Extensions::Extension::maxFileBytes);
    // The folder can still refuse a path that passed the text tests; the script gets the same
    // message for both.
    if (error == Vx::IO::ConfinedFolder::outside)
        VX_FAIL(String::concat({VX_STR("include(): unsafe path '").get(), path.get(), VX_STR("'").get()}));
    // ENOTDIR means that a part of the path used as a folder is none, as in `a.js/b.js`; for the
    // script that is also a missing file.
    if (error == ENOENT || error == ENOTDIR)
        VX_FAIL(String::concat({VX_STR("include(): file not found: ").get(), path.get()}));
    if (error != 0)
        DovraFsHost::failBeneath(error, folder, path, "include()", "folder", Modules::Extensions::Extension::maxFileBytes);
    Ref<String> text = ScriptBytes::toText(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(),
                                           VX_STR("include(): ") + path);
    if (!text || text->isEmpty()) VX_FAIL(String::concat({VX_STR("include(): could not read: ").get(), path.get()}));
    // depth_ counts the includes running now, so files included one after another do not add up.
    // The check stands before the increment, so a refused include leaves the count as it was.
    if (depth_ >= maxDepth)
        VX_FAIL(String::fromUtf8("include(): nested deeper than " + std::to_string(maxDepth) + " files at '" +
                                 path->toStdString() + "'"));
    depth_++;
    try {
        runtime->run(text);
    } catch (...) {
        // A script may catch the error and go on including, so the count must go back on this way
        // out too.
        depth_--;
        throw;
    }
    depth_--;
    return std::nullopt;
}

}  // namespace RiDir::Js
