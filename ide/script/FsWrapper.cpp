#include "ide/script/FsWrapper.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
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

Ref<String> FsWrapper::resolve(const StringRef& path) const {
    return ScriptFolderPath::resolve(context->baseDir, path, "Fs");
}

ScriptValue FsWrapper::invokeStatic(int32_t methodIndex, const Args& args) {
    VX_FRAME();
    if (methodIndex < 0 || methodIndex > 3) return ScriptValue::voidValue();
    Ref<String> full = resolve(args.empty() ? String::empty() : args[0].asString());
    if (!full) return methodIndex == 0 ? ScriptValue::ofString(String::empty()) : ScriptValue::ofBool(false);
    switch (methodIndex) {
        case 0: return ScriptValue::ofString(readAll(full));
        case 1: return ScriptValue::ofBool(writeAll(full, args.size() > 1 ? args[1].asString() : String::empty()));
        case 2: return ScriptValue::ofBool(Vx::IO::File(full).exists());
        default: {
            Vx::IO::File file(full);
            return ScriptValue::ofBool(file.exists() && file.deleteFile());
        }
    }
}

Ref<String> FsWrapper::readAll(const StringRef& fullPath) {
    if (!Vx::IO::File(fullPath).exists()) return String::empty();
    try {
        Ref<Vx::Lang::Array<uint8_t>> bytes = Vx::IO::readBytesFromFile(fullPath);
        return String::orEmpty(String::fromBytes(*bytes, VX_STR("UTF-8")));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        (VX_STR("[vxs] Fs.readText failed: ") + e.message())->println();
        return String::empty();
    }
}

bool FsWrapper::writeAll(const StringRef& fullPath, const StringRef& text) {
    try {
        Vx::IO::AtomicFileWriter::replaceContents(fullPath, String::orEmpty(text));
        return true;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        (VX_STR("[vxs] Fs.writeText failed: ") + e.message())->println();
        return false;
    }
}

}  // namespace RiDir::Script
