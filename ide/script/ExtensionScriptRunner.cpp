// Program::runExtensionVxsScript: one start of an extension script written in the IDE's own
// language, from the Extensions menu. The run's context and its six host classes are made
// fresh for the start, in the wrapper order the compiled programs and the cache rely on; the
// session reaches the context only once the main class's constructor has run.
#include "ide/program/Program.h"
#include "ide/script/DovraPanelWrapper.h"
#include "ide/script/FsWrapper.h"
#include "ide/script/JsonWrapper.h"
#include "ide/script/PanelContext.h"
#include "ide/script/ScriptExtensionHost.h"
#include "ide/script/SysWrapper.h"
#include "ide/script/TableWrapper.h"
#include "ide/script/TreeWrapper.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

Ref<Script::PanelContext> Program::runExtensionVxsScript(const StringRef& scriptPath, const StringRef& extensionFolder,
                                                         const StringRef& localName, const Ref<Vx::Uix::Window>& window,
                                                         const Ref<Vx::Uix::VStack>& leftSlot,
                                                         const Ref<Vx::Uix::VStack>& rightSlot,
                                                         const Ref<Vx::Uix::VStack>& topSlot,
                                                         const Ref<Vx::Uix::VStack>& bottomSlot,
                                                         const Ref<Vx::Uix::HStack>& appBar,
                                                         const StringRef& workspaceFolder) {
    VX_FRAME();
    auto context = Vx::make<Script::PanelContext>();
    context->baseDir = String::orEmpty(extensionFolder);
    context->localName = String::orEmpty(localName);
    context->projectRoot = String::orEmpty(workspaceFolder);
    context->window = window;
    context->leftSlot = leftSlot;
    context->rightSlot = rightSlot;
    context->topSlot = topSlot;
    context->bottomSlot = bottomSlot;
    context->appButtonRow = appBar;
    context->className = extensionScriptClass;
    auto json = Vx::make<Script::JsonWrapper>();
    Script::ScriptExtensionHost::HostClasses classes = {
        Vx::make<Script::DovraPanelWrapper>(context), Vx::make<Script::SysWrapper>(context),
        Vx::make<Script::FsWrapper>(context), json, Vx::make<Script::TableWrapper>(), Vx::make<Script::TreeWrapper>()};
    Ref<Script::ScriptEditorSession> session =
        Script::ScriptExtensionHost::runScript(extensionScriptClass, scriptPath, context->baseDir, classes);
    if (!session) {
        context->release();
        return nullptr;
    }
    // A panel the constructor opened and that is gone already ended the run.
    if (!context->released) {
        context->runtime = session->runtime;
        context->program = session->program;
        context->instance = session->instance;
    }
    json->runtime = session->runtime.get();
    Script::ScriptExtensionHost::runOnOpen(session, extensionScriptClass);
    // Without a panel nothing can call the script again.
    if (!context->panelKept) context->release();
    return context;
}

}  // namespace RiDir
