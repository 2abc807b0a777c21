// RiDir::TemplatePickerView: the body of the "Workspace templates" dialog, one card per
// template choice and a "Close" button.
//
// A click anywhere on a card (its name, its description or its padding) picks that card's
// choice: the dialog closes first and the pick action runs after, so whatever the action
// opens shows without the dialog over it. Closing without a pick runs nothing. The choices
// are the ones given when the view is made; the view never reads them again.
//
// Main thread only.
#pragma once

#include "foundation/lang/Function.h"
#include "ide/workspace/TemplateChoice.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/VStack.h"

namespace RiDir {

class ModalDialog;

class TemplatePickerView : public Vx::Uix::VStack {
    VX_OBJECT(TemplatePickerView, "RiDir.TemplatePickerView", Vx::Uix::VStack)
public:
    using PickAction = Vx::Lang::Function<void(const Vx::Ref<TemplateChoice>&)>;

    static constexpr double cardWidth = 220.0;

    TemplatePickerView(const Vx::Ref<TemplateChoice::ChoiceList>& choices, PickAction onPicked);

    void setDialog(const Vx::Ref<ModalDialog>& hosting);
    // Closes the dialog, then hands the choice to onPicked.
    void pick(const Vx::Ref<TemplateChoice>& choice);
    // Closes the dialog when one is set.
    void closeOnly();

    Vx::Ref<TemplateChoice::ChoiceList> choices;
    PickAction onPicked;
    // Non-owning: the dialog holds this view, so it lives as long as the view is shown.
    ModalDialog* dialog = nullptr;
    // What Return presses in the dialog.
    Vx::Ref<Vx::Uix::Button> closeButton;

private:
    void build();
    Vx::Ref<Vx::Uix::View> makeCard(const Vx::Ref<TemplateChoice>& choice);
};

}  // namespace RiDir
