/*
 * Turns JSON from the local catalog, installed folders and registry replies into Extension
 * records, and keeps the catalog of them in `entries`. Full manifests go through parseExtension,
 * where a missing or wrong-kind member becomes an empty text, an empty list or null instead of an
 * error. Records of extensions on disk are then merged with their own extension.json, whose
 * contributions replace the listed ones. load starts `entries` afresh while loadInstalled and
 * mergeRemote add to it, so load has to come first. The registry parsers only return what they
 * read; it enters the catalog when passed to mergeRemote.
 */
#include "ide/extensions/ExtensionCatalog.h"

#include <cerrno>
#include <string>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/Runtime.h"
#include "foundation/util/TextParser.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/extensions/ExtensionPermission.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Json::JsonValue;
using Vx::Lang::String;

namespace {

// A folder that bears the file's name counts as absent, so readFile reports it as missing and not
// as a read error.
bool isFile(const Ref<String>& path) {
    Vx::IO::File file(path);
    return file.exists() && !file.isDirectory();
}

Ref<JsonValue> parseText(const Ref<String>& text) {
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
    return parser.parse();
}

// The file's text; null when it is missing, a folder or empty, and when it is there but cannot
// be read or is past maxBytes (never read): then `error` holds why (EFBIG past the bound).
Ref<String> readFile(const Ref<String>& path, int64_t maxBytes, int& error) {
    error = 0;
    if (!isFile(path)) return nullptr;
    std::string bytes;
    error = Vx::IO::ConfinedFolder::readFileAnywhere(path->toStdString(), bytes, maxBytes);
    // The file can vanish between the check above and the read; that counts as missing, not as a
    // failure.
    if (error == ENOENT) error = 0;
    if (error != 0 || bytes.empty()) return nullptr;
    // The cast to 32 bits loses nothing for the bounds used here, which are 1 MiB and 16 MiB.
    return String::fromByteRange(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

// The whole file parsed; null when it is missing, a folder or empty. Raises when it cannot be
// read or is past maxBytes, and for bad JSON.
Ref<JsonValue> parseFile(const Ref<String>& path, int64_t maxBytes) {
    int error = 0;
    Ref<String> text = readFile(path, maxBytes, error);
    // A null text means both "nothing there" and "refused", so the error has to be tested before
    // the text.
    if (error != 0) VX_FAIL(Vx::IO::readFailure(path, error, maxBytes));
    return text ? parseText(text) : nullptr;
}

Ref<String> manifestPathOf(const Ref<String>& folder) { return folder + "/extension.json"; }

// A null object reads like one without the key, so lookups can be chained without checks in
// between.
Ref<JsonValue> member(const Ref<JsonObject>& object, const char* key) {
    Ref<String> name = String::fromUtf8(key);
    return object && object->has(name) ? object->getValue(name) : nullptr;
}

// True for a value of the wrong kind too. Where two keys compete, presence alone picks the key,
// and a wrong-kind value then reads as empty.
bool has(const Ref<JsonObject>& object, const char* key) { return object && object->has(String::fromUtf8(key)); }

// Absent and wrong-kind both give null, so callers that test the result keep the list they had. An
// empty array is not null and does replace it.
Ref<JsonArray> arrayOf(const Ref<JsonObject>& object, const char* key) {
    Ref<JsonValue> value = member(object, key);
    return value && value->isArray() ? value->asArray() : nullptr;
}

Ref<JsonObject> objectOf(const Ref<JsonObject>& object, const char* key) {
    Ref<JsonValue> value = member(object, key);
    return value && value->isObject() ? value->asObject() : nullptr;
}

// The result can be tested with isEmpty at once, since a missing or non-string member gives the
// empty string and not null.
Ref<String> str(const Ref<JsonObject>& object, const char* key) {
    return ExtensionCatalog::strOf(object, String::fromUtf8(key));
}

// A JSON number read as a 32-bit integer; the fallback for any other kind.
int32_t intOf(const Ref<JsonObject>& object, const char* key, int32_t fallback) {
    Ref<JsonValue> value = member(object, key);
    return value && value->isNumber() ? value->asInteger() : fallback;
}

// Only a JSON true counts; the text "true" or the number 1 reads as false.
bool boolOf(const Ref<JsonObject>& object, const char* key) {
    Ref<JsonValue> value = member(object, key);
    return value && value->isBool() && value->asBool();
}

// The element as an object, or null for any other kind.
Ref<JsonObject> objectAt(const Ref<JsonArray>& array, int32_t i) {
    Ref<JsonValue> value = array->getValue(i);
    return value && value->isObject() ? value->asObject() : nullptr;
}

// A key present with any value: the string rule; absent: null (the field stays unset).
Ref<String> optional(const Ref<JsonObject>& object, const char* key) {
    return has(object, key) ? str(object, key) : nullptr;
}

// With dir "extensions", localName "foo" and file ".installed" this gives
// "extensions/foo/.installed". Without a dir it gives "foo/.installed", with no leading slash that
// would make it an absolute path.
Ref<String> folderFile(const Ref<String>& dir, const Ref<String>& localName, const char* file) {
    Ref<String> folder = String::isNullOrEmpty(dir) ? localName : dir + "/" + localName;
    return folder + "/" + file;
}

// Accepts two shapes: a plain array holds for every platform, an object holds one array per
// platform name. An object without the running platform's name gives no lines. pathList keeps
// empty lines, so whoever walks the result has to skip them.
Ref<Extension::TextList> onInstallLines(const Ref<JsonObject>& object) {
    Ref<JsonValue> value = member(object, "onInstall");
    if (!value) return Vx::make<Extension::TextList>();
    if (value->isObject()) {
        // Install commands differ per platform: only the running platform's member counts.
        Ref<JsonArray> lines = arrayOf(value->asObject(), ExtensionManager::platform()->cString());
        return lines ? ExtensionCatalog::pathList(lines) : Vx::make<Extension::TextList>();
    }
    return value->isArray() ? ExtensionCatalog::pathList(value->asArray()) : Vx::make<Extension::TextList>();
}

Ref<Extension::FileEditorList> fileEditors(const Ref<JsonArray>& array) {
    auto list = Vx::make<Extension::FileEditorList>();
    for (int32_t i = 0; array && i < array->size(); i++) {
        Ref<JsonObject> entry = objectAt(array, i);
        if (!entry) continue;
        Ref<String> extension = str(entry, "extension");
        // The key that is present wins, whatever its value: {"viewTemplate": 5, "form": "a.form"}
        // yields an empty form and the entry is dropped below, without falling back to "form".
        Ref<String> form = has(entry, "viewTemplate") ? str(entry, "viewTemplate")
                           : has(entry, "form")       ? str(entry, "form")
                                                      : String::empty();
        if (extension->isEmpty() || form->isEmpty()) continue;
        auto editor = Vx::make<ExtensionFileEditor>(extension, form);
        // Null here means the manifest has no such key; a key with a non-string value gives an
        // empty string instead.
        editor->onOpen = optional(entry, "onOpen");
        editor->onSave = optional(entry, "onSave");
        list->add(editor);
    }
    return list;
}

Ref<Extension::AiProviderList> aiProviders(const Ref<JsonArray>& array) {
    auto list = Vx::make<Extension::AiProviderList>();
    for (int32_t i = 0; array && i < array->size(); i++) {
        Ref<JsonObject> entry = objectAt(array, i);
        if (!entry) continue;
        Ref<String> id = str(entry, "id");
        Ref<String> name = str(entry, "name");
        Ref<String> script = str(entry, "script");
        // Without an id or a script the provider is dropped. A missing name is no reason to drop
        // it, as the id stands in for it.
        if (id->isEmpty() || script->isEmpty()) continue;
        auto provider = Vx::make<ExtensionAiProvider>(id, name->isEmpty() ? id : name, script);
        provider->contextWindow = intOf(entry, "contextWindow", 0);
        if (Ref<JsonArray> models = arrayOf(entry, "models")) {
            for (int32_t m = 0; m < models->size(); m++) {
                Ref<JsonValue> model = models->getValue(m);
                // Models that are not strings are skipped one by one; the provider and its other
                // models stay.
                if (model && model->isString()) provider->models->add(model->asString());
            }
        }
        if (Ref<JsonArray> fields = arrayOf(entry, "fields")) {
            for (int32_t f = 0; f < fields->size(); f++) {
                Ref<JsonObject> field = objectAt(fields, f);
                if (!field) continue;
                Ref<String> key = str(field, "key");
                // A field without a key is skipped before either list grows. fieldKeys and
                // fieldLabels must get their entries in pairs, or every later label would describe
                // the wrong key.
                if (key->isEmpty()) continue;
                Ref<String> label = str(field, "label");
                provider->fieldKeys->add(key);
                provider->fieldLabels->add(label->isEmpty() ? key : label);
            }
        }
        list->add(provider);
    }
    return list;
}

// Unlike editors, providers and templates, an item is kept even when its name or command is empty,
// because a form, a script, a new file or a menu file can give it its purpose.
Ref<Extension::MenuItemList> menuItems(const Ref<JsonArray>& array) {
    auto list = Vx::make<Extension::MenuItemList>();
    for (int32_t i = 0; array && i < array->size(); i++) {
        Ref<JsonObject> entry = objectAt(array, i);
        if (!entry) continue;
        auto item = Vx::make<ExtensionMenuItem>(str(entry, "name"), str(entry, "command"));
        item->interactive = boolOf(entry, "interactive");
        // "viewTemplate" wins over "form" when both are present. With neither key the field stays
        // null, which marks an item without a form.
        item->viewTemplate = has(entry, "viewTemplate") ? str(entry, "viewTemplate") : optional(entry, "form");
        item->script = optional(entry, "script");
        item->newFile = optional(entry, "newFile");
        // menuFrom stays unset unless the manifest gives an object here. namesCommands relies on
        // that to tell whether the item's own command or the menu file's command counts.
        if (Ref<JsonObject> from = objectOf(entry, "menuFrom")) {
            item->menuFrom = Vx::make<ExtensionMenuFrom>(str(from, "source"), str(from, "label"), str(from, "command"));
            item->menuFrom->interactive = boolOf(from, "interactive");
        }
        list->add(item);
    }
    return list;
}

Ref<Extension::TemplateList> templates(const Ref<JsonArray>& array) {
    auto list = Vx::make<Extension::TemplateList>();
    for (int32_t i = 0; array && i < array->size(); i++) {
        Ref<JsonObject> entry = objectAt(array, i);
        if (!entry) continue;
        Ref<String> id = str(entry, "id");
        Ref<String> script = str(entry, "script");
        // A template needs an id and a script; a missing name falls back to the id, and a missing
        // description stays empty.
        if (id->isEmpty() || script->isEmpty()) continue;
        Ref<String> name = str(entry, "name");
        list->add(Vx::make<ExtensionTemplate>(id, name->isEmpty() ? id : name, str(entry, "description"), script));
    }
    return list;
}

// Object members of the top level; raises the JSON model's message for another kind.
Ref<JsonObject> topObject(const Ref<String>& text) { return parseText(text)->asObject(); }

// An installed extension's manifest that was not read: its record stays, contributing nothing.
void sayUnread(const Ref<Extension>& ext, const Ref<String>& refusal) {
    Vx::Lang::LogLine::print(String::concat({VX_STR("[catalog] ").get(), ext->localName.get(),
                                             VX_STR(" contributes nothing: ").get(), refusal.get()}));
}

// An exception may carry no message; then only the prefix is printed.
void printFailure(const char* what, const Vx::Raised<Vx::Lang::Exception>& failure) {
    Vx::Lang::LogLine::print(String::fromUtf8(what) + (failure.message() ? failure.message() : String::empty()));
}

}  // namespace

// load derives the extensions' parent folder from this path, so an extension "foo" listed there
// has its manifest looked up at "extensions/foo/extension.json".
Ref<String> ExtensionCatalog::localCatalogPath() { return VX_STR("extensions/all-extensions.json"); }

ExtensionCatalog::ExtensionCatalog() : entries(Vx::make<EntryList>()) {}

// Puts a new list in place instead of emptying the old one, so a reference taken to the old list
// keeps its records.
void ExtensionCatalog::clear() { entries = Vx::make<EntryList>(); }

// Null object, null key, absent key and non-string value all give the empty string, so callers
// cannot tell these cases apart and need no null check. Where the difference matters, has or
// optional is used.
Ref<String> ExtensionCatalog::strOf(const Ref<JsonObject>& object, const Ref<String>& key) {
    if (!object || !key || !object->has(key)) return String::empty();
    Ref<JsonValue> value = object->getValue(key);
    return value && value->isString() ? value->asString() : String::empty();
}

// An index outside the array, negative ones included, gives the empty string like a non-string
// element does.
Ref<String> ExtensionCatalog::strAt(const Ref<JsonArray>& array, int32_t index) {
    if (!array || index < 0 || index >= array->size()) return String::empty();
    Ref<JsonValue> value = array->getValue(index);
    return value && value->isString() ? value->asString() : String::empty();
}

Ref<String> ExtensionCatalog::safeString(const Ref<String>& text) { return text ? text : String::empty(); }

// Drops what is empty or not a string: ["a", 5, "", "b"] gives "a" and "b". Positions in the
// result therefore need not match those in the array. A null array gives an empty list.
Ref<ExtensionCatalog::TextList> ExtensionCatalog::stringList(const Ref<JsonArray>& array) {
    auto list = Vx::make<TextList>();
    for (int32_t i = 0; array && i < array->size(); i++) {
        Ref<String> text = strAt(array, i);
        if (!text->isEmpty()) list->add(text);
    }
    return list;
}

// Keeps one entry per element: ["a", 5, "", "b"] gives "a", "", "" and "b". The result is as long
// as the array and its positions match, but users of the list must expect empty entries.
Ref<ExtensionCatalog::TextList> ExtensionCatalog::pathList(const Ref<JsonArray>& array) {
    auto list = Vx::make<TextList>();
    for (int32_t i = 0; array && i < array->size(); i++) list->add(strAt(array, i));
    return list;
}

Ref<Extension::ResourceList> ExtensionCatalog::parseResources(const Ref<JsonArray>& array) {
    auto list = Vx::make<Extension::ResourceList>();
    for (int32_t i = 0; array && i < array->size(); i++) {
        Ref<JsonObject> entry = objectAt(array, i);
        if (!entry) continue;
        auto res = Vx::make<ExtensionResource>();
        res->source = str(entry, "source");
        res->name = str(entry, "name");
        res->platform = str(entry, "platform");
        res->folder = str(entry, "folder");
        res->format = str(entry, "format");
        res->remoteIdentifier = str(entry, "remoteIdentifier");
        res->url = str(entry, "url");
        res->sha256 = str(entry, "sha256");
        // 0 stands for a size that is missing or not a number.
        res->size = intOf(entry, "size", 0);
        // A resource without a name is dropped; the other fields may be empty.
        if (!res->name->isEmpty()) list->add(res);
    }
    return list;
}

// "extensions/all-extensions.json" gives "extensions". A bare file name gives the empty string,
// which folderFile and mergeFolderManifest take as "no parent folder".
Ref<String> ExtensionCatalog::dirNameOf(const Ref<String>& path) {
    if (!path) return String::empty();
    int32_t slash = path->lastIndexOf(VX_STR("/"));
    return slash < 0 ? String::empty() : path->substring(0, static_cast<uint32_t>(slash));
}

// Returns null only for a null object. A list whose key is absent or no array stays the empty one
// from the constructor. The version is not read here, so applyVersion takes it from the JSON
// itself.
Ref<Extension> ExtensionCatalog::parseExtension(const Ref<JsonObject>& object) {
    VX_FRAME();
    if (!object) return nullptr;
    auto ext = Vx::make<Extension>();
    ext->name = str(object, "name");
    ext->description = str(object, "description");
    ext->type = str(object, "type");
    ext->remoteIdentifier = str(object, "remoteIdentifier");
    ext->localName = str(object, "localName");
    if (Ref<JsonArray> resources = arrayOf(object, "resources")) ext->resources = parseResources(resources);
    if (Ref<JsonArray> path = arrayOf(object, "path")) ext->path = pathList(path);
    ext->onInstall = onInstallLines(object);
    if (Ref<JsonArray> permissions = arrayOf(object, "permissions")) {
        ext->permissions = stringList(permissions);
        for (int32_t i = 0; i < ext->permissions->getSize(); i++) {
            const Ref<String>& key = ext->permissions->get(i);
            // An unknown permission key is only logged; it stays in the list.
            if (!ExtensionPermission::isKnown(key))
                Vx::Lang::LogLine::print(String::concat({VX_STR("[catalog] unknown permission key '").get(), key.get(),
                                                         VX_STR("' on ").get(), ext->localName.get()}));
        }
    }
    if (Ref<JsonArray> platforms = arrayOf(object, "platforms")) ext->platforms = stringList(platforms);
    if (Ref<JsonArray> editors = arrayOf(object, "fileEditors")) ext->fileEditors = fileEditors(editors);
    if (Ref<JsonArray> providers = arrayOf(object, "aiProviders")) ext->aiProviders = aiProviders(providers);
    if (Ref<JsonArray> items = arrayOf(object, "menuItems")) ext->menuItems = menuItems(items);
    if (Ref<JsonArray> skills = arrayOf(object, "skills")) ext->skills = stringList(skills);
    if (Ref<JsonArray> list = arrayOf(object, "templates")) ext->templates = templates(list);
    // A manifest that names command lines asks for running them, whether its list says so or
    // not: the card, the install question, the grant and every check read this list.
    Ref<String> execute = String::fromUtf8(ExtensionPermission::systemExecute);
    // Has to follow the reading of menuItems, onInstall and permissions: namesCommands looks at
    // the first two, and assigning the permissions later would lose the added key. The contains
    // test keeps the key from appearing twice.
    if (namesCommands(ext) && !ext->permissions->contains(execute)) ext->permissions->add(execute);
    return ext;
}

// Tells whether the record can lead to a command line being run, judged by the one action each
// menu item would take. If the way an item's action is chosen changes, this has to change with it,
// because parseExtension adds the execute permission on its answer.
bool ExtensionCatalog::namesCommands(const Ref<Extension>& ext) {
    if (!ext) return false;
    // Only the exact text "/cli" is exempt; "/cli" followed by anything else counts as a command.
    auto isCommand = [](const Ref<String>& line) { return !String::isNullOrEmpty(line) && line->view() != "/cli"; };
    for (int32_t i = 0; i < ext->menuItems->getSize(); i++) {
        const Ref<ExtensionMenuItem>& item = ext->menuItems->get(i);
        // An item with a menu file gives only the file's items, each running the file's command.
        if (item->menuFrom) {
            if (isCommand(item->menuFrom->command)) return true;
            continue;
        }
        // A new file or a script comes first: the command line is then never run. A form's OK
        // runs it.
        if (!String::isNullOrEmpty(item->newFile) || !String::isNullOrEmpty(item->script)) continue;
        if (isCommand(item->command)) return true;
    }
    // Install lines run only on the Amiga family, at install and at every boot.
    if (ExtensionManager::isAmigaFamily())
        for (int32_t i = 0; i < ext->onInstall->getSize(); i++)
            if (!String::isNullOrEmpty(ext->onInstall->get(i))) return true;
    return false;
}

namespace {

// The merge rules: contributions always, path and permissions when the folder names some,
// name and description only where the record has none.
void copyFolderRecord(const Ref<Extension>& ext, const Ref<Extension>& folder) {
    // These are assigned even when empty, so a manifest without menu items removes those the
    // catalog listed. The lists are shared and not copied, which works because the callers pass a
    // record they have just parsed and then drop.
    ext->menuItems = folder->menuItems;
    ext->fileEditors = folder->fileEditors;
    ext->aiProviders = folder->aiProviders;
    ext->templates = folder->templates;
    ext->skills = folder->skills;
    // An empty path or permission list in the folder leaves the record's own in place. onInstall,
    // resources, platforms, type and version are not taken from the folder at all.
    if (!folder->path->isEmpty()) ext->path = folder->path;
    if (!folder->permissions->isEmpty()) ext->permissions = folder->permissions;
    if (String::isNullOrEmpty(ext->description) && !folder->description->isEmpty()) ext->description = folder->description;
    if (String::isNullOrEmpty(ext->name) && !folder->name->isEmpty()) ext->name = folder->name;
}

// An installed extension whose manifest is not read contributes nothing: what a registry or
// the local catalog says it contributes never stands in for its own files.
void dropContributions(const Ref<Extension>& ext) {
    // Fresh lists take the place of the old ones. Name, description, path and permissions stay, so
    // the extension can still be listed.
    ext->menuItems = Vx::make<Extension::MenuItemList>();
    ext->fileEditors = Vx::make<Extension::FileEditorList>();
    ext->aiProviders = Vx::make<Extension::AiProviderList>();
    ext->templates = Vx::make<Extension::TemplateList>();
    ext->skills = Vx::make<Extension::TextList>();
}

}  // namespace

// Looks for the manifest in the folder `localName` below `dir`. A non-null result is the reason
// the file could not be read, and by then the record's contributions are gone; the caller decides
// whether to keep the record. A missing manifest is no refusal and changes nothing.
Ref<String> ExtensionCatalog::mergeFolderManifest(const Ref<Extension>& ext, const Ref<String>& dir) {
    if (!ext || String::isNullOrEmpty(ext->localName)) return nullptr;
    Ref<String> path = manifestPathOf(String::isNullOrEmpty(dir) ? ext->localName : dir + "/" + ext->localName);
    int error = 0;
    Ref<String> text = readFile(path, Extension::maxManifestBytes, error);
    if (error != 0) {
        dropContributions(ext);
        return Vx::IO::readFailure(path, error, Extension::maxManifestBytes);
    }
    if (!text) return nullptr;
    try {
        // The whole manifest is parsed before copyFolderRecord touches the record, so a raise
        // cannot leave it half merged.
        copyFolderRecord(ext, parseExtension(parseText(text)->asObject()));
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A damaged folder manifest adds nothing.
    }
    return nullptr;
}

// The strict counterpart of mergeFolderManifest: an unreadable or malformed manifest raises
// instead of being passed over, and `folder` is the extension's own folder, not its parent. A
// missing manifest is still accepted and leaves the record unchanged.
void ExtensionCatalog::mergeManifestOf(const Ref<Extension>& ext, const Ref<String>& folder) {
    VX_FRAME();
    if (!ext) return;
    int error = 0;
    Ref<String> text = readFile(manifestPathOf(folder), Extension::maxManifestBytes, error);
    // Named as the release names it: the folder it was staged in is the installer's.
    if (error != 0) VX_FAIL(Vx::IO::readFailure(VX_STR("extension.json"), error, Extension::maxManifestBytes));
    if (!text) return;
    Ref<Extension> read;
    try {
        read = parseExtension(parseText(text)->asObject());
    } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
        VX_FAIL(VX_STR("extension.json is no manifest: ") + safeString(failure.message()));
    }
    // Reached only after a full parse, so a failure above leaves the record as it was.
    copyFolderRecord(ext, read);
}

// Adds the tool folders of version.json to those the record has, skipping repeats: "bin" merged
// with "bin" and "tools" gives "bin" and "tools". It has to run after mergeFolderManifest, which
// may replace the whole path list.
void ExtensionCatalog::mergeFolderVersionPath(const Ref<Extension>& ext, const Ref<String>& dir) {
    if (!ext || String::isNullOrEmpty(ext->localName)) return;
    try {
        Ref<JsonValue> value = parseFile(folderFile(dir, ext->localName, "version.json"), Extension::maxManifestBytes);
        if (!value) return;
        Ref<JsonArray> path = arrayOf(value->asObject(), "path");
        // A missing "path" arrives here as null, and pathList turns that into an empty list, so
        // the loop does nothing.
        Ref<TextList> entries = pathList(path);
        for (int32_t i = 0; i < entries->getSize(); i++)
            if (!ext->path->contains(entries->get(i))) ext->path->add(entries->get(i));
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // An unreadable version file adds no tool folders.
    }
}

void ExtensionCatalog::load(const Ref<String>& path) {
    // Done before any check, so a missing or unreadable file leaves an empty catalog and not the
    // previous one.
    entries = Vx::make<EntryList>();
    if (String::isNullOrEmpty(path)) return;
    try {
        // An array of manifests, as the registry's feed, bounded as its listing is.
        Ref<JsonValue> value = parseFile(path, Extension::maxFileBytes);
        if (!value) return;
        Ref<JsonArray> list = value->asArray();
        Ref<String> platform = Vx::Lang::Runtime::getPlatform();
        Ref<String> dir = dirNameOf(path);
        for (int32_t i = 0; i < list->size(); i++) {
            Ref<JsonObject> element = objectAt(list, i);
            // A foreign element ends the list: what follows it is not trusted either.
            if (!element) return;
            Ref<Extension> ext = parseExtension(element);
            // Tested before the merge, so no manifest is read from disk for an extension of
            // another platform. The merge does not change platforms, so the answer still holds
            // afterwards.
            if (!ext->availableOnPlatform(platform)) continue;
            // A refusal only empties the contributions: the record is still added, since the
            // catalog file itself describes it. loadInstalled has no such description and leaves
            // the extension out.
            if (Ref<String> refusal = mergeFolderManifest(ext, dir)) sayUnread(ext, refusal);
            entries->add(ext);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // Unreadable or malformed: the entries read so far stay.
    }
}

// Adds the extensions found on disk that the catalog does not know yet. Run it after load, which
// would throw these entries away. An empty folder argument means the manager's extensions folder.
void ExtensionCatalog::loadInstalled(const Ref<String>& folder) {
    Ref<String> dir = String::isNullOrEmpty(folder) ? ExtensionManager::extensionsDir() : folder;
    Vx::IO::File root(dir);
    if (!root.exists() || !root.isDirectory()) return;
    try {
        Ref<Vx::Lang::Array<Ref<String>>> names = root.listDirectoryNames();
        for (uint32_t i = 0; names && i < names->length(); i++) {
            Ref<String> name = names->data()[i];
            // A name already in the catalog keeps its entry. This also makes a second call
            // harmless, as it adds no duplicates.
            if (String::isNullOrEmpty(name) || indexOfLocalName(name) >= 0) continue;
            // An installer's staging folder, or what a killed one left, is no extension.
            if (name->startsWith(VX_STR(".ostrel-"))) continue;
            // The marker file decides what counts as installed; a folder without it is passed over
            // even if it holds a manifest.
            if (!isFile(folderFile(dir, name, ".installed"))) continue;
            // The folder name is all that is known at first; the merge below fills in the rest
            // from the extension's own files.
            auto ext = Vx::make<Extension>();
            ext->localName = name;
            // One whose manifest is past the bound (or no file that can be read) is no
            // extension the IDE can know: it is left out, and the rest goes on.
            if (Ref<String> refusal = mergeFolderManifest(ext, dir)) {
                Vx::Lang::LogLine::print(String::concat({VX_STR("[catalog] installed extension '").get(), name.get(),
                                                         VX_STR("' left out: ").get(), refusal.get()}));
                continue;
            }
            mergeFolderVersionPath(ext, dir);
            // With no manifest, or one without a name, the folder name is shown, so the entry is
            // never nameless.
            if (String::isNullOrEmpty(ext->name)) ext->name = name;
            entries->add(ext);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A folder that cannot be listed adds nothing more.
    }
}

// Returns the first match, or -1 when there is none or the name is null. The entries are not
// checked for null, so whatever adds to the list must add real records only, as load,
// loadInstalled and mergeRemote do.
int32_t ExtensionCatalog::indexOfLocalName(const Ref<String>& name) const {
    for (int32_t i = 0; i < entries->getSize(); i++) {
        const Ref<String>& local = entries->get(i)->localName;
        if (local && name && local->equals(name.get())) return i;
    }
    return -1;
}

// The empty name is refused first, because load can add a record without a localName and the
// search would otherwise find that one.
Ref<Extension> ExtensionCatalog::findByLocalName(const Ref<String>& name) const {
    if (String::isNullOrEmpty(name)) return nullptr;
    int32_t at = indexOfLocalName(name);
    return at < 0 ? nullptr : entries->get(at);
}

// Builds a new list that shares its records with the given one, so a change to a record shows in
// both. Null records are left out, and a null list gives an empty one.
Ref<ExtensionCatalog::EntryList> ExtensionCatalog::filterForPlatform(const Ref<EntryList>& list) {
    auto out = Vx::make<EntryList>();
    Ref<String> platform = Vx::Lang::Runtime::getPlatform();
    for (int32_t i = 0; list && i < list->getSize(); i++)
        if (list->get(i) && list->get(i)->availableOnPlatform(platform)) out->add(list->get(i));
    return out;
}

// Returns how many records were taken in, whether added or replaced: of three records, one new,
// one known and one without a localName, the count is 2. If the list names an extension twice, the
// later record replaces the earlier and both are counted.
int32_t ExtensionCatalog::mergeRemote(const Ref<EntryList>& list) {
    if (!list) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < list->getSize(); i++) {
        Ref<Extension> ext = list->get(i);
        if (!ext || String::isNullOrEmpty(ext->localName)) continue;
        // For an installed extension the files on disk decide what it contributes, so they are
        // merged into the remote record before it enters the catalog.
        if (ExtensionManager::isInstalled(ext))
            if (Ref<String> refusal = mergeFolderManifest(ext, ExtensionManager::extensionsDir())) sayUnread(ext, refusal);
        // A known extension is replaced in its place, which keeps the order of the catalog. The
        // old record goes as a whole; nothing of it is carried over.
        int32_t at = indexOfLocalName(ext->localName);
        if (at < 0) entries->add(ext);
        else entries->set(at, ext);
        count++;
    }
    return count;
}

Ref<ExtensionCatalog::EntryList> ExtensionCatalog::parseRegistryList(const Ref<String>& text, const Ref<String>& baseUrl) {
    VX_FRAME();
    auto list = Vx::make<EntryList>();
    if (String::isNullOrEmpty(text)) return list;
    try {
        Ref<JsonArray> array = parseText(text)->asArray();
        // An element that is no object comes through as null and is skipped, and the rest is still
        // read; load and parseFeed stop at such an element instead.
        for (int32_t i = 0; i < array->size(); i++)
            if (Ref<Extension> ext = registryEntryFrom(objectAt(array, i), baseUrl)) list->add(ext);
    } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
        printFailure("[catalog] registry listing parse failed: ", failure);
    }
    return list;
}

// Reads the short form a listing uses, which gives identity and texts but no contributions or
// permissions; applyVersion fills those in from a version's manifest.
Ref<Extension> ExtensionCatalog::registryEntryFrom(const Ref<JsonObject>& object, const Ref<String>& baseUrl) {
    if (!object) return nullptr;
    auto ext = Vx::make<Extension>();
    // "id" wins by being present: {"id": 7, "localName": "foo"} leaves the name empty, and the
    // entry is rejected at the end.
    if (has(object, "id")) ext->localName = str(object, "id");
    else if (has(object, "localName")) ext->localName = str(object, "localName");
    ext->name = str(object, "name");
    ext->description = str(object, "description");
    ext->version = str(object, "latestVersion");
    ext->registryBaseUrl = baseUrl;
    return ext->localName->isEmpty() ? nullptr : ext;
}

// Null stands for empty text, a failed parse and an entry without an identity alike; only the
// failed parse is logged.
Ref<Extension> ExtensionCatalog::parseRegistryEntry(const Ref<String>& text, const Ref<String>& baseUrl) {
    VX_FRAME();
    if (String::isNullOrEmpty(text)) return nullptr;
    try {
        return registryEntryFrom(topObject(text), baseUrl);
    } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
        printFailure("[catalog] registry entry parse failed: ", failure);
        return nullptr;
    }
}

