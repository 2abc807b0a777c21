#include "ide/extensions/ExtensionGrants.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/TextParser.h"
#include "ide/extensions/ExtensionCatalog.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;

Ref<String> ExtensionGrants::path() { return VX_STR("config/extension-grants.json"); }

const Ref<JsonObject>& ExtensionGrants::grants() {
    if (loaded) return loaded;
    loaded = Vx::make<JsonObject>();
    try {
        Vx::IO::File file(path());
        if (file.exists() && !file.isDirectory()) {
            Ref<String> text = Vx::IO::readFromFile(path());
            if (!String::isNullOrEmpty(text)) {
                Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
                loaded = parser.parse()->asObject();
            }
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A damaged grant file grants nothing; the next grant writes a sound one.
        loaded = Vx::make<JsonObject>();
    }
    return loaded;
}

void ExtensionGrants::reload() { loaded = nullptr; }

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

bool ExtensionGrants::covers(const Ref<String>& localName, const Ref<TextList>& keys) {
    Ref<TextList> have = granted(localName);
    for (int32_t i = 0; keys && i < keys->getSize(); i++)
        if (!have || !have->contains(keys->get(i))) return false;
    return true;
}

void ExtensionGrants::save(const Ref<JsonObject>& next) {
    VX_FRAME();
    Vx::IO::File::createDirectories(ExtensionCatalog::dirNameOf(path()));
    Ref<String> text = next->toJsonString();
    Vx::IO::AtomicFileWriter::replaceContents(path(), text);
    loaded = next;
}

void ExtensionGrants::grant(const Ref<String>& localName, const Ref<TextList>& keys) {
    VX_FRAME();
    if (String::isNullOrEmpty(localName)) return;
    auto next = Vx::make<JsonObject>();
    Ref<Vx::Collections::List<Ref<String>>> names = grants()->keys();
    for (int32_t i = 0; i < names->getSize(); i++) next->putValue(names->get(i), grants()->getValue(names->get(i)));
    auto list = Vx::make<Vx::Json::JsonArray>();
    for (int32_t i = 0; keys && i < keys->getSize(); i++) list->addString(keys->get(i));
    next->putArray(localName, list);
    save(next);
}

void ExtensionGrants::revoke(const Ref<String>& localName) {
    VX_FRAME();
    if (String::isNullOrEmpty(localName) || !grants()->has(localName)) return;
    auto next = Vx::make<JsonObject>();
    Ref<Vx::Collections::List<Ref<String>>> names = grants()->keys();
    for (int32_t i = 0; i < names->getSize(); i++)
        if (!names->get(i)->equals(localName.get())) next->putValue(names->get(i), grants()->getValue(names->get(i)));
    save(next);
}

}  // namespace RiDir::Modules::Extensions
