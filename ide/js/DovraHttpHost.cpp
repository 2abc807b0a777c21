/*
 * Carries out a script's get, post and download requests. invokeMethod checks permissions, reads
 * the arguments and adds the account token where it applies; then the call takes one of two ways.
 * With a callback, startAsync registers it and leaves the request to a scheduled worker. Without
 * one, the request runs at once, within the script's remaining time, and the reply is turned into
 * a script object, a successful download being saved first. Both ways share the header and token
 * handling, so changes there affect both.
 */
#include "ide/js/DovraHttpHost.h"

#include <algorithm>
#include <string>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/web/WebClient.h"
#include "ide/account/RegistryAccount.h"
#include "ide/js/HostArgs.h"
#include "ide/js/JsHttpRegistry.h"
#include "ide/js/JsHttpWorker.h"
#include "ide/js/ScriptBytes.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/settings/Settings.h"
#include "javascript/runtime/JsObject.h"
#include "toolkit/window/Window.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;
using Vx::Web::Client::WebClient;
using Modules::Extensions::ExtensionPermissionChecker;

DovraHttpHost::DovraHttpHost(const StringRef& extensionName, Vx::Js::JsRuntime* runtime,
                             const Ref<Vx::Uix::Window>& window)
    : extensionName(extensionName ? extensionName : String::empty()), window(window), runtime_(runtime) {}

// Any name reads as null here, not as a missing property.
std::optional<JsValue> DovraHttpHost::getProperty(const StringRef&) { return JsValue::fromNull(); }

void DovraHttpHost::setProperty(const StringRef&, const JsValue&) {}

Ref<Vx::Collections::List<DovraHttpHost::StringRef>> DovraHttpHost::listPropertyNames() { return HostArgs::names({}); }

DovraHttpHost::StringRef DovraHttpHost::stringArg(const Args& args, size_t index) {
    return HostArgs::text(args, index, String::empty());
}

Ref<DovraHttpHost::Headers> DovraHttpHost::headersArg(const Args& args, size_t index) {
    auto headers = Vx::make<Headers>();
    // Anything but an object gives an empty set, never null, so callers can add to the result
    // without a test.
    if (index >= args.size() || !args[index].isObject()) return headers;
    const Vx::Js::JsObject* object = args[index].objectValue;
    Ref<Vx::Js::JsObject::KeyList> keys = object->keys();
    for (int32_t i = 0; i < keys->getSize(); i++) {
        const JsValue* value = object->get(keys->get(i));
        // A null or undefined value leaves its header out: {Accept: null} sends no Accept from
        // here, while a number is sent as its text.
        if (!value || value->isNullish()) continue;
        headers->set(keys->get(i), value->toJsString());
    }
    return headers;
}

std::optional<JsValue> DovraHttpHost::functionArg(const Args& args) {
    // Searched from the end, so the callback may follow the optional headers or take their place:
    // get(url, f) and get(url, headers, f) both find f. The index runs one ahead because an
    // unsigned counter could not go below 0 to end the loop.
    for (size_t i = args.size(); i > 0; i--)
        if (args[i - 1].isFunction()) return args[i - 1];
    return std::nullopt;
}

