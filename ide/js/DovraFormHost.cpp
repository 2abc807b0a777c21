/*
 * Opens forms for a script and carries their events back to its functions. open works in order: it
 * reads and decodes the document, turns the data into text, collects the handler functions, and
 * mounts the form with a callback. When the form fires an action, that callback enters
 * Handlers::call, which finds the function by name and runs it with the form's current values and
 * its handle. The handle is shared between the mounted form, the handlers and the host's own list.
 */
#include "ide/js/DovraFormHost.h"

#include <algorithm>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/apps/AppPlacement.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/forms/FormSidebar.h"
#include "ide/extensions/Extension.h"
#include "ide/js/ConfinedPath.h"
#include "ide/js/HostArgs.h"
#include "ide/js/ScriptNumbers.h"
#include "javascript/runtime/JsObject.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

namespace {

// The config's value under the key, when the object has the key (undefined counts as having it).
const JsValue* configMember(const Vx::Js::JsObject& config, const char* key) { return config.get(String::fromUtf8(key)); }

// A missing value, one that is not a string and an unknown name all fall back to the left sidebar,
// so a misspelt placement still shows the form. Names are compared with case: "topbar" is not
// "topBar".
int32_t formPlacement(const JsValue* value) {
    if (!value || !value->isString()) return AppPlacement::LEFT_SIDEBAR;
    std::string_view name = value->stringValue->view();
    if (name == "rightSidebar") return AppPlacement::RIGHT_SIDEBAR;
    if (name == "topBar") return AppPlacement::TOP_BAR;
    if (name == "bottomBar") return AppPlacement::BOTTOM_BAR;
    if (name == "window") return AppPlacement::WINDOW;
    if (name == "leftOverlay") return AppPlacement::LEFT_OVERLAY;
    if (name == "rightOverlay") return AppPlacement::RIGHT_OVERLAY;
    return AppPlacement::LEFT_SIDEBAR;
}

}  // namespace

DovraFormHost::DovraFormHost(Vx::Js::JsRuntime* runtime, const Ref<ScriptRunContext>& context, const Ref<String>& rootDir,
                             const Ref<String>& extensionName)
    : runtime_(runtime), context_(context), rootDir_(String::orEmpty(rootDir)), extensionName_(String::orEmpty(extensionName)) {}

std::optional<JsValue> DovraFormHost::getProperty(const Ref<String>&) { return std::nullopt; }

void DovraFormHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraFormHost::listPropertyNames() { return HostArgs::names({}); }

std::optional<JsValue> DovraFormHost::invokeMethod(const Ref<String>& name, const Args& args) {
    VX_FRAME();
    if (HostArgs::is(name, "open")) {
        open(args);
        return std::nullopt;
    }
    HostArgs::noMethod("dovra.form", name);
}

// A plain text search, not a parse. For <Form title="Notes"> the search resumes 5 characters on,
// past "<Form", and the value starts 7 past the match, after title=" and up to the next quote,
// giving Notes. Entities in the value are left as written.
Ref<String> DovraFormHost::extractTitle(const Ref<String>& text) {
    if (!text) return String::empty();
    std::string_view v = text->view();
    size_t tag = v.find("<Form");
    if (tag == std::string_view::npos) return String::empty();
    size_t attr = v.find("title=\"", tag + 5);
    if (attr == std::string_view::npos) return String::empty();
    size_t open = attr + 7;
    size_t close = v.find('"', open);
    if (close == std::string_view::npos) return String::empty();
    return String::fromUtf8(v.substr(open, close - open));
}

// 300.7 gives 300 and 65537 gives 1. Anything that is not a number, a numeric string included,
// gives 0, the same value that open passes for an absent size.
double DovraFormHost::sizeOf(const JsValue& value) {
    if (!value.isNumber()) return 0.0;
    return static_cast<double>(static_cast<uint16_t>(static_cast<uint32_t>(ScriptNumbers::toInt32(value.numberValue))));
}

