#include "ide/extensions/ExtensionCatalog.h"

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/util/TextParser.h"
#include "ide/extensions/ExtensionManager.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {

bool isFile(const Ref<String>& path) {
    Vx::IO::File file(path);
    return file.exists() && !file.isDirectory();
}

Ref<Vx::Json::JsonValue> parseFile(const Ref<String>& path) {
    Ref<String> text = Vx::IO::readFromFile(path);
    if (Vx::Lang::String::isNullOrEmpty(text)) return nullptr;
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
    return parser.parse();
}

Ref<JsonArray> arrayOf(const Ref<JsonObject>& object, const char* key) {
    Ref<String> name = String::fromUtf8(key);
    if (!object->has(name) || !object->getValue(name)->isArray()) return nullptr;
    return object->getArray(name);
}

// The non-empty string elements, in order.
void addStrings(const Ref<JsonArray>& array, const Ref<Extension::TextList>& into) {
    if (!array) return;
    for (int32_t i = 0; i < array->size(); i++) {
        Ref<Vx::Json::JsonValue> value = array->getValue(i);
        if (value && value->isString() && !value->asString()->isEmpty()) into->add(value->asString());
    }
}

// The objects of "templates", each with its four texts ("" where missing or not a string).
void addTemplates(const Ref<JsonArray>& array, const Ref<Extension::TemplateList>& into) {
    if (!array) return;
    for (int32_t i = 0; i < array->size(); i++) {
        Ref<Vx::Json::JsonValue> value = array->getValue(i);
        if (!value || !value->isObject()) continue;
        Ref<JsonObject> entry = value->asObject();
        into->add(Vx::make<ExtensionTemplate>(ExtensionCatalog::strOf(entry, VX_STR("id")),
                                              ExtensionCatalog::strOf(entry, VX_STR("name")),
                                              ExtensionCatalog::strOf(entry, VX_STR("description")),
                                              ExtensionCatalog::strOf(entry, VX_STR("script"))));
    }
}

Ref<String> folderPath(const Ref<String>& dir, const Ref<String>& localName, const char* file) {
    Ref<String> folder = Vx::Lang::String::isNullOrEmpty(dir) ? localName : Vx::IO::File::joinPath(dir, localName);
    return Vx::IO::File::joinPath(folder, String::fromUtf8(file));
}

}  // namespace

Ref<String> ExtensionCatalog::localCatalogPath() { return VX_STR("extensions/all-extensions.json"); }

ExtensionCatalog::ExtensionCatalog() : entries(Vx::make<EntryList>()) {}

void ExtensionCatalog::clear() { entries = Vx::make<EntryList>(); }

Ref<String> ExtensionCatalog::strOf(const Ref<JsonObject>& object, const Ref<String>& key) {
    if (!object || !object->has(key)) return String::empty();
    Ref<Vx::Json::JsonValue> value = object->getValue(key);
    return value && value->isString() ? value->asString() : String::empty();
}

Ref<Extension> ExtensionCatalog::parseExtension(const Ref<JsonObject>& object) {
    VX_FRAME();
    if (!object) return nullptr;
    auto ext = Vx::make<Extension>();
    ext->name = strOf(object, VX_STR("name"));
    ext->description = strOf(object, VX_STR("description"));
    ext->type = strOf(object, VX_STR("type"));
    ext->remoteIdentifier = strOf(object, VX_STR("remoteIdentifier"));
    ext->localName = strOf(object, VX_STR("localName"));
    if (Ref<JsonArray> path = arrayOf(object, "path")) {
        // Empty entries stay: an empty entry names the extension's own folder.
        for (int32_t i = 0; i < path->size(); i++) {
            Ref<Vx::Json::JsonValue> value = path->getValue(i);
            ext->path->add(value && value->isString() ? value->asString() : String::empty());
        }
    }
    addStrings(arrayOf(object, "permissions"), ext->permissions);
    addStrings(arrayOf(object, "platforms"), ext->platforms);
    addTemplates(arrayOf(object, "templates"), ext->templates);
    return ext;
}

