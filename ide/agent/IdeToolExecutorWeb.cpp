// The web tools: web_request (one request, the body as text, cut for the model) and
// download_url (a GET that follows redirects and writes the bytes to a file).
//
// Neither lets a CR, LF or NUL of the model's reach a request line or header, both bound what
// they read, and a download never steps from https down to http. A download goes to a fresh
// temporary file in the target's folder and is renamed over the target, and its real location
// must stay inside the folder it was meant for, so a dangling or outward link at the target's
// name is never followed. That folder is held as a descriptor from the check to the rename
// (Vx::IO::ConfinedFolder): what is swapped meanwhile cannot lead the file out.
#include <string>

#include <sys/stat.h>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/web/HttpResponse.h"
#include "foundation/web/WebClient.h"
#include "ide/agent/IdeToolExecutor.h"
#include "toolkit/text/TextUnits.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using Vx::Web::Client::HttpResponse;
using Vx::Web::Client::WebClient;
using StringRef = IdeToolExecutor::StringRef;

namespace {

StringRef s(std::string_view text) { return String::fromUtf8(text); }
StringRef num(int64_t n) { return s(std::to_string(n)); }

bool holdsControl(const StringRef& text) {
    if (!text) return false;
    if (text->view().size() != static_cast<size_t>(text->byteLength())) return true;
    for (char c : text->view())
        if (c == '\r' || c == '\n') return true;
    return false;
}

}  // namespace

StringRef IdeToolExecutor::runWebRequest(const StringRef& args) {
    VX_FRAME();
    StringRef url = String::empty();
    StringRef method = VX_STR("GET");
    StringRef body = String::empty();
    auto headers = Vx::make<WebClient::Headers>();
    try {
        Ref<JsonObject> object = parseArgs(args);
        if (!object->has(VX_STR("url"))) return errorJson(VX_STR("missing required 'url' argument"), "bad_args");
        url = object->getString(VX_STR("url"));
        if (object->has(VX_STR("method"))) {
            StringRef given = object->getString(VX_STR("method"));
            if (!given->isEmpty()) method = given->toUpperCase();
        }
        if (object->has(VX_STR("body"))) body = object->getString(VX_STR("body"));
        if (object->has(VX_STR("headers")) && object->getValue(VX_STR("headers"))->isObject()) {
            Ref<JsonObject> given = object->getObject(VX_STR("headers"));
            for (auto& key : given->keys()) headers->set(key, given->getString(key));
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return badArguments(*e.exception());
    }
    if (url->isEmpty()) return errorJson(VX_STR("missing required 'url' argument"), "bad_args");
    if (holdsControl(url)) return errorJson(VX_STR("the url must not hold CR, LF or NUL"), "bad_args");
    for (auto& key : headers->keys())
        if (holdsControl(key) || holdsControl(headers->get(key)))
            return errorJson(VX_STR("header names and values must not hold CR, LF or NUL"), "bad_args");
    std::string_view m = method->view();
    if (m != "GET" && m != "POST" && m != "PUT" && m != "DELETE")
        return errorJson(VX_STR("unsupported method: ") + method, "bad_args");
    auto client = Vx::make<WebClient>();
    client->timeoutSeconds = 30;
    client->maxBodyBytes = maxWebBodyBytes;
    Ref<HttpResponse> response;
    try {
        if (m == "GET") response = client->getWithHeaders(url, headers);
        else if (m == "POST") response = client->postWithHeaders(url, body, headers);
        else if (m == "PUT") response = client->putWithHeaders(url, body, headers);
        else response = client->deleteWithHeaders(url, headers);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(VX_STR("request failed: ") + msgOf(*e.exception()), "io_error");
    }
    if (!response) return errorJson(VX_STR("no response"), "io_error");
    StringRef text = response->getBodyAsString();
    if (!text) text = String::empty();
    bool truncated = text->length() > maxWebChars;
    if (truncated) text = Vx::Uix::TextUnits::prefix(*text, maxWebChars);
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("url"), url);
    result->putString(VX_STR("method"), method);
    result->putInt(VX_STR("status"), response->getStatusCode());
    result->putString(VX_STR("statusMessage"), response->getStatusMessage() ? response->getStatusMessage() : String::empty());
    result->putString(VX_STR("body"), text);
    if (truncated) result->putBool(VX_STR("truncated"), true);
    return successJson(result);
}

