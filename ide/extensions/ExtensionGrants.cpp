/*
 * Answers permission questions from two JSON objects held in static members, one for installed
 * extensions and one for workspace extensions. Each object is read from its file the first time it
 * is needed and then reused until a save or a reload. A change never edits the held object: it
 * builds a new one, writes it to disk and only then puts it in the held one's place. The questions
 * already put to the user are kept apart, in memory alone.
 */
#include "ide/extensions/ExtensionGrants.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonFileReading.h"
#include "foundation/json/JsonParser.h"
#include "foundation/json/JsonValue.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/TextParser.h"
#include "ide/extensions/ExtensionCatalog.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;

Ref<String> ExtensionGrants::path() { return VX_STR("config/extension-grants.json"); }

namespace {

// The member's object; null when it is missing or of another kind.
Ref<JsonObject> objectAt(const Ref<JsonObject>& object, const Ref<String>& key) {
    // The kind is tested before the conversion, so a text or a number in an object's place reads
    // the same as a missing member.
    Ref<Vx::Json::JsonValue> value = object->has(key) ? object->getValue(key) : nullptr;
    return value && value->isObject() ? value->asObject() : nullptr;
}

}  // namespace

// Never answers null, so callers can query the result without a test.
Ref<JsonObject> ExtensionGrants::readObject(const Ref<String>& file) {
    // A file that cannot be taken grants nothing; it is kept beside, and told, before the next
    // grant writes a sound one. The grants are kept as they were read and written back so.
    Vx::Json::JsonFileReading reading(file, Vx::Json::JsonFileReading::Written::Back);
    Ref<JsonObject> object = reading.root().object();
    return object ? object : Vx::make<JsonObject>();
}

// The folder is made first because the write needs it: "config/extension-grants.json" gives
// "config". A failure is passed on to the caller, which must not have changed its held object yet.
void ExtensionGrants::saveObject(const Ref<String>& file, const Ref<JsonObject>& next) {
    VX_FRAME();
    Vx::IO::File::createDirectories(ExtensionCatalog::dirNameOf(file));
    Vx::IO::AtomicFileWriter::replaceContents(file, next->toJsonString());
}

// The reference is to the static member itself, so a later save or reload changes what it shows.
const Ref<JsonObject>& ExtensionGrants::grants() {
    if (!loaded) loaded = readObject(path());
    return loaded;
}

const Ref<JsonObject>& ExtensionGrants::workspaceGrants() {
    if (!loadedWorkspaces) loadedWorkspaces = readObject(workspacePath());
    return loadedWorkspaces;
}

void ExtensionGrants::reload() {
    loaded = nullptr;
    loadedWorkspaces = nullptr;
    asked.clear();
}

bool ExtensionGrants::firstQuestion(const Ref<String>& localName, const Ref<String>& key) {
    // Tested before the insert, so a question without a name or key is refused and leaves no
    // record.
    if (String::isNullOrEmpty(localName) || String::isNullOrEmpty(key)) return false;
    // A local name holds no newline.
    return asked.insert(localName->toStdString() + "\n" + key->toStdString()).second;
}

Ref<String> ExtensionGrants::workspacePath() { return VX_STR("config/workspace-extension-grants.json"); }

Ref<ExtensionGrants::TextList> ExtensionGrants::grantedInWorkspace(const Ref<String>& workspace, const Ref<String>& localName,
                                                                   const Ref<String>& manifestDigest) {
    if (String::isNullOrEmpty(workspace) || String::isNullOrEmpty(localName) || String::isNullOrEmpty(manifestDigest))
        return nullptr;
    Ref<JsonObject> extensions = objectAt(workspaceGrants(), workspace);
    Ref<JsonObject> grant = extensions ? objectAt(extensions, localName) : nullptr;
    Ref<String> manifestKey = VX_STR("manifest"), keysKey = VX_STR("keys");
    Ref<Vx::Json::JsonValue> manifest = grant && grant->has(manifestKey) ? grant->getValue(manifestKey) : nullptr;
    // A manifest value exists only when the grant does, so this first test also guards the later
    // uses of the grant. A digest that differs answers null, while a matching grant with no keys
    // answers an empty list.
    if (!manifest || !manifest->isString() || !manifest->asString()->equals(manifestDigest.get()) ||
        !grant->has(keysKey) || !grant->isArray(keysKey))
        return nullptr;
    return ExtensionCatalog::stringList(grant->getArray(keysKey));
}

