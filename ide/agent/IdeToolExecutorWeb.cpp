// The web tools: web_request (one request, the body as text, cut for the model) and
// download_url (a GET that follows redirects and writes the bytes to a file).
//
// Neither lets a CR, LF or NUL of the model's reach a request line or header, both bound what
// they read, and a download never steps from https down to http. The headers the client writes
// itself (Host, Content-Length, Transfer-Encoding, Connection) are refused in web_request's
// headers rather than sent twice: two of them make a request that HTTP calls invalid and that
// a proxy and a server may frame differently. Both requests end within a fraction of a second
// of the run's Cancel.
//
// A download goes, as it arrives, to a fresh temporary file in the target's folder, so no body
// is ever held in memory; the file gets its name only once the body is whole. Inside the
// workspace it replaces a file of that name, as the agent's other writes do; outside it (the
// download folder of the settings) it never replaces anything the user has: it takes the first
// free name ("notes (1).txt") and answers the name it took. Its real location must stay inside
// the folder it was meant for, so a dangling or outward link at the target's name is never
// followed. That folder is held as a descriptor from the check to the rename
// (Vx::IO::ConfinedFolder): what is swapped meanwhile cannot lead the file out.
#include <string>

#include <sys/stat.h>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/net/Socket.h"
#include "foundation/web/HttpResponse.h"
#include "foundation/web/UrlParser.h"
#include "foundation/web/WebClient.h"
#include "ide/agent/IdeToolExecutor.h"
#include "toolkit/text/TextUnits.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using Vx::Web::Client::HttpResponse;
using Vx::Web::Client::UrlParser;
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

using Vx::IO::AtomicFileWriter;

StringRef cancelledAnswer(const char* what) {
    return IdeToolExecutor::errorJson(s(std::string("the run was cancelled, so the ") + what + " was stopped"),
                                      "io_error");
}

}  // namespace

StringRef IdeToolExecutor::placeDownload(const StringRef& destGiven, const StringRef& name, DownloadPlace& out) const {
    VX_FRAME();
    StringRef dest = destGiven ? destGiven->trim() : String::empty();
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
    StringRef outsideFolder =
        errorJson(String::concat({VX_STR("path '").get(), target.get(), VX_STR("' is outside the folder '").get(),
                                  base.get(), VX_STR("' it was to be saved in").get()}),
                  "outside_working_dir");
    if (!folder || !folder->relativeOfNamed(target->view(), relative)) return outsideFolder;
    Ref<Vx::IO::ConfinedFolder> workspace = workspaceFolder();
    const std::string& real = folder->getRealPath();
    const std::string root = workspace ? workspace->getRealPath() : std::string();
    bool inWorkspace = workspace && Vx::IO::File::isWithin(real, root);
    // Outside the workspace the first free name is taken (an entry of any kind, a link too,
    // holds its name); `numbered` counts the names passed over.
    int numbered = 0;
    size_t slash = relative.rfind('/');
    const std::string folderPart = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
    const std::string ownName = relative.substr(folderPart.size());
    struct stat st {};
    if (!inWorkspace) {
        while (numbered < AtomicFileWriter::maxNumberedNames &&
               folder->status(folderPart + AtomicFileWriter::numberedName(ownName, numbered), st,
                              Vx::IO::ConfinedFolder::LastLink::Keep) != ENOENT)
            numbered++;
        if (numbered == AtomicFileWriter::maxNumberedNames)
            return errorJson(String::concat({VX_STR("could not write ").get(), target.get(),
                                             VX_STR(": no free name beside the files already there").get()}),
                             "io_error");
        relative = folderPart + AtomicFileWriter::numberedName(ownName, numbered);
        target = join(parentOf(target), s(AtomicFileWriter::numberedName(ownName, numbered)));
    }
    Vx::IO::ConfinedFolder::Place place;
    if (folder->locate(relative, place) == Vx::IO::ConfinedFolder::outside) return outsideFolder;
    if (StringRef refused = checkWritable(target)) return refused;
    if (inWorkspace && folder->status(relative, st, Vx::IO::ConfinedFolder::LastLink::Keep) == 0 &&
        (!S_ISREG(st.st_mode) || st.st_nlink > 1))
        return errorJson(String::concat({VX_STR("could not write ").get(), target.get(),
                                         VX_STR(": it is not a plain file with one name").get()}),
                         "io_error");
    out.folder = folder;
    out.folderPart = folderPart;
    out.ownName = ownName;
    out.numbered = numbered;
    out.inWorkspace = inWorkspace;
    out.target = target;
    return nullptr;
}

Ref<Vx::IO::AtomicFileWriter> IdeToolExecutor::openDownload(DownloadPlace& place, bool& ownFolder,
                                                           StringRef& failure) const {
    VX_FRAME();
    Ref<Vx::IO::AtomicFileWriter> writer;
    try {
        writer = Vx::make<Vx::IO::AtomicFileWriter>(place.folder,
                                                    s(place.folderPart + AtomicFileWriter::numberedName(place.ownName, place.numbered)));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        failure = msgOf(*e.exception());
        throw;
    }
    if (liesInOwnFolder(writer->getResolvedPath())) {
        writer->abandon();
        ownFolder = true;
        VX_FAIL("the target lies in one of the IDE's own folders");
    }
    return writer;
}