void ExtensionCatalog::mergeFolderManifest(const Ref<Extension>& ext, const Ref<String>& dir) {
    if (Vx::Lang::String::isNullOrEmpty(ext->localName)) return;
    Ref<String> path = folderPath(dir, ext->localName, "extension.json");
    if (!isFile(path)) return;
    try {
        Ref<Vx::Json::JsonValue> value = parseFile(path);
        if (!value) return;
        Ref<Extension> folder = parseExtension(value->asObject());
        if (!folder->path->isEmpty()) ext->path = folder->path;
        if (!folder->permissions->isEmpty()) ext->permissions = folder->permissions;
        if (!folder->templates->isEmpty()) ext->templates = folder->templates;
        if (Vx::Lang::String::isNullOrEmpty(ext->description) && !folder->description->isEmpty())
            ext->description = folder->description;
        if (Vx::Lang::String::isNullOrEmpty(ext->name) && !folder->name->isEmpty()) ext->name = folder->name;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A damaged folder manifest adds nothing.
    }
}

void ExtensionCatalog::load(const Ref<String>& path) {
    entries = Vx::make<EntryList>();
    if (Vx::Lang::String::isNullOrEmpty(path) || !isFile(path)) return;
    try {
        Ref<Vx::Json::JsonValue> value = parseFile(path);
        if (!value) return;
        Ref<JsonArray> list = value->asArray();
        Ref<String> platform = Vx::Lang::Runtime::getPlatform();
        int32_t slash = path->lastIndexOf(VX_STR("/"));
        Ref<String> dir = slash < 0 ? String::empty() : path->substring(0, static_cast<uint32_t>(slash));
        for (int32_t i = 0; i < list->size(); i++) {
            Ref<Vx::Json::JsonValue> element = list->getValue(i);
            // A foreign element ends the list: what follows it is not trusted either.
            if (!element || !element->isObject()) return;
            Ref<Extension> ext = parseExtension(element->asObject());
            if (!ext->availableOnPlatform(platform)) continue;
            mergeFolderManifest(ext, dir);
            entries->add(ext);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // Unreadable or malformed: the entries read so far stay.
    }
}

void ExtensionCatalog::loadInstalled(const Ref<String>& folder) {
    Ref<String> dir = Vx::Lang::String::isNullOrEmpty(folder) ? ExtensionManager::extensionsDir() : folder;
    Vx::IO::File root(dir);
    if (!root.exists() || !root.isDirectory()) return;
    try {
        Ref<Vx::Lang::Array<Ref<String>>> names = root.listDirectoryNames();
        for (uint32_t i = 0; names && i < names->length(); i++) {
            Ref<String> name = names->data()[i];
            if (Vx::Lang::String::isNullOrEmpty(name) || indexOfLocalName(name) >= 0) continue;
            if (!isFile(folderPath(dir, name, ".installed"))) continue;
            auto ext = Vx::make<Extension>();
            ext->localName = name;
            mergeFolderManifest(ext, dir);
            if (Vx::Lang::String::isNullOrEmpty(ext->name)) ext->name = name;
            entries->add(ext);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A folder that cannot be listed adds nothing more.
    }
}

int32_t ExtensionCatalog::indexOfLocalName(const Ref<String>& name) const {
    for (int32_t i = 0; i < entries->getSize(); i++) {
        const Ref<String>& local = entries->get(i)->localName;
        if (local && name && local->equals(name.get())) return i;
    }
    return -1;
}

Ref<Extension> ExtensionCatalog::findByLocalName(const Ref<String>& name) const {
    if (Vx::Lang::String::isNullOrEmpty(name)) return nullptr;
    int32_t at = indexOfLocalName(name);
    return at < 0 ? nullptr : entries->get(at);
}

}  // namespace RiDir::Modules::Extensions
