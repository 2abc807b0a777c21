#include "ide/steps/StepRunner.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "foundation/collections/List.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/RunningProcess.h"
#include "foundation/threading/Mutex.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "foundation/threading/Thread.h"
#include "ide/apps/IdeTasks.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::View;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int32_t MAIN = Vx::Threading::TaskThreadType::MAIN;

int64_t millisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

Ref<StepOutcome> passed() { return make<StepOutcome>(true, -1, String::empty(), 0, String::empty()); }

// A step's output as the worker keeps it: its last keptOutputBytes (up to trimSlack more
// between two trims), and how many bytes before them were dropped.
struct KeptOutput {
    std::string bytes;
    uint64_t dropped = 0;
    uint64_t total() const { return dropped + bytes.size(); }
    // Whether the outcome will say that earlier output was dropped: the front goes only now and
    // then while the step runs, and last when the outcome's text is made.
    bool losesEarlier() const { return total() > StepRunner::keptOutputBytes; }
};

constexpr size_t readBlock = 4096;
// The front is moved away once per few megabytes, not on every read.
constexpr size_t trimSlack = 4u << 20;
// A step that has printed this much gets its whole buffer at once, instead of growing it (and
// leaving its earlier buffers behind) step by step.
constexpr size_t reserveAt = 1u << 20;

// Keeps the last keptOutputBytes, starting at a character's first byte.
void trim(KeptOutput& out) {
    std::string& bytes = out.bytes;
    if (bytes.size() <= StepRunner::keptOutputBytes) return;
    size_t cut = bytes.size() - StepRunner::keptOutputBytes;
    while (cut < bytes.size() && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) cut++;
    bytes.erase(0, cut);
    out.dropped += cut;
}

// Everything the terminal holds now, at most drainLimitBytes, read straight into the kept
// output. NUL bytes are dropped: the text model ends a string at its first NUL.
void drain(Vx::Lang::RunningProcess& process, KeptOutput& out) {
    std::string& bytes = out.bytes;
    size_t taken = 0;
    while (taken < StepRunner::drainLimitBytes) {
        constexpr size_t full = StepRunner::keptOutputBytes + trimSlack + readBlock;
        if (bytes.size() >= reserveAt && bytes.capacity() < full) bytes.reserve(full);
        size_t at = bytes.size();
        bytes.resize(at + readBlock);
        size_t n = process.tryReadOutputInto(reinterpret_cast<uint8_t*>(bytes.data() + at), readBlock);
        auto kept = std::remove(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + n), '\0');
        bytes.resize(static_cast<size_t>(kept - bytes.begin()));
        if (n == 0) return;
        taken += n;
        if (bytes.size() > StepRunner::keptOutputBytes + trimSlack) trim(out);
    }
}

// The kept output as the outcome's text, after a line that says what was dropped; the buffer
// is released, so the text is the only copy left.
Ref<String> keptText(KeptOutput& out) {
    trim(out);
    if (out.dropped > 0)
        out.bytes.insert(0, "[earlier output dropped: " + std::to_string(out.dropped) + " bytes]\n");
    Ref<String> text = String::fromUtf8(out.bytes);
    std::string().swap(out.bytes);
    return text;
}

// The end of the output that the dialog's box holds, starting at a character's first byte.
Ref<String> tailOf(const std::string& output) {
    constexpr size_t keep = StepProgressView::boxBytes;
    if (output.size() <= keep) return String::fromUtf8(output);
    size_t start = output.size() - keep;
    while (start < output.size() && (static_cast<unsigned char>(output[start]) & 0xC0) == 0x80) start++;
    return String::fromUtf8(std::string_view(output).substr(start));
}

// The same as the bytes the box takes them in: it joins them to what it holds.
void postTail(const Ref<StepProgressView>& view, const KeptOutput& output) {
    const std::string& bytes = output.bytes;
    size_t keep = std::min(bytes.size(), StepProgressView::boxBytes);
    StepRunner::postDetail(view, bytes.substr(bytes.size() - keep), output.total());
}

enum class StepEnd { Exited, Cancelled, TimedOut };

