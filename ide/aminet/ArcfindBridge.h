// RiDir::ArcfindBridge: the `arcfind` tool that searches and downloads from Aminet. Aminet is
// offered only on AmigaOS and MorphOS builds; the Aminet browser's awaitable runs arrive with
// it, the agent's tools use the synchronous run.
//
// A run never goes through a shell: the tool gets an argument vector (the tool's own words,
// the subcommand and its values, "--json"), so no value can become shell syntax, and its reply
// is read from its standard output, so runs on two threads never share a reply file.
#pragma once

#include "foundation/json/JsonObject.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "ide/aminet/AminetSearchResult.h"

namespace RiDir {

class ArcfindBridge : public Vx::Lang::Object {
    VX_OBJECT(ArcfindBridge, "RiDir.ArcfindBridge", Vx::Lang::Object)
public:
    // True when the platform name starts with "amigaos" or "morphos".
    static bool isAmigaFamily();
    static bool isAmigaFamily(const Vx::Ref<Vx::Lang::String>& platform);
    // Appends the line and a line feed to the debug log "aminet-bridge.log" in the working
    // folder; a log that cannot be written is skipped without a word.
    static void log(const Vx::Ref<Vx::Lang::String>& line);

    // The tool's command: the trimmed `ARCFIND` when it is set and not blank (split at blanks,
    // so it may carry arguments of its own), else "./arcfind" when an entry of that name is in
    // the working folder ("arcfind" on the Amiga family), else "arcfind".
    static Vx::Ref<Vx::Lang::Array<Vx::Ref<Vx::Lang::String>>> toolCommand();
    // Runs the tool with these arguments and "--json" and waits for it; its reply text.
    // Raises "arcfind exited with code N" and "arcfind produced no output".
    static Vx::Ref<Vx::Lang::String> runToolSync(const Vx::Lang::Array<Vx::Ref<Vx::Lang::String>>& args);
    // The reply's object when its "ok" is true; else raises its "error" ("arcfind failed"
    // when it has none).
    static Vx::Ref<Vx::Json::JsonObject> parseReply(const Vx::Ref<Vx::Lang::String>& text);
    // One page of results; a missing key or one of the wrong kind raises the JSON reader's error.
    static Vx::Ref<AminetSearchResult> listFromJson(const Vx::Ref<Vx::Json::JsonObject>& reply);
};

}  // namespace RiDir
