// An extension's version history, one page at a time, and the details of one release.
#include <string>

#include "extshelf/Program.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"

namespace Extshelf {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = Program::StringRef;

namespace {

StringRef decimal(int64_t value) { return String::fromUtf8(std::to_string(value)); }

}  // namespace

// Shows one page of the history. The page number is passed on unchecked, and the output reports
// the page and total found in the reply, which need not repeat the page asked for.
StringRef Program::doVersions(const Ref<Client>& client, const StringRef& id, int32_t page, bool json) {
    VX_FRAME();
    requireAddress(client->baseUrl);
    auto versions = client->listVersions(id, page);
    if (json) {
        auto array = Vx::make<JsonArray>();
        for (const auto& item : *versions->items) {
            auto entry = Vx::make<JsonObject>();
            entry->putString(VX_STR("version"), item->version);
            entry->putString(VX_STR("releaseDate"), item->releaseDate);
            entry->putBool(VX_STR("approved"), item->approved);
            // A version without platforms gives an empty array here, where the text below says
            // "(none)".
            entry->putArray(VX_STR("platforms"), stringsToJson(item->platforms));
            array->addObject(entry);
        }
        auto document = Vx::make<JsonObject>();
        document->putBool(VX_STR("ok"), true);
        document->putString(VX_STR("type"), VX_STR("versions"));
        document->putString(VX_STR("id"), id);
        document->putInt(VX_STR("page"), versions->page);
        document->putInt(VX_STR("total"), versions->total);
        document->putArray(VX_STR("versions"), array);
        return document->toJsonString();
    }
    // Only the text form has a special reply for an empty page; the JSON document above still
    // carries the page, the total and an empty array.
    if (versions->items->isEmpty()) return VX_STR("No versions for '") + id + "'.";
    Vx::Lang::StringBuilder text;
    text.add(id).add(" \u2014 page ").add(decimal(versions->page));
    // A page count of zero is left out, so that the heading never reads "page 1 of 0".
    if (versions->pageCount() > 0) text.add(" of ").add(decimal(versions->pageCount()));
    text.add(", ").add(decimal(versions->total)).add(" version(s)\n");
    for (const auto& item : *versions->items) {
        // padRight adds its own blank, so the two columns take 13 and 23 characters and need no
        // separator between them.
        text.add("  ").add(padRight(item->version, 12)).add(padRight(item->releaseDate, 22));
        // Only the exception is marked in the text, while JSON states the approval of each version
        // either way.
        if (!item->approved) text.add("[unapproved] ");
        text.add(joinList(item->platforms, VX_STR(", "))).add("\n");
    }
    return text.toString();
}

// Shows one release. The version may be empty, as it is when the user names none; it goes to the
// client unchanged, and the output takes id and version from the release that came back, so the
// user sees which one was chosen.
StringRef Program::doInfo(const Ref<Client>& client, const StringRef& id, const StringRef& version, bool json) {
    VX_FRAME();
    requireAddress(client->baseUrl);
    auto release = client->getVersion(id, version);
    if (json) {
        auto resources = Vx::make<JsonArray>();
        for (const auto& resource : *release->resources) {
            auto entry = Vx::make<JsonObject>();
            entry->putString(VX_STR("source"), resource->source);
            entry->putString(VX_STR("name"), resource->name);
            entry->putString(VX_STR("platform"), resource->platform);
            entry->putString(VX_STR("folder"), resource->folder);
            entry->putString(VX_STR("format"), resource->format);
            entry->putString(VX_STR("remoteIdentifier"), resource->remoteIdentifier);
            entry->putString(VX_STR("url"), resource->url);
            // The size is written even when it is 0, unlike in the text form, so each resource has
            // the same keys.
            entry->putInt(VX_STR("size"), resource->size);
            resources->addObject(entry);
        }
        auto document = Vx::make<JsonObject>();
        document->putBool(VX_STR("ok"), true);
        document->putString(VX_STR("type"), VX_STR("info"));
        document->putString(VX_STR("id"), release->localName);
        document->putString(VX_STR("name"), release->name);
        document->putString(VX_STR("description"), release->description);
        document->putString(VX_STR("version"), release->version);
        document->putArray(VX_STR("platforms"), stringsToJson(release->platforms));
        document->putArray(VX_STR("path"), stringsToJson(release->path));
        document->putArray(VX_STR("permissions"), stringsToJson(release->permissions));
        document->putArray(VX_STR("resources"), resources);
        // Menu items and file editors are reported as counts only, in both forms.
        document->putInt(VX_STR("menuItems"), release->menuItems->getSize());
        document->putInt(VX_STR("fileEditors"), release->fileEditors->getSize());
        return document->toJsonString();
    }
    Vx::Lang::StringBuilder text;
    text.add(release->name).add("  (").add(release->localName).add(" ").add(release->version).add(")\n");
    if (!release->description->isEmpty()) text.add(release->description).add("\n");
    text.add("\n");
    text.add("  platforms:   ").add(joinList(release->platforms, VX_STR(", "))).add("\n");
    // The path list may hold an empty entry for the extension's own folder, which joinPathList
    // spells out and joinList would not.
    text.add("  path:        ").add(joinPathList(release->path)).add("\n");
    text.add("  permissions: ").add(joinList(release->permissions, VX_STR(", "))).add("\n");
    text.add("  menu items:  ")
        .add(decimal(release->menuItems->getSize()))
        .add("   file editors: ")
        .add(decimal(release->fileEditors->getSize()))
        .add("\n\n");
    // Returns early so that the "resources:" heading never stands over an empty list.
    if (release->resources->isEmpty()) {
        text.add("  (no resources \u2014 nothing to install)");
        return text.toString();
    }
    text.add("  resources:\n");
    for (const auto& resource : *release->resources) {
        // These three columns appear in each row and are padded to 15, 31 and 15 characters; a
        // longer value pushes the rest of its row to the right without being cut.
        text.add("    ")
            .add(padRight(resource->platform, 14))
            .add(padRight(resource->name, 30))
            .add(padRight(resource->source + "/" + resource->format, 14));
        // A size of 0 is left out instead of being shown as "0 B". Others are set flush right in 9
        // characters, so "1.5 MB" gets three blanks before it. With no size, the parts that follow
        // move left.
        if (resource->size > 0) text.add(padLeft(humanSize(resource->size), 9));
        // The folder, the Aminet identifier and the web address are each added only when present,
        // so a row can end with none of them or with several.
        if (!resource->folder->isEmpty()) text.add("  -> ").add(resource->folder);
        if (!resource->remoteIdentifier->isEmpty()) text.add("  aminet:").add(resource->remoteIdentifier);
        if (!resource->url->isEmpty()) text.add("  ").add(resource->url);
        text.add("\n");
    }
    return text.toString();
}

}  // namespace Extshelf