void ExtensionGrants::grantInWorkspace(const Ref<String>& workspace, const Ref<String>& localName,
                                       const Ref<String>& manifestDigest, const Ref<TextList>& keys) {
    VX_FRAME();
    if (String::isNullOrEmpty(workspace) || String::isNullOrEmpty(localName) || String::isNullOrEmpty(manifestDigest))
        return;
    // A copy of what was read, so a save that fails leaves the grants in memory as on disk.
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(workspaceGrants()->toJsonString()));
    // Going through text also copies the nested objects. A copy of the top level alone would share
    // the workspace's object with the held one, and the put below would change both.
    Ref<JsonObject> next = parser.parse()->asObject();
    Ref<JsonObject> extensions = objectAt(next, workspace);
    if (!extensions) extensions = Vx::make<JsonObject>();
    // Built anew, so an extension has one digest per workspace: granting for a second manifest
    // drops the first one's keys.
    auto grant = Vx::make<JsonObject>();
    grant->putString(VX_STR("manifest"), manifestDigest);
    auto list = Vx::make<Vx::Json::JsonArray>();
    for (int32_t i = 0; keys && i < keys->getSize(); i++) list->addString(keys->get(i));
    grant->putArray(VX_STR("keys"), list);
    extensions->putObject(localName, grant);
    next->putObject(workspace, extensions);
    saveObject(workspacePath(), next);
    // Reached only when the save did not raise.
    loadedWorkspaces = next;
}

Ref<ExtensionGrants::TextList> ExtensionGrants::granted(const Ref<String>& localName) {
    if (String::isNullOrEmpty(localName)) return nullptr;
    const Ref<JsonObject>& all = grants();
    if (!all->has(localName) || !all->isArray(localName)) return nullptr;
    return ExtensionCatalog::stringList(all->getArray(localName));
}

bool ExtensionGrants::isGranted(const Ref<String>& localName, const Ref<String>& key) {
    Ref<TextList> keys = granted(localName);
    return keys && key && keys->contains(key);
}

// Null or empty keys are covered even without a grant. With "internet" granted, asking for
// "internet" and "system.execute" fails at the second key.
bool ExtensionGrants::covers(const Ref<String>& localName, const Ref<TextList>& keys) {
    Ref<TextList> have = granted(localName);
    for (int32_t i = 0; keys && i < keys->getSize(); i++)
        if (!have || !have->contains(keys->get(i))) return false;
    return true;
}

void ExtensionGrants::save(const Ref<JsonObject>& next) {
    VX_FRAME();
    saveObject(path(), next);
    loaded = next;
}

void ExtensionGrants::grant(const Ref<String>& localName, const Ref<TextList>& keys) {
    VX_FRAME();
    if (String::isNullOrEmpty(localName)) return;
    auto next = Vx::make<JsonObject>();
    Ref<Vx::Collections::List<Ref<String>>> names = grants()->keys();
    // Copying the top level is enough here, since the extension's array is replaced whole and the
    // other values are carried over unedited.
    for (int32_t i = 0; i < names->getSize(); i++) next->putValue(names->get(i), grants()->getValue(names->get(i)));
    auto list = Vx::make<Vx::Json::JsonArray>();
    for (int32_t i = 0; keys && i < keys->getSize(); i++) list->addString(keys->get(i));
    next->putArray(localName, list);
    save(next);
}

void ExtensionGrants::revoke(const Ref<String>& localName) {
    VX_FRAME();
    // Without an entry there is nothing to forget, so the file is not rewritten.
    if (String::isNullOrEmpty(localName) || !grants()->has(localName)) return;
    auto next = Vx::make<JsonObject>();
    Ref<Vx::Collections::List<Ref<String>>> names = grants()->keys();
    // Revoking "a" from {"a":[...],"b":[...]} saves {"b":[...]}. Workspace grants and the
    // questions already asked stay as they are.
    for (int32_t i = 0; i < names->getSize(); i++)
        if (!names->get(i)->equals(localName.get())) next->putValue(names->get(i), grants()->getValue(names->get(i)));
    save(next);
}

}  // namespace RiDir::Modules::Extensions
