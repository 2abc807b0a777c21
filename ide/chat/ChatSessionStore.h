// RiDir::ChatSessionStore: the chat sessions of a workspace on disk, under ".dovra/ai-sessions".
//
// "index.json" lists every session with its settings; each session has a file of its own that
// holds its newest messages. From 40 messages on, full parts of 20 messages move out of the
// session file into numbered part files ("chat-1.p0001.json", ...) that are written once and
// read back one at a time, newest first, when the transcript reaches its top. A workspace
// from before the folder existed keeps everything in ".dovra/ai-sessions.json"; the first
// listing converts it and leaves it in place.
//
// Every file is replaced whole through AtomicFileWriter, so a crash leaves either the old or
// the new file. A session file names how many part files come before its messages ("parts"):
// a save writes the new parts first and the session file last, so until the session file is in
// place the new parts are not read, and a crash between the two leaves the old conversation. A
// session file from before that key is read with the parts on disk; where a save cut short
// left parts that repeat the head of its messages, those parts are left out.
//
// Reading never raises: every file is read through Vx::Json::JsonFileReading, value by value,
// and a missing or damaged file gives what could be read; what could not be taken is told once
// in the window. A session file that was not taken whole is never written over: the session
// moves to a file of its own at its next save, its older parts with it. The index is the one
// file whose damage could lose sessions (the next save rewrites it from the list in memory, after
// keeping the damaged one beside it), so a listing whose index cannot be read whole adds every
// session file of the folder that the readable entries do not name; a later save then lists
// them again.
//
// Several IDEs may have one workspace open. Every listing adds the session files that the
// index does not name, and the writer replaces the index only under an exclusive flock on the
// sessions folder, merged with the index on disk: the entries of sessions this IDE does not
// hold are kept. A session file is replaced under the same lock, and only when it is still the
// file this IDE last read or wrote (its inode, size and times): one that another IDE saved
// since is left as it is, the save reports it, and this IDE writes that session no more (its
// copy in memory lacks the other one's messages, and two conversations cannot be interleaved
// soundly: a tool call and its results would be pulled apart). A session unchanged here since
// this IDE's last save is read again instead before the user adds to it, so two windows that
// take turns in one chat both go on with all of it. A new session whose name another IDE took
// meanwhile gets a name of its own at the next save.
//
// The chat panel saves through saveLater: the sessions are copied as they stand (the message
// objects, not their text), and one writer thread builds the files' text and writes them, one
// save after the other in the order they were asked for, so a later save never overtakes an
// earlier one and the index and session files on disk stay as consistent as a save made in
// place leaves them. A session whose copy is the same as its last save's, and an index whose
// text is, are not written again. A read (a listing, a session's messages) first waits for the
// writes asked for so far, and so does the exit of the IDE, each for a bounded time.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/collections/List.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonFields.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/chat/ChatSession.h"

