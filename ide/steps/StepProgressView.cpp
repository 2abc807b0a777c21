#include "ide/steps/StepProgressView.h"

#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ProgressBar.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::View;

namespace {

Ref<Vx::Uix::Label> line(const Ref<String>& text, AppPen pen) {
    auto label = make<Vx::Uix::Label>(text);
    label->textPen = Pens::resolvePen(pen);
    label->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    label->growX = 1;
    return label;
}

constexpr const char* droppedNote = "  (earlier output dropped)";
// The reason leads the failure text, which the box shows from its end.
constexpr const char* cancelledNote = "  (cancelled)";

bool isLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

StepProgressView::StepProgressView(const StringRef& title, const Ref<StepList>& steps,
                                   const Ref<StepRunControl>& control)
    : VStack(8.0), title(title ? title : String::empty()), steps(steps), control(control) {
    VX_FRAME();
    setPadding(12.0, 10.0);
    growX = 1;
    growY = 1;
    addChild(line(this->title, AppPen::textBright));
    statusLabel = line(VX_STR("Starting..."), AppPen::text);
    addChild(statusLabel);
    progressBar = make<Vx::Uix::ProgressBar>(0, stepCount(steps));
    progressBar->showPercentage = true;
    progressBar->textPen = Pens::resolvePen(AppPen::textBright);
    progressBar->backgroundPen = Pens::resolvePen(AppPen::statusBg);
    progressBar->barPen = Pens::resolvePen(AppPen::accent);
    progressBar->growX = 1;
    addChild(progressBar);
    detailView = make<Vx::Uix::WrappedTextView>();
    detailView->textPen = Pens::resolvePen(AppPen::muted);
    detailView->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    detailView->growX = 1;
    detailView->growY = 1;
    // The box takes the remaining height and no more: its text scrolls inside it, and while
    // the user has not scrolled up the newest lines stay in sight.
    detailScroll = make<Vx::Uix::ScrollView>();
    detailScroll->setChild(detailView);
    detailScroll->stickToBottom = true;
    detailScroll->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    detailScroll->fillBackground = true;
    detailScroll->trackPen = Pens::resolvePen(AppPen::sidebarBg);
    detailScroll->thumbPen = Pens::resolvePen(AppPen::muted);
    detailScroll->thumbActivePen = Pens::resolvePen(AppPen::accent);
    detailScroll->growX = 1;
    detailScroll->growY = 1;
    addChild(detailScroll);
    // Plain pointer: this view owns the box that owns this action.
    StepProgressView* box = this;
    detailScroll->onScroll = [box] { box->boxScrolled(); };

    AppStyler styler;
    auto row = make<Vx::Uix::HStack>(8.0);
    row->growX = 1;
    auto spacer = make<View>();
    spacer->growX = 1;
    row->addChild(spacer);
    // Plain pointers: this view owns the buttons that own these actions.
    StepProgressView* self = this;
    cancelButton = styler.styleButton(make<Vx::Uix::Button>(VX_STR("Cancel"), [self](const Ref<View>&) {
        self->cancelRun();
        return true;
    }));
    cancelButton->disabledTextPen = Pens::resolvePen(AppPen::muted);
    cancelButton->growX = 0;
    cancelButton->growY = 0;
    setCancelEnabled(static_cast<bool>(control));
    row->addChild(cancelButton);
    closeButton = styler.styleButton(make<Vx::Uix::Button>(VX_STR("Close"), [self](const Ref<View>&) {
        self->closeIfDone();
        return true;
    }));
    closeButton->disabledTextPen = Pens::resolvePen(AppPen::muted);
    closeButton->growX = 0;
    closeButton->growY = 0;
    closeButton->enabled = false;
    row->addChild(closeButton);
    addChild(row);
}

int32_t StepProgressView::stepCount(const Ref<StepList>& steps) {
    return steps && !steps->isEmpty() ? steps->getSize() : 1;
}

int32_t StepProgressView::listedSteps() const { return steps ? steps->getSize() : 0; }

Ref<String> StepProgressView::tail(const StringRef& text) {
    VX_FRAME();
    if (!text) return String::empty();
    uint32_t length = static_cast<uint32_t>(text->length());
    if (length <= tailUnits) return text;
    uint32_t start = length - tailUnits;
    // The second half of a pair would cut its character in two: start after it.
    if (isLowSurrogate(text->characterAt(start))) start++;
    return String::concat({VX_STR("...").get(), text->substringToEnd(start).get()});
}

void StepProgressView::setDialog(const Ref<ModalDialog>& shown) {
    VX_FRAME();
    dialog = shown.get();
    // Escape is the close box (a running run is cancelled, then closed); Return presses Close,
    // which waits for the run's end.
    if (dialog) dialog->setKeyButton(closeButton);
}

void StepProgressView::showStep(int32_t index, const StringRef& label) {
    VX_FRAME();
    outputDropped = false;
    // The box keeps the last step's lines until this one prints.
    latest_.clear();
    latestEnd_ = 0;
    restarted_ = true;
    statusLabel->setText(String::fromUtf8(std::to_string(index + 1) + "/" + std::to_string(listedSteps()) + "  " +
                                          (label ? label->toStdString() : std::string())));
    statusLabel->requestRepaint();
    progressBar->setValue(index);
    progressBar->requestRepaint();
}

void StepProgressView::showDetail(const StringRef& text) {
    VX_FRAME();
    restartBox();
    detailView->textPen = Pens::resolvePen(AppPen::muted);
    detailView->setText(tail(text));
    detailScroll->requestRepaintTree();
}

void StepProgressView::showOutput(std::string tail, uint64_t end) {
    VX_FRAME();
    latest_ = std::move(tail);
    latestEnd_ = end;
    refreshBox();
}

void StepProgressView::restartBox() {
    boxed_.clear();
    boxedEnd_ = 0;
    latest_.clear();
    latestEnd_ = 0;
    restarted_ = true;
}

bool StepProgressView::outputWaits() const { return restarted_ ? !latest_.empty() : latestEnd_ != boxedEnd_; }

void StepProgressView::refreshBox() {
    VX_FRAME();
    if (!outputWaits()) return;
    uint64_t fresh = latestEnd_ - boxedEnd_;
    // What the box holds ends where the new bytes begin: they go below it.
    bool joins = !restarted_ && fresh <= latest_.size();
    if (detailScroll->atBottom) {
        if (joins) {
            boxed_.append(latest_, latest_.size() - fresh, fresh);
        } else {
            // The worker's tail may begin inside a character.
            size_t start = 0;
            while (start < latest_.size() && (static_cast<unsigned char>(latest_[start]) & 0xC0) == 0x80) start++;
            boxed_.assign(latest_, start, std::string::npos);
        }
        // The box follows the newest lines: what lies above its bound goes, from a line's start
        // when the bound cuts one.
        if (boxed_.size() > boxBytes) {
            size_t cut = boxed_.size() - boxBytes;
            size_t lineEnd = boxed_.find('\n', cut);
            if (lineEnd != std::string::npos && lineEnd + 1 < boxed_.size()) cut = lineEnd + 1;
            while (cut < boxed_.size() && (static_cast<unsigned char>(boxed_[cut]) & 0xC0) == 0x80) cut++;
            boxed_.erase(0, cut);
        }
    } else {
        // Scrolled up, the lines on screen stay where they are: new output only ever goes
        // below them, and waits once the box is full or holds another step's output.
        if (!joins || boxed_.size() + fresh > heldBytes) return;
        boxed_.append(latest_, latest_.size() - fresh, fresh);
    }
    boxedEnd_ = latestEnd_;
    restarted_ = false;
    detailView->textPen = Pens::resolvePen(AppPen::muted);
    detailView->setText(String::fromUtf8(boxed_));
    detailScroll->requestRepaintTree();
}

void StepProgressView::boxScrolled() {
    VX_FRAME();
    // The box tells while it paints: the waiting output comes from the main-thread queue.
    if (refreshQueued_ || !detailScroll->atBottom || !outputWaits()) return;
    refreshQueued_ = true;
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [view = Ref<StepProgressView>(this)] {
        view->refreshQueued_ = false;
        view->refreshBox();
    });
}

