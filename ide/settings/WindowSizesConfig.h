// RiDir::WindowSizesConfig: the pixel sizes of the IDE's modal windows and side-bar apps.
//
// The sizes live in "config/window-sizes.json". When that file does not exist yet, the first
// load seeds it from the template "window-sizes-<N>w.json" of the same folder with the largest
// N not above the screen width, so a fresh installation starts with sizes made for its
// display. One instance is cached until the screen width changes or invalidate drops it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonFields.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class WindowSizesConfig : public Vx::Lang::Object {
    VX_OBJECT(WindowSizesConfig, "RiDir.WindowSizesConfig", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // The eleven sizes, in file order; each name is also its key.
    int32_t aboutWidth = 460;
    int32_t aboutHeight = 420;
    int32_t settingsWidth = 600;
    int32_t settingsHeight = 440;
    int32_t extensionsWidth = 900;
    int32_t extensionsHeight = 640;
    int32_t helpSidebarWidth = 340;
    int32_t aminetWidth = 600;
    int32_t chatSidebarWidth = 300;
    int32_t newProjectSidebarWidth = 300;
    int32_t fileTreeSidebarWidth = 300;

    static Vx::Ref<WindowSizesConfig> current();
    // A fresh instance from disk (seeding first); the cache is left alone.
    static Vx::Ref<WindowSizesConfig> load();
    // Through the replace-file path, making "config" when missing; a failure raises.
    static void save(const Vx::Ref<WindowSizesConfig>& config);
    // The text save writes: the eleven keys as integers.
    static StringRef toJsonText(const Vx::Ref<WindowSizesConfig>& config);
    static void invalidate();
    static void setScreenWidth(int32_t width);
    static StringRef bucketDescription();
    static StringRef configPath();
    // The template for the recorded screen width, or "" when none fits; records its N.
    static StringRef bucketPath();
    static int32_t bucketWidthOf(const StringRef& fileName);
    static StringRef fileNameOf(const StringRef& path);
    static int32_t clamp(int32_t value);
    // The key's size clamped into the bounds; the fallback, unclamped, for an absent key or one
    // that is no number (noted in the reading).
    static int32_t readInt(const Vx::Json::JsonFields& fields, const StringRef& key, int32_t fallback);
    static bool applyFile(const Vx::Ref<WindowSizesConfig>& config, const StringRef& path);
    static StringRef seedIfMissing();

    static inline StringRef configDir = VX_STR("config");
    static inline StringRef baseName = VX_STR("window-sizes");
    static inline int32_t screenWidth = 0;
    static inline int32_t templateWidth = 0;
    static constexpr int32_t lowerBound = 80;
    static constexpr int32_t upperBound = 4000;
    static inline Vx::Ref<WindowSizesConfig> currentInstance;

private:
    // The fields with their keys, in file order.
    template <class Visit>
    static void forEachField(WindowSizesConfig& config, Visit visit);
};

}  // namespace RiDir
