// Vx::Script::ScriptRuntime: the scripting language's one entry point for its hosts.
//
// A host registers its host classes (always in the same order: the order fixes the wrapper
// indices compiled into programs and the cache's host fingerprint), obtains a program from the
// cache or by compiling, makes an instance of the script's main class and calls its methods.
// Every call goes through `execMethod`, which offers a method once to the native code
// generator of the running processor; on linux-x64 there is none, so methods run in the
// interpreter.
//
// The runtime owns what its scripts make: instances, lists and maps are cells of its heap,
// emptied when the runtime goes. Script calls nest at most maxCallDepth deep, and never into the
// last part of the thread's stack; a time limit
// or a step budget, checked at backward jumps and calls, stops a script that runs too long; each
// ends the script with a clean "script: ..." failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/lang/String.h"
#include "script/program/ScriptClassDesc.h"
#include "script/program/ScriptHeap.h"
#include "script/program/ScriptProgram.h"
#include "script/program/ScriptValue.h"
#include "script/program/ScriptWrapperClass.h"
#include "script/vm/ScriptValueStack.h"

namespace Vx::Script {

class ScriptInstance;
namespace Jit {
class ScriptNativeMethod;
}

class ScriptRuntime : public Lang::Object {
    VX_OBJECT(ScriptRuntime, "Vx.Script.ScriptRuntime", Lang::Object)
public:
    static constexpr int32_t maxCallDepth = 2000;

    ScriptRuntime();
    ~ScriptRuntime() override;

    void registerClass(Ref<ScriptWrapperClass> hostClass);
    Ref<ScriptProgram> compile(const Ref<Lang::String>& source, const Ref<Lang::String>& name);
    Ref<ScriptProgram> loadCache(const Ref<Lang::String>& cachePath, const Ref<Lang::String>& source);
    void saveCache(const ScriptProgram& program, const Ref<Lang::String>& source, const Ref<Lang::String>& cachePath);
    // Where the cache of a source lives: a file in the user's cache folder named by a SHA-256
    // of the source and of every registered signature, parameter types included, so a cache is
    // never found for another text or another set of host classes. The folder is made when missing.
    Ref<Lang::String> cachePathFor(const Ref<Lang::String>& source) const;
    // The user's compiled-script cache folder for these values of XDG_CACHE_HOME and HOME ("" when
    // neither is an absolute path); the one place it is worked out, for the agent's confinement
    // too, which keeps it from commands.
    static std::string cacheFolderFor(const std::string& cacheHome, const std::string& home);

    ScriptValue newInstance(ScriptProgram& program, std::string_view className, const std::vector<ScriptValue>& args);
    ScriptValue call(ScriptProgram& program, const ScriptValue* receiver, const ScriptFunction& function,
                     const std::vector<ScriptValue>& args);
    ScriptValue execMethod(ScriptProgram& program, ScriptMethodInfo& method, ScriptInstance* receiver,
                           const ScriptValue* args, int32_t argc);
    // The template code of the running processor for the method, installed; null when there is
    // none (always on linux-x64, unless the tests put an emulated processor in its place).
    Ref<Jit::ScriptNativeMethod> compileMethodNative(ScriptMethodInfo& method);
    void compileAllNative(ScriptProgram& program);
    static ScriptValue wrap(Ref<Lang::String> className, Ref<Lang::Object> payload);
    ScriptValue invoke(ScriptProgram& program, std::string_view className, std::string_view methodName,
                       const std::vector<ScriptValue>& args);
    ScriptValue execViaOps(ScriptProgram& program, ScriptMethodInfo& method, ScriptInstance* receiver,
                           const std::vector<ScriptValue>& args);
    ScriptValue invokeViaOps(ScriptProgram& program, std::string_view className, std::string_view methodName,
                             const std::vector<ScriptValue>& args);
    ScriptValue invokeViaVm(ScriptProgram& program, std::string_view className, std::string_view methodName,
                            const std::vector<ScriptValue>& args);

