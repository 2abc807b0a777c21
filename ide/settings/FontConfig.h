// RiDir::FontConfig: the typeface and size of each kind of text, from "config/fonts.json".
//
// The file is one JSON object whose members are roles ("default", "sidebar", "editor", ...)
// and sections ("markdown" with "body", "code", "h1" to "h4"); each entry may give a `name`
// and a `size` (1 to 255) that override the caller's fallback; a value of another kind, or a
// size out of that range, keeps the fallback and is told once, as the file is read. The file is
// read at most once per process, on the first request, and never written. A font that does not open is searched
// for at nearby sizes and finally replaced by the platform's monospace font.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/Font.h"

namespace RiDir {

class FontConfig : public Vx::Lang::Object {
    VX_OBJECT(FontConfig, "RiDir.FontConfig", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using FontRef = Vx::Ref<Vx::Uix::Font>;

    static FontRef get(const StringRef& role, const StringRef& fallbackName, uint8_t fallbackSize);
    static FontRef getNested(const StringRef& section, const StringRef& key,
                             const StringRef& fallbackName, uint8_t fallbackSize);
    static void reload();
    static void ensureLoaded();
    static Vx::Ref<Vx::Json::JsonObject> roleObject(const StringRef& role);
    static FontRef fontFrom(const Vx::Ref<Vx::Json::JsonObject>& entry, const StringRef& fallbackName,
                            uint8_t fallbackSize);
    // Despite the name it raises nothing of its own: null when no font opens at all.
    static FontRef loadFontOrThrow(const StringRef& name, uint8_t size);
    // The search behind loadFontOrThrow: the size, smaller sizes down to 6, larger ones up to
    // 32, then the platform's monospace font.
    static FontRef searchFont(const StringRef& name, uint8_t size);
    static StringRef systemMonoName();
    static uint8_t systemMonoSize();

    static inline StringRef path = VX_STR("config/fonts.json");
    static inline Vx::Ref<Vx::Json::JsonObject> root;
    static inline bool loaded = false;
    // What each requested name and size resolved to after the whole search, a failure (null)
    // included, so a font that is missing costs one search per run, not one per request.
    static inline Vx::Ref<Vx::Collections::HashMap<StringRef, FontRef>> resolved;
};

}  // namespace RiDir
