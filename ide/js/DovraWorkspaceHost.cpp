#include "ide/js/DovraWorkspaceHost.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/extensions/ExtensionsView.h"
#include "ide/js/ConfinedPath.h"
#include "ide/js/DovraFsHost.h"
#include "ide/js/HostArgs.h"
#include "ide/program/Program.h"
#include "ide/registry/ExtensionPermissionChecker.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRootedValues.h"
#include "toolkit/native/FolderRequester.h"
#include "toolkit/window/Window.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::IO::File;
using Vx::Js::JsValue;
using Vx::Lang::String;
using Modules::Extensions::ExtensionPermissionChecker;

DovraWorkspaceHost::DovraWorkspaceHost(const Ref<String>& extensionName, Vx::Js::JsRuntime* runtime)
    : extensionName(extensionName ? extensionName : String::empty()), root(String::empty()), runtime_(runtime) {}

std::optional<JsValue> DovraWorkspaceHost::getProperty(const Ref<String>& name) {
    if (HostArgs::is(name, "root")) return JsValue::fromString(root ? root : String::empty());
    return std::nullopt;
}

void DovraWorkspaceHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraWorkspaceHost::listPropertyNames() {
    return HostArgs::names({"root", "read", "write", "exists", "pickFolder", "list", "createExtension", "mkdir", "copy"});
}

bool DovraWorkspaceHost::hasVolumeOrAbsolute(const Ref<String>& s) {
    if (String::isNullOrEmpty(s)) return false;
    return s->startsWith(VX_STR("/")) || s->indexOf(VX_STR(":")) >= 0;
}

bool DovraWorkspaceHost::hasParentTraversal(const Ref<String>& s) {
    if (!s) return false;
    return HostArgs::is(s, "..") || s->indexOf(VX_STR("../")) >= 0 || s->indexOf(VX_STR("/..")) >= 0;
}

Ref<String> DovraWorkspaceHost::lastSegment(const Ref<String>& p) {
    std::string_view v = p->view();
    size_t at = v.find_last_of("/:");
    if (at == std::string_view::npos) return p;
    return String::fromUtf8(v.substr(at + 1));
}

Ref<String> DovraWorkspaceHost::joinChild(const Ref<String>& dir, const Ref<String>& name) {
    return DovraFsHost::join(dir, name);
}

Ref<String> DovraWorkspaceHost::resolve(const Args& args) const {
    if (args.empty()) VX_FAIL("dovra.workspace: missing path argument");
    Ref<String> rel = HostArgs::text(args, 0, String::empty());
    if (rel->isEmpty()) VX_FAIL("dovra.workspace: empty path");
    if (hasVolumeOrAbsolute(rel))
        VX_FAIL(String::concat({VX_STR("dovra.workspace: refusing absolute path '").get(), rel.get(), VX_STR("'").get()}));
    if (hasParentTraversal(rel))
        VX_FAIL(String::concat({VX_STR("dovra.workspace: refusing '..' path '").get(), rel.get(), VX_STR("'").get()}));
    if (String::isNullOrEmpty(root)) VX_FAIL("dovra.workspace: no workspace is open");
    Ref<String> full = DovraFsHost::join(root, rel);
    if (!ConfinedPath::isInside(root, full))
        VX_FAIL(String::concat({VX_STR("dovra.workspace: refusing path that leads outside the workspace '").get(),
                                rel.get(), VX_STR("'").get()}));
    return full;
}

bool DovraWorkspaceHost::copyTree(const Ref<String>& root, const Ref<String>& from, const Ref<String>& to,
                                  int32_t depthLeft) {
    if (!ConfinedPath::isInside(root, from) || !ConfinedPath::isInside(root, to)) {
        String::concat({VX_STR("dovra.workspace.copy: skipping a path that leads outside the workspace: ").get(),
                        from.get()})
            ->println();
        return false;
    }
    auto source = Vx::make<File>(from);
    if (!source->exists()) return false;
    if (!source->isDirectory()) return source->copy(to);
    if (depthLeft <= 0) return false;
    if (!Vx::make<File>(to)->exists()) File::createDirectory(to);
    auto entries = source->list();
    bool ok = true;
    for (uint32_t i = 0; i < entries->length(); i++) {
        Ref<String> entry = (*entries)[i];
        if (String::isNullOrEmpty(entry)) continue;
        Ref<String> name = lastSegment(entry);
        if (name->isEmpty() || HostArgs::is(name, ".") || HostArgs::is(name, "..")) continue;
        if (!copyTree(root, entry, joinChild(to, name), depthLeft - 1)) ok = false;
    }
    return ok;
}

