#include "ide/settings/FontConfig.h"

#include <cstdio>
#include <string_view>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Runtime.h"
#include "foundation/json/JsonFileReading.h"
#include "ide/settings/PlatformFamily.h"
#include "ide/settings/WholeNumber.h"
#include "toolkit/graphics/Font.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {

// A font counts as there only when the host could open it.
bool opened(const FontConfig::FontRef& font) { return font && font->getHandle() != nullptr; }

// The roles the IDE asks for and the one section, with the keys the markdown renderer asks for.
bool isRole(std::string_view key) {
    return key == "default" || key == "sidebar" || key == "editor" || key == "terminal" || key == "agent";
}
bool isMarkdownKey(std::string_view key) {
    return key == "body" || key == "code" || key == "h1" || key == "h2" || key == "h3" || key == "h4";
}

constexpr const char* entryWanted = "an object with a name and a size";
constexpr const char* sizeWanted = "a number from 1 to 255";

// The size of an entry when it is one the IDE can use.
bool usableSize(const Ref<Vx::Json::JsonValue>& value, uint8_t& size) {
    int64_t number = 0;
    if (!WholeNumber::readJson(value, number) || number < 1 || number > 255) return false;
    size = static_cast<uint8_t>(number);
    return true;
}

// Notes what of one entry the IDE cannot use: a name that is no text, a size that is no number
// in range.
void checkEntry(const Vx::Json::JsonFields& entry) {
    Ref<String> name;
    entry.readString(VX_STR("name"), name);
    uint8_t size = 0;
    if (entry.has(VX_STR("size")) && !usableSize(entry.value(VX_STR("size")), size))
        entry.refuse(VX_STR("size"), sizeWanted);
}

}  // namespace

void FontConfig::reload() {
    VX_FRAME();
    loaded = true;
    Vx::Json::JsonFileReading file(path, Vx::Json::JsonFileReading::Written::Never);
    Vx::Json::JsonFields fields = file.root();
    root = fields.object();
    // Every entry is looked at now, though the fonts are asked for one by one later, so that
    // what cannot be used is told once, as the IDE starts; each such value keeps the fallback.
    for (const Ref<String>& key : fields.keys()) {
        Ref<Vx::Json::JsonValue> value = fields.value(key);
        bool markdown = key->view() == "markdown";
        if (!value->isObject()) {
            if (markdown || isRole(key->view())) fields.refuse(key, entryWanted);
            continue;
        }
        Vx::Json::JsonFields entry = fields.fields(key);
        if (!markdown) {
            checkEntry(entry);
            continue;
        }
        for (const Ref<String>& inner : entry.keys()) {
            if (entry.value(inner)->isObject())
                checkEntry(entry.fields(inner));
            else if (isMarkdownKey(inner->view()))
                entry.refuse(inner, entryWanted);
        }
    }
    file.finish();
}

void FontConfig::ensureLoaded() {
    VX_FRAME();
    if (!loaded) reload();
}

Ref<JsonObject> FontConfig::roleObject(const StringRef& role) {
    VX_FRAME();
    if (!root || !root->has(role)) return nullptr;
    Ref<Vx::Json::JsonValue> value = root->getValue(role);
    if (!value || !value->isObject()) return nullptr;
    return value->asObject();
}

FontConfig::FontRef FontConfig::get(const StringRef& role, const StringRef& fallbackName,
                                    uint8_t fallbackSize) {
    VX_FRAME();
    ensureLoaded();
    return fontFrom(roleObject(role), fallbackName, fallbackSize);
}

FontConfig::FontRef FontConfig::getNested(const StringRef& section, const StringRef& key,
                                          const StringRef& fallbackName, uint8_t fallbackSize) {
    VX_FRAME();
    ensureLoaded();
    Ref<JsonObject> sectionObject = roleObject(section);
    if (sectionObject && sectionObject->has(key)) {
        Ref<Vx::Json::JsonValue> value = sectionObject->getValue(key);
        if (value && value->isObject()) return fontFrom(value->asObject(), fallbackName, fallbackSize);
    }
    return loadFontOrThrow(fallbackName, fallbackSize);
}

FontConfig::FontRef FontConfig::fontFrom(const Ref<JsonObject>& entry, const StringRef& fallbackName,
                                         uint8_t fallbackSize) {
    VX_FRAME();
    if (!entry) return loadFontOrThrow(fallbackName, fallbackSize);
    StringRef name = fallbackName;
    uint8_t size = fallbackSize;
    // Only a value of the right kind replaces the fallback; reload told of the others.
    Ref<Vx::Json::JsonValue> configured = entry->has(VX_STR("name")) ? entry->getValue(VX_STR("name")) : nullptr;
    if (configured && configured->isString() && !configured->asString()->isEmpty()) name = configured->asString();
    if (entry->has(VX_STR("size"))) usableSize(entry->getValue(VX_STR("size")), size);
    return loadFontOrThrow(name, size);
}

FontConfig::FontRef FontConfig::loadFontOrThrow(const StringRef& name, uint8_t size) {
    VX_FRAME();
    if (!resolved) resolved = Vx::make<Vx::Collections::HashMap<StringRef, FontRef>>();
    StringRef key = String::concat({name ? name.get() : String::empty().get(), VX_STR(":").get(),
                                    Vx::Lang::Int::toString(size).get()});
    if (resolved->containsKey(key)) return resolved->get(key);
    FontRef font = searchFont(name, size);
    resolved->set(key, font);
    return font;
}

FontConfig::FontRef FontConfig::searchFont(const StringRef& name, uint8_t size) {
    VX_FRAME();
    FontRef font = Vx::Uix::Font::loadFont(name, size);
    if (opened(font)) return font;
    if (size >= 7) {
        for (int32_t s = size - 1; s >= 6; --s) {
            font = Vx::Uix::Font::loadFont(name, static_cast<uint8_t>(s));
            if (opened(font)) return font;
        }
    }
    if (size <= 31) {
        for (int32_t s = size + 1; s <= 32; ++s) {
            font = Vx::Uix::Font::loadFont(name, static_cast<uint8_t>(s));
            if (opened(font)) return font;
        }
    }
    font = Vx::Uix::Font::loadFont(systemMonoName(), systemMonoSize());
    return opened(font) ? font : nullptr;
}

FontConfig::StringRef FontConfig::systemMonoName() {
    VX_FRAME();
    switch (PlatformFamily::of(Vx::Lang::Runtime::getPlatform())) {
    case PlatformFamily::Linux:
        return VX_STR("DejaVu Sans Mono");
    case PlatformFamily::MacOs:
        return VX_STR("Menlo");
    default:
        return VX_STR("topaz.font");
    }
}

uint8_t FontConfig::systemMonoSize() {
    VX_FRAME();
    return PlatformFamily::of(Vx::Lang::Runtime::getPlatform()) == PlatformFamily::Other ? 8 : 12;
}

}  // namespace RiDir
