/*
 * Turns a script's array of step objects into a step list and hands it to StepRunner. All
 * arguments are checked and converted first, so a faulty step raises before any command starts.
 * Without a callback the run is started plainly and the script gets no result; with one, the
 * outcome is later copied into a script object and passed to that function.
 */
#include "ide/js/DovraTasksHost.h"

#include <memory>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/steps/StepRunner.h"
#include "ide/js/HostArgs.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRootedValues.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

DovraTasksHost::DovraTasksHost(const Ref<String>& rootDir, const Ref<String>& extensionName,
                               const Ref<Vx::Js::JsRuntime>& runtime)
    : rootDir(rootDir ? rootDir : String::empty()),
      extensionName(extensionName ? extensionName : String::empty()),
      runtime(runtime.get()) {}

std::optional<JsValue> DovraTasksHost::getProperty(const Ref<String>&) { return std::nullopt; }

void DovraTasksHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraTasksHost::listPropertyNames() { return HostArgs::names({"runSteps"}); }

namespace {

std::string at(int32_t i) { return std::to_string(i); }

}  // namespace

std::optional<JsValue> DovraTasksHost::invokeMethod(const Ref<String>& name, const std::vector<JsValue>& args) {
    VX_FRAME();
    if (!HostArgs::is(name, "runSteps")) HostArgs::noMethod("dovra.tasks", name);
    // The permission is checked before the arguments are looked at, so an extension without it
    // gets that error whatever it passed.
    Modules::Extensions::ExtensionPermissionChecker::require(extensionName, VX_STR("system.execute"));
    if (args.size() < 2 || !args[1].isArray()) VX_FAIL("dovra.tasks.runSteps(title, steps): steps must be an array");
    auto steps = Vx::make<StepRunner::StepList>();
    const Vx::Js::JsArray& array = *args[1].arrayValue;
    // Step numbers in the messages count from 0: the second entry is reported as step 1.
    for (int32_t i = 0; i < array.length(); i++) {
        JsValue element = *array.get(i);
        if (!element.isObject())
            VX_FAIL(String::fromUtf8("dovra.tasks.runSteps: step " + at(i) + " is not an object"));
        Ref<String> command = HostArgs::keyText(element, "command");
        if (command->isEmpty())
            VX_FAIL(String::fromUtf8("dovra.tasks.runSteps: step " + at(i) + " has no 'command'"));
        Ref<String> label = HostArgs::keyText(element, "label");
        // The label falls back to the command, so a step with only the command "make" is shown as
        // "make".
        steps->add(Vx::make<StepTask>(label->isEmpty() ? command : label, command, HostArgs::keyText(element, "workingDir")));
    }
    if (steps->isEmpty()) VX_FAIL("dovra.tasks.runSteps: steps array is empty");
    Ref<String> title = HostArgs::text(args, 0, String::empty());
    // The caller bounds the whole run: a fourth argument of seconds (none, or 0 or less: no bound).
    int64_t limitMillis = 0;
    // Seconds become milliseconds: 1.5 gives 1500. From 1e12 seconds up, infinity included, the
    // limit is fixed at 1e15, which keeps the cast within 64 bits. NaN fails the comparison and so
    // means no bound.
    if (args.size() >= 4 && args[3].isNumber() && args[3].numberValue > 0)
        limitMillis = args[3].numberValue >= 1e12 ? int64_t(1e15) : static_cast<int64_t>(args[3].numberValue * 1000.0);
    // A third argument that is not a function counts as no callback, yet a limit in fourth place
    // still applies.
    if (args.size() < 3 || !args[2].isFunction()) {
        StepRunner::run(title, steps, rootDir, limitMillis);
        return std::nullopt;
    }
    // The callback and its runtime outlive the script: the runtime is kept by reference and
    // the callback rooted in it until the outcome has been delivered.
    Ref<Vx::Js::JsRuntime> keep(runtime);
    auto callback = std::make_shared<Vx::Js::JsRootedValues>(runtime->heap());
    callback->values.push_back(args[2]);
    StepRunner::runWithCallback(title, steps, rootDir, [keep, callback](const Ref<StepOutcome>& outcome) {
        // The record is reachable only from here while its fields are set, so it is rooted until
        // the callback has returned.
        Vx::Js::JsRootedValues held(keep->heap());
        auto* record = keep->heap().make<Vx::Js::JsObject>(keep->heap().shapes());
        held.values.push_back(JsValue::fromObject(record));
        record->set(VX_STR("ok"), JsValue::fromBool(outcome->ok));
        record->set(VX_STR("failedStep"), JsValue::fromInt(outcome->failedStep));
        // A missing label or output reaches the script as an empty string, so the callback can
        // treat both as text.
        record->set(VX_STR("label"), JsValue::fromString(outcome->label ? outcome->label : String::empty()));
        record->set(VX_STR("exitCode"), JsValue::fromInt(outcome->exitCode));
        record->set(VX_STR("output"), JsValue::fromString(outcome->output ? outcome->output : String::empty()));
        try {
            keep->callFunction(callback->values[0], JsValue::fromUndefined(), {JsValue::fromObject(record)});
        } catch (Vx::RaisedBase& e) {
            // A stop goes on from here; other errors are only logged, because the script's call to
            // runSteps may have returned long ago and cannot catch them.
            keep->passStop(e);
            Vx::Lang::LogLine::print(String::concat(
                {VX_STR("[dovra.tasks] onDone callback threw: ").get(), HostArgs::errorMessage(e).get()}));
        }
    }, limitMillis);
    return std::nullopt;
}

}  // namespace RiDir::Js
