// RiDir::Js::DovraWorkspaceHost: `dovra.workspace`, the files of the open workspace. Every file
// call checks its permission first, then confines its path to the workspace root: by text (no
// absolute or volume path, no parent step) and by real path, so a symbolic link inside the
// workspace cannot lead a read or a write outside it. Writes go through replace-file.
#pragma once

#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/String.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class DovraWorkspaceHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraWorkspaceHost, "RiDir.Js.DovraWorkspaceHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    // The runtime is not owned: it owns this host through the dovra object.
    DovraWorkspaceHost(const StringRef& extensionName, Vx::Js::JsRuntime* runtime);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    // The first argument, checked as text: the path beneath the workspace.
    StringRef resolve(const Args& arguments) const;
    // The workspace held open; raises when none is open or it cannot be opened.
    Vx::Ref<Vx::IO::ConfinedFolder> workspace() const;
    static bool hasVolumeOrAbsolute(const StringRef& path);
    static bool hasParentTraversal(const StringRef& path);
    static StringRef lastSegment(const StringRef& path);
    static StringRef joinChild(const StringRef& folder, const StringRef& name);
    // Copies beneath the folder, both paths beneath it. Stops at `depthLeft` 0, so a copy into
    // its own subtree or through a link cycle ends. An entry whose source or target leads
    // outside the folder (a link met on the way) is not copied, and the copy answers false.
    static bool copyTree(const Vx::Ref<Vx::IO::ConfinedFolder>& folder, const StringRef& from, const StringRef& to,
                         int32_t depthLeft = 64);

    const StringRef extensionName;
    StringRef root;

private:
    Vx::Js::JsValue list(const Args& arguments);
    Vx::Js::JsRuntime* runtime_;
};

}  // namespace RiDir::Js
