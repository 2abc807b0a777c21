// Program's overlay layer: at most one OverlayHost on the root layered pane, at depth
// overlayLayerDepth, and the record of the panel inside it.
#include "ide/apps/AppPanel.h"
#include "ide/apps/OverlayHost.h"
#include "ide/program/Program.h"
#include "toolkit/layers/LayeredPane.h"

namespace RiDir {

using Vx::Ref;

void Program::setActiveOverlay(const Ref<OverlayHost>& host) {
    VX_FRAME();
    if (!rootLayerPane) return;
    if (host == activeOverlayHost) return;
    if (activeOverlayHost) rootLayerPane->removeLayer(activeOverlayHost);
    activeOverlayHost = host;
    if (host) rootLayerPane->addLayer(host, overlayLayerDepth);
}

Ref<OverlayHost> Program::getActiveOverlay() { return activeOverlayHost; }

bool Program::closeActiveOverlay() {
    VX_FRAME();
    Ref<AppPanel> panel = activeOverlayPanel;
    if (!panel) return false;
    AppPanel::Callback close = panel->onClose;
    if (!close) return false;
    return close();
}

void Program::forgetActiveOverlayPanel() { activeOverlayPanel = nullptr; }

}  // namespace RiDir
