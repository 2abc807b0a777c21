#include "ide/ai/ManageAiServicesView.h"

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/dialogs/DialogStyle.h"
#include "ide/program/Program.h"
#include "ide/settings/AppStyler.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/text/Label.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

ManageAiServicesView::ManageAiServicesView() : VStack(6.0) {
    setPadding(10.0, 10.0);
    addChild(Vx::make<Vx::Uix::Label>(VX_STR("AI services")));
    rowsBox = Vx::make<Vx::Uix::VStack>(4.0);
    addChild(rowsBox);
    addChild(DialogStyle::buttonRow(nullptr, DialogStyle::secondaryButton(VX_STR("Close"), [this](const Ref<Vx::Uix::View>&) {
        if (dialog) Program::closeModalWindow(Ref<ModalDialog>(dialog));
        dialog = nullptr;
        return true;
    })));
    reload();
}

void ManageAiServicesView::setDialog(const Ref<ModalDialog>& host) { dialog = host.get(); }

void ManageAiServicesView::reload() {
    VX_FRAME();
    rowsBox->removeChildren();
    Ref<AiAgentsConfig> config = AiAgentsConfig::load();
    if (config->services->isEmpty()) {
        rowsBox->addChild(Vx::make<Vx::Uix::Label>(VX_STR("No AI services configured.")));
    }
    for (int32_t i = 0; i < config->services->getSize(); i++) {
        Ref<AiService> service = config->services->get(i);
        auto row = Vx::make<Vx::Uix::HStack>(6.0);
        auto label = Vx::make<Vx::Uix::Label>(
            String::concat({service->name.get(), VX_STR(" (").get(), service->provider.get(), VX_STR(")").get()}));
        label->growX = 1;
        row->addChild(label);
        Ref<String> provider = service->provider;
        row->addChild(AppStyler().styleButton(Vx::make<Vx::Uix::Button>(VX_STR("Remove"), [this, provider](const Ref<Vx::Uix::View>&) {
            Program::removeAiService(provider);
            // The rows are rebuilt in a later pass: this button is one of them and is still
            // handling its click.
            Ref<ManageAiServicesView> self(this);
            Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [self]() { self->reload(); });
            return true;
        })));
        rowsBox->addChild(row);
    }
    // The new rows are laid out anew and everything repainted: a row box that shrank leaves
    // the old rows' pixels below its new end, which only a full repaint clears.
    if (Vx::Uix::Window* window = getWindow()) {
        window->layout();
        window->requestFullRepaint();
    }
}

int32_t ManageAiServicesView::rowCount() const { return rowsBox->getChildren()->getSize(); }

}  // namespace RiDir