namespace {

std::string lower(std::string text) {
    // Only A to Z are changed, whatever the locale, so other bytes of a UTF-8 text stay as they
    // are.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The host of an absolute url in lower case; "" when it has no "://" or carries a user part.
std::string hostOf(const std::string& url, std::string* scheme) {
    size_t mark = url.find("://");
    if (mark == std::string::npos) return "";
    // Set before the checks below, so a scheme can be filled in even when the host comes back
    // empty.
    if (scheme) *scheme = url.substr(0, mark);
    std::string rest = url.substr(mark + 3);
    // The authority ends at the first "/", "?" or "#". Without this cut an "@" or ":" in the path
    // or query would be taken for part of the host.
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    // With a user part, the text before the "@" can look like a host while the request goes to the
    // one after it, so such a url gets no host at all.
    if (authority.find('@') != std::string::npos) return "";
    return authority.substr(0, authority.find(':'));
}

}  // namespace

DovraHttpHost::StringRef DovraHttpHost::registryHost() {
    Ref<Settings> settings = Settings::current.get();
    // With no registry set the host is empty, and isDovraService then matches nothing.
    if (!settings || String::isNullOrEmpty(settings->registryBaseUrl)) return String::empty();
    return String::fromUtf8(hostOf(lower(settings->registryBaseUrl->trim()->toStdString()), nullptr));
}

bool DovraHttpHost::isDovraService(const StringRef& url) {
    if (!url) return false;
    std::string scheme;
    std::string host = hostOf(lower(url->toStdString()), &scheme);
    std::string registry = registryHost()->toStdString();
    // The hosts must be equal as a whole, so a subdomain of the registry does not match. The tests
    // for empty matter because two empty hosts would compare equal, and https is demanded because
    // the answer decides whether the account token is sent.
    return scheme == "https" && !host.empty() && !registry.empty() && host == registry;
}

void DovraHttpHost::addAccountToken(const StringRef& url, const Ref<Headers>& headers) {
    if (!url || !headers || !isDovraService(url)) return;
    // An Authorization header given by the script wins over the account's. The headers must
    // therefore be filled from the arguments before this is called.
    if (headers->containsKey(VX_STR("Authorization")) || headers->containsKey(VX_STR("authorization"))) return;
    Ref<RegistryAccount> account = RegistryAccount::current();
    if (!account || !account->isLoggedIn()) return;
    headers->set(VX_STR("Authorization"), VX_STR("Bearer ") + account->accessToken);
}

int64_t DovraHttpHost::saveBytes(const Ref<Response>& response, const StringRef& path) {
    const Ref<Vx::Lang::Array<uint8_t>>& body = response ? response->getBodyAsBytes() : nullptr;
    uint32_t count = body ? body->length() : 0;
    // Through replace-file: a failed write leaves whatever was there, never half a download.
    auto writer = Vx::make<Vx::IO::AtomicFileWriter>(path);
    try {
        // An empty or missing body skips the write but not the commit, so a successful reply
        // without content still goes through as an empty file with a count of 0.
        if (count > 0) writer->write(*body, 0, count);
        writer->commit();
    } catch (Vx::RaisedBase&) {
        writer->abandon();
        // The error goes on to the script after the clean-up, so a failed save is never reported
        // as a byte count.
        throw;
    }
    return count;
}

JsValue DovraHttpHost::headersToJs(const Ref<Response>& response) {
    Vx::Js::JsHeap& heap = runtime_->heap();
    auto* object = heap.make<Vx::Js::JsObject>(heap.shapes());
    Ref<Response::HeaderMap> map = response->getHeaders();
    if (map) {
        Ref<Vx::Collections::List<StringRef>> keys = map->keys();
        // A name is read back from the same map it came from, and becomes a property spelled as in
        // that map.
        for (int32_t i = 0; i < keys->getSize(); i++)
            object->set(keys->get(i), JsValue::fromString(map->get(keys->get(i))));
    }
    return JsValue::fromObject(object);
}

namespace {

DovraHttpHost::StringRef bodyText(const Ref<Vx::Web::Client::HttpResponse>& response) {
    return Js::ScriptBytes::toText(response->getBodyAsBytes(), VX_STR("dovra.http: the reply"));
}

DovraHttpHost::StringRef statusText(const Ref<Vx::Web::Client::HttpResponse>& response) {
    // A reply may have no status message; the script then sees "" and can use the field as text
    // without a test.
    return response->getStatusMessage() ? response->getStatusMessage() : String::empty();
}

}  // namespace

JsValue DovraHttpHost::responseToJs(const Ref<Response>& response) {
    Vx::Js::JsHeap& heap = runtime_->heap();
    Vx::Js::JsRootedValues held(heap);
    auto* object = heap.make<Vx::Js::JsObject>(heap.shapes());
    // The object is rooted before anything else is made. headersToJs allocates a second object on
    // the same heap, and a collection then could free this one while only a C++ local points to
    // it.
    held.values.push_back(JsValue::fromObject(object));
    object->set(VX_STR("status"), JsValue::fromInt(response->getStatusCode()));
    object->set(VX_STR("statusText"), JsValue::fromString(statusText(response)));
    object->set(VX_STR("body"), JsValue::fromString(bodyText(response)));
    object->set(VX_STR("headers"), headersToJs(response));
    return JsValue::fromObject(object);
}

// bytes and body complement each other: after a save, bytes is the size and body is "", while a
// refused request has bytes 0 and the server's answer in body.
JsValue DovraHttpHost::downloadToJs(const Ref<Response>& response, const StringRef& path, int64_t bytes,
                                    const StringRef& body) {
    Vx::Js::JsHeap& heap = runtime_->heap();
    Vx::Js::JsRootedValues held(heap);
    auto* object = heap.make<Vx::Js::JsObject>(heap.shapes());
    held.values.push_back(JsValue::fromObject(object));
    object->set(VX_STR("status"), JsValue::fromInt(response->getStatusCode()));
    object->set(VX_STR("statusText"), JsValue::fromString(statusText(response)));
    // Passed as a double, which holds whole numbers exactly up to 2 to the power of 53.
    object->set(VX_STR("bytes"), JsValue::fromNumber(static_cast<double>(bytes)));
    object->set(VX_STR("path"), JsValue::fromString(path));
    object->set(VX_STR("body"), JsValue::fromString(body));
    object->set(VX_STR("headers"), headersToJs(response));
    return JsValue::fromObject(object);
}

JsValue DovraHttpHost::startAsync(const char* method, const StringRef& url, const StringRef& body,
                                  const Ref<Headers>& headers, const JsValue& callback, const StringRef& savePath) {
    // Comes first, so without a window nothing has been registered or scheduled when the error is
    // raised.
    if (!window) VX_FAIL("dovra.http: the callback form needs a window context");
    Ref<Vx::Js::JsRuntime> keep(runtime_);
    // The callback and the runtime go to the registry, and the worker is given only the id. The
    // callback is thus never handed to the code that runs the request.
    int64_t id = JsHttpRegistry::registerRequest(keep, callback, defaultTimeoutSeconds);
    auto worker = Vx::make<JsHttpWorker>(window, id, String::fromUtf8(method), url, body, headers,
                                         defaultTimeoutSeconds, savePath);
    // The lambda holds a reference to the worker, which keeps it alive after this method has
    // returned.
    Vx::Threading::TaskScheduler::schedule(1, [worker]() { worker->run(); });
    return JsValue::fromUndefined();
}

std::optional<JsValue> DovraHttpHost::invokeMethod(const StringRef& name, const Args& args) {
    VX_FRAME();
    bool isGet = HostArgs::is(name, "get");
    bool isPost = !isGet && HostArgs::is(name, "post");
    bool isDownload = !isGet && !isPost && HostArgs::is(name, "download");
    // An unknown name is refused before any permission is asked for, so a misspelled call gives
    // the error about the name.
    if (!isGet && !isPost && !isDownload) HostArgs::noMethod("dovra.http", name);
    ExtensionPermissionChecker::require(extensionName, VX_STR("internet"));
    // A download needs both permissions, as it writes to a path the script chooses.
    if (isDownload) ExtensionPermissionChecker::require(extensionName, VX_STR("system.write"));
    StringRef url = stringArg(args, 0);
    // The second argument has two meanings: the body for post, the destination path for download.
    // A get has neither, so its headers move up to index 1.
    StringRef second = isGet ? String::empty() : stringArg(args, 1);
    if (isDownload && url->isEmpty()) VX_FAIL("dovra.http.download(url, path): needs a url");
    if (isDownload && second->isEmpty()) VX_FAIL("dovra.http.download(url, path): needs a destination path");
    Ref<Headers> headers = headersArg(args, isGet ? 1 : 2);
    addAccountToken(url, headers);
    if (std::optional<JsValue> callback = functionArg(args))
        return startAsync(isPost ? "POST" : "GET", url, isPost ? second : String::empty(), headers, *callback,
                          isDownload ? second : String::empty());
    auto client = Vx::make<WebClient>();
    client->timeoutSeconds = defaultTimeoutSeconds;
    client->deadlineSeconds = blockingDeadlineSeconds;
    // A blocking request waits no longer than the script has left (in whole seconds, rounded
    // up), and the script stops with it.
    std::optional<int64_t> left;
    if (runtime_) {
        // Checked before the remaining time is read, so a script already past its limit can stop
        // here without starting a request.
        runtime_->checkTimeLimit();
        left = runtime_->remainingMillis();
    }
    if (left) {
        // Rounding up: 1500 ms left gives (1500 + 999) / 1000 = 2 seconds, and 1 ms gives 1. With
        // nothing left the result is 0, which the next line raises to 1.
        int64_t seconds = (*left + 999) / 1000;
        if (seconds < client->deadlineSeconds) client->deadlineSeconds = static_cast<int32_t>(seconds > 0 ? seconds : 1);
        // Keeps the timeout from exceeding the deadline just shortened: with 2 seconds left both
        // are at most 2.
        if (client->timeoutSeconds > client->deadlineSeconds) client->timeoutSeconds = client->deadlineSeconds;
    }
    Ref<Response> response = isGet    ? client->getWithHeaders(url, headers)
                             : isPost ? client->postWithHeaders(url, second, headers)
                                      : client->getBytesWithHeaders(url, headers);
    // The request may have used up the time. Checking before saveBytes means that a script stopped
    // here has not replaced the destination file.
    if (runtime_) runtime_->checkTimeLimit();
    if (!isDownload) return responseToJs(response);
    // A reply that is not a success is never saved, so an error page cannot overwrite an existing
    // file; the script gets its text in body.
    if (!response->isSuccess()) return downloadToJs(response, second, 0, bodyText(response));
    int64_t bytes = saveBytes(response, second);
    return downloadToJs(response, second, bytes, String::empty());
}

}  // namespace RiDir::Js
