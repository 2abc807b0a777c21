// RiDir::ConfigFile: how the IDE reads a JSON configuration file.
//
// Every configuration reader treats a missing file, a folder in its place and an empty file
// alike (nothing to read, the defaults stay) and reports the rest (unreadable text, malformed
// JSON, a top-level value that is not an object) in its own way, so the shared part is here.
#pragma once

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class ConfigFile : public Vx::Lang::Object {
    VX_OBJECT(ConfigFile, "RiDir.ConfigFile", Vx::Lang::Object)
public:
    // The file's top-level object; null when nothing exists at the path, it is a folder or it
    // is empty. Raises when the file cannot be read, does not parse or is not an object.
    static Vx::Ref<Vx::Json::JsonObject> readObject(const Vx::Ref<Vx::Lang::String>& path);
    // readObject, with a failure reported as "[TAG] parse failed: MESSAGE" on standard output
    // and answered with null, so the defaults stay in force.
    static Vx::Ref<Vx::Json::JsonObject> readObjectOrReport(const Vx::Ref<Vx::Lang::String>& path,
                                                           const char* tag);
};

}  // namespace RiDir