JsValue DovraWorkspaceHost::list(const Args& args) {
    ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.read"));
    Ref<String> folder = root ? root : String::empty();
    if (!args.empty()) {
        Ref<String> named = HostArgs::text(args, 0, String::empty());
        if (!named->isEmpty() && !HostArgs::is(named, ".")) folder = resolve(args);
    }
    if (folder->isEmpty()) VX_FAIL("dovra.workspace.list: no workspace is open");
    auto dir = Vx::make<File>(folder);
    if (!dir->exists() || !dir->isDirectory())
        VX_FAIL(String::concat({VX_STR("dovra.workspace.list: not a directory: ").get(), folder.get()}));
    auto entries = dir->list();
    Vx::Js::JsRootedValues held(runtime_->heap());
    auto* out = runtime_->heap().make<Vx::Js::JsArray>();
    held.values.push_back(JsValue::fromArray(out));
    for (uint32_t i = 0; i < entries->length(); i++) {
        Ref<String> entry = (*entries)[i];
        if (String::isNullOrEmpty(entry)) continue;
        Ref<String> name = lastSegment(entry);
        if (name->isEmpty() || HostArgs::is(name, ".") || HostArgs::is(name, "..")) continue;
        auto* row = runtime_->heap().make<Vx::Js::JsObject>(runtime_->heap().shapes());
        out->push(JsValue::fromObject(row));
        row->set(VX_STR("name"), JsValue::fromString(name));
        row->set(VX_STR("dir"), JsValue::fromBool(Vx::make<File>(entry)->isDirectory()));
    }
    return JsValue::fromArray(out);
}

std::optional<JsValue> DovraWorkspaceHost::invokeMethod(const Ref<String>& name, const Args& args) {
    VX_FRAME();
    if (HostArgs::is(name, "read")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.read"));
        Ref<String> full = resolve(args);
        if (!Vx::make<File>(full)->exists())
            VX_FAIL(String::concat({VX_STR("dovra.workspace: cannot read '").get(), full.get(), VX_STR("'").get()}));
        return JsValue::fromString(DovraFsHost::readAll(full));
    }
    if (HostArgs::is(name, "write")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.write"));
        Ref<String> full = resolve(args);
        DovraFsHost::writeAll(full, HostArgs::text(args, 1, String::empty()));
        return std::nullopt;
    }
    if (HostArgs::is(name, "exists")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.read"));
        return JsValue::fromBool(Vx::make<File>(resolve(args))->exists());
    }
    if (HostArgs::is(name, "list")) return list(args);
    if (HostArgs::is(name, "mkdir")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.write"));
        Ref<String> full = resolve(args);
        auto file = Vx::make<File>(full);
        if (file->exists()) return JsValue::fromBool(file->isDirectory());
        File::createDirectory(full);
        return JsValue::fromBool(file->exists() && file->isDirectory());
    }
    if (HostArgs::is(name, "copy")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.write"));
        if (args.size() < 2) VX_FAIL("dovra.workspace.copy(from, to)");
        Ref<String> from = resolve({args[0]});
        Ref<String> to = resolve({args[1]});
        return JsValue::fromBool(copyTree(root, from, to));
    }
    if (HostArgs::is(name, "createExtension")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.write"));
        if (args.size() < 3) VX_FAIL("dovra.workspace.createExtension(displayName, localName, parentDir)");
        Ref<String> made = Extensions::ExtensionsView::createFromTemplate(
            HostArgs::text(args, 0, String::empty()), HostArgs::text(args, 1, String::empty()),
            HostArgs::text(args, 2, String::empty()));
        if (Program::openWorkspaceAction) Program::openWorkspaceAction(made);
        return JsValue::fromString(made);
    }
    if (HostArgs::is(name, "pickFolder")) {
        Ref<String> title = HostArgs::text(args, 0, String::empty());
        if (title->isEmpty()) title = VX_STR("Choose a folder");
        Ref<String> start = root;
        Ref<String> named = HostArgs::text(args, 1, String::empty());
        if (!named->isEmpty()) start = named;
        if (!Program::getRootLayerPane() || !Program::mainWindow) return JsValue::fromString(String::empty());
        Ref<String> chosen = Vx::Uix::FolderRequester::requestFolder(title, start);
        Program::mainWindow->repaint();
        return JsValue::fromString(chosen ? chosen : String::empty());
    }
    HostArgs::noMethod("dovra.workspace", name);
}

}  // namespace RiDir::Js
