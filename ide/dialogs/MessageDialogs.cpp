// The message dialogs of the IDE: the alert with its "OK" button, the confirmation with a
// cancel and a confirm button, the save question asked before unsaved work would be lost,
// the frame the small dialogs share, and closing them.
//
// Every button and icon action takes its dialog off the pane before it runs the caller's
// callback, so a callback sees the dialog gone and the count lowered and may open the next
// dialog. The actions hold their dialog by a plain pointer: the dialog owns the views that own
// the actions, and a counted link back would keep every closed dialog alive.
#include <algorithm>
#include <utility>

#include "foundation/lang/Exception.h"
#include "ide/dialogs/DialogStyle.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Uix::HStack;
using Vx::Uix::LayeredPane;
using Vx::Uix::Panel;
using Vx::Uix::View;
using Vx::Uix::VStack;
using Vx::Uix::Window;

namespace {

// Adds the dialog on the next dialog depth and places it over the whole pane. Twice: the
// message wraps to the width of the first pass, and the second sizes the panel to the height
// of the wrapped text.
// The dialog then takes the keys, Return pressing `keyButton`, its harmless button.
void showMessageDialog(const Ref<LayeredPane>& pane, const Ref<ModalDialog>& dialog) {
    VX_FRAME();
    pane->addLayer(dialog, Program::nextDialogZ());
    dialog->layout(0.0, 0.0, pane->innerWidth(), pane->innerHeight());
    dialog->layout(0.0, 0.0, pane->innerWidth(), pane->innerHeight());
    dialog->takeKeyboardFocus(dialog.get());
}

}  // namespace

Ref<Panel> Program::buildDialogFrame(const StringRef& title, const Ref<View>& content,
                                     ClickAction closeAction) {
    VX_FRAME();
    Ref<View> titleBar;
    return DialogStyle::messageFrame(title, content, std::move(closeAction), titleBar);
}

double Program::messageDialogWidth(const Ref<View>& pane) {
    VX_FRAME();
    double w = (pane ? pane->innerWidth() : 0.0) - 40.0;
    if (w < 240.0) w = 240.0;
    return std::min(w, 460.0);
}

void Program::showAlert(const StringRef& message) {
    VX_FRAME();
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane) return;
    auto dialog = make<ModalDialog>();
    ModalDialog* self = dialog.get();
    ClickAction close = [self](const Ref<View>&) {
        closeAlert(Ref<View>(self));
        return true;
    };

    Ref<HStack> row;
    Ref<VStack> column = DialogStyle::messageColumn(message, 0.0, row);
    Ref<Vx::Uix::Button> ok = DialogStyle::primaryButton(VX_STR("OK"), close);
    row->addChild(ok);

    Ref<View> titleBar;
    Ref<Panel> frame = DialogStyle::messageFrame(VX_STR("Alert"), column, close, titleBar);
    dialog->dragHandle = titleBar;
    dialog->escapeAction = close;
    dialog->keyButton = ok;
    dialog->preferredWidth = messageDialogWidth(pane);
    dialog->setPanel(frame);
    showMessageDialog(pane, dialog);
}

void Program::showConfirm(const StringRef& title, const StringRef& message,
                          const StringRef& confirmLabel, const StringRef& cancelLabel,
                          Action onConfirm, Action onCancel, Ref<ModalDialog>* shown) {
    VX_FRAME();
    if (shown) *shown = nullptr;
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane) return;
    auto dialog = make<ModalDialog>();
    ModalDialog* self = dialog.get();
    ClickAction confirm = [self, onConfirm](const Ref<View>&) {
        closeAlert(Ref<View>(self));
        onConfirm();
        return true;
    };
    // The icons answer like the cancel button.
    ClickAction cancel = [self, onCancel](const Ref<View>&) {
        closeAlert(Ref<View>(self));
        onCancel();
        return true;
    };

    Ref<HStack> row;
    Ref<VStack> column = DialogStyle::messageColumn(message, 6.0, row);
    Ref<Vx::Uix::Button> cancelButton = DialogStyle::secondaryButton(cancelLabel, cancel);
    row->addChild(cancelButton);
    row->addChild(DialogStyle::primaryButton(confirmLabel, confirm));

    // No drag handle: the strip is the frame's first row, the title bar.
    Ref<Panel> frame = buildDialogFrame(title ? title : VX_STR("Confirm"), column, cancel);
    dialog->escapeAction = cancel;
    dialog->keyButton = cancelButton;
    dialog->preferredWidth = messageDialogWidth(pane);
    dialog->setPanel(frame);
    showMessageDialog(pane, dialog);
    if (shown) *shown = dialog;
}

Ref<ModalDialog> Program::showSaveQuestion(const StringRef& title, const StringRef& message, Action onSave,
                                           Action onDiscard, Action onCancel) {
    return showQuestion(title ? title : VX_STR("Unsaved changes"), message, VX_STR("Save"), onSave,
                        VX_STR("Discard"), onDiscard, onCancel);
}

Ref<ModalDialog> Program::showQuestion(const StringRef& title, const StringRef& message,
                                       const StringRef& primaryLabel, Action onPrimary,
                                       const StringRef& secondaryLabel, Action onSecondary, Action onCancel) {
    VX_FRAME();
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane) return nullptr;
    auto dialog = make<ModalDialog>();
    ModalDialog* self = dialog.get();
    auto answer = [self](Action action) -> ClickAction {
        return [self, action](const Ref<View>&) {
            closeAlert(Ref<View>(self));
            if (action) action();
            return true;
        };
    };
    ClickAction cancel = answer(onCancel);

    Ref<HStack> row;
    Ref<VStack> column = DialogStyle::messageColumn(message, 6.0, row);
    Ref<Vx::Uix::Button> cancelButton = DialogStyle::secondaryButton(VX_STR("Cancel"), cancel);
    row->addChild(cancelButton);
    row->addChild(DialogStyle::secondaryButton(secondaryLabel, answer(onSecondary)));
    row->addChild(DialogStyle::primaryButton(primaryLabel, answer(onPrimary)));

    Ref<Panel> frame = buildDialogFrame(title, column, cancel);
    dialog->escapeAction = cancel;
    // Return never overwrites or discards: it answers Cancel.
    dialog->keyButton = cancelButton;
    dialog->preferredWidth = messageDialogWidth(pane);
    dialog->setPanel(frame);
    showMessageDialog(pane, dialog);
    return dialog;
}

void Program::closeAlert(const Ref<View>& dialog) {
    VX_FRAME();
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane) return;
    Window* window = pane->getWindow();
    // Only the close that really takes the layer off counts it out, so a dialog closed twice
    // (an action and a programmatic close, or two clicks in one pass) lowers the count once.
    bool wasLayer = dialog && pane->containsLayer(dialog.get());
    if (dialog) pane->removeLayer(dialog);
    if (wasLayer) countDialogClosed();
    if (auto* closed = dynamic_cast<ModalDialog*>(dialog.get()); closed && wasLayer)
        closed->returnKeyboardFocus(window);
    if (window) window->requestFullRepaint();
}

}  // namespace RiDir
