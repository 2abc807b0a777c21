// The root layered pane: its dialog depths, popups and the permission wait.
//
// Everything here runs on the main thread except askPermissionBlocking, which a worker calls:
// it reads only the pane and its window (both set once before any worker exists) and reaches
// the main thread through the window's queue.
#include "foundation/lang/Exception.h"
#include "foundation/threading/Thread.h"
#include "ide/ai/ChatCancelToken.h"
#include "ide/ai/ToolPermissionHolder.h"
#include "ide/ai/ToolPermissionPrompt.h"
#include "ide/program/Program.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Uix::LayeredPane;
using Vx::Uix::PopupMenu;

void Program::setRootLayerPane(const Ref<LayeredPane>& pane) { rootLayerPane = pane; }

Ref<LayeredPane> Program::getRootLayerPane() { return rootLayerPane; }

void Program::openPopup(const Ref<PopupMenu>& popup) {
    VX_FRAME();
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane || !popup) return;
    popup->host = pane.get();
    popup->layerDepth = popupLayerDepth;
    pane->addLayer(popup, popupLayerDepth);
    popup->layout(0.0, 0.0, pane->innerWidth(), pane->innerHeight());
}

void Program::closePopup(const Ref<PopupMenu>& popup) {
    VX_FRAME();
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane) return;
    if (popup) pane->removeLayer(popup);
    if (Vx::Uix::Window* window = pane->getWindow()) window->requestFullRepaint();
}

int32_t Program::nextDialogZ() {
    VX_FRAME();
    if (openDialogCount <= 0) {
        openDialogCount = 0;
        nextDialogDepth = firstDialogDepth;
    }
    if (nextDialogDepth > lastDialogDepth) {
        if (rootLayerPane) {
            int32_t renumbered = rootLayerPane->reindexRange(firstDialogDepth, lastDialogDepth, firstDialogDepth);
            nextDialogDepth = firstDialogDepth + renumbered;
        } else {
            nextDialogDepth = firstDialogDepth;
        }
    }
    int32_t z = nextDialogDepth;
    nextDialogDepth = z + 1;
    openDialogCount += 1;
    return z;
}

void Program::countDialogClosed() {
    if (openDialogCount > 0) openDialogCount -= 1;
}

bool Program::askPermissionBlocking(const StringRef& title, const StringRef& message, int64_t timeoutMs) {
    return askPermissionBlocking(title, message, timeoutMs, nullptr);
}

bool Program::askPermissionBlocking(const StringRef& title, const StringRef& message, int64_t timeoutMs,
                                    const Ref<Modules::ChatGpt::ChatCancelToken>& cancel) {
    VX_FRAME();
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane) return false;
    Vx::Uix::Window* window = pane->getWindow();
    if (!window) return false;
    Ref<ToolPermissionHolder> holder = Vx::make<ToolPermissionHolder>();
    Ref<ToolPermissionPrompt> prompt = Vx::make<ToolPermissionPrompt>(holder, title, message);
    window->postToMainThread(prompt);
    auto cancelled = [&cancel]() { return cancel && cancel->isCancelled(); };
    int64_t waited = 0;
    while (!holder->isDecided() && !cancelled() && waited < timeoutMs) {
        permissionSleep(permissionPollMs);
        waited += permissionPollMs;
    }
    // A cancelled run gets no permission, whatever the question's state: it answers as "Deny"
    // at once (the main thread may be waiting for this very batch to end, as Quit does) and
    // the question goes. Posted behind the prompt, the end finds the prompt run.
    bool withdrawn = cancelled();
    window->postToMainThread(Vx::make<ToolPermissionWaitEnded>(prompt, withdrawn));
    return !withdrawn && holder->isDecided() && holder->isAllowed();
}

}  // namespace RiDir