StringRef IdeToolExecutor::commitDownload(DownloadPlace& place, Vx::IO::AtomicFileWriter& writer) const {
    VX_FRAME();
    try {
        if (place.inWorkspace) {
            writer.commit();
        } else {
            // Another file may have taken the free name meanwhile: the next one is tried.
            place.numbered = writer.commitAsFreeName(place.ownName, place.numbered);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(String::concat({VX_STR("could not write ").get(), place.target.get(), VX_STR(": ").get(),
                                         msgOf(*e.exception()).get()}),
                         "io_error");
    }
    if (!place.inWorkspace) place.target = join(parentOf(place.target), s(AtomicFileWriter::numberedName(place.ownName, place.numbered)));
    return nullptr;
}

void IdeToolExecutor::stopWhenCancelled(WebClient& client) const {
    Ref<Modules::ChatGpt::ChatCancelToken> token = cancelToken;
    if (token) client.stopRequested = [token] { return token->isCancelled(); };
}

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
    for (auto& key : headers->keys()) {
        if (!WebClient::isHeaderName(key))
            return errorJson(VX_STR("header name '") + key + "' is not a valid HTTP header name", "bad_args");
        if (WebClient::isOwnHeader(key))
            return errorJson(VX_STR("header '") + key +
                                 "' is written by the client itself (as are Host, Content-Length, Transfer-Encoding "
                                 "and Connection); leave it out",
                             "bad_args");
    }
    std::string_view m = method->view();
    if (m != "GET" && m != "POST" && m != "PUT" && m != "DELETE")
        return errorJson(VX_STR("unsupported method: ") + method, "bad_args");
    auto client = Vx::make<WebClient>();
    client->timeoutSeconds = 30;
    client->maxBodyBytes = maxWebBodyBytes;
    stopWhenCancelled(*client);
    Ref<HttpResponse> response;
    try {
        if (m == "GET") response = client->getWithHeaders(url, headers);
        else if (m == "POST") response = client->postWithHeaders(url, body, headers);
        else if (m == "PUT") response = client->putWithHeaders(url, body, headers);
        else response = client->deleteWithHeaders(url, headers);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        if (cancelToken && cancelToken->isCancelled()) return cancelledAnswer("request");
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
    // The file is named after the resource: neither the query nor the fragment is part of it.
    StringRef beforeQuery = url;
    int32_t query = url->indexOf(VX_STR("?"));
    int32_t fragment = url->indexOf(VX_STR("#"));
    if (fragment >= 0 && (query < 0 || fragment < query)) query = fragment;
    if (query >= 0) beforeQuery = url->substring(0, static_cast<uint32_t>(query));
    // An address whose path ends in "/", "/." or "/.." names a folder (the dot segments resolve
    // away: "/x/.." is "/"), so its file is "download", as for any address of a folder.
    StringRef name = baseName(beforeQuery);
    if (name->isEmpty() || name->view() == "." || name->view() == "..") name = VX_STR("download");
    DownloadPlace place;
    if (StringRef refused = placeDownload(dest, name, place)) return refused;
    auto client = Vx::make<WebClient>();
    client->timeoutSeconds = 30;
    client->maxBodyBytes = maxDownloadBytes;
    stopWhenCancelled(*client);
    // The body of the final answer goes to the temporary file as it comes; those of redirects
    // and refusals are read and dropped.
    Ref<Vx::IO::AtomicFileWriter> writer;
    StringRef writeFailure;
    bool ownFolder = false;
    int64_t written = 0;
    client->bodySinkFor = [&](int32_t status, const Ref<WebClient::Headers>&) -> WebClient::BodySink {
        if (status < 200 || status > 299) return [](const WebClient::Bytes&, int32_t) {};
        writer = openDownload(place, ownFolder, writeFailure);
        return [&](const WebClient::Bytes& block, int32_t count) {
            try {
                writer->write(block, 0, static_cast<uint32_t>(count));
            } catch (Vx::Raised<Vx::Lang::Exception>& e) {
                writeFailure = msgOf(*e.exception());
                throw;
            }
            written += count;
        };
    };
    StringRef current = url;
    int32_t redirects = 0;
    Ref<HttpResponse> response;
    while (true) {
        try {
            response = client->get(current);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            if (ownFolder) return ownFolderRefusal(place.target);
            if (writeFailure)
                return errorJson(String::concat({VX_STR("could not write ").get(), place.target.get(), VX_STR(": ").get(),
                                                 writeFailure.get()}),
                                 "io_error");
            if (cancelToken && cancelToken->isCancelled()) return cancelledAnswer("download");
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
            UrlParser::Parts next, now;
            UrlParser::read(location, next);
            UrlParser::read(current, now);
            if (!next.https && !next.http)
                return errorJson(VX_STR("redirect to a relative Location is not supported: ") + location, "io_error");
            if (!next.https && now.https)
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
    if (!writer) return errorJson(VX_STR("empty response body"), "io_error");
    if (StringRef failed = commitDownload(place, *writer)) return failed;
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("url"), url);
    if (!current->equals(url.get())) result->putString(VX_STR("finalUrl"), current);
    result->putString(VX_STR("dest"), place.target);
    result->putString(VX_STR("dir"), parentOf(place.target));
    result->putLong(VX_STR("bytes"), written);
    return successJson(result);
}

}  // namespace RiDir
