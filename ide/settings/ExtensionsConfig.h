// RiDir::ExtensionsConfig: "config/extensions.json", read once per process and never written.
//
// It answers where the registry's remote catalog comes from (`repoBaseUrl`) and whether the
// local catalog file is loaded into the extension catalog (`useLocalCatalog`, true unless the
// file holds the JSON value false for it). A value of another kind keeps the default and is told
// once, as the file is read.
#pragma once

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class ExtensionsConfig : public Vx::Lang::Object {
    VX_OBJECT(ExtensionsConfig, "RiDir.ExtensionsConfig", Vx::Lang::Object)
public:
    // The base address without surrounding white space and trailing "/"; null when none.
    static Vx::Ref<Vx::Lang::String> getRepoBaseUrl();
    static bool isRemoteEnabled();
    static bool useLocalCatalog();
    static void reload();
    static void ensureLoaded();

    static inline Vx::Ref<Vx::Lang::String> path = VX_STR("config/extensions.json");
    static inline Vx::Ref<Vx::Json::JsonObject> root;
    static inline bool loaded = false;
};

}  // namespace RiDir
