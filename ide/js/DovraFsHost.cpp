#include "ide/js/DovraFsHost.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "ide/js/ConfinedPath.h"
#include "ide/js/HostArgs.h"
#include "ide/js/ScriptBytes.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

DovraFsHost::DovraFsHost(const Ref<String>& rootDir) : rootDir(rootDir ? rootDir : String::empty()) {}

std::optional<JsValue> DovraFsHost::getProperty(const Ref<String>&) { return std::nullopt; }

void DovraFsHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraFsHost::listPropertyNames() { return HostArgs::names({}); }

std::optional<JsValue> DovraFsHost::invokeMethod(const Ref<String>& name, const Args& args) {
    VX_FRAME();
    if (HostArgs::is(name, "read")) {
        Ref<String> path = resolve(args);
        return JsValue::fromString(readAll(path));
    }
    if (HostArgs::is(name, "write")) {
        Ref<String> path = resolve(args);
        writeAll(path, HostArgs::text(args, 1, String::empty()));
        return std::nullopt;
    }
    if (HostArgs::is(name, "exists")) {
        Ref<String> path = resolve(args);
        return JsValue::fromBool(Vx::make<Vx::IO::File>(path)->exists());
    }
    HostArgs::noMethod("dovra.fs", name);
}

Ref<String> DovraFsHost::join(const Ref<String>& base, const Ref<String>& path) {
    if (String::isNullOrEmpty(base) || base->endsWith(VX_STR("/")) || base->endsWith(VX_STR(":"))) return base + path;
    return String::concat({base.get(), VX_STR("/").get(), path.get()});
}

Ref<String> DovraFsHost::resolve(const Args& args) const {
    if (args.empty()) VX_FAIL("dovra.fs: missing path argument");
    Ref<String> text = HostArgs::text(args, 0, String::empty());
    if (text->isEmpty()) VX_FAIL("dovra.fs: empty path");
    if (hasVolumeOrAbsolute(text))
        VX_FAIL(String::concat({VX_STR("dovra.fs: refusing absolute path '").get(), text.get(), VX_STR("'").get()}));
    if (hasParentTraversal(text))
        VX_FAIL(String::concat({VX_STR("dovra.fs: refusing '..' path '").get(), text.get(), VX_STR("'").get()}));
    Ref<String> full = join(rootDir, text);
    if (!ConfinedPath::isInside(rootDir, full))
        VX_FAIL(String::concat({VX_STR("dovra.fs: refusing path that leads outside the extension folder '").get(),
                                text.get(), VX_STR("'").get()}));
    return full;
}

bool DovraFsHost::hasVolumeOrAbsolute(const Ref<String>& path) {
    return path && (path->startsWith(VX_STR("/")) || path->indexOf(VX_STR(":")) >= 0);
}

bool DovraFsHost::hasParentTraversal(const Ref<String>& path) { return path && path->indexOf(VX_STR("..")) >= 0; }

Ref<String> DovraFsHost::readAll(const Ref<String>& path) {
    VX_FRAME();
    auto file = Vx::make<Vx::IO::File>(path);
    if (!file->exists()) VX_FAIL(String::concat({VX_STR("dovra.fs.read: not found: ").get(), path.get()}));
    Ref<Vx::Lang::Array<uint8_t>> bytes = Vx::IO::readBytesFromFile(path);
    // Every byte kept: text read and written back unchanged is the same file.
    return ScriptBytes::toText(bytes, VX_STR("dovra.fs.read: ") + path);
}

void DovraFsHost::writeAll(const Ref<String>& path, const Ref<String>& text) {
    VX_FRAME();
    Vx::IO::AtomicFileWriter::replaceContents(path, text ? text : String::empty());
}

}  // namespace RiDir::Js
