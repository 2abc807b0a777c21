#include "ide/settings/FontConfig.h"

#include <cstdio>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Runtime.h"
#include "ide/settings/ConfigFile.h"
#include "ide/settings/PlatformFamily.h"
#include "toolkit/graphics/Font.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {

// A font counts as there only when the host could open it.
bool opened(const FontConfig::FontRef& font) { return font && font->getHandle() != nullptr; }

}  // namespace

void FontConfig::reload() {
    VX_FRAME();
    loaded = true;
    root = ConfigFile::readObjectOrReport(path, "fontconfig");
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
    if (entry->has(VX_STR("name"))) {
        StringRef configured = entry->getString(VX_STR("name"));
        if (configured && !configured->isEmpty()) name = configured;
    }
    if (entry->has(VX_STR("size"))) {
        int64_t configured = entry->getLong(VX_STR("size"));
        if (configured >= 1 && configured <= 255) size = static_cast<uint8_t>(configured);
    }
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
