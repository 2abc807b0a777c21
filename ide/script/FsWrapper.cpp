/*
 * Turns numbered static calls from a script into file operations in ScriptFolderPath, each rooted
 * at the context's baseDir. describe sets the numbering that invokeStatic switches on, so the two
 * must change together. Reads and writes pass through a helper that logs a failure; exists and
 * remove hand back the bare outcome.
 */
#include "ide/script/FsWrapper.h"

#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/script/ScriptFolderPath.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptValue;

Ref<Vx::Script::ScriptClassDesc> FsWrapper::describe() {
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Fs"));
    desc->addStatic("readText", "(path: String)", "String");
    desc->addStatic("writeText", "(path: String, text: String)", "Bool");
    desc->addStatic("exists", "(path: String)", "Bool");
    desc->addStatic("remove", "(path: String)", "Bool");
    return desc;
}

ScriptValue FsWrapper::invokeStatic(int32_t methodIndex, const Args& args) {
    VX_FRAME();
    // A missing argument becomes an empty string, so the cases below can use path without checking
    // the count.
    Ref<String> path = args.empty() ? String::empty() : args[0].asString();
    switch (methodIndex) {
        case 0: return ScriptValue::ofString(readText(path));
        case 1: return ScriptValue::ofBool(writeText(path, args.size() > 1 ? args[1].asString() : String::empty()));
        case 2: return ScriptValue::ofBool(ScriptFolderPath::exists(context->baseDir, path, "Fs").done());
        case 3: return ScriptValue::ofBool(ScriptFolderPath::remove(context->baseDir, path, "Fs").done());
        default: return ScriptValue::voidValue();
    }
}

Ref<String> FsWrapper::readText(const StringRef& path) const {
    VX_FRAME();
    std::string bytes;
    ScriptFolderPath::Answer answer = ScriptFolderPath::readBytes(context->baseDir, path, "Fs", bytes);
    // Only the Failed outcome prints a line here; any other unfinished outcome passes on quietly
    // to the empty answer.
    if (answer.outcome == ScriptFolderPath::Outcome::Failed)
        Vx::Lang::LogLine::print(VX_STR("[vxs] Fs.readText failed: ") + answer.reason);
    // A script gets the same "" for an unreadable file as for an empty one; exists helps tell them
    // apart.
    if (!answer.done()) return String::empty();
    return String::fromUtf8(bytes);
}

bool FsWrapper::writeText(const StringRef& path, const StringRef& text) const {
    VX_FRAME();
    ScriptFolderPath::Answer answer = ScriptFolderPath::writeText(context->baseDir, path, text, "Fs");
    if (answer.outcome == ScriptFolderPath::Outcome::Failed)
        Vx::Lang::LogLine::print(VX_STR("[vxs] Fs.writeText failed: ") + answer.reason);
    return answer.done();
}

}  // namespace RiDir::Script
