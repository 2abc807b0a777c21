/*
 * Serves a script's calls on the open workspace: invokeMethod matches the method name and works on
 * paths relative to root. File calls pass their argument through resolve, then use a
 * ConfinedFolder that workspace opens anew for that call, so a change of root applies from the
 * next call on. Reading, writing and existence tests are handed to DovraFsHost, while list and
 * copyTree walk the folder here. Bad arguments raise an error, whereas copy and mkdir also have a
 * false answer for file work that did not succeed.
 */
#include "ide/js/DovraWorkspaceHost.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/extensions/window/ExtensionsView.h"
#include "foundation/io/AtomicFileWriter.h"
#include "ide/js/DovraFsHost.h"
#include "ide/js/HostArgs.h"
#include "ide/program/Program.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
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

// A null name is stored as "", and root starts as "", which the methods below read as no workspace
// being open.
DovraWorkspaceHost::DovraWorkspaceHost(const Ref<String>& extensionName, Vx::Js::JsRuntime* runtime)
    : extensionName(extensionName ? extensionName : String::empty()), root(String::empty()), runtime_(runtime) {}

std::optional<JsValue> DovraWorkspaceHost::getProperty(const Ref<String>& name) {
    if (HostArgs::is(name, "root")) return JsValue::fromString(root ? root : String::empty());
    return std::nullopt;
}

// Assignments are dropped without an error, so a script cannot move the root that confines its
// paths.
void DovraWorkspaceHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraWorkspaceHost::listPropertyNames() {
    return HostArgs::names({"root", "read", "write", "exists", "pickFolder", "list", "createExtension", "mkdir", "copy"});
}

// A colon counts anywhere in the text, not just after a volume name: "work:src" and "src/a:b" are
// both refused by resolve, as is "/src". Null and empty text answer false, so resolve tests for an
// empty path itself.
bool DovraWorkspaceHost::hasVolumeOrAbsolute(const Ref<String>& s) {
    if (String::isNullOrEmpty(s)) return false;
    return s->startsWith(VX_STR("/")) || s->indexOf(VX_STR(":")) >= 0;
}

// Works on the text alone and looks for ".." next to a slash. "a/../b" and "a/.." match, and so do
// names such as "a../b" and "a/..b"; "a..b" does not.
bool DovraWorkspaceHost::hasParentTraversal(const Ref<String>& s) {
    if (!s) return false;
    return HostArgs::is(s, "..") || s->indexOf(VX_STR("../")) >= 0 || s->indexOf(VX_STR("/..")) >= 0;
}

// Cuts after the last slash or colon: "a/b" gives "b", "work:c" gives "c", and "a/" gives "". Text
// without either comes back as the same string object. The path must not be null.
Ref<String> DovraWorkspaceHost::lastSegment(const Ref<String>& p) {
    std::string_view v = p->view();
    size_t at = v.find_last_of("/:");
    if (at == std::string_view::npos) return p;
    return String::fromUtf8(v.substr(at + 1));
}

Ref<String> DovraWorkspaceHost::joinChild(const Ref<String>& dir, const Ref<String>& name) {
    return DovraFsHost::join(dir, name);
}

// Looks at argument 0 only and returns it unchanged, still relative; joining it to root is left to
// the caller. The text tests come before the test for an open workspace, so a bad path is reported
// as such even when none is open.
Ref<String> DovraWorkspaceHost::resolve(const Args& args) const {
    if (args.empty()) VX_FAIL("dovra.workspace: missing path argument");
    Ref<String> rel = HostArgs::text(args, 0, String::empty());
    if (rel->isEmpty()) VX_FAIL("dovra.workspace: empty path");
    if (hasVolumeOrAbsolute(rel))
        VX_FAIL(String::concat({VX_STR("dovra.workspace: refusing absolute path '").get(), rel.get(), VX_STR("'").get()}));
    if (hasParentTraversal(rel))
        VX_FAIL(String::concat({VX_STR("dovra.workspace: refusing '..' path '").get(), rel.get(), VX_STR("'").get()}));
    if (String::isNullOrEmpty(root)) VX_FAIL("dovra.workspace: no workspace is open");
    return rel;
}

