// RiDir::Script::ScriptFolderPath: the one way a script-language extension's paths are put in
// its folder, for its files (Fs) and its form documents (Dovra.open).
//
// A path is refused by its text first (empty; absolute or naming an Amiga volume; holding
// ".." anywhere; on the Amiga family holding "//", which names the parent folder there), then
// by where it really leads: the folder and the joined path are compared as real paths, so a
// link inside the folder that leads out is refused as well as a file about to be made through
// one.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir::Script {

class ScriptFolderPath : public Vx::Lang::Object {
    VX_OBJECT(ScriptFolderPath, "RiDir.Script.ScriptFolderPath", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // The path joined to the folder, or null after the line "[vxs] <who>: ..." saying why it
    // was refused. An empty folder is the IDE's working folder.
    static StringRef resolve(const StringRef& folder, const StringRef& path, const char* who);
    // Whether the path begins with "/" or names a volume (holds ":").
    static bool isAbsolute(const StringRef& path);
    // The folder and the path, with "/" between them unless the folder is empty or ends in
    // "/" or ":".
    static StringRef join(const StringRef& folder, const StringRef& path);
};

}  // namespace RiDir::Script
