#include "ide/steps/StepRunner.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/process/RunningProcess.h"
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
using Clock = std::chrono::steady_clock;

namespace {

constexpr int32_t MAIN = Vx::Threading::TaskThreadType::MAIN;

int64_t millisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

Ref<StepOutcome> passed() { return make<StepOutcome>(true, -1, String::empty(), 0, String::empty()); }

// Everything the terminal holds now, at most drainLimitBytes, appended to `output`. NUL bytes
// are dropped: the text model ends a string at its first NUL.
void drain(Vx::Lang::RunningProcess& process, std::string& output) {
    size_t taken = 0;
    while (taken < StepRunner::drainLimitBytes) {
        Ref<Vx::Lang::Array<uint8_t>> chunk = process.tryReadOutputBytes();
        uint32_t n = chunk->length();
        if (n == 0) return;
        taken += n;
        for (uint32_t i = 0; i < n; i++)
            if (chunk->data()[i] != 0) output.push_back(static_cast<char>(chunk->data()[i]));
    }
}

// The end of the output that the dialog can show: enough bytes for more than tailUnits UTF-16
// units (a unit takes at most three bytes), starting at a character's first byte.
Ref<String> tailOf(const std::string& output) {
    constexpr size_t keep = StepProgressView::tailUnits * 3 + 3;
    if (output.size() <= keep) return String::fromUtf8(output);
    size_t start = output.size() - keep;
    while (start < output.size() && (static_cast<unsigned char>(output[start]) & 0xC0) == 0x80) start++;
    return String::fromUtf8(std::string_view(output).substr(start));
}

enum class StepEnd { Exited, Cancelled, TimedOut };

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
    Ref<ModalDialog> dialog = Program::openModalWindow(view->title, view, 520.0, 320.0);
    if (dialog) view->setDialog(dialog);
    if (!steps || steps->isEmpty()) {
        view->finish(VX_STR("Nothing to do."));
        if (callback) callback(passed());
        return;
    }
    if (!activeTitles_) activeTitles_ = make<Vx::Collections::List<StringRef>>();
    StringRef shown = view->title;
    activeTitles_->add(shown);
    // Ends the run on the main thread: the run leaves the busy list, then the callback.
    Vx::Lang::Function<void(const Ref<StepOutcome>&)> finishRun = [shown, callback](const Ref<StepOutcome>& outcome) {
        for (int32_t i = 0; activeTitles_ && i < activeTitles_->getSize(); i++)
            if (activeTitles_->get(i).get() == shown.get()) {
                activeTitles_->removeAt(i);
                break;
            }
        if (callback) callback(outcome);
    };
    int32_t stackSize = configuredStackSize();
    Ref<String> folder = defaultDir ? defaultDir : String::empty();
    Vx::Threading::TaskScheduler::schedule(IdeTasks::EXTENSIONS, [view, steps, folder, control, stackSize,
                                                                  finishRun]() mutable {
        // Moved out, so that the run's last references to them travel to the main thread.
        runAll(std::move(view), steps, folder, control, stackSize, std::move(finishRun));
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
            outcome = make<StepOutcome>(false, i, label, -1, String::empty());
            failText = command + "\ncancelled before it started";
            break;
        }
        postStep(view, i, label);
        std::string output;
        StepEnd end = StepEnd::Exited;
        int32_t status = 0;
        try {
            Ref<String> folder = String::isNullOrEmpty(step->workingDir) ? defaultDir : step->workingDir;
            Ref<Vx::Lang::RunningProcess> process =
                Program::spawnInteractive(command, folder, rows, columns, stackSize,
                                          Vx::Lang::ChildEnvironment::WithoutSecrets);
            size_t shown = 0;
            Clock::time_point lastPost = Clock::now() - std::chrono::milliseconds(pollIntervalMillis);
            // How long to wait while the terminal is closed but the child has not been reaped
            // yet (it is ending, or went on without its terminal): short at first, up to the
            // poll interval.
            int64_t backoff = 1;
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
                if (output.size() > shown &&
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastPost).count() >=
                        pollIntervalMillis) {
                    postDetail(view, tailOf(output));
                    shown = output.size();
                    lastPost = Clock::now();
                }
            }
            if (end != StepEnd::Exited) process->terminateChild();
            // What came after the last look stays in the outcome but is not shown as a detail.
            drain(*process, output);
            status = end == StepEnd::Exited ? process->exitCode() : -1;
            process->close();
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            Ref<String> message = e.message() ? e.message() : String::empty();
            outcome = make<StepOutcome>(false, i, label, -1, message);
            failText = String::concat({VX_STR("Could not run: ").get(), command.get(), VX_STR("\n").get(), message.get()});
            break;
        }
        if (end == StepEnd::Exited && status == 0) continue;
        Ref<String> text = String::fromUtf8(output);
        std::string why = end == StepEnd::Cancelled  ? "\ncancelled\n"
                          : end == StepEnd::TimedOut ? "\nstopped: the run's time limit passed\n"
                                                     : "\nexit code " + std::to_string(status) + "\n";
        failText = command + String::fromUtf8(why) + (output.empty() ? VX_STR("(no output)") : text);
        outcome = make<StepOutcome>(false, i, label, status, text);
    }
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

void StepRunner::postDetail(const Ref<StepProgressView>& view, const StringRef& text) {
    Vx::Threading::TaskScheduler::schedule(MAIN, [view, text]() { view->showDetail(text); });
}

void StepRunner::postFail(const Ref<StepProgressView>& view, int32_t index, const StringRef& label,
                          const StringRef& text) {
    Vx::Threading::TaskScheduler::schedule(MAIN, [view, index, label, text]() { view->fail(index, label, text); });
}

void StepRunner::postFinish(const Ref<StepProgressView>& view, const StringRef& text) {
    Vx::Threading::TaskScheduler::schedule(MAIN, [view, text]() { view->finish(text); });
}

int32_t StepRunner::configuredStackSize() {
    const Ref<Settings>& settings = Settings::current;
    return settings ? settings->cliStackSize : 0;
}

StepRunner::StringRef StepRunner::busyTitle() {
    return activeTitles_ && !activeTitles_->isEmpty() ? activeTitles_->get(0) : nullptr;
}

}  // namespace RiDir
