// RiDir::IdeTasks: the worker thread types that IDE code hands to the task scheduler.
//
// Each value gets a worker of its own that runs its queue in order, so work of one kind never
// overlaps and work of different kinds runs side by side. Values 1 to 4 belong to the
// scheduler itself (Vx::Threading::TaskThreadType; 2 is the main-thread queue).
#pragma once

#include <cstdint>

namespace RiDir {

class IdeTasks {
public:
    // The workspace search of the Search side bar.
    static constexpr int32_t SEARCH = 10;
    // The AI agent's tool batches.
    static constexpr int32_t AGENT_TOOLS = 11;
    // Registry fetches and extension installs.
    static constexpr int32_t EXTENSIONS = 12;
    // arcfind's lookups: searches, the recent uploads and details.
    static constexpr int32_t AMINET = 13;
    // Git commands of the Git side bar and repository creation.
    static constexpr int32_t GIT = 14;
    // The registry account's token refresh and remote logout.
    static constexpr int32_t REGISTRY = 15;
    // The line diff of a diff tab recomputed after an edit.
    static constexpr int32_t DIFF = 16;
    // The hardfile of a new virtual drive, written in full.
    static constexpr int32_t DRIVE_FILES = 17;
    // Step runs, one after the other: a step may run as long as it likes without holding
    // installs or registry fetches.
    static constexpr int32_t STEPS = 18;
    // Downloads from Aminet (arcfind's and the extension installer's Aminet tools): one that
    // hangs until its time limit never holds a lookup.
    static constexpr int32_t AMINET_DOWNLOADS = 19;
    // The chat sessions' files, written one save after the other.
    static constexpr int32_t CHAT_SESSIONS = 20;
    // The looks at large files of open tabs that changed on disk (DiskChanges).
    static constexpr int32_t DISK_LOOKS = 21;
};

}  // namespace RiDir