// The controls of the runs that have not ended: queued on the main thread, let go of by the
// worker when the run ends. Made on first use and never destroyed, as the scheduler's state.
struct LiveRuns {
    Vx::Threading::Mutex lock;
    Vx::Collections::List<Ref<StepRunControl>> controls;
};

LiveRuns& liveRuns() {
    static LiveRuns* const runs = new LiveRuns();
    return *runs;
}

void forget(const Ref<StepRunControl>& control) {
    LiveRuns& runs = liveRuns();
    Vx::Threading::Mutex::Hold hold(runs.lock);
    runs.controls.remove(control);
}

}  // namespace

void StepRunner::run(const StringRef& title, const Ref<StepList>& steps, const StringRef& defaultDir,
                     int64_t timeLimitMillis) {
    runWithCallback(title, steps, defaultDir, nullptr, timeLimitMillis);
}

void StepRunner::runWithCallback(const StringRef& title, const Ref<StepList>& steps, const StringRef& defaultDir,
                                 Callback callback, int64_t timeLimitMillis) {
    VX_FRAME();
    auto control = make<StepRunControl>(timeLimitMillis);
    auto view = make<StepProgressView>(title, steps, control);
    // Plain pointer: the dialog owns the view and the close box that owns this action.
    StepProgressView* shownView = view.get();
    Ref<ModalDialog> dialog = Program::openModalWindow(view->title, view, 520.0, 320.0, [shownView](const Ref<View>&) {
        shownView->closeNow();
        return true;
    });
    if (dialog) view->setDialog(dialog);
    if (!steps || steps->isEmpty()) {
        view->finish(VX_STR("Nothing to do."));
        if (callback) callback(passed());
        return;
    }
    int32_t stackSize = configuredStackSize();
    Ref<String> folder = defaultDir ? defaultDir : String::empty();
    {
        LiveRuns& runs = liveRuns();
        Vx::Threading::Mutex::Hold hold(runs.lock);
        runs.controls.add(control);
    }
    Vx::Threading::TaskScheduler::schedule(IdeTasks::STEPS, [view, steps, folder, control, stackSize,
                                                             callback]() mutable {
        // Moved out, so that the run's last references to them travel to the main thread.
        runAll(std::move(view), steps, folder, control, stackSize, std::move(callback));
    });
}

