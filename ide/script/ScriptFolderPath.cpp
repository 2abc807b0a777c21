#include "ide/script/ScriptFolderPath.h"

#include "ide/js/ConfinedPath.h"
#include "ide/script/SysWrapper.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;

namespace {

void refuse(const char* who, const char* reason, const Ref<String>& path) {
    String::concat({VX_STR("[vxs] ").get(), String::fromUtf8(who).get(), VX_STR(": ").get(), String::fromUtf8(reason).get(),
                    VX_STR(" '").get(), path.get(), VX_STR("'").get()})
        ->println();
}

}  // namespace

bool ScriptFolderPath::isAbsolute(const StringRef& path) {
    return path && (path->startsWith(VX_STR("/")) || path->indexOf(VX_STR(":")) >= 0);
}

Ref<String> ScriptFolderPath::join(const StringRef& folder, const StringRef& path) {
    Ref<String> base = String::orEmpty(folder);
    if (base->isEmpty() || base->endsWith(VX_STR("/")) || base->endsWith(VX_STR(":"))) return base + String::orEmpty(path);
    return String::concat({base.get(), VX_STR("/").get(), String::orEmpty(path).get()});
}

Ref<String> ScriptFolderPath::resolve(const StringRef& folder, const StringRef& path, const char* who) {
    if (String::isNullOrEmpty(path)) {
        String::concat({VX_STR("[vxs] ").get(), String::fromUtf8(who).get(), VX_STR(": empty path").get()})->println();
        return nullptr;
    }
    if (isAbsolute(path)) {
        refuse(who, "refusing absolute path", path);
        return nullptr;
    }
    if (path->indexOf(VX_STR("..")) >= 0 || (SysWrapper::isAmigaFamily() && path->indexOf(VX_STR("//")) >= 0)) {
        refuse(who, "refusing '..' path", path);
        return nullptr;
    }
    Ref<String> full = join(folder, path);
    // FIXME: one open beneath the folder's descriptor would also close the gap between this
    // check and the caller's use of the path.
    if (!Js::ConfinedPath::isInside(String::orEmpty(folder), full)) {
        refuse(who, "refusing path that leads outside the extension folder", path);
        return nullptr;
    }
    return full;
}

}  // namespace RiDir::Script