void DovraFormHost::open(const Args& args) {
    VX_FRAME();
    if (args.empty()) VX_FAIL("dovra.form.open: missing config object");
    if (!args[0].isObject()) VX_FAIL("dovra.form.open: config must be an object");
    const Vx::Js::JsObject& config = *args[0].objectValue;

    const JsValue* sourceValue = configMember(config, "source");
    Ref<String> source = sourceValue ? sourceValue->toJsString() : String::empty();
    if (String::isNullOrEmpty(source)) VX_FAIL("dovra.form.open: missing source");
    std::string_view base = rootDir_->view();
    // The source is joined to the extension's folder with one separator, added unless the folder
    // is empty or already ends in "/" or ":".
    Ref<String> path = base.empty() || base.ends_with('/') || base.ends_with(':')
                           ? String::concat({rootDir_.get(), source.get()})
                           : String::concat({rootDir_.get(), VX_STR("/").get(), source.get()});
    // The extension's own folder is its to read; a form from anywhere else is the user's file.
    ConfinedPath::Descriptor file;
    int error = ConfinedPath::openForReading(rootDir_, path, extensionName_, file);
    if (error == ENOENT || error == ENOTDIR)
        VX_FAIL(String::concat({VX_STR("dovra.form.open: file not found: ").get(), path.get()}));
    if (error) ConfinedPath::failRead(path, error);
    if (!context_ || !context_->window) VX_FAIL("dovra.form.open: no window to show the form in");
    // Read through the descriptor that was opened, whatever the path names by now.
    std::string raw;
    // maxFileBytes is passed as the bound on the read, and an error code other than 0 raises
    // before anything is decoded or mounted.
    if (int failed = Vx::IO::ConfinedFolder::readAll(file.get(), raw, Modules::Extensions::Extension::maxFileBytes))
        ConfinedPath::failRead(path, failed);
    Vx::Ref<TextFileFormat::Bytes> bytes = TextFileFormat::Bytes::copyOf(raw);
    Ref<String> text;
    TextFileFormat::decode(*bytes, text);
    text = String::orEmpty(text);

    auto data = Vx::make<Forms::FormBuildResult::ValueMap>();
    const JsValue* dataValue = configMember(config, "data");
    if (dataValue && dataValue->isObject()) {
        Ref<Vx::Js::JsObject::KeyList> keys = dataValue->objectValue->keys();
        for (int32_t i = 0; i < keys->getSize(); i++) {
            const JsValue* value = dataValue->objectValue->get(keys->get(i));
            // Form values are text, so numbers and booleans are converted as JavaScript would: 5
            // becomes "5". A key without a value becomes "undefined".
            data->set(keys->get(i), value ? value->toJsString() : VX_STR("undefined"));
        }
    }

    auto handle = Vx::make<FormHandleHost>(runtime_);
    // The extension's name goes on both the handle and its form before mounting, so it is already
    // there when the form is built.
    handle->extensionId = extensionName_;
    handle->form->extensionName = extensionName_;
    auto handlers = Vx::make<Handlers>(runtime_, handle);
    const JsValue* handlersValue = configMember(config, "handlers");
    if (handlersValue && handlersValue->isObject()) {
        Ref<Vx::Js::JsObject::KeyList> keys = handlersValue->objectValue->keys();
        for (int32_t i = 0; i < keys->getSize(); i++) {
            const JsValue* value = handlersValue->objectValue->get(keys->get(i));
            // Entries that are not functions are skipped whole. Name and function are pushed
            // together, because call uses the index found in one list to read the other.
            if (!value || !value->isFunction()) continue;
            handlers->names.push_back(keys->get(i));
            handlers->functions.values.push_back(*value);
        }
    }
    // Kept before mounting, so the host already holds the handle when the form can first send an
    // event.
    handles_.add(handle);

    Ref<String> title = extractTitle(text);
    if (title->isEmpty()) title = VX_STR("Form");
    const int32_t placement = formPlacement(configMember(config, "placement"));
    const JsValue* percent = configMember(config, "dockPercent");
    const JsValue* width = configMember(config, "width");
    const JsValue* height = configMember(config, "height");
    // The lambda holds a counted reference to the handlers, which in turn hold the runtime; this
    // is what lets an event arrive after open has returned. The value map it is given is ignored,
    // as call collects the values from the handle itself.
    Forms::FormBuilder::ScriptHandler callback = [handlers](const Ref<String>& name,
                                                            const Ref<Forms::FormBuildResult::ValueMap>&) {
        return handlers->call(name);
    };
    const Ref<ScriptRunContext>& c = context_;
    // A size the config leaves out is passed as 0.0.
    Forms::FormSidebar::mountScripted(text, title, c->window, c->cli, c->leftSlot, c->rightSlot, c->topSlot,
                                      c->bottomSlot, percent ? sizeOf(*percent) : 0.0, width ? sizeOf(*width) : 0.0,
                                      height ? sizeOf(*height) : 0.0, c->appButtonBar, rootDir_, data, callback,
                                      handle->form, placement);
}

// Members are destroyed in reverse order of declaration, so the rooted functions go before the
// runtime reference whose heap they are registered with. Keep runtime declared ahead of functions.
DovraFormHost::Handlers::Handlers(Vx::Js::JsRuntime* runtime, const Ref<FormHandleHost>& handle)
    : runtime(runtime), functions(runtime->heap()), handle(handle) {}

bool DovraFormHost::Handlers::call(const Ref<String>& name) {
    VX_FRAME();
    // A linear search by exact name; when it runs off the end the method returns false before any
    // script code runs.
    size_t index = 0;
    while (index < names.size() && !names[index]->equals(name.get())) index++;
    if (index == names.size()) return false;
    try {
        // The arguments are rooted for the length of the call, since the handler can allocate and
        // so start a collection while they are in use.
        Vx::Js::JsRootedValues arguments(runtime->heap());
        arguments.values.push_back(handle->collectValuesAsJs());
        arguments.values.push_back(JsValue::fromHostObject(handle.get()));
        runtime->callFunction(functions.values[index], JsValue::fromUndefined(), arguments.values);
    } catch (Vx::RaisedBase& e) {
        // passStop sees the exception before it is logged, so a stop that it raises again leaves
        // this method instead of being printed as the handler's own error.
        runtime->passStop(e);
        Vx::Lang::LogLine::print(String::concat({VX_STR("dovra.form: handler '").get(), name.get(),
                                                 VX_STR("' threw: ").get(), HostArgs::errorMessage(e).get()}));
    }
    return true;
}

}  // namespace RiDir::Js
