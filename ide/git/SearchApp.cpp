/*
 * Lays out a side bar page and answers a submitted query with a status line. The pens are read
 * while the page is built, so they must be set before build(); later changes to them do not reach
 * these views. Enter in the field and the button both end in runSearch(), which looks only at the
 * root folder and writes to the label that build() made.
 */
#include "ide/git/SearchApp.h"

#include "foundation/lang/Exception.h"
#include "ide/apps/AppPlacement.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

SearchApp::SearchApp() : root(String::empty()) {
    title = VX_STR("Search");
    placement = AppPlacement::LEFT_SIDEBAR;
}

void SearchApp::build() {
    VX_FRAME();
    auto page = Vx::make<Vx::Uix::VStack>(4.0);
    page->growX = 1;
    page->growY = 1;
    auto row = Vx::make<Vx::Uix::HStack>(4.0);
    queryField = Vx::make<Vx::Uix::TextField>();
    queryField->setPlaceholder(VX_STR("Search"));
    queryField->textPen = textPen;
    queryField->backgroundPen = fieldBackgroundPen;
    queryField->focusedBackgroundPen = fieldBackgroundPen;
    queryField->borderPens = Vx::make<Vx::Uix::BorderPens>(fieldFramePen, fieldFramePen, fieldFramePen, fieldFramePen);
    // Both states share one BorderPens object, so focus does not change the frame, and altering
    // that object alters both.
    queryField->focusedBorderPens = queryField->borderPens;
    queryField->growX = 1;
    // The handler holds a bare `this`, as the button's does, so the app must outlive these views.
    queryField->onSubmit = [this](const Ref<String>&) {
        runSearch();
        return true;
    };
    row->addChild(queryField);
    auto button = Vx::make<Vx::Uix::Button>(VX_STR("Search"), [this](const Ref<Vx::Uix::View>&) {
        runSearch();
        return true;
    });
    button->backgroundPen = fieldBackgroundPen;
    button->textPen = textPen;
    row->addChild(button);
    page->addChild(row);
    // Wrapped: the side bar is narrower than what it says.
    statusLabel = Vx::make<Vx::Uix::WrappedTextView>();
    statusLabel->selectable = false;
    statusLabel->opaque = false;
    statusLabel->backgroundPen = backgroundPen;
    statusLabel->textPen = statusPen;
    page->addChild(statusLabel);
    // Takes the spare height, keeping the row and status at the top.
    auto spring = Vx::make<Vx::Uix::View>();
    spring->growY = 1;
    page->addChild(spring);
    content = page;
}

// Null becomes the empty string, so root is never null and runSearch() can call isEmpty()
// unchecked.
void SearchApp::setRoot(const Ref<String>& folder) { root = folder ? folder : String::empty(); }

void SearchApp::runSearch() {
    // Before build() there is no label to write to.
    if (!statusLabel) return;
    // Say what happened rather than show an empty hit list that looks like "no matches".
    statusLabel->setText(root->isEmpty() ? VX_STR("No workspace folder open.")
                                         : VX_STR("Workspace search is not available in this build."));
}

}  // namespace RiDir
