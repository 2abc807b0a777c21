// RiDir::Script::ScriptFolderPath: the one way a script-language extension's paths are put in
// its folder, for its files (Fs) and its form documents (Dovra.open).
//
// A path is refused by its text first (empty; absolute or naming an Amiga volume; holding
// ".." anywhere; on the Amiga family holding "//", which names the parent folder there), then
// by where it really leads: the folder is opened once as a Vx::IO::ConfinedFolder and the path
// resolved beneath its descriptor, links followed while they stay inside (by real path), so a
// link that leads out is refused, also a dangling one whose target would be made outside.
// Reads, writes and removals go through that descriptor as well, so a folder swapped for a link
// after the check cannot lead them out. Each refusal prints the line "[vxs] <who>: ..." here,
// in one wording for every caller.
#pragma once

#include <string>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/String.h"

namespace RiDir::Script {

class ScriptFolderPath : public Vx::Lang::Object {
    VX_OBJECT(ScriptFolderPath, "RiDir.Script.ScriptFolderPath", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    enum class Outcome { Done, Refused, Missing, Failed };
    // What an operation beneath the folder came to. A refusal has printed its line already; a
    // failure carries its reason for the caller to show; a missing file has none.
    struct Answer {
        Outcome outcome = Outcome::Done;
        StringRef reason;
        bool done() const noexcept { return outcome == Outcome::Done; }
    };

    // The path joined to the folder, or null after the line saying why it was refused. The
    // joined path is for showing; what is read or written goes through the operations below.
    // An empty folder is the IDE's working folder.
    static StringRef resolve(const StringRef& folder, const StringRef& path, const char* who);
    // The file's whole contents into `bytes`.
    static Answer readBytes(const StringRef& folder, const StringRef& path, const char* who, std::string& bytes);
    // Replaces the file with the text whole (replace-file in its own folder; a link that stays
    // inside keeps being a link and its target gets the text). A failure leaves the old file,
    // and so does a file that may not be written (its mode or its rights).
    static Answer writeText(const StringRef& folder, const StringRef& path, const StringRef& text, const char* who);
    // Done when something is there.
    static Answer exists(const StringRef& folder, const StringRef& path, const char* who);
    // Removes a file, a link itself or an empty folder.
    static Answer remove(const StringRef& folder, const StringRef& path, const char* who);

    // Whether the path begins with "/" or names a volume (holds ":").
    static bool isAbsolute(const StringRef& path);
    // The folder and the path, with "/" between them unless the folder is empty or ends in
    // "/" or ":".
    static StringRef join(const StringRef& folder, const StringRef& path);

private:
    // The text checks and the folder opened; null after the refusal's line.
    static Vx::Ref<Vx::IO::ConfinedFolder> openBeneath(const StringRef& folder, const StringRef& path,
                                                      const char* who, Answer& answer);
    static Answer refuseOutside(const char* who, const StringRef& path);
};

}  // namespace RiDir::Script
