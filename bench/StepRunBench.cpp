// A step run of `seq 1 200000` (about 1.3 MB of output through the step's pseudo-terminal),
// from the call of the step runner to the outcome on the main thread, against the same command
// run by the shell with its output thrown away. The runner drains the terminal on every poll
// and posts the dialog only the output's tail, so the step should take about as long as the
// command itself. The anchor is what system() runs: sh -c 'seq 1 200000 >/dev/null'; a second
// anchor reads the command on a bare pseudo-terminal, the floor the kernel's terminal sets
// (it hands the reader at most 4 KB per wake-up). Times are per run, in milliseconds.
//
// BM_StepRunFlood runs a step that prints 100,000,000 bytes and fails, and reports by how much
// the first run raised the process's peak resident size (VmHWM, reset before each run) and the
// bytes the outcome kept: the runner keeps only the output's last 16 MiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "bench/RatioReporter.h"
#include "foundation/process/Process.h"
#include "foundation/process/RunningProcess.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/Thread.h"
#include "ide/steps/StepRunner.h"

using Vx::make;
using Vx::Ref;

namespace {

// The main thread sleeps until work is queued for it, as the IDE's main loop does.
std::mutex wakeLock;
std::condition_variable wake;
bool woken = false;

void wakeOnMainTasks() {
    Vx::Threading::TaskScheduler::setMainWakeHook([] {
        std::lock_guard<std::mutex> hold(wakeLock);
        woken = true;
        wake.notify_one();
    });
}

// Runs the steps and serves the main thread's tasks until their outcome arrives.
Ref<RiDir::StepOutcome> runSteps(const Ref<Vx::Lang::String>& title, const Ref<RiDir::StepRunner::StepList>& steps) {
    Ref<RiDir::StepOutcome> outcome;
    RiDir::StepRunner::runWithCallback(title, steps, VX_STR(""), [&](const Ref<RiDir::StepOutcome>& o) { outcome = o; });
    while (!outcome) {
        {
            std::unique_lock<std::mutex> hold(wakeLock);
            wake.wait_for(hold, std::chrono::milliseconds(100), [] { return woken; });
            woken = false;
        }
        Vx::Threading::TaskScheduler::handleMainTasks();
    }
    return outcome;
}

void BM_StepRunSeq(benchmark::State& state) {
    wakeOnMainTasks();
    auto steps = make<RiDir::StepRunner::StepList>();
    steps->add(make<RiDir::StepTask>(VX_STR("count"), VX_STR("seq 1 200000"), VX_STR("")));
    for (auto _ : state) {
        Ref<RiDir::StepOutcome> outcome = runSteps(VX_STR("Count"), steps);
        if (!outcome->ok) state.SkipWithError("the step failed");
    }
    Vx::Threading::TaskScheduler::setMainWakeHook(nullptr);
}
BENCHMARK(BM_StepRunSeq)->Unit(benchmark::kMillisecond)->UseRealTime();

// VmHWM of this process in kilobytes, after resetting it to the present size when `reset`.
int64_t peakKilobytes(bool reset) {
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

void BM_StepRunFlood(benchmark::State& state) {
    wakeOnMainTasks();
    auto steps = make<RiDir::StepRunner::StepList>();
    steps->add(make<RiDir::StepTask>(VX_STR("flood"), VX_STR("yes 0123456789abcdefghijklmnopqrstuvwxyz | head -c 100000000; exit 1"),
                                     VX_STR("")));
    double grownMb = 0, keptMb = 0;
    for (auto _ : state) {
        int64_t before = peakKilobytes(true);
        Ref<RiDir::StepOutcome> outcome = runSteps(VX_STR("Flood"), steps);
        // The first run's figure counts: later ones reuse the pages it left to the allocator.
        grownMb = std::max(grownMb, double(peakKilobytes(false) - before) / 1024.0);
        keptMb = double(outcome->output->byteLength()) / 1048576.0;
    }
    state.counters["peakGrowthMB"] = grownMb;
    state.counters["keptMB"] = keptMb;
    Vx::Threading::TaskScheduler::setMainWakeHook(nullptr);
}
BENCHMARK(BM_StepRunFlood)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The floor a pseudo-terminal sets: the same command on one, read by a bare loop that waits for
// output and reads until none is left.
void BM_BarePtySeq(benchmark::State& state) {
    for (auto _ : state) {
        Ref<Vx::Lang::RunningProcess> child =
            Vx::Lang::Process::startWithReportedSizeAndStack(VX_STR("seq 1 200000"), VX_STR(""), 25, 80, 0);
        size_t total = 0;
        while (child->isAlive()) {
            if (!child->waitForOutput(100)) continue;
            for (uint32_t n; (n = child->tryReadOutputBytes()->length()) > 0;) total += n;
        }
        child->close();
        if (total == 0) state.SkipWithError("no output");
    }
}
BENCHMARK(BM_BarePtySeq)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShellSeqToNull(benchmark::State& state) {
    for (auto _ : state)
        if (Vx::Lang::Process::run(VX_STR("seq 1 200000 >/dev/null")) != 0) state.SkipWithError("seq failed");
}
BENCHMARK(BM_ShellSeqToNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    int rc = VxBench::runWithRatios(argc, argv, {{"BM_StepRunSeq/real_time", "BM_ShellSeqToNull/real_time"},
                                                 {"BM_StepRunSeq/real_time", "BM_BarePtySeq/real_time"}});
    Vx::Threading::TaskScheduler::stopAll();
    return rc;
}