void StepProgressView::noteOutputDropped() {
    VX_FRAME();
    if (outputDropped) return;
    outputDropped = true;
    statusLabel->setText(statusLabel->text + droppedNote);
    statusLabel->requestRepaint();
}

void StepProgressView::finish(const StringRef& text) {
    VX_FRAME();
    running = false;
    progressBar->setValue(listedSteps());
    progressBar->requestRepaint();
    statusLabel->setText(text ? text : String::empty());
    statusLabel->requestRepaint();
    enableClose();
}

void StepProgressView::fail(int32_t index, const StringRef& label, const StringRef& text) {
    VX_FRAME();
    running = false;
    statusLabel->textPen = Pens::resolvePen(AppPen::errorRed);
    statusLabel->setText(String::fromUtf8("Failed at step " + std::to_string(index + 1) + "/" +
                                          std::to_string(listedSteps()) + ": " +
                                          (label ? label->toStdString() : std::string()) +
                                          (control && control->isCancelled() ? cancelledNote : "") +
                                          (outputDropped ? droppedNote : "")));
    statusLabel->requestRepaint();
    restartBox();
    detailView->textPen = Pens::resolvePen(AppPen::errorRed);
    detailView->setText(tail(text));
    detailScroll->requestRepaintTree();
    enableClose();
}

void StepProgressView::enableClose() {
    VX_FRAME();
    setCancelEnabled(false);
    closeButton->enabled = true;
    closeButton->requestRepaint();
}

void StepProgressView::closeIfDone() {
    VX_FRAME();
    if (running) return;
    // Only a view still on the screen has its dialog: once the dialog has gone (its close icon)
    // nothing is left to close.
    if (dialog && getViewContext()) Program::closeModalWindow(Ref<ModalDialog>(dialog));
}

void StepProgressView::cancelRun() {
    VX_FRAME();
    if (!running || !control || control->isCancelled()) return;
    control->cancel();
    statusLabel->setText(VX_STR("Cancelling..."));
    statusLabel->requestRepaint();
    setCancelEnabled(false);
}

void StepProgressView::closeNow() {
    VX_FRAME();
    cancelRun();
    if (dialog && getViewContext()) Program::closeModalWindow(Ref<ModalDialog>(dialog));
}

void StepProgressView::setCancelEnabled(bool enabled) {
    cancelButton->enabled = enabled;
    cancelButton->requestRepaint();
}

}  // namespace RiDir
