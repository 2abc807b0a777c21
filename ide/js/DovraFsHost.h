// RiDir::Js::DovraFsHost: `dovra.fs`, the files of the extension's own folder. A script names
// files relative to that folder; absolute and volume paths, "..", and paths that a symbolic
// link leads out of the folder are refused before anything on disk is touched.
//
// Text keeps its bytes both ways: a file is read as UTF-8 with invalid sequences kept as they
// are, and written back as the same bytes, through replace-file, so a failed write leaves the
// old file whole and reaches the script as an error. The class also carries the unconfined
// text operations behind `dovra.readFile` and `dovra.writeFile`, which check nothing: their
// caller checks the permission first.
#pragma once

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

    // The first argument checked and joined to the folder.
    StringRef resolve(const Args& arguments) const;

    static StringRef readAll(const StringRef& path);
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