// The result is a page in every case: empty text or a failed parse gives one with what was read so
// far, so callers need no null check.
Ref<ExtensionVersionPage> ExtensionCatalog::parseVersionPage(const Ref<String>& text) {
    VX_FRAME();
    auto page = Vx::make<ExtensionVersionPage>();
    if (String::isNullOrEmpty(text)) return page;
    try {
        Ref<JsonObject> object = topObject(text);
        page->page = intOf(object, "page", 1);
        page->size = intOf(object, "size", 0);
        page->total = intOf(object, "total", 0);
        if (Ref<JsonArray> items = arrayOf(object, "items")) {
            for (int32_t i = 0; i < items->size(); i++) {
                Ref<JsonObject> entry = objectAt(items, i);
                if (!entry) continue;
                auto info = Vx::make<ExtensionVersionInfo>(str(entry, "version"), str(entry, "releaseDate"));
                // Entries without a version are dropped, so the page can hold fewer items than its
                // size or total says.
                if (info->version->isEmpty()) continue;
                info->approved = boolOf(entry, "approved");
                // Without a "platforms" array the list is empty and not null.
                info->platforms = stringList(arrayOf(entry, "platforms"));
                page->items->add(info);
            }
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
        printFailure("[catalog] version page parse failed: ", failure);
    }
    return page;
}

// Turns a record into the given version of the extension. The text is parsed before the first
// assignment, so malformed JSON returns false with the record unchanged. Name, description and
// localName stay as they were.
bool ExtensionCatalog::applyVersion(const Ref<Extension>& ext, const Ref<String>& text) {
    VX_FRAME();
    if (!ext || String::isNullOrEmpty(text)) return false;
    try {
        Ref<JsonObject> object = topObject(text);
        Ref<Extension> manifest = parseExtension(object);
        // Taken over even when empty, so no permission, platform or menu item of the version held
        // before lingers.
        ext->permissions = manifest->permissions;
        ext->platforms = manifest->platforms;
        ext->menuItems = manifest->menuItems;
        ext->fileEditors = manifest->fileEditors;
        ext->aiProviders = manifest->aiProviders;
        ext->templates = manifest->templates;
        ext->skills = manifest->skills;
        ext->onInstall = manifest->onInstall;
        Ref<JsonValue> version = member(object, "version");
        if (version && version->isString()) ext->version = version->asString();
        // Path and resources change only when the manifest has the array: an empty array clears
        // them, a missing one keeps the old values. The parsed record cannot show that difference,
        // so the JSON is asked again.
        if (Ref<JsonArray> path = arrayOf(object, "path")) ext->path = pathList(path);
        if (Ref<JsonArray> resources = arrayOf(object, "resources")) ext->resources = parseResources(resources);
        return true;
    } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
        Vx::Lang::LogLine::print(VX_STR("[catalog] applyVersion failed for ") + safeString(ext->localName) + ": " +
                                 safeString(failure.message()));
        return false;
    }
}

// Reads full manifests like load, but from text and without looking at the disk; for installed
// extensions mergeRemote does that later. Records without a localName stay in this list, and
// mergeRemote skips them.
Ref<ExtensionCatalog::EntryList> ExtensionCatalog::parseFeed(const Ref<String>& text, const Ref<String>& baseUrl) {
    auto list = Vx::make<EntryList>();
    if (String::isNullOrEmpty(text)) return list;
    try {
        Ref<JsonArray> array = parseText(text)->asArray();
        Ref<String> platform = Vx::Lang::Runtime::getPlatform();
        for (int32_t i = 0; i < array->size(); i++) {
            Ref<JsonObject> element = objectAt(array, i);
            // A foreign element ends the feed here as it does in load; the records before it are
            // kept.
            if (!element) break;
            Ref<Extension> ext = parseExtension(element);
            if (!ext->availableOnPlatform(platform)) continue;
            ext->registryBaseUrl = baseUrl;
            list->add(ext);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // The feed as far as it could be read.
    }
    return list;
}

}  // namespace RiDir::Modules::Extensions