void StepRunner::runAll(Ref<StepProgressView> view, const Ref<StepList>& steps, const StringRef& defaultDir,
                        const Ref<StepRunControl>& control, int32_t stackSize,
                        Vx::Lang::Function<void(const Ref<StepOutcome>&)> finishRun) {
    VX_FRAME();
    Ref<StepOutcome> outcome;
    Ref<String> failText;
    Clock::time_point started = Clock::now();
    int32_t count = steps ? steps->getSize() : 0;
    for (int32_t i = 0; i < count && !outcome; i++) {
        const Ref<StepTask>& step = steps->get(i);
        Ref<String> label = step->label ? step->label : String::empty();
        Ref<String> command = step->command ? step->command : String::empty();
        if (control && control->isCancelled()) {
            outcome = make<StepOutcome>(false, i, label, -1, String::empty(), true);
            failText = command + "\ncancelled before it started";
            break;
        }
        postStep(view, i, label);
        KeptOutput output;
        StepEnd end = StepEnd::Exited;
        int32_t status = 0;
        uint64_t shown = 0;
        try {
            Ref<String> folder = String::isNullOrEmpty(step->workingDir) ? defaultDir : step->workingDir;
            Ref<Vx::Lang::RunningProcess> process =
                Program::spawnInteractive(command, folder, rows, columns, stackSize,
                                          Vx::Lang::ChildEnvironment::WithoutSecrets, nullptr,
                                          Vx::Lang::LeftoversEnd::WhenStopped);
            Clock::time_point lastPost = Clock::now() - std::chrono::milliseconds(pollIntervalMillis);
            // How long to wait while the terminal is closed but the child has not been reaped
            // yet (it is ending, or went on without its terminal): short at first, up to the
            // poll interval.
            int64_t backoff = 1;
            bool droppedShown = false;
            while (process->isAlive()) {
                if (control && control->isCancelled()) {
                    end = StepEnd::Cancelled;
                    break;
                }
                if (control && control->timeLimitMillis > 0 && millisSince(started) >= control->timeLimitMillis) {
                    end = StepEnd::TimedOut;
                    break;
                }
                Clock::time_point waitStart = Clock::now();
                if (process->waitForOutput(pollIntervalMillis)) {
                    drain(*process, output);
                    backoff = 1;
                } else if (millisSince(waitStart) < pollIntervalMillis) {
                    Vx::Threading::Thread::sleep(backoff);
                    backoff = std::min<int64_t>(backoff * 2, pollIntervalMillis);
                }
                if (output.losesEarlier() && !droppedShown) {
                    postDropped(view);
                    droppedShown = true;
                }
                if (output.total() > shown &&
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastPost).count() >=
                        pollIntervalMillis) {
                    postTail(view, output);
                    shown = output.total();
                    lastPost = Clock::now();
                }
            }
            if (end != StepEnd::Exited) process->terminateChild();
            drain(*process, output);
            if (output.losesEarlier() && !droppedShown) postDropped(view);
            status = end == StepEnd::Exited ? process->exitCode() : -1;
            process->close();
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            Ref<String> message = e.message() ? e.message() : String::empty();
            outcome = make<StepOutcome>(false, i, label, -1, message);
            failText = String::concat({VX_STR("Could not run: ").get(), command.get(), VX_STR("\n").get(), message.get()});
            break;
        }
        if (end == StepEnd::Exited && status == 0) {
            // The dialog ends on the step's last lines, also those that came after the last look.
            if (output.total() > shown) postTail(view, output);
            continue;
        }
        std::string why = end == StepEnd::Cancelled  ? "\ncancelled\n"
                          : end == StepEnd::TimedOut ? "\nstopped: the run's time limit passed\n"
                                                     : "\nexit code " + std::to_string(status) + "\n";
        // The dialog shows only the tail of this text, so the tail of the output makes it.
        failText = command + String::fromUtf8(why) +
                   (output.total() == 0 ? VX_STR("(no output)") : tailOf(output.bytes));
        outcome = make<StepOutcome>(false, i, label, status, keptText(output), end == StepEnd::Cancelled);
    }
    if (control) forget(control);
    if (outcome) {
        postFail(view, outcome->failedStep, outcome->label, failText);
    } else {
        postFinish(view, String::fromUtf8("Finished " + std::to_string(count) + " steps."));
        outcome = passed();
    }
    // The worker's own reference to the view goes with the completion: whatever the main
    // thread has dropped meanwhile, the view is released there.
    Vx::Threading::TaskScheduler::schedule(MAIN, [view = std::move(view), finishRun = std::move(finishRun), outcome]() {
        if (finishRun) finishRun(outcome);
    });
}

void StepRunner::postStep(const Ref<StepProgressView>& view, int32_t index, const StringRef& label) {
    Vx::Threading::TaskScheduler::schedule(MAIN, [view, index, label]() { view->showStep(index, label); });
}

void StepRunner::postDetail(const Ref<StepProgressView>& view, std::string tail, uint64_t end) {
    Vx::Threading::TaskScheduler::schedule(MAIN, [view, tail = std::move(tail), end]() mutable {
        view->showOutput(std::move(tail), end);
    });
}

void StepRunner::postFail(const Ref<StepProgressView>& view, int32_t index, const StringRef& label,
                          const StringRef& text) {
    Vx::Threading::TaskScheduler::schedule(MAIN, [view, index, label, text]() { view->fail(index, label, text); });
}

void StepRunner::postFinish(const Ref<StepProgressView>& view, const StringRef& text) {
    Vx::Threading::TaskScheduler::schedule(MAIN, [view, text]() { view->finish(text); });
}

void StepRunner::cancelAll() {
    LiveRuns& runs = liveRuns();
    Vx::Threading::Mutex::Hold hold(runs.lock);
    for (const Ref<StepRunControl>& control : runs.controls) control->cancel();
}

int32_t StepRunner::configuredStackSize() {
    const Ref<Settings>& settings = Settings::current;
    return settings ? settings->cliStackSize : 0;
}

void StepRunner::postDropped(const Ref<StepProgressView>& view) {
    Vx::Threading::TaskScheduler::schedule(MAIN, [view]() { view->noteOutputDropped(); });
}

}  // namespace RiDir
