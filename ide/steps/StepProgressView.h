// RiDir::StepProgressView: the content of a step run's modal dialog: the run's title, a status
// line (which step of how many), a progress bar, the tail of the running step's output, and
// Cancel and Close buttons. Close works once the run has finished or failed; Cancel works while
// it runs and asks the worker to end the running step's process group (the failure that follows
// is shown as any other); the dialog's close box cancels a running run the same way. The output
// box takes the height the other rows leave, scrolls, and follows the newest lines unless the
// user has scrolled up in it, so the buttons stay in the dialog whatever a step prints. Main
// thread only: the step runner's worker reaches it through the main-thread queue.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/steps/StepRunControl.h"
#include "ide/steps/StepTask.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class Button;
class Label;
class ProgressBar;
class ScrollView;
class WrappedTextView;
}  // namespace Vx::Uix

namespace RiDir {

class ModalDialog;

class StepProgressView : public Vx::Uix::VStack {
    VX_OBJECT(StepProgressView, "RiDir.StepProgressView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using StepList = Vx::Collections::List<Vx::Ref<StepTask>>;

    // The most of a step's output the box holds while it shows the newest lines: what the user
    // can scroll back through.
    static constexpr size_t boxBytes = 8u << 10;
    // While the user has scrolled up, new output goes below the lines on screen and nothing
    // above them is dropped, up to this much in the box; what comes after it waits until the
    // user is back at the bottom.
    static constexpr size_t heldBytes = 4 * boxBytes;
    // The output box shows at most this many UTF-16 units of a text given whole (a failure's
    // command, reason and the end of its output).
    static constexpr uint32_t tailUnits = heldBytes;

    StepProgressView(const StringRef& title, const Vx::Ref<StepList>& steps,
                     const Vx::Ref<StepRunControl>& control = nullptr);

    // The progress bar's maximum: the number of steps, 1 for an empty or missing list.
    static int32_t stepCount(const Vx::Ref<StepList>& steps);
    // What the output box shows of a text: the text itself up to tailUnits units, else "..."
    // and its last units, cut at a character boundary (never inside a surrogate pair).
    static StringRef tail(const StringRef& text);

    void setDialog(const Vx::Ref<ModalDialog>& dialog);
    void showStep(int32_t index, const StringRef& label);
    void showDetail(const StringRef& text);
    // The running step's output so far: `tail` is its end, the bytes up to byte `end` of all
    // it printed (the terminal's bytes as they came, possibly cut inside a character).
    void showOutput(std::string tail, uint64_t end);
    // Whether output came that the box does not show yet: it waits while the user is scrolled up.
    bool outputWaits() const;
    // The running step printed more than the run keeps: the status line says so until the
    // next step starts (and in the failure line, when that step fails). The failure line of a
    // cancelled run says so too.
    void noteOutputDropped();
    void finish(const StringRef& text);
    void fail(int32_t index, const StringRef& label, const StringRef& text);
    void enableClose();
    // The Close button's action (and Return's): closes the dialog once the run is over.
    void closeIfDone();
    // The Cancel button's action: asks the worker to end the run, once.
    void cancelRun();
    // The close box's action (and Escape's): a running run is cancelled, then the dialog goes.
    void closeNow();

    const StringRef title;
    const Vx::Ref<StepList> steps;
    const Vx::Ref<StepRunControl> control;
    // Not owned: the dialog owns this view.
    ModalDialog* dialog = nullptr;
    Vx::Ref<Vx::Uix::Label> statusLabel;
    Vx::Ref<Vx::Uix::ProgressBar> progressBar;
    Vx::Ref<Vx::Uix::WrappedTextView> detailView;
    // Holds detailView.
    Vx::Ref<Vx::Uix::ScrollView> detailScroll;
    Vx::Ref<Vx::Uix::Button> cancelButton;
    Vx::Ref<Vx::Uix::Button> closeButton;
    bool running = true;
    bool outputDropped = false;

private:
    // Puts what came since the box was last filled into it, as far as the user's place allows.
    void refreshBox();
    // The user scrolled the box: back at the bottom, output that waited is shown.
    void boxScrolled();
    void restartBox();

    // The output in the box, as the terminal gave it, and where it ends in the step's output.
    std::string boxed_;
    uint64_t boxedEnd_ = 0;
    // The newest output the worker sent, and where it ends.
    std::string latest_;
    uint64_t latestEnd_ = 0;
    // The box holds another step's output (or a text given whole): the next output replaces it.
    bool restarted_ = true;
    bool refreshQueued_ = false;

    int32_t listedSteps() const;
    void setCancelEnabled(bool enabled);
};

}  // namespace RiDir