Ref<Vx::IO::ConfinedFolder> DovraWorkspaceHost::workspace() const {
    if (String::isNullOrEmpty(root)) VX_FAIL("dovra.workspace: no workspace is open");
    return DovraFsHost::openFolder(root, "dovra.workspace");
}

// Calls itself for each entry of a folder, one level less in depthLeft each time. A failure makes
// the answer false but undoes nothing, so a partial copy can remain.
bool DovraWorkspaceHost::copyTree(const Ref<Vx::IO::ConfinedFolder>& folder, const Ref<String>& from,
                                  const Ref<String>& to, int32_t depthLeft) {
    VX_FRAME();
    Vx::IO::ConfinedFolder::Place source, target;
    int sourceError = folder->locate(from->view(), source);
    int targetError = folder->locate(to->view(), target);
    // Both ends are tested before anything is read or created, at every level, because a link can
    // turn up deep in the tree.
    if (sourceError == Vx::IO::ConfinedFolder::outside || targetError == Vx::IO::ConfinedFolder::outside) {
        Vx::Lang::LogLine::print(
            String::concat({VX_STR("dovra.workspace.copy: skipping a path that leads outside the workspace: ").get(),
                            DovraFsHost::join(String::fromUtf8(folder->getGivenPath()), from).get()}));
        return false;
    }
    struct stat st;
    if (folder->status(from->view(), st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        std::string bytes;
        if (folder->readBytes(from->view(), bytes) != 0) return false;
        // The file is read whole into memory first. A write that raises is turned into false here,
        // so that the loop of the calling level goes on with the remaining entries.
        try {
            Vx::Ref<Vx::Lang::Array<uint8_t>> array = Vx::Lang::Array<uint8_t>::copyOf(bytes);
            Vx::IO::AtomicFileWriter::replaceContents(folder, to, *array);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            return false;
        }
        return true;
    }
    // Only folders are stopped by the limit. With the default 64, the top folder runs at 64 and
    // its subfolders at 63; a folder 64 levels down arrives with 0 and is refused, while a file at
    // that level has already been copied above.
    if (depthLeft <= 0) return false;
    int made = folder->makeFolder(to->view());
    // An existing target folder is accepted, so copying onto it merges the entries into what is
    // there.
    if (made != 0 && made != EEXIST) return false;
    std::vector<std::string> names;
    if (folder->list(from->view(), names) != 0) return false;
    // One failed entry does not end the loop: its siblings are still copied, and the answer only
    // turns false.
    bool ok = true;
    for (const std::string& each : names) {
        Ref<String> name = String::fromUtf8(each);
        if (!copyTree(folder, joinChild(from, name), joinChild(to, name), depthLeft - 1)) ok = false;
    }
    return ok;
}

JsValue DovraWorkspaceHost::list(const Args& args) {
    ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.read"));
    Ref<String> folder = root ? root : String::empty();
    if (!args.empty()) {
        Ref<String> named = HostArgs::text(args, 0, String::empty());
        // An empty argument or "." means the root itself. It must not reach resolve, which raises
        // on an empty path.
        if (!named->isEmpty() && !HostArgs::is(named, ".")) folder = resolve(args);
    }
    if (folder->isEmpty()) VX_FAIL("dovra.workspace.list: no workspace is open");
    Ref<Vx::IO::ConfinedFolder> confined = workspace();
    // Compares the string objects, not their text: folder is still the same object as root unless
    // resolve replaced it. A subfolder whose name happens to equal root's text is therefore not
    // taken for the root.
    std::string rel = folder.get() == root.get() ? std::string(".") : folder->toStdString();
    std::vector<std::string> names;
    struct stat st;
    if (confined->status(rel, st) != 0 || !S_ISDIR(st.st_mode) || confined->list(rel, names) != 0)
        VX_FAIL(String::concat({VX_STR("dovra.workspace.list: not a directory: ").get(),
                                (rel == "." ? root : DovraFsHost::join(root, folder)).get()}));
    // The array is put into held before anything else is allocated, and each row is pushed into
    // the array as soon as it is made. Keep this order, so that a collection during the loop can
    // reach them all.
    Vx::Js::JsRootedValues held(runtime_->heap());
    auto* out = runtime_->heap().make<Vx::Js::JsArray>();
    held.values.push_back(JsValue::fromArray(out));
    for (const std::string& each : names) {
        Ref<String> name = String::fromUtf8(each);
        auto* row = runtime_->heap().make<Vx::Js::JsObject>(runtime_->heap().shapes());
        out->push(JsValue::fromObject(row));
        row->set(VX_STR("name"), JsValue::fromString(name));
        struct stat entry;
        // Entry names are relative to the listed folder, but status wants a path beneath the root:
        // "a.c" in "src" is asked for as "src/a.c", and at the root just as "a.c".
        std::string inner = rel == "." ? each : rel + "/" + each;
        // An entry whose status cannot be read is still listed, with dir false.
        row->set(VX_STR("dir"), JsValue::fromBool(confined->status(inner, entry) == 0 && S_ISDIR(entry.st_mode)));
    }
    return JsValue::fromArray(out);
}

// Permission comes before argument checks in the file calls, so an extension without the grant
// gets the permission error whatever it passes. Each branch returns or raises; only an unknown
// name reaches the end.
std::optional<JsValue> DovraWorkspaceHost::invokeMethod(const Ref<String>& name, const Args& args) {
    VX_FRAME();
    if (HostArgs::is(name, "read")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.read"));
        Ref<String> rel = resolve(args);
        Ref<Vx::IO::ConfinedFolder> folder = workspace();
        struct stat st;
        int error = folder->status(rel->view(), st);
        // A path that leads outside is let through here, leaving readBeneath to deal with it;
        // other failures are reported with the full path.
        if (error != 0 && error != Vx::IO::ConfinedFolder::outside)
            VX_FAIL(String::concat({VX_STR("dovra.workspace: cannot read '").get(),
                                    DovraFsHost::join(root, rel).get(), VX_STR("'").get()}));
        return JsValue::fromString(DovraFsHost::readBeneath(folder, rel, "dovra.workspace", "workspace"));
    }
    if (HostArgs::is(name, "write")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.write"));
        Ref<String> rel = resolve(args);
        // A missing second argument writes an empty text.
        DovraFsHost::writeBeneath(workspace(), rel, HostArgs::text(args, 1, String::empty()), "dovra.workspace",
                                  "workspace");
        return std::nullopt;
    }
    if (HostArgs::is(name, "exists")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.read"));
        Ref<String> rel = resolve(args);
        return JsValue::fromBool(DovraFsHost::existsBeneath(workspace(), rel));
    }
    if (HostArgs::is(name, "list")) return list(args);
    if (HostArgs::is(name, "mkdir")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.write"));
        Ref<String> rel = resolve(args);
        Ref<Vx::IO::ConfinedFolder> folder = workspace();
        struct stat st;
        // Something already at the path is never replaced: a folder answers true, a file false.
        if (folder->status(rel->view(), st) == 0) return JsValue::fromBool(S_ISDIR(st.st_mode));
        // The result is ignored on purpose of the status call that follows: what counts is whether
        // a folder is there afterwards, even if something else created it in the meantime.
        folder->makeFolder(rel->view());
        return JsValue::fromBool(folder->status(rel->view(), st) == 0 && S_ISDIR(st.st_mode));
    }
    if (HostArgs::is(name, "copy")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("workspace.write"));
        if (args.size() < 2) VX_FAIL("dovra.workspace.copy(from, to)");
        // Each path is wrapped in a list of its own because resolve reads only the first argument.
        Ref<String> from = resolve({args[0]});
        Ref<String> to = resolve({args[1]});
        return JsValue::fromBool(copyTree(workspace(), from, to));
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
    // The second argument, when not empty, replaces root as the starting folder. The script gets
    // text in every case: "" stands for no window to show the requester on, or for no folder
    // chosen.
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
