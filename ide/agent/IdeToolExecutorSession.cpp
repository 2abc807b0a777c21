// The tools that act on the IDE around the agent: new_session leaves a request with the chat
// panel, refresh_file_tree posts a refresh of the file tree to the main thread. Neither touches
// a view on the worker.
#include "foundation/json/JsonArray.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/agent/TreeRefreshApplier.h"
#include "ide/chat/ChatGptView.h"
#include "ide/program/Program.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/view/ViewContext.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = IdeToolExecutor::StringRef;

namespace {

StringRef scheduled() {
    auto result = Vx::make<JsonObject>();
    result->putBool(VX_STR("scheduled"), true);
    return IdeToolExecutor::successJson(result);
}

}  // namespace

StringRef IdeToolExecutor::runNewSession(const StringRef& args) {
    VX_FRAME();
    StringRef context = String::empty();
    StringRef name = String::empty();
    try {
        Ref<JsonObject> object = parseArgs(args);
        if (object->has(VX_STR("context")) && object->getValue(VX_STR("context"))->isString())
            context = object->getString(VX_STR("context"));
        if (object->has(VX_STR("name")) && object->getValue(VX_STR("name"))->isString())
            name = object->getString(VX_STR("name"));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return badArguments(*e.exception());
    }
    if (context->trim()->isEmpty()) return errorJson(VX_STR("missing required 'context' argument"), "bad_args");
    if (!ChatGptView::requestNewSession(context, name)) return errorJson(VX_STR("no chat view is mounted"), "io_error");
    return scheduled();
}

StringRef IdeToolExecutor::runRefreshFileTree() {
    VX_FRAME();
    Ref<FolderTreeView> tree = Program::folderTree;
    if (!tree) return errorJson(VX_STR("no workspace is open"), "io_error");
    Ref<Vx::Uix::ViewContext> context = tree->getViewContext();
    Vx::Uix::Window* window = context ? context->getWindow() : nullptr;
    // While the side bar shows Search or Git the tree is out of the window, and is refreshed
    // all the same, through the main window.
    if (!window) window = Program::mainWindow.get();
    if (!window) return errorJson(VX_STR("workspace tree has no window"), "io_error");
    window->postToMainThread(Vx::make<TreeRefreshApplier>());
    return scheduled();
}

}  // namespace RiDir
