// RiDir::Modules::Extensions::AminetToolDownloader: fetches one Aminet file for the installer by
// running the `arcfind` tool ("arcfind download <path> <target> --json"), whose JSON reply
// ("ok", "error") the shell sends into a reply file. The tool writes the file itself.
//
// The reply file is made fresh for every run, owner only, in the process's private folder for
// the files of other programs (Vx::IO::PrivateTempFolder; "T:" on the Amiga family), never at a
// name another user could guess and plant first, and removed as soon as it has been read.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/io/File.h"
#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {

class AminetToolDownloader : public Vx::Lang::Object {
    VX_OBJECT(AminetToolDownloader, "RiDir.Modules.Extensions.AminetToolDownloader", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // The task-scheduler thread type that background downloads go to.
    static inline int32_t threadType = 1;
    // Runs so far in this process on the Amiga family; each reply file's name there carries its
    // run's number.
    static inline int32_t runCounter = 0;
    // A reply larger than this fails the download unread.
    static constexpr int64_t maxReplyBytes = 1 << 20;

    // Runs the tool and waits; raises when the download failed. ".lha" is added to an
    // identifier that does not end in it; an identifier or target that begins with "-" (which
    // the tool would read as an option) is refused. The run ends, with an error, once
    // `stopRequested` answers true (it is asked a few times a second) or after
    // `timeLimitMillis` (0: no limit of its own).
    static void downloadBlocking(const StringRef& identifier, const StringRef& target,
                                 const std::function<bool()>& stopRequested = {}, int64_t timeLimitMillis = 0);
    // Raises unless the reply reports success: its "error" text, or "arcfind download failed".
    static void checkReply(const StringRef& text, const StringRef& toolPath);
    // A new, empty, owner-only reply file for the next run; the caller removes it with
    // releaseReplyFile once it has been read, or when the run failed.
    static StringRef replyFile();
    static void releaseReplyFile(const StringRef& path);
    // ARCFIND (trimmed) when set, "./arcfind" when the start-up folder holds one, else
    // "arcfind" from the command search.
    static StringRef toolPath();
};

}  // namespace RiDir::Modules::Extensions