    // Native code made and run on request (nothing in the IDE calls these): template code by
    // names, directly compiled code of an Int-only static method, and native method files.
    ScriptValue invokeViaNative(ScriptProgram& program, std::string_view className, std::string_view methodName,
                                const std::vector<ScriptValue>& args);
    Ref<Jit::ScriptNativeMethod> compileTemplate(ScriptProgram& program, std::string_view className,
                                                 std::string_view methodName);
    Ref<Jit::ScriptNativeMethod> compileNative(ScriptProgram& program, std::string_view className,
                                               std::string_view methodName);
    int32_t runNativeInt(ScriptProgram& program, std::string_view className, std::string_view methodName,
                         const std::vector<ScriptValue>& args);
    // Directly compiled code run as a call of this runtime: its loops meet the time limit and
    // the step budget, and a stop there raises the failure the interpreter's would.
    ScriptValue runDirect(Jit::ScriptNativeMethod& native, const std::vector<ScriptValue>& args);
    int32_t runNativeFile(const Ref<Lang::String>& path, const std::vector<ScriptValue>& args);
    bool encodeNative(ScriptProgram& program, std::string_view className, std::string_view methodName,
                      const Ref<Lang::String>& path);

    // Runs every method through the op executor (as native code would) instead of the
    // interpreter, so both executors can be compared on the same programs.
    void setRunViaOps(bool on) noexcept { runViaOps_ = on; }

    // A limit on the wall time of one outermost call (0: none).
    void setTimeLimitSeconds(double seconds) noexcept { timeLimitSeconds_ = seconds; }
    // What the outermost call in progress has left of the time limit, for a host operation
    // that blocks (a command it runs) and must stop in time too; infinity with no limit or
    // outside a call. Past the limit, failTimeLimit ends the script as the checks would.
    double secondsLeft() const noexcept;
    [[noreturn]] void failTimeLimit() const;
    // A limit on backward jumps and calls from now on, over the runtime's life (negative:
    // none). Setting it again counts afresh: the countdown restarts with the new budget, so a
    // host can give every call a budget of its own.
    void setStepBudget(int64_t steps) noexcept {
        stepBudget_ = steps;
        if (steps >= 0) stepsUntilCheck_ = steps < initialStepsUntilCheck ? steps : initialStepsUntilCheck;
        stepsGranted_ = stepsUntilCheck_;
    }

    ScriptHeap& heap() noexcept { return *heap_; }
    const std::vector<Ref<ScriptWrapperClass>>& wrappers() const noexcept { return wrappers_; }
    const std::vector<Ref<ScriptClassDesc>>& descriptions() const noexcept { return descriptions_; }
    bool wrapReturnsVoid(int32_t wrapperIndex, int32_t methodIndex) const;

    // Kept by the executors: one per script call in progress. Inline, as every script call
    // takes one; the outermost call fixes the clock and the stack floor for the calls inside it.
    class CallDepth {
    public:
        explicit CallDepth(ScriptRuntime& runtime) : runtime_(runtime) {
            if (runtime_.depth_ == 0) runtime_.enterOutermost();
            if (runtime_.depth_ >= maxCallDepth ||
                reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < runtime_.stackFloor_) [[unlikely]]
                failDepth();
            runtime_.step();
            runtime_.depth_++;
        }
        ~CallDepth() { runtime_.depth_--; }
        CallDepth(const CallDepth&) = delete;
        CallDepth& operator=(const CallDepth&) = delete;

