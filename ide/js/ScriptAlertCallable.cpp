/*
 * Passes the first argument's text to the program's alert, with an empty string as the fallback,
 * and returns no value.
 */
#include "ide/js/ScriptAlertCallable.h"

#include "ide/js/HostArgs.h"
#include "ide/program/Program.h"

namespace RiDir::Js {

std::optional<Vx::Js::JsValue> ScriptAlertCallable::call(const std::vector<Vx::Js::JsValue>& args) {
    Program::showAlert(HostArgs::text(args, 0, Vx::Lang::String::empty()));
    return std::nullopt;
}

}  // namespace RiDir::Js
