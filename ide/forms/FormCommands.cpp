// The form services of RiDir::Program: placeholder filling for attribute values and command
// lines, and the mount of a menu item's form.
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "ide/cli/CliApp.h"
#include "ide/forms/FormSidebar.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

Program::StringRef fillPlaceholders(const Program::StringRef& text, const Ref<Program::TextMap>& values, bool quoted) {
    VX_FRAME();
    if (String::isNullOrEmpty(text)) return text;
    std::string_view in = text->view();
    if (in.find("${") == std::string_view::npos) return text;
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        if (in[i] == '$' && i + 1 < in.size() && in[i + 1] == '{') {
            size_t close = in.find('}', i + 2);
            if (close == std::string_view::npos) {
                out += '$';
                i++;
                continue;
            }
            Ref<String> name = String::fromUtf8(in.substr(i + 2, close - i - 2));
            if (values && values->containsKey(name)) {
                Ref<String> value = values->get(name);
                if (!value) value = String::empty();
                if (quoted) value = Vx::Lang::Process::shellQuote(value);
                out += value->view();
            } else {
                out += in.substr(i, close - i + 1);
            }
            i = close + 1;
            continue;
        }
        out += in[i++];
    }
    return String::fromUtf8(out);
}

}  // namespace

Program::StringRef Program::interpolateCommand(const StringRef& commandTemplate, const Ref<TextMap>& values) {
    return fillPlaceholders(commandTemplate, values, false);
}

Program::StringRef Program::interpolateShellCommand(const StringRef& commandTemplate, const Ref<TextMap>& values) {
    return fillPlaceholders(commandTemplate, values, true);
}

void Program::mountExtensionForm(const StringRef& formPath, const StringRef& command, bool interactive,
                                 StartupContext* context) {
    VX_FRAME();
    Ref<CliApp> terminal = ensureWorkspaceTerminal();
    try {
        Forms::FormSidebar::mountFromFile(formPath, context->mainWindow, terminal, context->leftSlot,
                                          context->rightSlot, context->topSlot, context->bottomSlot, context->appBar,
                                          command, interactive);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // A form that cannot be built is the menu item's failure, said once; the IDE goes on.
        Ref<String> message = e.exception() ? e.exception()->getMessage() : nullptr;
        showAlert(String::concat({VX_STR("The form ").get(), formPath.get(), VX_STR(" could not be opened: ").get(),
                                  (String::isNullOrEmpty(message) ? VX_STR("unknown error") : message).get()}));
    }
}

}  // namespace RiDir
