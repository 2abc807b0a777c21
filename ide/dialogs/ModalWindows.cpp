// Modal windows: any view inside the standard window frame, shown as a dialog layer of the
// root layered pane, and taken away again. Each takes the keys as it opens (its first text
// field, else the dialog itself), and Escape does what its close box does.
#include "foundation/lang/Exception.h"
#include "ide/dialogs/DialogStyle.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "toolkit/layers/LayeredPane.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Uix::LayeredPane;
using Vx::Uix::Panel;
using Vx::Uix::View;

Ref<ModalDialog> Program::openModalWindow(const StringRef& title, const Ref<View>& content,
                                          double width, double height) {
    return openModalWindow(title, content, width, height, nullptr);
}

Ref<ModalDialog> Program::openModalWindow(const StringRef& title, const Ref<View>& content,
                                          double width, double height, ClickAction closeBoxAction) {
    VX_FRAME();
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane) return nullptr;
    auto dialog = make<ModalDialog>();
    if (width > 0.0) dialog->preferredWidth = width;
    if (height > 0.0) dialog->preferredHeight = height;
    // A plain pointer: the dialog owns the icon that owns this action.
    ModalDialog* self = dialog.get();
    ClickAction close = closeBoxAction ? closeBoxAction : [self](const Ref<View>&) {
        closeModalWindow(Ref<ModalDialog>(self));
        return true;
    };
    Ref<View> header;
    Ref<Panel> frame = DialogStyle::windowFrame(title, content, close, header);
    dialog->dragHandle = header;
    dialog->escapeAction = close;
    dialog->setPanel(frame);
    pane->addLayer(dialog, nextDialogZ());
    dialog->layout(0.0, 0.0, pane->innerWidth(), pane->innerHeight());
    dialog->takeKeyboardFocusAtFirstField();
    return dialog;
}

void Program::closeModalWindow(const Ref<ModalDialog>& dialog) {
    VX_FRAME();
    closeAlert(dialog);
}

}  // namespace RiDir
