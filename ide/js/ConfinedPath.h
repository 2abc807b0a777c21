// RiDir::Js::ConfinedPath: whether a path that passed the textual checks (no absolute or
// volume path, no "..") really stays inside its folder once symbolic links are followed.
//
// The folder and the path are both resolved to real paths: the path itself when it exists,
// else its nearest existing ancestor with the rest appended, so a file about to be made inside
// a link that leads out is refused as well as one read through it.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir::Js {

class ConfinedPath : public Vx::Lang::Object {
    VX_OBJECT(ConfinedPath, "RiDir.Js.ConfinedPath", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // True when `path`, resolved, is `folder` resolved or lies beneath it; an empty folder
    // stands for the working folder.
    static bool isInside(const StringRef& folder, const StringRef& path);
    // The real form of a path that may not exist yet.
    static std::string realPathOf(const std::string& path);
};

}  // namespace RiDir::Js
