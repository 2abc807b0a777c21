// RiDir::Js::DovraFsHost: `dovra.fs`, the files of the extension's own folder. A script names
// files relative to that folder; absolute and volume paths and ".." are refused before anything
// on disk is touched, and the rest is opened beneath the folder's descriptor
// (Vx::IO::ConfinedFolder), so a symbolic link that leads out, dangling or not, is refused and
// a folder swapped for such a link meanwhile changes nothing.
//
// Text keeps its bytes both ways: a file is read as UTF-8 with invalid sequences kept as they
// are, and written back as the same bytes, through replace-file, so a failed write leaves the
// old file whole and reaches the script as an error. The class also carries the unconfined
// text operations behind `dovra.readFile` and `dovra.writeFile`, which check nothing: their
// caller checks the permission first.
#pragma once

#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class DovraFsHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraFsHost, "RiDir.Js.DovraFsHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    explicit DovraFsHost(const StringRef& rootDir);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    // The first argument, checked as text: the path beneath the folder.
    StringRef resolve(const Args& arguments) const;

    // The folder held open for the operations beneath it; raises "<who>: ..." when it cannot
    // be opened. An empty folder is the working folder.
    static Vx::Ref<Vx::IO::ConfinedFolder> openFolder(const StringRef& folder, const char* who);
    // Reading, writing and asking beneath a folder; `who` and `place` name the caller and the
    // folder in the errors ("<who>: refusing path that leads outside the <place> '<path>'",
    // "<who>.read: not found: <path>", "Failed to open file '<folder>/<path>' (mode rb): <why>",
    // "<who>: <folder>/<path> is larger than <maxBytes> bytes"); `maxBytes` bounds the read
    // (0: none), Extension::maxFileBytes for an extension's folder.
    static StringRef readBeneath(const Vx::Ref<Vx::IO::ConfinedFolder>& folder, const StringRef& path,
                                 const char* who, const char* place, int64_t maxBytes = 0);
    [[noreturn]] static void failBeneath(int error, const Vx::Ref<Vx::IO::ConfinedFolder>& folder,
                                         const StringRef& path, const char* who, const char* place,
                                         int64_t maxBytes = 0);
    static void writeBeneath(const Vx::Ref<Vx::IO::ConfinedFolder>& folder, const StringRef& path,
                             const StringRef& text, const char* who, const char* place);
    static bool existsBeneath(const Vx::Ref<Vx::IO::ConfinedFolder>& folder, const StringRef& path);

    // The whole file, every byte kept; `maxBytes` bounds it (0: none), Extension::maxFileBytes
    // for a file of an extension (a script).
    static StringRef readAll(const StringRef& path, int64_t maxBytes = 0);
    static void writeAll(const StringRef& path, const StringRef& text);
    static bool hasVolumeOrAbsolute(const StringRef& path);
    static bool hasParentTraversal(const StringRef& path);
    static StringRef readTextAbsolute(const StringRef& path) { return readAll(path); }
    static void writeTextAbsolute(const StringRef& path, const StringRef& text) { writeAll(path, text); }
    // `base` and `path` with "/" between them unless `base` is empty or ends in "/" or ":".
    static StringRef join(const StringRef& base, const StringRef& path);

    const StringRef rootDir;
};

}  // namespace RiDir::Js
