// Builds a form from document text the way a mount does, with actions that record what they
// were asked to do.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/xml/XmlParser.h"
#include "ide/forms/FormBuilder.h"

namespace FormsTest {

// What the actions of a built form were asked, in the order of the calls. The form's actions write
// into it through a pointer, so it must outlive the form; the tests declare it first for that
// reason.
struct Recorded {
    int submits = 0;
    int cancels = 0;
    std::vector<std::string> navigated;
    std::vector<std::string> appended;
    std::vector<std::pair<std::string, bool>> commands;
    std::vector<std::string> handlers;
};

inline Vx::Ref<Vx::Lang::String> text(const std::string& s) { return Vx::Lang::String::fromUtf8(s); }

// Parses the text and builds it with a fresh builder. The actions answer true, as if the request
// had been carried out, so the form goes on as it would after success.
inline Vx::Ref<RiDir::Forms::FormBuildResult> buildForm(const std::string& xml, Recorded& seen,
                                                        const std::string& base = "", bool scripted = false,
                                                        const Vx::Ref<RiDir::Forms::FormBuilder::ValueMap>& variables = nullptr) {
    auto builder = Vx::make<RiDir::Forms::FormBuilder>();
    // Null is allowed and means a form without variables of its own.
    builder->variables = variables;
    // The lambdas copy this pointer, so they stay usable after this function returns, for as long
    // as the caller's record exists.
    Recorded* r = &seen;
    // Without this the builder has no script handler, which is how a test gets a form whose
    // onClick has nobody to call.
    if (scripted)
        builder->scriptHandler = [r](const Vx::Ref<Vx::Lang::String>& name, const Vx::Ref<RiDir::Forms::FormBuilder::ValueMap>&) {
            r->handlers.push_back(name->toStdString());
            return true;
        };
    Vx::Xml::XmlParser parser(text(xml));
    // The order of the actions is fixed by build: submit, cancel, navigate, append, then command.
    // The first two have the same signature, so swapping them would still compile.
    return builder->build(
        parser.parse(), nullptr, text(base),
        [r](const Vx::Ref<Vx::Uix::View>&) { return ++r->submits > 0; },
        [r](const Vx::Ref<Vx::Uix::View>&) { return ++r->cancels > 0; },
        [r](const Vx::Ref<Vx::Lang::String>& name) {
            r->navigated.push_back(name->toStdString());
            return true;
        },
        [r](const Vx::Ref<Vx::Lang::String>& id) {
            r->appended.push_back(id->toStdString());
            return true;
        },
        [r](const Vx::Ref<Vx::Lang::String>& command, bool interactive) {
            r->commands.emplace_back(command->toStdString(), interactive);
            return true;
        });
}

}  // namespace FormsTest
