/*
 * Takes a script from source text to a running call and holds each run to its limits. Compiling,
 * the program cache and the cache's file name all work from the descriptions gathered as host
 * classes are registered, so registration has to come first. Calls by instance or by name end in
 * one dispatcher that picks native code, the op executor or the interpreter, while the by-name
 * variants further down go round that choice to force one of them. The executors charge calls and
 * backward jumps to a shared countdown, and when it runs out the step budget and the clock are
 * checked here.
 */
#include "script/vm/ScriptRuntime.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/StackFloor.h"
#include "script/cache/ScriptProgramCodec.h"
#include "script/compiler/ScriptCompiler.h"
#include "script/jit/ScriptJitNative.h"
#include "script/jit/ScriptNativeMethod.h"
#include "script/jit/arm64/Arm64Compiler.h"
#include "script/jit/arm64/Arm64TemplateCompiler.h"
#include "script/jit/m68k/M68kCompiler.h"
#include "script/jit/m68k/M68kTemplateCompiler.h"
#include "script/jit/ppc/Ppc32TemplateCompiler.h"
#include "script/lexer/ScriptLexer.h"
#include "script/parser/ScriptParser.h"
#include "script/program/ScriptInstance.h"
#include "script/program/WrappedObject.h"
#include "script/vm/ScriptExecContext.h"
#include "script/vm/ScriptInstructions.h"
#include "script/vm/ScriptVm.h"

