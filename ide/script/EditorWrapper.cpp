/*
 * Gives a file-editor script its own file, a way to save elsewhere, and handles to the form's
 * canvases and buttons. The EditorWrapper holds no such state here: path, project root, form,
 * runtime and handlers are read from the shared context on each call. Saving under another name
 * goes through writeElsewhere, which picks the route and the permission from where the target
 * lies, and then tells the context's handler about the written path.
 */
#include "ide/script/EditorWrapper.h"

#include "foundation/io/AtomicFileWriter.h"
#include "ide/editing/SavePlace.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/forms/JsCanvas.h"
#include "ide/extensions/ExtensionPermission.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/script/ScriptButtonHandle.h"
#include "ide/script/ScriptFolderPath.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptValue;
using Modules::Extensions::ExtensionPermission;
using Modules::Extensions::ExtensionPermissionChecker;

// The order here fixes the indexes used by invokeStatic. The class names "Canvas" and "Button" are
// the ones the handle methods wrap their payloads under.
Ref<Vx::Script::ScriptClassDesc> EditorWrapper::describe() {
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Editor"));
    desc->addStatic("readFileText", "()", "String");
    desc->addStatic("writeFileText", "(content: String)", "Void");
    desc->addStatic("saveAs", "(name: String, content: String)", "Bool");
    desc->addStatic("path", "()", "String");
    desc->addStatic("canvas", "(id: String)", "Canvas");
    desc->addStatic("button", "(id: String)", "Button");
    desc->addStatic("log", "(msg: String)", "Void");
    return desc;
}

ScriptValue EditorWrapper::invokeStatic(int32_t methodIndex, const Args& args) {
    VX_FRAME();
    // A missing argument becomes the empty string, so writeFileText without one writes an empty
    // file.
    auto text = [&](size_t i) { return i < args.size() ? args[i].asString() : String::empty(); };
    switch (methodIndex) {
        case 0: return ScriptValue::ofString(readFileText());
        case 1: writeFileText(text(0)); break;
        case 2: return ScriptValue::ofBool(saveAs(text(0), text(1)));
        case 3: return ScriptValue::ofString(String::orEmpty(context->path));
        case 4: return canvasHandle(text(0));
        case 5: return buttonHandle(text(0));
        case 6:
            if (context->logHandler) context->logHandler(text(0));
            break;
        default: break;
    }
    return ScriptValue::voidValue();
}

// No path, no such file and a failed read all give the empty string, so a script cannot tell them
// from an empty file.
Ref<String> EditorWrapper::readFileText() {
    const Ref<String>& path = context->path;
    if (String::isNullOrEmpty(path) || !Vx::IO::File(path).exists()) return String::empty();
    try {
        // Bytes that are no UTF-8 read as U+FFFD and are written back as they were.
        Ref<Vx::Lang::Array<uint8_t>> bytes = Vx::IO::readBytesFromFile(path);
        return String::orEmpty(String::fromBytes(*bytes, VX_STR("UTF-8")));
    } catch (Vx::RaisedBase&) {
        return String::empty();
    }
}

void EditorWrapper::writeFileText(const StringRef& text) {
    if (String::isNullOrEmpty(context->path)) return;
    // Replaced whole or not at all: a failure raises into the script and the file keeps its
    // old bytes.
    SavePlace::replace(context->path, String::orEmpty(text), context->savesTo, SavePlace::realFolder(context->projectRoot));
}

bool EditorWrapper::saveAs(const StringRef& name, const StringRef& text) {
    VX_FRAME();
    // Tested before the write, so without a handler no file is touched.
    if (!context->saveAsHandler) return false;
    Ref<String> written = writeElsewhere(String::orEmpty(name), String::orEmpty(text));
    if (!written) return false;
    // The copy keeps the callable alive through the call, even if the handler's work replaces the
    // one in the context.
    auto handler = context->saveAsHandler;
    return handler(written, String::orEmpty(text));
}

