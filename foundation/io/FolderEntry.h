// Vx::IO::FolderEntry: one entry of a folder listing with the type the listing itself reports,
// so a walk over a tree need not ask the file system about every entry again. A symbolic link
// is a Link whatever it names; Unknown is for file systems whose listings carry no types.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::IO {

class FolderEntry : public Lang::Object {
    VX_OBJECT(FolderEntry, "Vx.IO.FolderEntry", Lang::Object)
public:
    enum class Type : uint8_t { Directory, RegularFile, Link, Other, Unknown };

    FolderEntry(Ref<Lang::String> path, Ref<Lang::String> name, Type type)
        : path(std::move(path)), name(std::move(name)), type(type) {}

    const Ref<Lang::String> path;  // the folder's path joined with the name
    const Ref<Lang::String> name;
    const Type type;
};

}  // namespace Vx::IO
