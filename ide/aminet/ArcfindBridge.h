// RiDir::ArcfindBridge: the one place that knows how to run the external `arcfind` tool, which
// searches, lists, details and downloads Aminet archives, and how to read its replies.
//
// A run is one shell command line: the tool, the subcommand with its values (each quoted by
// the rules of the platform's shell, so a value reaches the tool as one unchanged argument),
// "--json", and the tool's standard output sent into a reply file. Reply files are
// "ostrel-aminet-" + n + ".json": off the Amiga family in the process's private folder for the
// files of other programs (Vx::IO::PrivateTempFolder, owner only), so no other user can plant
// or read a reply and two IDEs never meet; on the Amiga family in "T:", n counted atomically
// from 1 for the whole process. Every reply file is removed as soon as it has been read, and
// the private folder goes, with whatever is still in it, when the IDE ends.
//
// The tool is the trimmed ARCFIND when it is set (used as written, so it may carry words of its
// own), else "./arcfind" when the working folder holds an entry of that name ("arcfind" on the
// Amiga family), else "arcfind" from the tool search path without the folders of installed
// extensions: an extension never supplies the Aminet tool.
//
// A run ends at its time limit (lookupTimeLimitMillis for searches, recent uploads and details,
// timeLimitMillis for downloads and blocking runs), when its reply grows past the reply bound,
// and when its ArcfindStop is requested; each ends in an error. The awaitable lookups run the
// tool on the Aminet worker (IdeTasks::AMINET), one run after another, and go on on that
// worker; downloads do the same on a worker of their own (IdeTasks::AMINET_DOWNLOADS), so a
// download that hangs until its time limit never holds a search or a detail; runToolSync runs it on the calling thread (the agent's tools). "aminet-bridge.log" in the working folder takes the diagnostic lines; it is
// kept below logCapBytes by moving it to "aminet-bridge.log.1" (one older generation).
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/async/Awaitable.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "ide/aminet/AminetFileDetail.h"
#include "ide/aminet/AminetSearchResult.h"
#include "ide/aminet/ArcfindStop.h"
#include "ide/apps/IdeTasks.h"

namespace RiDir {

// The state of one awaitable run, shared by the caller and the worker task.
class ArcfindRunHolder : public Vx::Lang::Object {
    VX_OBJECT(ArcfindRunHolder, "RiDir.ArcfindRunHolder", Vx::Lang::Object)
public:
    ArcfindRunHolder() = default;
    Vx::Ref<Vx::Lang::String> reply;
    Vx::Ref<Vx::Lang::String> error;
    int64_t startMillis = 0;
};

class ArcfindBridge : public Vx::Lang::Object {
    VX_OBJECT(ArcfindBridge, "RiDir.ArcfindBridge", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    // A subcommand and its values, in order.
    using Words = Vx::Lang::Array<StringRef>;

    ArcfindBridge() = default;

    // True when the platform name (the one tests may force, CommandPath::platform) starts with
    // "amigaos" or "morphos".
    static bool isAmigaFamily();
    static bool isAmigaFamily(const StringRef& platform);
    // Appends the line and a line feed to "aminet-bridge.log" in the working folder; a log that
    // cannot be written loses the line without a word.
    static void log(const StringRef& line);

    // The program to start (see above); not quoted.
    static StringRef toolPath();
    // One value as one word of the platform's shell.
    static StringRef quote(const StringRef& value);
    // The subcommand, then each value quoted (a plain decimal number stays bare), single blanks
    // between.
    static StringRef argumentString(const Words& words);
    // tool + " " + args + " --json > " + the quoted reply path.
    static StringRef commandLine(const StringRef& tool, const StringRef& args, const StringRef& replyPath);
    // A fresh, empty reply file, off the Amiga family in the private folder; raises when that
    // folder cannot be made.
    static StringRef tempReplyPath();
    // A fresh path for a file a run writes (a download's), named as a reply file is but not
    // made: the tool makes it. The name is the bridge's, so the tool is never handed a folder,
    // a file of the user's or a name that reads as an option.
    static StringRef tempDownloadPath();
    // Removes the reply file (or a download's file, or what the tool made at its name).
    static void releaseReplyPath(const StringRef& replyPath);

    // Runs the tool on this thread and answers the reply text; raises "arcfind exited with
    // code N", "arcfind produced no output", the time-limit and reply-bound errors, or the
    // reader's error.
    static StringRef runToolSync(const Words& args);
    // The same on a worker (the lookups' by default), ended after `limitMillis` or once `stop`
    // (may be null) is requested; the caller goes on on that worker.
    Vx::Async::Awaitable<StringRef> runToolAsync(Vx::Ref<Words> args, int64_t limitMillis,
                                                 Vx::Ref<ArcfindStop> stop = nullptr, int32_t worker = IdeTasks::AMINET);
    Vx::Async::Awaitable<Vx::Ref<AminetSearchResult>> searchAsync(StringRef query, int32_t page,
                                                                  Vx::Ref<ArcfindStop> stop = nullptr);
    Vx::Async::Awaitable<Vx::Ref<AminetSearchResult>> recentAsync(Vx::Ref<ArcfindStop> stop = nullptr);
    Vx::Async::Awaitable<Vx::Ref<AminetFileDetail>> getDetailAsync(StringRef path, StringRef name,
                                                                   Vx::Ref<ArcfindStop> stop = nullptr);
    Vx::Async::Awaitable<int32_t> downloadToAsync(StringRef remotePath, StringRef localPath);

    // The reply's object when its "ok" is true; else raises its "error" ("arcfind failed" when
    // it has none).
    static Vx::Ref<Vx::Json::JsonObject> parseReply(const StringRef& text);
    // A missing key or one of the wrong kind raises the JSON reader's error.
    static Vx::Ref<AminetSearchResult> listFromJson(const Vx::Ref<Vx::Json::JsonObject>& reply);
    static Vx::Ref<AminetFileDetail> detailFromJson(const Vx::Ref<Vx::Json::JsonObject>& reply);

    // Milliseconds since 1970, for the timing lines.
    static int64_t epochMillis();

    // The number of the last reply file handed out on the Amiga family.
    static inline std::atomic<int32_t> replyCounter{0};
    // A download or blocking run still going after this long is stopped.
    static inline int64_t timeLimitMillis = 300000;
    // The same for a search, the recent uploads or a detail.
    static inline int64_t lookupTimeLimitMillis = 30000;
    // What a run ended by its stop request fails with.
    static constexpr const char* stoppedText = "arcfind was stopped: a newer request replaced this one";
    // A reply larger than this stops the run.
    static inline int64_t maxReplyBytes = 16 * 1024 * 1024;
    // The log is moved aside before it would grow past this.
    static inline int64_t logCapBytes = 1024 * 1024;

private:
    // What one run of a command line left behind.
    struct RunResult {
        int32_t status = -1;
        StringRef error;
        StringRef reply;
    };
    // Runs the line, reads the reply file and removes it.
    static RunResult runLine(const StringRef& line, const StringRef& replyPath, int64_t limitMillis,
                             const Vx::Ref<ArcfindStop>& stop);
};

}  // namespace RiDir
