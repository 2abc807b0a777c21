// Vx::Lang::RunningProcess: a long-running child on a pseudo-terminal or a socket pair.
//
// The parent keeps one non-blocking descriptor for both directions. The owner polls: reads
// whatever output is ready, writes input, and asks isAlive until the child has ended and its
// output is all read. Input the descriptor does not take at once is queued, in order, and
// written by the next writeInput, tryReadOutput, tryReadOutputBytes or isAlive, so nothing
// typed or pasted is lost. The descriptor is closed exactly once: at end of output, on a read
// error or hang-up, by close, or when the object goes. One thread at a time uses a process.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "foundation/lang/String.h"
#include "foundation/process/Environment.h"
#include "foundation/process/LeftoversEnd.h"

namespace Vx::Lang {

namespace Detail {
class ChildLaunch;
}

class RunningProcess : public Object {
    VX_OBJECT(RunningProcess, "Vx.Lang.RunningProcess", Object)
public:
    // The erase character of a new pseudo-terminal: DEL, what the keyboard's Backspace sends.
    static constexpr unsigned char eraseCharacter = 0x7F;
    // How long terminateChild waits after the terminate signal before it kills.
    static constexpr int terminateGraceMillis = 500;

    RunningProcess() = default;
    ~RunningProcess() override;

    // On a socket pair instead of a pseudo-terminal; only before the start.
    void enableBinaryMode();
    // Bytes of stack wanted for a child on a pseudo-terminal; 0 keeps the inherited limit.
    void setStackSize(int32_t bytes);
    // The child on a pseudo-terminal runs below an intermediate (Supervisor.h) that ends
    // everything the child started once the child ends or is asked to (with WhenStopped: only
    // when it is asked to), also what left its group or session; only before the start. The
    // child's own group is then the terminal's foreground group, and terminateChild, close and
    // the release signal the intermediate alone.
    void superviseDescendants(LeftoversEnd leftovers = LeftoversEnd::Always) noexcept {
        supervised_ = true;
        leftovers_ = leftovers;
    }
    // A variable the child gets on top of the environment; only before the start.
    void setVariable(const Ref<String>& name, const Ref<String>& value);
    // Whole (the default), or without the variables that may hold secrets; only before the start.
    void setEnvironment(ChildEnvironment environment) noexcept { environment_ = environment; }
    // Starts "/bin/sh -c command" in `dir` (null or empty: the inherited folder). A folder
    // that cannot be entered runs nothing: the child writes why on its output and ends with
    // status 127.
    void startNative(const Ref<String>& command, const Ref<String>& dir);
    // Starts args[0] with the arguments args and no shell; a folder as for startNative.
    void startProgramNative(const Ref<Array<Ref<String>>>& args, const Ref<String>& dir);

    // Output that is ready (at most 1023 bytes, up to a zero byte), "" when none.
    Ref<String> tryReadOutput();
    void writeInput(const Ref<String>& text);
    // Output that is ready, at most 4096 bytes; an empty array when none.
    Ref<Array<uint8_t>> tryReadOutputBytes();
    // The same into the caller's buffer, at most `capacity` bytes; the number read, 0 when none.
    size_t tryReadOutputInto(uint8_t* buffer, size_t capacity);
    // Writes up to `count` bytes from `offset`; the number taken. Queued input goes first.
    uint32_t writeInputBytes(const Ref<Array<uint8_t>>& bytes, uint32_t offset, uint32_t count);

    // Waits at most `millis` for output to read (or the end of output); whether some is ready.
    bool waitForOutput(int32_t millis);
    // True while the child runs or its output is not all read.
    bool isAlive();
    // The child's exit status once isAlive has seen it end; -1 when a signal ended it.
    int32_t exitCode() const noexcept { return exitCode_; }
    // Whether the child's terminal has both canonical input and echo switched off.
    bool isRawMode() const;
    void setReportedSize(int32_t rows, int32_t columns);
    // Closes the descriptor and asks the child to end. Releasing the object does the same.
    // Either way the child is reaped, now or in the background once it ends, so a child let go
    // of while it runs never stays a zombie.
    void close();
    // Ends the child and everything in its process group: the terminate signal, then after
    // terminateGraceMillis the kill signal; reaps it. A supervised child's intermediate gets the
    // terminate signal and twice its own grace to end the rest before it is killed.
    void terminateChild();

    static void setGlobalWake(int64_t task, int32_t signalBit);
    static void shutdownAllNative();
    static void shutdownAllOnExit();

private:
    void launch(Detail::ChildLaunch& launch, const char* routine);
    void closeDescriptor() noexcept;
    // After a hang-up: reads what the descriptor still gives into heldOutput_; whether any came.
    bool holdLeftover();
    size_t takeHeld(char* buffer, size_t capacity) noexcept;
    void askToEnd() noexcept;
    // Writes queued input; the bytes written, or -1 when the descriptor refused it for good.
    ssize_t flushInput() noexcept;
    void recordExit(int waitStatus) noexcept;

    int64_t stackLimit_ = 0;
    int descriptor_ = -1;
    // Output read at a hang-up, handed out by the next reads before the descriptor.
    std::string heldOutput_;
    int pid_ = -1;
    bool exited_ = false;
    int32_t exitCode_ = 0;
    bool binaryMode_ = false;
    bool supervised_ = false;
    LeftoversEnd leftovers_ = LeftoversEnd::Always;
    ChildEnvironment environment_ = ChildEnvironment::Whole;
    std::vector<std::pair<std::string, std::string>> variables_;
    std::string pendingInput_;
    size_t pendingStart_ = 0;
};

}  // namespace Vx::Lang
