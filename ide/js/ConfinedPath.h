// RiDir::Js::ConfinedPath: the one way the script hosts open a file that a script names in its
// extension's folder or beyond it (a form document, a form's picture, a bitmap's source).
//
// The host joins the script's path to the folder as a plain open would take it. What that
// names beneath the folder is opened through the folder's descriptor (Vx::IO::ConfinedFolder),
// links followed while they stay inside by real path, so the file found inside is the file
// read, even while another process swaps a folder for a link to the outside. What leads out is
// the user's file: where the host allows it at all, it is opened by name, and only once the
// extension holds "system.read".
#pragma once

#include <string>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/String.h"

namespace RiDir::Js {

class ConfinedPath : public Vx::Lang::Object {
    VX_OBJECT(ConfinedPath, "RiDir.Js.ConfinedPath", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Descriptor = Vx::IO::ConfinedFolder::Descriptor;

    // Opens for reading the regular file that `path` names beneath `folder` (an empty folder is
    // the working folder); 0 or the errno: ConfinedFolder::outside for a path that leads out,
    // ENOENT when nothing is there (also when the folder itself is not), EISDIR for a folder.
    static int openInside(const StringRef& folder, const StringRef& path, Descriptor& file);
    // The same, but a path that leads out of the folder (every path, when the folder is empty)
    // is opened by name once the extension holds "system.read"; without it the permission
    // checker's refusal is raised and nothing is opened.
    static int openForReading(const StringRef& folder, const StringRef& path, const StringRef& extensionName,
                              Descriptor& file);
    // Raises "Failed to read file '<path>': <why>".
    [[noreturn]] static void failRead(const StringRef& path, int error);

    // The real form of a path that may not exist yet: the nearest existing ancestor resolved,
    // the rest appended as written.
    static std::string realPathOf(const std::string& path);
};

}  // namespace RiDir::Js