// Returns the path written, or null after logging why nothing was. A permission check runs before
// either write and outside the try blocks, so what it raises goes on to the script instead of
// becoming a null.
Ref<String> EditorWrapper::writeElsewhere(const StringRef& name, const StringRef& text) {
    VX_FRAME();
    auto refuse = [&](const char* why) -> Ref<String> {
        Vx::Lang::LogLine::print(String::concat({VX_STR("[vxs] Editor.saveAs: refusing '").get(), name.get(),
                                                 VX_STR("': ").get(), String::fromUtf8(why).get()}));
        return nullptr;
    };
    if (name->isEmpty()) return refuse("no name given");
    Ref<String> root = String::orEmpty(context->projectRoot);
    Ref<Vx::IO::ConfinedFolder> workspace;
    if (!root->isEmpty()) {
        try {
            workspace = Vx::make<Vx::IO::ConfinedFolder>(root);
        } catch (Vx::RaisedBase&) {
            // A root that cannot be opened counts as no workspace: absolute names then need the
            // system permission, and relative ones are refused further down.
            workspace = nullptr;
        }
    }
    std::string inside;
    bool absolute = ScriptFolderPath::isAbsolute(name);
    // relativeOf also fills inside, which the workspace route uses. With root /work, the name
    // /work/a/b.txt goes on as a/b.txt under the workspace permission, while /tmp/b.txt takes this
    // branch.
    if (absolute && !(workspace && workspace->relativeOf(name->view(), inside))) {
        ExtensionPermissionChecker::require(context->extensionName, String::fromUtf8(ExtensionPermission::systemWrite));
        try {
            Vx::IO::AtomicFileWriter::replaceContents(name, text);
        } catch (Vx::RaisedBase& e) {
            Vx::Lang::LogLine::print(VX_STR("[vxs] Editor.saveAs: write failed: ") + e.message());
            return nullptr;
        }
        return name;
    }
    ExtensionPermissionChecker::require(context->extensionName, String::fromUtf8(ExtensionPermission::workspaceWrite));
    if (!workspace) return refuse("no workspace is open");
    if (!absolute) inside = name->toStdString();
    Vx::IO::ConfinedFolder::Place place;
    // Asked for relative names as well as absolute ones, since a name without a leading folder can
    // still lead out of the workspace.
    if (workspace->locate(inside, place) == Vx::IO::ConfinedFolder::outside) return refuse("outside the workspace");
    Ref<String> relative = String::fromUtf8(inside);
    try {
        Vx::IO::AtomicFileWriter::replaceContents(workspace, relative, text);
    } catch (Vx::RaisedBase& e) {
        Vx::Lang::LogLine::print(VX_STR("[vxs] Editor.saveAs: write failed: ") + e.message());
        return nullptr;
    }
    // An absolute name comes back as the script gave it; a relative one is joined to the root, so
    // the handler gets a full path.
    return absolute ? name : ScriptFolderPath::join(root, relative);
}

ScriptValue EditorWrapper::canvasHandle(const StringRef& id) {
    if (!context->form || !context->runtime) return ScriptValue::nullValue();
    Ref<Forms::JsCanvas> canvas = context->form->getJsCanvas(String::orEmpty(id));
    if (!canvas) return ScriptValue::nullValue();
    // The canvas is its own payload, which is the type CanvasWrapper::invoke casts back to.
    return Vx::Script::ScriptRuntime::wrap(VX_STR("Canvas"), canvas);
}

ScriptValue EditorWrapper::buttonHandle(const StringRef& id) {
    if (!context->form || !context->runtime) return ScriptValue::nullValue();
    Ref<Vx::Uix::View> view = context->form->getButton(String::orEmpty(id));
    if (!view) return ScriptValue::nullValue();
    // At most one of the two references is set. For a view of another kind both stay empty, and
    // ButtonWrapper's methods then change nothing.
    auto handle = Vx::make<ScriptButtonHandle>();
    if (auto* image = dynamic_cast<Vx::Uix::ImageButton*>(view.get())) handle->imageButton = Ref<Vx::Uix::ImageButton>(image);
    else if (auto* button = dynamic_cast<Vx::Uix::Button*>(view.get())) handle->button = Ref<Vx::Uix::Button>(button);
    return Vx::Script::ScriptRuntime::wrap(VX_STR("Button"), handle);
}

}  // namespace RiDir::Script
