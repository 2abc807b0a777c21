// The Aminet tools: aminet_search, aminet_recent and aminet_download, each one run of the
// arcfind tool. The values reach the tool as arguments of their own, never through a shell.
#include <string>

#include "foundation/json/JsonArray.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/aminet/ArcfindBridge.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = IdeToolExecutor::StringRef;

namespace {

StringRef s(std::string_view text) { return String::fromUtf8(text); }

Ref<JsonArray> aminetFilesJson(const Ref<AminetSearchResult>& page) {
    auto files = Vx::make<JsonArray>();
    for (const Ref<AminetFile>& file : *page->files) {
        auto item = Vx::make<JsonObject>();
        item->putString(VX_STR("name"), file->name);
        item->putString(VX_STR("path"), file->path);
        item->putString(VX_STR("size"), file->size);
        item->putString(VX_STR("version"), file->version);
        item->putString(VX_STR("date"), file->date);
        item->putString(VX_STR("arch"), file->arch);
        item->putString(VX_STR("description"), file->description);
        files->addObject(item);
    }
    return files;
}

Ref<Vx::Lang::Array<StringRef>> words(std::initializer_list<StringRef> list) {
    auto out = Vx::make<Vx::Lang::Array<StringRef>>(static_cast<uint32_t>(list.size()));
    uint32_t at = 0;
    for (const StringRef& w : list) out->data()[at++] = w;
    return out;
}

StringRef parseFailure(const Vx::Lang::Exception& e) {
    return IdeToolExecutor::errorJson(VX_STR("could not parse arguments: ") + IdeToolExecutor::msgOf(e), "bad_args");
}

}  // namespace

StringRef IdeToolExecutor::aminetPage(const char* subcommand, const StringRef& query, int32_t page, const char* failure) {
    VX_FRAME();
    Ref<AminetSearchResult> result;
    try {
        Ref<Vx::Lang::Array<StringRef>> args =
            query ? words({s(subcommand), query, s(std::to_string(page < 2 ? 1 : page))}) : words({s(subcommand)});
        result = ArcfindBridge::listFromJson(ArcfindBridge::parseReply(ArcfindBridge::runToolSync(*args)));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(s(failure) + msgOf(*e.exception()), "io_error");
    }
    auto out = Vx::make<JsonObject>();
    if (query) out->putString(VX_STR("query"), query);
    out->putInt(VX_STR("page"), result->page);
    out->putInt(VX_STR("totalPages"), result->totalPages);
    out->putInt(VX_STR("totalCount"), result->totalCount);
    out->putArray(VX_STR("files"), aminetFilesJson(result));
    return successJson(out);
}

StringRef IdeToolExecutor::runAminetSearch(const StringRef& args) {
    VX_FRAME();
    StringRef query = String::empty();
    int32_t page = 1;
    if (!String::isNullOrEmpty(args)) {
        try {
            Ref<JsonObject> object = parseArgs(args);
            if (object->has(VX_STR("query")) && object->getValue(VX_STR("query"))->isString())
                query = object->getString(VX_STR("query"));
            if (object->has(VX_STR("page")) && object->getValue(VX_STR("page"))->isNumber())
                page = object->getInt(VX_STR("page"));
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return parseFailure(*e.exception());
        }
    }
    query = query->trim();
    if (query->isEmpty()) return errorJson(VX_STR("missing required 'query' argument"), "bad_args");
    return aminetPage("search", query, page, "aminet search failed: ");
}

StringRef IdeToolExecutor::runAminetRecent() { return aminetPage("recent", nullptr, 1, "aminet recent failed: "); }

StringRef IdeToolExecutor::runAminetDownload(const StringRef& args) {
    VX_FRAME();
    StringRef path = String::empty();
    StringRef dest = String::empty();
    if (!String::isNullOrEmpty(args)) {
        try {
            Ref<JsonObject> object = parseArgs(args);
            if (object->has(VX_STR("path")) && object->getValue(VX_STR("path"))->isString())
                path = object->getString(VX_STR("path"));
            if (object->has(VX_STR("dest")) && object->getValue(VX_STR("dest"))->isString())
                dest = object->getString(VX_STR("dest"));
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return parseFailure(*e.exception());
        }
    }
    path = path->trim();
    if (path->isEmpty()) return errorJson(VX_STR("missing required 'path' argument"), "bad_args");
    StringRef name = baseName(path);
    dest = dest->trim();
    StringRef target;
    if (!dest->isEmpty()) {
        StringRef resolved = resolvePath(dest);
        if (StringRef refused = checkSandbox(resolved, dest)) return refused;
        target = isFolderInWorkspace(resolved) ? join(resolved, name) : resolved;
        if (StringRef refused = checkSandbox(target, dest)) return refused;
    } else {
        StringRef folder = downloadFolder();
        if (folder->isEmpty()) return noWorkingFolder();
        target = join(folder, name);
    }
    if (StringRef refused = checkWritable(target)) return refused;
    Ref<JsonObject> reply;
    try {
        reply = ArcfindBridge::parseReply(ArcfindBridge::runToolSync(*words({VX_STR("download"), path, target})));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(VX_STR("aminet download failed: ") + msgOf(*e.exception()), "io_error");
    }
    auto out = Vx::make<JsonObject>();
    out->putString(VX_STR("path"), path);
    out->putString(VX_STR("dest"), target);
    out->putString(VX_STR("dir"), parentOf(target));
    out->putLong(VX_STR("bytes"),
                 reply->has(VX_STR("bytes")) && reply->getValue(VX_STR("bytes"))->isNumber() ? reply->getLong(VX_STR("bytes")) : 0);
    return successJson(out);
}

}  // namespace RiDir