namespace Vx::Script {

using Lang::String;

namespace {

// The most steps that pass between two checks of the limits: 16384, the same figure the countdown
// starts from in the header. A larger chunk reads the clock less often but notices an overrun
// later.
constexpr int64_t stepChunk = 1 << 14;

}  // namespace

ScriptRuntime::ScriptRuntime() : heap_(make<ScriptHeap>()) {}

// The interpreter's stacks hold script values, so they go first; otherwise they would still refer
// to heap cells while the heap is being emptied.
ScriptRuntime::~ScriptRuntime() {
    scratch_.clear();
    heap_->releaseAll();
}

// Keeps wrappers_ and descriptions_ parallel: one index finds a host class in both. The
// description is taken before the reference is moved away, and if describe raises, neither list
// has changed.
void ScriptRuntime::registerClass(Ref<ScriptWrapperClass> hostClass) {
    VX_FRAME();
    Ref<ScriptClassDesc> description = hostClass->describe();
    wrappers_.push_back(std::move(hostClass));
    descriptions_.push_back(std::move(description));
}

// Returns a program even when the source has errors, so a caller must look at program->errors
// before running it. Syntax errors come first, then the compiler's, each with the name in front:
// name "a" and error "bad token" give "a: bad token". A null name leaves just ": " in front.
Ref<ScriptProgram> ScriptRuntime::compile(const Ref<String>& source, const Ref<String>& name) {
    VX_FRAME();
    Ref<ScriptNode> root;
    std::vector<Ref<String>> parseErrors;
    bool abandoned = false;
    {
        // The parser lives only in this block; its errors and the abandoned flag are taken out
        // before it goes, while the tree lives on in root for the compiler.
        ScriptParser parser;
        root = parser.parse(source);
        parseErrors = std::move(parser.errors);
        abandoned = parser.abandoned();
    }
    auto compiler = make<ScriptCompiler>();
    Ref<ScriptProgram> program = compiler->compile(*root, descriptions_);
    std::vector<Ref<String>> errors;
    std::string prefix = (name ? name->toStdString() : std::string()) + ": ";
    for (const auto& error : parseErrors) errors.push_back(String::fromUtf8(prefix + error->toStdString()));
    // A tree cut short where the stack ended says nothing about the rest of the source.
    if (!abandoned)
        for (const auto& error : program->errors) errors.push_back(String::fromUtf8(prefix + error->toStdString()));
    // Replaces the compiler's own unprefixed list, so compile errors are not reported twice.
    program->errors = std::move(errors);
    return program;
}

Ref<ScriptProgram> ScriptRuntime::loadCache(const Ref<String>& cachePath, const Ref<String>& source) {
    return ScriptProgramCodec::loadFor(cachePath, descriptions_, source);
}

void ScriptRuntime::saveCache(const ScriptProgram& program, const Ref<String>& source, const Ref<String>& cachePath) {
    VX_FRAME();
    ScriptProgramCodec::save(program, descriptions_, ScriptProgramCodec::sourceFingerprint(source), cachePath);
}

// A relative or empty cacheHome is passed over rather than failing: cacheHome "tmp" with home "/u"
// gives a folder under /u/.cache. Only the first character is looked at; the disk is not touched
// here.
std::string ScriptRuntime::cacheFolderFor(const std::string& cacheHome, const std::string& home) {
    if (!cacheHome.empty() && cacheHome[0] == '/') return cacheHome + "/ostrel-dovra/script";
    if (!home.empty() && home[0] == '/') return home + "/.cache/ostrel-dovra/script";
    return {};
}

// The key depends on the descriptions registered at the time of the call, so the same source gets
// another path once a further host class is registered.
Ref<String> ScriptRuntime::cachePathFor(const Ref<String>& source) const {
    VX_FRAME();
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // getenv answers null for an unset variable, which a std::string must not be built from; the
    // empty string stands for it.
    const std::string folder = cacheFolderFor(cache ? cache : "", home ? home : "");
    if (folder.empty()) VX_FAIL("script: no cache folder (neither XDG_CACHE_HOME nor HOME is set)");
    // The folder is made here, so that saving to the path just works.
    IO::File::createDirectories(String::fromUtf8(folder));
    return String::fromUtf8(folder + "/" + ScriptProgramCodec::cacheKey(source, descriptions_) + ".vxsb");
}

// Creates the instance with one slot per field name, then runs the class's init method on it if
// there is one. The result of init is dropped, and without an init method the arguments are
// ignored. A failure in init leaves through here, so the caller never gets a half-initialised
// instance.
ScriptValue ScriptRuntime::newInstance(ScriptProgram& program, std::string_view className,
                                       const std::vector<ScriptValue>& args) {
    VX_FRAME();
    ScriptClassInfo* cls = program.findClass(className);
    if (!cls || cls->isHost) VX_FAIL(String::fromUtf8("script: unknown class '" + std::string(className) + "'"));
    auto instance = ScriptInstance::create(heap_.get(), cls->name, cls->index, static_cast<int32_t>(cls->fieldNames.size()));
    if (cls->initMethod)
        execMethod(program, *cls->initMethod, instance.get(), args.data(), static_cast<int32_t>(args.size()));
    return ScriptValue::ofInstance(instance);
}

// The function carries only a class index and a method index, so it must come from this same
// program; with another one the indices would pick some other method. A static method runs without
// a receiver even if one was passed.
ScriptValue ScriptRuntime::call(ScriptProgram& program, const ScriptValue* receiver, const ScriptFunction& function,
                                const std::vector<ScriptValue>& args) {
    VX_FRAME();
    const ScriptClassInfo& cls = *ScriptInstructions::at(program.classes, function.classIndex);
    ScriptMethodInfo& method = *ScriptInstructions::at(cls.methods, function.methodIndex);
    if (cls.isHost) VX_FAIL("script: host class called as a script class");
    const ScriptValue* argv = args.data();
    int32_t argc = static_cast<int32_t>(args.size());
    if (method.isStatic) return execMethod(program, method, nullptr, argv, argc);
    if (!receiver)
        VX_FAIL(String::fromUtf8("script: instance method '" + method.name->toStdString() + "' needs a receiver"));
    ScriptInstance* instance = receiver->instanceValue();
    if (!instance) VX_FAIL("script: receiver is not a script instance");
    return execMethod(program, method, instance, argv, argc);
}

// Tries the executors in a fixed order: installed native code if it can be entered now, then the
// op executor if that mode is on, then the interpreter. A method with native code still falls
// through to the others whenever canEnter says no.
ScriptValue ScriptRuntime::execMethod(ScriptProgram& program, ScriptMethodInfo& method, ScriptInstance* receiver,
                                      const ScriptValue* args, int32_t argc) {
    if (!method.nativeTried) {
        // Set before the attempt, so that a method the generator turns down, or whose compilation
        // raises, is not tried again at every call.
        method.nativeTried = true;
        method.nativeMethod = compileMethodNative(method);
    }
    if (method.nativeMethod && Jit::ScriptJitNative::canEnter()) [[unlikely]] {
        // Native code calls back into scripts on the native stack, so it counts as the
        // interpreter's callers do.
        CallDepth depth(*this);
        // Made after the depth is taken, so a call refused for depth or budget builds no context;
        // on the way out the context goes before the depth is given back.
        auto context = ScriptExecContext::create(program, *this, method, receiver, args, argc);
        return static_cast<Jit::ScriptNativeMethod*>(method.nativeMethod.get())->runTemplate(*context);
    }
    if (runViaOps_) {
        try {
            auto context = ScriptExecContext::create(program, *this, method, receiver, args, argc);
            return context->runViaOps(method);
        } catch (const std::bad_alloc&) {
            Lang::Failures::outOfMemory();
        }
    }
    return ScriptVm::exec(program, *this, method, receiver, args, argc);
}

namespace {

// An empty result means that there is no template compiler for the running processor or that the
// compiler gave no code for this method; callers treat both alike.
std::optional<std::vector<uint8_t>> templateCode(const ScriptMethodInfo& method) {
    switch (Jit::ScriptJitNative::arch()) {
    case Jit::ScriptJitNative::ARCH_M68K: return Jit::M68kTemplateCompiler::compile(method);
    case Jit::ScriptJitNative::ARCH_ARM64: return Jit::Arm64TemplateCompiler::compile(method);
    case Jit::ScriptJitNative::ARCH_PPC32: return Jit::Ppc32TemplateCompiler::compile(method);
    default: return std::nullopt;
    }
}

// Covers fewer processors than templateCode: PPC32 has template code only, so direct compilation
// there yields nothing.
std::optional<std::vector<uint8_t>> directCode(const ScriptMethodInfo& method) {
    switch (Jit::ScriptJitNative::arch()) {
    case Jit::ScriptJitNative::ARCH_ARM64: return Jit::Arm64Compiler::compile(method);
    case Jit::ScriptJitNative::ARCH_M68K: return Jit::M68kCompiler::compile(method);
    default: return std::nullopt;
    }
}

}  // namespace

Ref<Jit::ScriptNativeMethod> ScriptRuntime::compileMethodNative(ScriptMethodInfo& method) {
    VX_FRAME();
    if (method.code.empty()) return nullptr;
    std::optional<std::vector<uint8_t>> code = templateCode(method);
    if (!code) return nullptr;
    // Template code finds its arguments in the execution context given to runTemplate, so no
    // parameter count or void result is recorded, unlike in compileNative.
    return Jit::ScriptNativeMethod::install(*code, 0, false);
}

// Does ahead of time what execMethod does at a method's first call. Both use nativeTried, so a
// method is offered once whichever comes first, and one already tried is left as it is.
void ScriptRuntime::compileAllNative(ScriptProgram& program) {
    for (const auto& cls : program.classes) {
        if (cls->isHost) continue;
        auto offer = [&](ScriptMethodInfo& method) {
            if (method.nativeTried) return;
            method.nativeTried = true;
            method.nativeMethod = compileMethodNative(method);
        };
        if (cls->initMethod) offer(*cls->initMethod);
        for (const auto& method : cls->methods) offer(*method);
    }
}

ScriptValue ScriptRuntime::wrap(Ref<String> className, Ref<Lang::Object> payload) {
    return ScriptValue::ofWrapped(make<WrappedObject>(std::move(className), std::move(payload)));
}

// Works for static methods only and checks that before handing over, as call gets a null receiver
// from here.
ScriptValue ScriptRuntime::invoke(ScriptProgram& program, std::string_view className, std::string_view methodName,
                                  const std::vector<ScriptValue>& args) {
    VX_FRAME();
    Ref<ScriptFunction> function = program.lookup(className, methodName);
    if (!function)
        VX_FAIL(String::fromUtf8("script: no method '" + std::string(className) + "." + std::string(methodName) + "'"));
    if (!function->isStatic)
        VX_FAIL(String::fromUtf8("script: '" + std::string(methodName) +
                                 "' is not static \u2014 use newInstance + call"));
    return call(program, nullptr, *function, args);
}

// Forces the op executor for this method whatever setRunViaOps says, and does not look at any
// native code the method has.
ScriptValue ScriptRuntime::execViaOps(ScriptProgram& program, ScriptMethodInfo& method, ScriptInstance* receiver,
                                      const std::vector<ScriptValue>& args) {
    try {
        auto context = ScriptExecContext::create(program, *this, method, receiver, args.data(),
                                                 static_cast<int32_t>(args.size()));
        return context->runViaOps(method);
    } catch (const std::bad_alloc&) {
        Lang::Failures::outOfMemory();
    }
}

namespace {

// Raises a failure for an unknown name, so its callers need no null check; scriptMethod below
// answers null instead, for callers that report absence in their own way.
ScriptMethodInfo& methodByNames(ScriptProgram& program, std::string_view className, std::string_view methodName) {
    VX_FRAME();
    ScriptClassInfo* cls = program.findClass(className);
    if (!cls) VX_FAIL(String::fromUtf8("script: no class '" + std::string(className) + "'"));
    ScriptMethodInfo* method = cls->findMethod(methodName);
    if (!method || cls->isHost)
        VX_FAIL(String::fromUtf8("script: no method '" + std::string(className) + "." + std::string(methodName) + "'"));
    return *method;
}

}  // namespace

ScriptValue ScriptRuntime::invokeViaOps(ScriptProgram& program, std::string_view className,
                                        std::string_view methodName, const std::vector<ScriptValue>& args) {
    return execViaOps(program, methodByNames(program, className, methodName), nullptr, args);
}

ScriptValue ScriptRuntime::invokeViaVm(ScriptProgram& program, std::string_view className, std::string_view methodName,
                                       const std::vector<ScriptValue>& args) {
    return ScriptVm::exec(program, *this, methodByNames(program, className, methodName), nullptr, args);
}

namespace {

ScriptMethodInfo* scriptMethod(ScriptProgram& program, std::string_view className, std::string_view methodName) {
    ScriptClassInfo* cls = program.findClass(className);
    if (!cls || cls->isHost) return nullptr;
    return cls->findMethod(methodName);
}

// Directly compiled code is run with arguments alone and has no place for a receiver, hence the
// restriction to static methods.
ScriptMethodInfo* staticScriptMethod(ScriptProgram& program, std::string_view className, std::string_view methodName) {
    ScriptMethodInfo* method = scriptMethod(program, className, methodName);
    return method && method->isStatic ? method : nullptr;
}

// Frees the native code of a run on every way out of it.
struct FreeAfterRun {
    // Only a reference, so the guard must be declared after the Ref it points into; it is then
    // destroyed first, while the native method still exists.
    Jit::ScriptNativeMethod& native;
    ~FreeAfterRun() { native.free(); }
};

}  // namespace

// Compiles afresh at each call and leaves method.nativeMethod alone. Locals go in reverse order:
// the context, the depth, and only then the code that ran.
ScriptValue ScriptRuntime::invokeViaNative(ScriptProgram& program, std::string_view className,
                                           std::string_view methodName, const std::vector<ScriptValue>& args) {
    VX_FRAME();
    ScriptMethodInfo& method = methodByNames(program, className, methodName);
    Ref<Jit::ScriptNativeMethod> native = compileTemplate(program, className, methodName);
    if (!native) VX_FAIL("script: template compile unavailable");
    FreeAfterRun release{*native};
    CallDepth depth(*this);
    auto context = ScriptExecContext::create(program, *this, method, nullptr, args.data(),
                                             static_cast<int32_t>(args.size()));
    return native->runTemplate(*context);
}

Ref<Jit::ScriptNativeMethod> ScriptRuntime::compileTemplate(ScriptProgram& program, std::string_view className,
                                                            std::string_view methodName) {
    VX_FRAME();
    ScriptMethodInfo* method = scriptMethod(program, className, methodName);
    if (!method) return nullptr;
    std::optional<std::vector<uint8_t>> code = templateCode(*method);
    if (!code) return nullptr;
    return Jit::ScriptNativeMethod::install(*code, 0, false);
}

// Answers null for an unknown, host or non-static method as well as when no code could be made.
// The result is not stored in the method, so whoever asked for it frees it, as runNativeInt does.
Ref<Jit::ScriptNativeMethod> ScriptRuntime::compileNative(ScriptProgram& program, std::string_view className,
                                                          std::string_view methodName) {
    VX_FRAME();
    ScriptMethodInfo* method = staticScriptMethod(program, className, methodName);
    if (!method) return nullptr;
    std::optional<std::vector<uint8_t>> code = directCode(*method);
    if (!code) return nullptr;
    return Jit::ScriptNativeMethod::install(*code, static_cast<int32_t>(method->paramTypes.size()),
                                            method->returnType->isVoid());
}

// Answers 0 when there is no native code, which a caller cannot tell from a method that returned
// 0; compileNative shows the difference.
int32_t ScriptRuntime::runNativeInt(ScriptProgram& program, std::string_view className, std::string_view methodName,
                                    const std::vector<ScriptValue>& args) {
    VX_FRAME();
    Ref<Jit::ScriptNativeMethod> native = compileNative(program, className, methodName);
    if (!native) return 0;
    FreeAfterRun release{*native};
    return runDirect(*native, args).asInt();
}

ScriptValue ScriptRuntime::runDirect(Jit::ScriptNativeMethod& native, const std::vector<ScriptValue>& args) {
    VX_FRAME();
    CallDepth depth(*this);
    Jit::ScriptJitNative::DirectRun run(*this);
    ScriptValue result;
    {
        // Lasts exactly as long as the generated code runs, so it has ended before the failure is
        // looked at.
        Jit::ScriptJitNative::NativeStretch stretch(*this);
        result = native.run(args);
    }
    // A stop inside the generated code is recorded in run and raised only now, when that code has
    // returned, so the raise does not have to unwind through its frames.
    if (run.failure) VX_RAISE(run.failure);
    return result;
}

// Needs no program: the code comes from the file alone. As in runNativeInt, 0 also stands for a
// file that gave no native method.
int32_t ScriptRuntime::runNativeFile(const Ref<String>& path, const std::vector<ScriptValue>& args) {
    VX_FRAME();
    Ref<Jit::ScriptNativeMethod> native = Jit::ScriptNativeMethod::load(path);
    if (!native) return 0;
    FreeAfterRun release{*native};
    return runDirect(*native, args).asInt();
}

// Writes the code without installing or running it, together with the parameter count and void
// flag that compileNative would pass to install. False means nothing was written, because no
// static script method or no code was found.
bool ScriptRuntime::encodeNative(ScriptProgram& program, std::string_view className, std::string_view methodName,
                                 const Ref<String>& path) {
    VX_FRAME();
    ScriptMethodInfo* method = staticScriptMethod(program, className, methodName);
    if (!method) return false;
    std::optional<std::vector<uint8_t>> code = directCode(*method);
    if (!code) return false;
    Jit::ScriptNativeMethod::saveBytes(*code, static_cast<int32_t>(method->paramTypes.size()),
                                       method->returnType->isVoid(), path);
    return true;
}

bool ScriptRuntime::wrapReturnsVoid(int32_t wrapperIndex, int32_t methodIndex) const {
    const ScriptClassDesc& desc = *ScriptInstructions::at(descriptions_, wrapperIndex);
    return ScriptInstructions::at(desc.methods, methodIndex)->returnType->isVoid();
}

// Runs when a call begins at depth 0, so the time limit starts anew for each outermost call,
// whereas the step budget carries on from one to the next. The floor is also taken anew, since the
// next outermost call may come on another thread.
void ScriptRuntime::enterOutermost() {
    started_ = std::chrono::steady_clock::now();
    // Script calls nest on the native stack, and a frame's size differs between builds, so the
    // depth is also bounded by what is left of the stack.
    stackFloor_ = Lang::StackFloor::ofThisThread();
}

// Outside a call started_ still holds the time of an earlier one, so depth 0 must not be measured.
// The answer goes negative once the limit is passed: a limit of 5 with 6.5 s spent gives -1.5.
double ScriptRuntime::secondsLeft() const noexcept {
    if (timeLimitSeconds_ <= 0 || depth_ == 0) return std::numeric_limits<double>::infinity();
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started_;
    return timeLimitSeconds_ - spent.count();
}

// The cast drops the fraction, so a limit of 2.5 is reported as "2 s". The wording matches the one
// in checkLimits, so a host sees one message whichever side noticed.
void ScriptRuntime::failTimeLimit() const {
    ScriptInstructions::fail(
        ("script: time limit of " + std::to_string(static_cast<int64_t>(timeLimitSeconds_)) + " s exceeded").c_str());
}

// Raised both for too many nested calls and for a stack that has reached its floor.
void ScriptRuntime::failDepth() { ScriptInstructions::fail("script: call depth exceeded"); }

// Fills every depth up to the one asked for: depth 3 on an empty list makes four sets, 0 to 3.
// Growing the vector moves only the pointers, so references to existing sets stay valid.
void ScriptRuntime::addScratch(int32_t depth) {
    while (scratch_.size() <= static_cast<size_t>(depth)) scratch_.push_back(std::make_unique<Scratch>());
}

// With 100 steps left, a count of 30 answers 70; a count of 100 reaches 0, runs the check and
// answers the new chunk, 16384 when there is no budget. The answer is at least 1 and at most one
// chunk, so it fits the 32-bit word.
int32_t ScriptRuntime::countNativeBranches(int32_t counted) {
    stepsUntilCheck_ -= counted;
    if (stepsUntilCheck_ <= 0) checkLimits();
    return static_cast<int32_t>(std::max<int64_t>(stepsUntilCheck_, 1));
}

// Charges the steps taken since the last grant, then grants the next chunk. A budget of 20000 is
// first granted 16384; the check at 0 leaves 3616 and grants that, and the check after it finds
// the budget at 0 and fails.
void ScriptRuntime::checkLimits() {
    int64_t chunk = stepChunk;
    if (stepBudget_ >= 0) {
        // The countdown ran down what it was given (a whole chunk, or what was left of the
        // budget), and past it by what was counted without a check.
        stepBudget_ -= std::min<int64_t>(stepsGranted_ - stepsUntilCheck_, stepBudget_);
        if (stepBudget_ <= 0) ScriptInstructions::fail("script: step budget exhausted");
        chunk = std::min<int64_t>(chunk, stepBudget_);
    }
    // Both are set to the same value, since their difference is what the next check charges. Doing
    // this before the clock is read means that steps already charged are not charged again after a
    // time failure.
    stepsUntilCheck_ = chunk;
    stepsGranted_ = chunk;
    // The clock is read once per chunk, not per step, so a script may run a little past its limit
    // before it is stopped.
    if (timeLimitSeconds_ > 0) {
        std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started_;
        if (spent.count() > timeLimitSeconds_)
            ScriptInstructions::fail(("script: time limit of " + std::to_string(static_cast<int64_t>(timeLimitSeconds_)) +
                                      " s exceeded")
                                         .c_str());
    }
}

}  // namespace Vx::Script