namespace RiDir {

class ChatSessionStore : public Vx::Lang::Object {
    VX_OBJECT(ChatSessionStore, "RiDir.ChatSessionStore", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using SessionList = Vx::Collections::List<Vx::Ref<ChatSession>>;
    using MessageList = ChatSession::MessageList;

    static constexpr int32_t partSize = 20;

    // The open workspace's ".dovra" folder and the paths under it; "" with no workspace open.
    static StringRef dovraDir();
    static StringRef sessionsDir();
    static StringRef indexPath();
    static StringRef legacyPath();
    static StringRef joinPath(const StringRef& a, const StringRef& b);
    // The session's own sessions folder, or the open workspace's for a session never stored.
    static StringRef folderOf(const Vx::Ref<ChatSession>& session);

    // The sessions of the index (after converting a legacy file), without their messages.
    static Vx::Ref<SessionList> loadIndex();
    // Reads the session file once; tops a short tail up with the newest part.
    static void loadMessages(const Vx::Ref<ChatSession>& session);
    // When another IDE saved the session's file since this one read or wrote it, and nothing
    // changed the session here since, reads the file again, its settings too. Only a file read
    // whole replaces the session's messages: one that is not (damaged, empty, no file at all) is
    // left as it is, and the session keeps its messages, takes in its older parts and moves to a
    // file of its own at the next save. True when the session's messages changed.
    static bool readAgainIfSavedElsewhere(const Vx::Ref<ChatSession>& session);
    // Puts the newest part not yet in memory in front of the messages; false when none was read.
    static bool loadOlderPart(const Vx::Ref<ChatSession>& session);
    static bool hasOlderParts(const Vx::Ref<ChatSession>& session);
    // Writes every loaded session, then the index, after the writes asked for before. Failures
    // raise.
    static void save(const Vx::Ref<SessionList>& sessions);
    static void saveSession(const Vx::Ref<ChatSession>& session);
    static void saveIndex(const Vx::Ref<SessionList>& sessions);

    // What save and saveSession write, written by the writer thread; the call returns once the
    // sessions are copied. `done` runs on the main thread after the writes, with null or the
    // reason the save failed.
    using Done = Vx::Lang::Function<void(const StringRef& failure)>;
    static void saveLater(const Vx::Ref<SessionList>& sessions, Done done);
    static void saveSessionLater(const Vx::Ref<ChatSession>& session, Done done);
    // Waits until every save asked for so far is written, at most timeoutMs; false when some
    // is still being written then.
    static bool waitForWrites(int64_t timeoutMs);
    // How long a read and the exit of the IDE wait for the writes, and how long a write waits
    // for another IDE's write in the same sessions folder.
    static inline int64_t writeWaitMs = 20000;
    static inline int64_t lockWaitMs = 10000;
    // Whether a session of the list, or the open workspace's index, failed to be written and
    // has not been written since (sessions another IDE saved meanwhile are not counted: this
    // IDE no longer writes them).
    static bool hasUnwritten(const Vx::Ref<SessionList>& sessions);
    // The writer's thread type (a worker of the task scheduler).
    static int32_t writerThread;

    // Each takes what it can of the object; a value of the wrong kind keeps its default.
    static void readMessagesInto(const Vx::Json::JsonFields& object, const Vx::Ref<ChatSession>& session);
    static Vx::Ref<ChatSession> newSessionWithMetadata(const Vx::Json::JsonFields& object);
    static Vx::Ref<ChatSession> sessionFromIndexJson(const Vx::Json::JsonFields& object);
    static Vx::Ref<ChatSession> sessionFromJson(const Vx::Json::JsonFields& object);
    static Vx::Ref<Vx::Json::JsonObject> sessionToJson(const Vx::Ref<ChatSession>& session);
    static Vx::Ref<Vx::Json::JsonObject> sessionToIndexJson(const Vx::Ref<ChatSession>& session);
    static Vx::Ref<Vx::Json::JsonArray> messagesToJson(const Vx::Ref<MessageList>& messages, int32_t from, int32_t to);

    // File names.
    static StringRef sanitize(const StringRef& text);
    static StringRef deriveFileName(const StringRef& id, const StringRef& folder);
    static StringRef partFileName(const StringRef& fileName, int32_t k);
    static StringRef partPath(const Vx::Ref<ChatSession>& session, int32_t k);
    static int32_t countParts(const Vx::Ref<ChatSession>& session);
    // For a session file without a part count: the parts on disk that come before its messages,
    // leaving out the newest ones when the file's messages begin with theirs.
    static int32_t partsBefore(const Vx::Ref<ChatSession>& session, const Vx::Ref<Vx::Json::JsonObject>& object,
                               int32_t partFiles);
    static void rollIntoParts(const Vx::Ref<ChatSession>& session);
    // Removes the part files (and their writers' temporary files) past the session's count.
    static void dropPartsAfter(const Vx::Ref<ChatSession>& session);

    // The compact JSON text re-indented with two spaces per level.
    static StringRef prettyPrintJson(const StringRef& compact);
    static void migrateIfNeeded();

private:
    struct Plan;
    // Copies what a save writes (the loaded sessions of the list, the one session, the index of
    // the list; each may be null) and marks the sessions as written; null for nothing to write.
    static std::shared_ptr<Plan> plan(const Vx::Ref<SessionList>& sessions, const Vx::Ref<ChatSession>& only,
                                      const Vx::Ref<SessionList>& indexOf);
    // Writes what it can of the plan and notes how each file went; raises the first failure,
    // or, after everything else, that sessions were left to the IDE that saved them.
    static void write(Plan& plan);
    // Hands the plan to the writer thread; `done` hears how it went, on the main thread.
    static void writeLater(const std::shared_ptr<Plan>& plan, Done done);
    // Writes the plan of these in the calling thread, after the writes asked for before.
    static void writeNow(const Vx::Ref<SessionList>& sessions, const Vx::Ref<ChatSession>& only,
                         const Vx::Ref<SessionList>& indexOf);
    // On the main thread once the plan is written; what failed is written whole by the next
    // save. The sessions another IDE saved meanwhile move to files of their own: those are
    // returned (null for none), for the caller to write at once.
    static Vx::Ref<SessionList> finish(const Plan& plan);
    // Under the sessions folder's lock: 0 when written, else why it was not (another IDE
    // saved that file since this one read or wrote it, or took the name of a new session).
    static int32_t writeCopy(const Vx::Ref<ChatSession>& copy);
    static void writeIndex(Plan& plan);
    static void ensureDir(const StringRef& path);
    static void appendIndentTo(std::string& out, int32_t depth);
    // `opened`, when given, gets the status of the file read.
    static Vx::Ref<Vx::Json::JsonObject> readObject(const StringRef& path, bool& emptyText, struct stat* opened = nullptr);
    static void addUnlistedSessions(const Vx::Ref<SessionList>& sessions);
    // Reads the session file as loadMessages does, and the settings it stores when asked;
    // whether the file was taken whole (or is not there). One that was not is marked unreadable.
    static bool readSessionFile(const Vx::Ref<ChatSession>& session, bool withSettings);
    static void writeJson(const StringRef& path, const Vx::Ref<Vx::Json::JsonObject>& object);
};

}  // namespace RiDir
