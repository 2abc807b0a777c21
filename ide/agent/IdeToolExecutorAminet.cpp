// The Aminet tools: aminet_search, aminet_recent and aminet_download, each one run of the
// arcfind tool. The values reach the tool as arguments of their own, never through a shell.
//
// A download is written by the tool into a private folder and then put in place as
// download_url's file is (DownloadPlace): in the workspace it replaces a plain file of its name,
// elsewhere it takes the first free name, so the user's own files in the download folder stay.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/io/ConfinedFolder.h"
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
    // The path names one archive: its last segment is the file's name.
    StringRef name = baseName(path);
    if (name->isEmpty() || name->view() == "." || name->view() == "..")
        return errorJson(VX_STR("the Aminet path names no file: ") + path, "bad_args");
    // It reaches the tool as one argument, which must not read as an option.
    if (path->startsWith(VX_STR("-")))
        return errorJson(VX_STR("an Aminet path does not begin with '-': ") + path, "bad_args");
    DownloadPlace place;
    if (StringRef refused = placeDownload(dest, name, place)) return refused;
    // The tool writes into a private folder of the bridge's; the file is then put in place as
    // download_url puts its file, so a name the user has outside the workspace is never replaced.
    StringRef fetched;
    Ref<JsonObject> reply;
    try {
        fetched = ArcfindBridge::tempDownloadPath();
        reply = ArcfindBridge::parseReply(ArcfindBridge::runToolSync(*words({VX_STR("download"), path, fetched})));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        if (fetched) ArcfindBridge::releaseReplyPath(fetched);
        return errorJson(VX_STR("aminet download failed: ") + msgOf(*e.exception()), "io_error");
    }
    StringRef failed = placeFetchedFile(fetched, place);
    ArcfindBridge::releaseReplyPath(fetched);
    if (failed) return failed;
    auto out = Vx::make<JsonObject>();
    out->putString(VX_STR("path"), path);
    out->putString(VX_STR("dest"), place.target);
    out->putString(VX_STR("dir"), parentOf(place.target));
    out->putLong(VX_STR("bytes"),
                 reply->has(VX_STR("bytes")) && reply->getValue(VX_STR("bytes"))->isNumber() ? reply->getLong(VX_STR("bytes")) : 0);
    return successJson(out);
}

StringRef IdeToolExecutor::placeFetchedFile(const StringRef& fetched, DownloadPlace& place) const {
    VX_FRAME();
    // Only a plain file the tool made; a link there is never followed.
    Vx::IO::ConfinedFolder::Descriptor opened;
    if (Vx::IO::ConfinedFolder::openFileAt(AT_FDCWD, fetched->toStdString(), opened) != 0)
        return errorJson(VX_STR("aminet download failed: arcfind wrote no file"), "io_error");
    int fd = opened.release();
    bool ownFolder = false;
    StringRef failure;
    try {
        Ref<Vx::IO::AtomicFileWriter> writer = openDownload(place, ownFolder, failure);
        Vx::Lang::Array<uint8_t> block(65536);
        for (;;) {
            ssize_t got = ::read(fd, block.data(), block.length());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) VX_FAIL(VX_STR("cannot read what arcfind wrote"));
            if (got == 0) break;
            writer->write(block, 0, static_cast<uint32_t>(got));
        }
        ::close(fd);
        fd = -1;
        return commitDownload(place, *writer);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        if (fd >= 0) ::close(fd);
        if (ownFolder) return ownFolderRefusal(place.target);
        return errorJson(String::concat({VX_STR("could not write ").get(), place.target.get(), VX_STR(": ").get(),
                                         (failure ? failure : msgOf(*e.exception())).get()}),
                         "io_error");
    }
}

}  // namespace RiDir
