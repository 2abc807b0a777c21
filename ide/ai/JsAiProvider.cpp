/*
 * Runs an AI provider written as a script: it loads the script once, on first need, keeps the
 * descriptor the script registered, and turns each request step into a call of one of that
 * descriptor's hooks. Messages, tools and settings are copied into script values on the way in,
 * and the hook's result is read back into strings, headers or a response on the way out. Script
 * values live on the runtime's heap, so they are held in rooted lists while more are made. A
 * failed load or hook becomes an empty result or a failed response.
 */
#include "ide/ai/JsAiProvider.h"

#include <cmath>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/ai/ChatMessage.h"
#include "ide/ai/ToolCall.h"
#include "ide/extensions/Extension.h"
#include "ide/ai/ToolSpec.h"
#include "ide/js/DovraAiHost.h"
#include "ide/js/DovraFsHost.h"
#include "ide/js/HostArgs.h"
#include "ide/js/JsExtensionHost.h"
#include "ide/js/ProviderDovraHost.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsObject.h"

namespace RiDir {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;
using Modules::ChatGpt::ChatMessage;
using Modules::ChatGpt::ToolCall;

// Only stores its arguments; the script is not touched until a hook is needed. Null strings become
// "" so that later joins and isEmpty tests need no null check. The model list is shared with the
// caller, not copied.
JsAiProvider::JsAiProvider(const StringRef& providerId, const StringRef& providerName, const StringRef& scriptPath,
                           const Ref<ModelList>& models)
    : providerId(providerId ? providerId : String::empty()), providerName(providerName ? providerName : String::empty()),
      scriptPath(scriptPath ? scriptPath : String::empty()), models(models ? models : Vx::make<ModelList>()),
      lastError(String::empty()) {}

void JsAiProvider::ensureLoaded() {
    VX_FRAME();
    if (loaded) return;
    // Set before the work, so a failed load is not tried again on this object: lastError keeps the
    // reason, runtime stays null, and later hook calls end at once.
    loaded = true;
    auto file = Vx::make<Vx::IO::File>(scriptPath);
    if (!file->exists() || file->isDirectory()) {
        lastError = VX_STR("provider script not found: ") + scriptPath;
        return;
    }
    StringRef text;
    try {
        text = Js::DovraFsHost::readAll(scriptPath, Modules::Extensions::Extension::maxFileBytes);
    } catch (Vx::RaisedBase& e) {
        lastError = VX_STR("could not read ") + scriptPath + ": " + e.message();
        return;
    }
    if (String::isNullOrEmpty(text)) {
        lastError = VX_STR("provider script missing or empty: ") + scriptPath;
        return;
    }
    auto fresh = Vx::make<Vx::Js::JsRuntime>();
    // The load and every hook call run on the main thread: a hook that never ends must not
    // hold the IDE.
    fresh->setTimeLimitMillis(Js::JsExtensionHost::timeLimitMillis());
    // Kept in a local as well as handed to the script's host object, because the descriptor is
    // read from it after the run.
    auto aiHost = Vx::make<Js::DovraAiHost>();
    fresh->registerHostObject(VX_STR("dovra"), Vx::make<Js::ProviderDovraHost>(aiHost));
    try {
        fresh->run(text);
    } catch (Vx::RaisedBase& e) {
        lastError = VX_STR("provider script failed: ") + Js::HostArgs::errorMessage(e);
        return;
    }
    if (!aiHost->hasDescriptor()) {
        lastError = VX_STR("provider script never called dovra.ai.register()");
        return;
    }
    // Assigned only after every check has passed, so a runtime that is not null comes with a
    // descriptor. Earlier returns drop the half-loaded runtime.
    runtime = fresh;
    // Rooted for as long as the provider keeps it, since no script variable need refer to the
    // descriptor after the run. The root belongs to this runtime's heap, so the two must be
    // replaced together.
    descriptor_ = std::make_unique<Vx::Js::JsRootedValues>(runtime->heap());
    descriptor_->values.push_back(*aiHost->descriptor);
}

// Answers nullopt alike for a script that did not load, a hook that is absent or not a function,
// and a hook that threw; only the last is logged here. Callers that must tell a load failure apart
// look at lastError.
std::optional<JsValue> JsAiProvider::callHook(const char* hook, const std::vector<JsValue>& arguments) {
    ensureLoaded();
    if (!runtime || !descriptor_ || !descriptor_->values[0].isObject()) return std::nullopt;
    const JsValue descriptor = descriptor_->values[0];
    const JsValue* function = descriptor.objectValue->get(String::fromUtf8(hook));
    if (!function || !function->isFunction()) return std::nullopt;
    try {
        return runtime->callFunction(*function, descriptor, arguments);
    } catch (Vx::RaisedBase& e) {
        runtime->passStop(e);
        Vx::Lang::LogLine::print(String::concat({VX_STR("[ai-provider ").get(), providerId.get(), VX_STR("] ").get(),
                                                 String::fromUtf8(hook).get(), VX_STR("() threw: ").get(),
                                                 Js::HostArgs::errorMessage(e).get()}));
        return std::nullopt;
    }
}

// Needs a loaded runtime, which callers check first. The new object is rooted by nothing here, so
// each caller puts it straight into its own held list. It is built anew for each call, so a
// changed key or model reaches the next hook.
JsValue JsAiProvider::buildContext() {
    Vx::Js::JsHeap& heap = runtime->heap();
    auto* context = heap.make<Vx::Js::JsObject>(heap.shapes());
    context->set(VX_STR("apiKey"), JsValue::fromString(apiKey ? apiKey : String::empty()));
    context->set(VX_STR("model"), JsValue::fromString(model ? model : String::empty()));
    context->set(VX_STR("workspaceId"), JsValue::fromString(workspaceId ? workspaceId : String::empty()));
    context->set(VX_STR("hostedWebSearch"), JsValue::fromBool(hostedWebSearch));
    context->set(VX_STR("hostedCodeExecution"), JsValue::fromBool(hostedCodeExecution));
    return JsValue::fromObject(context);
}

namespace {

JsValue text(const Ref<String>& value) { return JsValue::fromString(value ? value : String::empty()); }

}  // namespace

// The outer array is rooted first, and each object is pushed into its parent before its fields are
// set, so everything made so far stays reachable while the next value is allocated. The root ends
// with this method, so the caller must root the result before it makes more. A null list gives an
// empty array.
JsValue JsAiProvider::messagesToJs(const Ref<MessageList>& messages) {
    Vx::Js::JsHeap& heap = runtime->heap();
    Vx::Js::JsRootedValues held(heap);
    auto* array = heap.make<Vx::Js::JsArray>();
    held.values.push_back(JsValue::fromArray(array));
    for (int32_t i = 0; messages && i < messages->getSize(); i++) {
        const Ref<ChatMessage>& message = messages->get(i);
        auto* object = heap.make<Vx::Js::JsObject>(heap.shapes());
        array->push(JsValue::fromObject(object));
        object->set(VX_STR("role"), text(message->role));
        object->set(VX_STR("content"), text(message->content));
        object->set(VX_STR("toolCallId"), text(message->toolCallId));
        object->set(VX_STR("name"), text(message->name));
        // Without calls the property is left out altogether, so a hook sees undefined here and not
        // an empty array.
        if (!message->toolCalls || message->toolCalls->isEmpty()) continue;
        auto* calls = heap.make<Vx::Js::JsArray>();
        object->set(VX_STR("toolCalls"), JsValue::fromArray(calls));
        for (int32_t j = 0; j < message->toolCalls->getSize(); j++) {
            const Ref<ToolCall>& call = message->toolCalls->get(j);
            auto* entry = heap.make<Vx::Js::JsObject>(heap.shapes());
            calls->push(JsValue::fromObject(entry));
            entry->set(VX_STR("id"), text(call->id));
            entry->set(VX_STR("name"), text(call->name));
            // Passed on as JSON text, not as an object; a hook that needs the fields parses it
            // itself.
            entry->set(VX_STR("arguments"), text(call->argumentsJson));
        }
    }
    return JsValue::fromArray(array);
}

// Follows the same rooting order as messagesToJs. The parameter schema stays JSON text, and a null
// tool list becomes an empty array, so the hook can loop over it without a test.
JsValue JsAiProvider::toolsToJs(const Ref<ToolSpecList>& tools) {
    Vx::Js::JsHeap& heap = runtime->heap();
    Vx::Js::JsRootedValues held(heap);
    auto* array = heap.make<Vx::Js::JsArray>();
    held.values.push_back(JsValue::fromArray(array));
    for (int32_t i = 0; tools && i < tools->getSize(); i++) {
        auto* object = heap.make<Vx::Js::JsObject>(heap.shapes());
        array->push(JsValue::fromObject(object));
        object->set(VX_STR("name"), text(tools->get(i)->name));
        object->set(VX_STR("description"), text(tools->get(i)->description));
        object->set(VX_STR("parameters"), text(tools->get(i)->parametersJson));
    }
    return JsValue::fromArray(array);
}

JsAiProvider::StringRef JsAiProvider::endpointUrl() {
    // Must come before buildContext, which uses the runtime's heap; the load inside callHook would
    // be too late.
    ensureLoaded();
    if (!runtime) return String::empty();
    Vx::Js::JsRootedValues held(runtime->heap());
    held.values.push_back(buildContext());
    std::optional<JsValue> value = callHook("endpoint", held.values);
    return value ? value->toJsString() : String::empty();
}

Ref<JsAiProvider::Headers> JsAiProvider::authHeaders() {
    auto headers = Vx::make<Headers>();
    ensureLoaded();
    if (!runtime) return headers;
    Vx::Js::JsRootedValues held(runtime->heap());
    held.values.push_back(buildContext());
    std::optional<JsValue> value = callHook("headers", held.values);
    if (!value || !value->isObject()) return headers;
    Ref<Vx::Js::JsObject::KeyList> keys = value->objectValue->keys();
    for (int32_t i = 0; i < keys->getSize(); i++) {
        const JsValue* entry = value->objectValue->get(keys->get(i));
        // A header whose value is null or undefined is left out, so a script can switch one off:
        // {"A": "x", "B": null} yields only A. Other values are sent as their string form.
        if (entry && !entry->isNullish()) headers->set(keys->get(i), entry->toJsString());
    }
    return headers;
}

JsAiProvider::StringRef JsAiProvider::buildBody(const Ref<MessageList>& messages, const Ref<ToolSpecList>& tools) {
    ensureLoaded();
    if (!runtime) return String::empty();
    Vx::Js::JsRootedValues held(runtime->heap());
    // The order here is the order of the hook's parameters: context, messages, tools. Each value
    // is rooted before the next one is built, because building allocates on the same heap.
    held.values.push_back(buildContext());
    held.values.push_back(messagesToJs(messages));
    held.values.push_back(toolsToJs(tools));
    std::optional<JsValue> value = callHook("buildBody", held.values);
    return value ? value->toJsString() : String::empty();
}

// The reply must already be known to be an object. Null means it had no toolCalls array, while an
// empty list means no entry was usable. Entries without a name are dropped, and missing fields are
// filled in: {"name": "read"} becomes a call with id "" and arguments "{}".
Ref<JsAiProvider::ChatGptResponse::ToolCallList> JsAiProvider::toolCallsFromJs(const JsValue& reply) {
    const JsValue* list = reply.objectValue->get(VX_STR("toolCalls"));
    if (!list || !list->isArray()) return nullptr;
    auto calls = Vx::make<ChatGptResponse::ToolCallList>();
    auto field = [](const JsValue& object, const char* key, const Ref<String>& fallback) {
        const JsValue* value = object.objectValue->get(String::fromUtf8(key));
        return value && !value->isNullish() ? value->toJsString() : fallback;
    };
    for (int32_t i = 0; i < list->arrayValue->length(); i++) {
        const JsValue* element = list->arrayValue->get(i);
        if (!element || !element->isObject()) continue;
        StringRef name = field(*element, "name", String::empty());
        if (name->isEmpty()) continue;
        calls->add(Vx::make<ToolCall>(field(*element, "id", String::empty()), name,
                                      field(*element, "arguments", VX_STR("{}"))));
    }
    return calls;
}

Ref<JsAiProvider::ChatGptResponse> JsAiProvider::extractReply(const StringRef& body) {
    std::optional<JsValue> value = callHook("parseReply", {JsValue::fromString(body ? body : String::empty())});
    if (!value) {
        // In this code lastError is set only by loading, so text in it means the hook was never
        // reached; otherwise the hook is missing or threw, and the log has the details of a throw.
        StringRef why = lastError->isEmpty() ? VX_STR("parseReply() missing or threw") : lastError;
        return ChatGptResponse::fail(providerName + ": " + why);
    }
    // A hook may return plain text instead of an object; that text is then the whole answer,
    // without tool calls or a token count.
    if (!value->isObject()) return ChatGptResponse::ok(value->toJsString());
    Vx::Js::JsRootedValues held(runtime->heap());
    held.values.push_back(*value);
    const JsValue* content = value->objectValue->get(VX_STR("content"));
    StringRef replyText = content && !content->isNullish() ? content->toJsString() : String::empty();
    Ref<ChatGptResponse::ToolCallList> calls = toolCallsFromJs(*value);
    Ref<ChatGptResponse> response = calls && !calls->isEmpty() ? ChatGptResponse::okWithTools(replyText, calls)
                                                               : ChatGptResponse::ok(replyText);
    const JsValue* tokens = value->objectValue->get(VX_STR("promptTokens"));
    if (tokens && !tokens->isNullish()) {
        // The fraction is cut, so 1234.9 is stored as 1234. A value that is no number, such as
        // "abc", becomes NaN, fails the finite test and leaves promptTokens at 0.
        double count = std::trunc(tokens->toNumber());
        // A count past the integer range would be undefined to convert; such a reply means none.
        if (std::isfinite(count) && std::fabs(count) < 2147483647.0) response->promptTokens = static_cast<int32_t>(count);
    }
    return response;
}

JsAiProvider::StringRef JsAiProvider::extractError(const StringRef& body) {
    // A null body is answered before callHook, so it does not cause the script to load. An empty
    // result means the script had nothing to say about the error.
    if (!body) return String::empty();
    std::optional<JsValue> value = callHook("parseError", {JsValue::fromString(body)});
    if (!value || value->isNullish()) return String::empty();
    return value->toJsString();
}

Ref<JsAiProvider::ModelList> JsAiProvider::staticModels() {
    // A new list each time, so a caller that adds or removes entries leaves the provider's own
    // list as it was; the entries themselves are shared. The script is not needed for this.
    auto list = Vx::make<ModelList>();
    for (int32_t i = 0; i < models->getSize(); i++) list->add(models->get(i));
    return list;
}

JsAiProvider::StringRef JsAiProvider::displayName() { return providerName; }

}  // namespace RiDir
