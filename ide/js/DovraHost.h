// RiDir::Js::DovraHost: the global "dovra": the run's sub-objects (fs, cli, workspace, tasks,
// menu, http, account, editor, form), the web server it started, and the calls that belong to none of them: a confirm dialog, the file chooser, the
// machine's addresses, text files anywhere on disk behind "system.read" and "system.write",
// the download folder, a file-tree refresh and the end of a pending workspace template.
#pragma once

#include "foundation/lang/String.h"
#include "ide/js/DovraAccountHost.h"
#include "ide/js/DovraCliHost.h"
#include "ide/js/DovraEditorHost.h"
#include "ide/js/DovraFormHost.h"
#include "ide/js/DovraFsHost.h"
#include "ide/js/DovraHttpHost.h"
#include "ide/js/DovraMenuHost.h"
#include "ide/js/DovraServerHost.h"
#include "ide/js/DovraTasksHost.h"
#include "ide/js/DovraWorkspaceHost.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class DovraHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraHost, "RiDir.Js.DovraHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    // The runtime is not owned: it owns this object as its global "dovra".
    DovraHost(const Vx::Ref<DovraFsHost>& fs, const Vx::Ref<DovraCliHost>& cli, const Vx::Ref<DovraMenuHost>& menu,
              Vx::Js::JsRuntime* runtime, const StringRef& extensionName);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;
    void traceValues(Vx::Js::JsTracer& tracer) override;

    const Vx::Ref<DovraFsHost> fs;
    const Vx::Ref<DovraCliHost> cli;
    const Vx::Ref<DovraMenuHost> menu;
    Vx::Ref<DovraTasksHost> tasks;
    Vx::Ref<DovraWorkspaceHost> workspace;
    Vx::Ref<DovraEditorHost> editor;
    Vx::Ref<DovraFormHost> form;
    Vx::Ref<DovraHttpHost> http;
    Vx::Ref<DovraAccountHost> account;
    Vx::Ref<DovraServerHost> server;
    // The web server started through this object and not yet stopped; it outlives the script.
    Vx::Ref<HttpServerLite> activeServer;
    const StringRef extensionName;
    // The run's workspace folder; null reads as "".
    StringRef projectPath;

private:
    void confirm(const Args& arguments);
    Vx::Js::JsRuntime* runtime_;
};

}  // namespace RiDir::Js
