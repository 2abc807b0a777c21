// Vx::Json::JsonFileReading: one reading of a configuration or state file that people may edit,
// taken as far as it can be, and never given up unsaid.
//
// The file is read and parsed once (a comma left before a closing bracket is taken as the end
// of its container); its root is handed out through the tolerant views of JsonFields, which
// note every value they cannot take. Nothing at the path is nothing to say. Anything else the
// reading could not take whole (text that is no JSON, a root of another kind, an empty file, a
// folder or something unreadable in the file's place, values of the wrong kind) is told once
// per run through the notice handler, naming the file and the values, and, for a file the
// program writes back (Written::Back), what was there is kept beside it first, as
// "<name>.bad-<yyyymmdd-hhmmss>", mode 0600, before any save can replace it: a copy of the text,
// unless a copy beside it already holds the very same bytes (the same damage read again at the
// next start), or, for a folder in the file's place, the folder itself, moved aside so that a
// save can write the file.
//
// Notices go to the log ("[config] ...") and to the handler the program sets (the IDE shows them
// in its window); those given before there is a handler wait for it. A notice is given once per run: the same file read again
// with the same faults says nothing new. Readings run on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/json/JsonFields.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"

namespace Vx::Json {

class JsonFileReading {
public:
    // Whether the program writes the file back, so that what it could not take must be kept.
    enum class Written { Back, Never };
    using NoticeHandler = Lang::Function<void(const Ref<Lang::String>&)>;

    // The file at the path, as a plain open finds it.
    JsonFileReading(const Ref<Lang::String>& path, Written written);
    // The text of the file at the path, read by the caller, who had checks of its own to make
    // on the way (whose file it is, its mode); kept beside as the plain path has it.
    JsonFileReading(const Ref<Lang::String>& path, const std::string& bytes, Written written);
    // The file at the path beneath the folder (a path as a plain open takes it, which must lie
    // beneath it): read, and kept beside, without leaving the folder.
    JsonFileReading(const Ref<IO::ConfinedFolder>& folder, const Ref<Lang::String>& path, Written written);
    // The same for the text the caller read beneath the folder (with its own look at the file).
    JsonFileReading(const Ref<IO::ConfinedFolder>& folder, const Ref<Lang::String>& path, const std::string& bytes,
                    Written written);
    // Ends the reading as finish does, when the caller did not.
    ~JsonFileReading();
    JsonFileReading(const JsonFileReading&) = delete;
    JsonFileReading& operator=(const JsonFileReading&) = delete;

    // Whether a document was read and parsed.
    bool parsed() const noexcept { return state_ == State::Read; }
    // The root as an object, or as a list: nothing (and the file not taken) for a root of the
    // other kind or no document.
    JsonFields root();
    JsonItems rootItems();
    JsonReadFaults& faults() noexcept { return faults_; }
    const Ref<Lang::String>& path() const noexcept { return path_; }

    // Keeps what could not be taken and gives the notice (once per run); the notice's text, ""
    // when there was nothing to say. Only the first call does anything.
    Ref<Lang::String> finish() noexcept;

    // Where notices go from now on, the waiting ones first; null keeps them waiting.
    static void setNoticeHandler(NoticeHandler handler);
    // Forgets which notices were given and drops the waiting ones (for tests).
    static void forgetNotices();

private:
    enum class State { Missing, Empty, Folder, Unreadable, NotJson, WrongRoot, Read };

    void readPlain();
    void readBeneath();
    // Where the path lies beneath the folder; false (the file unreadable) when it leads out.
    bool placeBeneath();
    void parse(const std::string& bytes);
    // The copy's name beside the file: one holding the same bytes, or a new one made now; ""
    // with why_ set when none could be made.
    std::string keepCopy();
    std::string moveFolderAside();
    std::string compose(const std::string& kept) const;
    static void give(const std::string& text);

    Ref<Lang::String> path_;
    Ref<IO::ConfinedFolder> folder_;
    std::string relative_;  // beneath folder_
    Written written_;
    State state_ = State::Missing;
    std::string bytes_;
    std::string reason_;  // why the file could not be read or parsed
    std::string why_;     // why no copy could be kept
    int32_t trailingCommas_ = 0;
    bool objectRoot_ = true;
    Ref<JsonValue> document_;
    JsonReadFaults faults_;
    bool finished_ = false;
};

}  // namespace Vx::Json