    private:
        ScriptRuntime& runtime_;
    };
    // A script call the interpreter makes within its own loop, which takes no native stack:
    // counted as CallDepth counts, and undone by leaveCall when the callee returns or by the
    // interpreter's unwinding when a failure leaves its loop.
    void enterCall() {
        if (depth_ >= maxCallDepth) [[unlikely]]
            failDepth();
        step();
        depth_++;
    }
    void leaveCall() noexcept { depth_--; }
    // Counts one backward jump or call against the budget and the time limit.
    void step() {
        if (--stepsUntilCheck_ <= 0) checkLimits();
    }
    // Counts the backward branches generated code has counted down in the native layer's
    // budget word as so many steps, and answers the next count for the word: what is left
    // until the next check, so that native loops are checked as often as interpreted ones.
    int32_t countNativeBranches(int32_t counted);
    // The handover of the countdown to generated code and back (see ScriptJitNative): what is
    // left until the next check, for the word; and the branches the code counted down, taken
    // back as so many steps without a check, which the next step makes.
    int32_t nativeBranchGrant() const noexcept {
        return static_cast<int32_t>(stepsUntilCheck_ > 1 ? stepsUntilCheck_ : 1);
    }
    void takeNativeBranches(int32_t counted) noexcept { stepsUntilCheck_ -= counted; }
    // One position of a method's code as the interpreter reads it: the word, and which of the
    // interpreter's handlers carries out what starts there.
    struct CodeStep {
        int32_t word;
        uint32_t handler;
    };
    // The scratch lists of the interpreter, one set per call depth, kept between calls so
    // that a call allocates nothing once warm; each set stays where it was made, so the lists
    // of calls in progress stay put as deeper ones are added.
    struct Scratch {
        ScriptValueStack stack;
        // The locals of an activation `exec` started; one the interpreter's loop called keeps
        // its locals on its caller's stack, where the arguments were pushed.
        ScriptValueStack locals;
        // The text of a String local that `s = s + t` statements are growing.
        std::string text;
        // The activation at this depth while the interpreter's loop runs it or while it waits
        // for a script call it made inside that loop: its method and receiver, its code and
        // locals as the loop reads them, the local whose text `text` holds (-1: none) with the
        // NUL bytes that follow it, and where it goes on and what the callee's return leaves
        // on its stack.
        ScriptMethodInfo* method = nullptr;
        ScriptInstance* receiver = nullptr;
        // The interpreter's step for every position of the code, beside its word (see CodeSteps).
        const CodeStep* steps = nullptr;
        ScriptValue* local = nullptr;
        int32_t size = 0;
        uint32_t localCount = 0;
        int32_t pendingSlot = -1;
        size_t pendingNulBytes = 0;
        int32_t resumePc = 0;
        bool dropReceiver = false;
        bool pushResult = false;
        // Drops what an activation left here, whichever way it ended; a text buffer grown
        // large is given back rather than kept for the next call at this depth.
        void release() noexcept {
            stack.clear();
            locals.clear();
            pendingSlot = -1;
            if (text.capacity() > keptTextBytes) [[unlikely]]
                std::string().swap(text);
        }
        static constexpr size_t keptTextBytes = 64 * 1024;
    };
    Scratch& scratchAt(int32_t depth) {
        if (static_cast<size_t>(depth) >= scratch_.size()) [[unlikely]]
            addScratch(depth);
        return *scratch_[static_cast<size_t>(depth)];
    }
    // The set of a depth the interpreter has already taken with scratchAt.
    Scratch& scratchIn(int32_t depth) noexcept { return *scratch_[static_cast<size_t>(depth)]; }
    int32_t depth() const noexcept { return depth_; }
    // The interpreter's reading of one method's code, made once and kept for the next calls:
    // for every position, which of its handlers carries out what starts there (a run of
    // instructions it takes in one step included), for the code and local count it was made
    // from. Kept here rather than in the method, which several runtimes may share, and checked
    // against the method again at every entry into the interpreter, since the code may be
    // replaced between runs (never while one runs).
    struct CodeSteps {
        std::vector<int32_t> code;
        uint32_t localCount = 0;
        // The words of the code (0 past its end) and their handlers, read together.
        std::vector<CodeStep> steps;
        uint64_t checkedAt = 0;
    };
    CodeSteps& codeSteps(const ScriptMethodInfo& method) {
        std::unique_ptr<CodeSteps>& entry = codeSteps_[&method];
        if (!entry) entry = std::make_unique<CodeSteps>();
        return *entry;
    }
    // Counts one entry into the interpreter: what was checked before is checked again. Outside
    // every run the readings are dropped once there are many, which bounds what the readings of
    // methods since freed (programs compiled again) hold.
    void enterInterpreter() noexcept {
        interpreterEntries_++;
        if (depth_ == 0 && codeSteps_.size() > maxCodeSteps) [[unlikely]]
            codeSteps_.clear();
    }
    uint64_t interpreterEntries() const noexcept { return interpreterEntries_; }

private:
    void addScratch(int32_t depth);
    void checkLimits();
    void enterOutermost();
    [[noreturn]] static void failDepth();

    std::vector<Ref<ScriptWrapperClass>> wrappers_;
    std::vector<Ref<ScriptClassDesc>> descriptions_;
    Ref<ScriptHeap> heap_;
    int32_t depth_ = 0;
    bool runViaOps_ = false;
    double timeLimitSeconds_ = 0;
    int64_t stepBudget_ = -1;
    static constexpr int64_t initialStepsUntilCheck = 1 << 14;
    int64_t stepsUntilCheck_ = initialStepsUntilCheck;
    // What the countdown was last set to: the steps a check charges are those it ran down since.
    int64_t stepsGranted_ = initialStepsUntilCheck;
    std::chrono::steady_clock::time_point started_;
    // The lowest address a script call may use on the thread of the outermost call.
    uintptr_t stackFloor_ = 0;
    std::vector<std::unique_ptr<Scratch>> scratch_;
    std::unordered_map<const ScriptMethodInfo*, std::unique_ptr<CodeSteps>> codeSteps_;
    uint64_t interpreterEntries_ = 0;
    static constexpr size_t maxCodeSteps = 4096;
};

}  // namespace Vx::Script