StringRef IdeToolExecutor::runDownloadUrl(const StringRef& args) {
    VX_FRAME();
    StringRef url = String::empty();
    StringRef dest = String::empty();
    try {
        Ref<JsonObject> object = parseArgs(args);
        if (object->has(VX_STR("url"))) url = object->getString(VX_STR("url"));
        if (object->has(VX_STR("dest"))) dest = object->getString(VX_STR("dest"));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return badArguments(*e.exception());
    }
    url = url->trim();
    if (url->isEmpty()) return errorJson(VX_STR("missing required 'url' argument"), "bad_args");
    if (holdsControl(url)) return errorJson(VX_STR("the url must not hold CR, LF or NUL"), "bad_args");
    StringRef beforeQuery = url;
    int32_t query = url->indexOf(VX_STR("?"));
    if (query >= 0) beforeQuery = url->substring(0, static_cast<uint32_t>(query));
    StringRef name = baseName(beforeQuery);
    if (name->isEmpty()) name = VX_STR("download");
    dest = dest->trim();
    StringRef target;
    StringRef base;
    if (!dest->isEmpty()) {
        StringRef resolved = resolvePath(dest);
        if (StringRef refused = checkSandbox(resolved, dest)) return refused;
        target = isFolderInWorkspace(resolved) ? join(resolved, name) : resolved;
        base = workingDir;
    } else {
        base = downloadFolder();
        if (base->isEmpty()) return noWorkingFolder();
        target = join(base, name);
    }
    // The file's own name must not lead elsewhere: a link there that dangles or points out of
    // the folder is refused as the destination. The folder stays open from here on and the
    // file is written beneath it, so a folder swapped for a link meanwhile leads nowhere else.
    Ref<Vx::IO::ConfinedFolder> folder = base->equals(workingDir.get()) ? workspaceFolder() : openFolder(base);
    std::string relative;
    Vx::IO::ConfinedFolder::Place place;
    if (!folder || !folder->relativeOfNamed(target->view(), relative) ||
        folder->locate(relative, place) == Vx::IO::ConfinedFolder::outside)
        return errorJson(String::concat({VX_STR("path '").get(), target.get(), VX_STR("' is outside the folder '").get(),
                                         base.get(), VX_STR("' it was to be saved in").get()}),
                         "outside_working_dir");
    if (StringRef refused = checkWritable(target)) return refused;
    auto client = Vx::make<WebClient>();
    client->timeoutSeconds = 30;
    client->maxBodyBytes = maxDownloadBytes;
    StringRef current = url;
    int32_t redirects = 0;
    Ref<HttpResponse> response;
    while (true) {
        try {
            response = client->get(current);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return errorJson(VX_STR("download failed: ") + msgOf(*e.exception()), "io_error");
        }
        if (!response) return errorJson(VX_STR("no response"), "io_error");
        int32_t status = response->getStatusCode();
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            StringRef location = response->getHeader(VX_STR("Location"));
            location = location ? location->trim() : String::empty();
            if (location->isEmpty())
                return errorJson(String::concat({VX_STR("HTTP ").get(), num(status).get(),
                                                 VX_STR(" redirect without a Location header").get()}),
                                 "io_error");
            bool toHttps = location->startsWith(VX_STR("https://"));
            if (!toHttps && !location->startsWith(VX_STR("http://")))
                return errorJson(VX_STR("redirect to a relative Location is not supported: ") + location, "io_error");
            if (!toHttps && current->startsWith(VX_STR("https://")))
                return errorJson(VX_STR("redirect from https to http is refused: ") + location, "io_error");
            if (holdsControl(location)) return errorJson(VX_STR("redirect Location holds CR, LF or NUL"), "io_error");
            if (redirects >= maxRedirects) return errorJson(VX_STR("too many redirects (>5)"), "io_error");
            current = location;
            redirects++;
            continue;
        }
        if (status >= 200 && status <= 299) break;
        StringRef message = response->getStatusMessage() ? response->getStatusMessage() : String::empty();
        return errorJson(String::concat({VX_STR("HTTP ").get(), num(status).get(), VX_STR(" ").get(), message.get()}),
                         "io_error");
    }
    const Ref<Vx::Lang::Array<uint8_t>>& bytes = response->getBodyAsBytes();
    if (!bytes) return errorJson(VX_STR("empty response body"), "io_error");
    struct stat st {};
    StringRef failure;
    if (folder->status(relative, st, Vx::IO::ConfinedFolder::LastLink::Keep) == 0 &&
        (!S_ISREG(st.st_mode) || st.st_nlink > 1))
        failure = VX_STR("it is not a plain file with one name");
    if (!failure) {
        try {
            if (!replaceOutsideOwnFolders(folder, s(relative),
                                          [&](Vx::IO::AtomicFileWriter& w) { w.write(*bytes, 0, bytes->length()); }))
                return ownFolderRefusal(target);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            failure = msgOf(*e.exception());
        }
    }
    if (failure)
        return errorJson(String::concat({VX_STR("could not write ").get(), target.get(), VX_STR(": ").get(), failure.get()}),
                         "io_error");
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("url"), url);
    if (!current->equals(url.get())) result->putString(VX_STR("finalUrl"), current);
    result->putString(VX_STR("dest"), target);
    result->putString(VX_STR("dir"), parentOf(target));
    result->putLong(VX_STR("bytes"), bytes->length());
    return successJson(result);
}

}  // namespace RiDir
