/*
 * Reads a file once, sorts the outcome into a State, and at the end reports what was not taken. A
 * constructor loads the bytes and parse sets the state; root or rootItems then hands out views
 * that fill faults_ as the caller reads. finish comes last: it keeps a copy or moves a folder
 * aside, composes the text from the state and the faults, and passes it to give. The caller must
 * be done reading values before finish and must not save the file until after it. Notices are
 * shared by all readings of the process, behind one mutex.
 */
#include "foundation/json/JsonFileReading.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/IndexOutOfBoundsException.h"
#include "foundation/lang/LogLine.h"
#include "foundation/util/TextParser.h"

namespace Vx::Json {

using Lang::String;

namespace {

// Used both to name new copies and to recognise old ones, so a change here makes keepCopy miss the
// copies already on disk.
constexpr char copyMark[] = ".bad-";
// Two copies made in the same second get a counter; past this the folder is full of them.
constexpr int maxCopyNames = 100;

// What all readings share; lock guards the other three members. given holds every text told so far
// and drops repeats, while waiting holds the texts told before a handler was set.
struct Notices {
    std::mutex lock;
    std::set<std::string> given;
    std::vector<std::string> waiting;
    JsonFileReading::NoticeHandler handler;
};

// Made on first use and not destroyed, so a reading that ends while the process shuts down still
// finds the mutex and the sets alive.
Notices& notices() {
    static Notices* all = new Notices();
    return *all;
}

// "a.json" gives ".", "/a.json" gives "/", and "/x/a.json" gives "/x".
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stamp() {
    // The zeros stand if the local time cannot be worked out, so a copy's name still has its usual
    // shape.
    char text[32] = "00000000-000000";
    time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local)) strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// The names a copy of the file may take, in the order they are tried.
std::string candidate(const std::string& name, const std::string& when, int n) {
    std::string base = name + copyMark + when;
    // The first try has no counter and the second ends in "-2": n = 1 gives base + "-2", n = 2
    // gives base + "-3".
    return n == 0 ? base : base + "-" + std::to_string(n + 1);
}

bool isCopyName(const std::string& entry, const std::string& name) {
    std::string prefix = name + copyMark;
    // Something must follow the mark, but its form is not checked: a file the user named this way
    // counts as a copy too, if its bytes match.
    return entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0;
}

const char* kindName(const Ref<JsonValue>& value) {
    switch (value ? value->getType() : 0) {
        case JsonValueType::STRING: return "a text";
        case JsonValueType::NUMBER: return "a number";
        case JsonValueType::BOOL: return "true or false";
        case JsonValueType::NULL_: return "null";
        case JsonValueType::OBJECT: return "an object";
        case JsonValueType::ARRAY: return "a list";
        default: return "nothing";
    }
}

}  // namespace

JsonFileReading::JsonFileReading(const Ref<String>& path, Written written)
    : path_(path ? path : String::empty()), written_(written) {
    readPlain();
}

JsonFileReading::JsonFileReading(const Ref<String>& path, const std::string& bytes, Written written)
    : path_(path ? path : String::empty()), written_(written) {
    parse(bytes);
}

JsonFileReading::JsonFileReading(const Ref<IO::ConfinedFolder>& folder, const Ref<String>& path, Written written)
    : path_(path ? path : String::empty()), folder_(folder), written_(written) {
    readBeneath();
}

JsonFileReading::JsonFileReading(const Ref<IO::ConfinedFolder>& folder, const Ref<String>& path,
                                 const std::string& bytes, Written written)
    : path_(path ? path : String::empty()), folder_(folder), written_(written) {
    if (placeBeneath()) parse(bytes);
}

// finish is noexcept, so nothing can escape from here. The views point into faults_, so they must
// not be used after this.
JsonFileReading::~JsonFileReading() { finish(); }

bool JsonFileReading::placeBeneath() {
    // Fills relative_, which the reads and copies beneath the folder go by. A missing folder_ is
    // treated like a path that leads outside it.
    if (folder_ && folder_->relativeOfNamed(path_->view(), relative_)) return true;
    reason_ = IO::ConfinedFolder::describe(IO::ConfinedFolder::outside)->toStdString();
    state_ = State::Unreadable;
    return false;
}

void JsonFileReading::readPlain() {
    std::string path = path_->toStdString();
    IO::ConfinedFolder::Descriptor file;
    int error = IO::ConfinedFolder::openFileAnywhere(path, file);
    std::string bytes;
    if (error == 0) error = IO::ConfinedFolder::readAll(file.get(), bytes);
    // The state stays Missing, which finish passes over in silence. ENOTDIR belongs here because a
    // path that runs through a plain file has nothing at its end.
    if (error == ENOENT || error == ENOTDIR) return;
    if (error == EISDIR) {
        state_ = State::Folder;
        return;
    }
    // EINVAL is read as "not a regular file". The second look only finds better words for the
    // notice; if the entry is gone by then, the general ones serve.
    if (error == EINVAL) {
        struct stat st {};
        reason_ = ::stat(path.c_str(), &st) == 0 ? IO::File::notRegularReason(IO::File::kindOfMode(st.st_mode))
                                                  : "it is not a regular file";
        state_ = State::Unreadable;
        return;
    }
    if (error != 0) {
        reason_ = std::strerror(error);
        state_ = State::Unreadable;
        return;
    }
    parse(bytes);
}

void JsonFileReading::readBeneath() {
    if (!placeBeneath()) return;
    std::string bytes;
    int error = folder_->readBytes(relative_, bytes);
    if (error == ENOENT || error == ENOTDIR) return;
    if (error == EISDIR) {
        state_ = State::Folder;
        return;
    }
    if (error != 0) {
        reason_ = error == EINVAL ? "it is not a regular file" : IO::ConfinedFolder::describe(error)->toStdString();
        state_ = State::Unreadable;
        return;
    }
    parse(bytes);
}

void JsonFileReading::parse(const std::string& bytes) {
    // Kept before parsing, because keepCopy needs the exact bytes when the parser fails as well.
    bytes_ = bytes;
    // Only a file of zero bytes is Empty; one that holds just blanks goes on to the parser.
    if (bytes.empty()) {
        state_ = State::Empty;
        return;
    }
    try {
        JsonParser parser(make<Util::Parsers::Text::TextParser>(String::fromUtf8(bytes)));
        // Must be set before parse runs; the count of commas passed over is read after it, and any
        // count above zero leads to a notice.
        parser.acceptTrailingCommas = true;
        document_ = parser.parse();
        trailingCommas_ = parser.trailingCommas;
        state_ = State::Read;
        // The parser takes any bare word for a number; at the top that is text that is no JSON
        // (a merge's conflict marks, a line of notes).
        if (document_ && document_->isNumber()) {
            // Only the first character is looked at: "<<<<<<< HEAD" becomes NotJson, while a
            // document of "-5" stays Read and is turned down later by root as a wrong root.
            std::string_view word = document_->toString()->view();
            if (word.empty() || (word[0] != '-' && (word[0] < '0' || word[0] > '9'))) {
                reason_ = "it does not begin with a JSON value";
                state_ = State::NotJson;
            }
        }
    } catch (Raised<Lang::IndexOutOfBoundsException>&) {
        // The scanner's own words for running out of text.
        reason_ = "the text ends before the JSON does";
        state_ = State::NotJson;
    } catch (Raised<Lang::Exception>& e) {
        const Ref<String>& message = e.message();
        reason_ = message ? message->toStdString() : std::string();
        state_ = State::NotJson;
    }
}

JsonFields JsonFileReading::root() {
    if (state_ != State::Read) return JsonFields();
    // The first call settles which kind of root is wanted. After a mismatch the state is
    // WrongRoot, so parsed answers false and a later rootItems gives nothing, even for a list.
    // objectRoot_ remembers what was asked for, for the notice.
    if (!document_ || !document_->isObject()) {
        objectRoot_ = true;
        state_ = State::WrongRoot;
        return JsonFields();
    }
    return JsonFields(document_->asObject(), faults_);
}

JsonItems JsonFileReading::rootItems() {
    if (state_ != State::Read) return JsonItems();
    if (!document_ || !document_->isArray()) {
        objectRoot_ = false;
        state_ = State::WrongRoot;
        return JsonItems();
    }
    // The empty place makes the entries "[0]", "[1]" and so on in the notice.
    return JsonItems(document_->asArray(), faults_, std::string());
}

// Looks first for a copy with the same bytes, then tries new names. With a folder_ the work is
// done on relative_, but the name returned is built from the path the caller gave, since that is
// what the user reads.
std::string JsonFileReading::keepCopy() {
    const std::string shown = path_->toStdString();
    const std::string name = nameOf(folder_ ? relative_ : shown);
    const std::string dir = folderOf(folder_ ? relative_ : shown);
    // The same damage read again (the next start, another reader) is kept once.
    std::vector<std::string> names;
    int listed = 0;
    if (folder_) {
        listed = folder_->list(dir, names);
    } else if (DIR* listing = opendir(dir.c_str())) {
        while (dirent* entry = readdir(listing)) names.emplace_back(entry->d_name);
        closedir(listing);
    } else {
        listed = errno;
    }
    // A folder that cannot be listed ends the attempt, as it cannot be told whether the same bytes
    // are already kept there.
    if (listed != 0) {
        why_ = folder_ ? IO::ConfinedFolder::describe(listed)->toStdString() : std::strerror(listed);
        return "";
    }
    for (const std::string& entry : names) {
        if (!isCopyName(entry, name)) continue;
        std::string there = dir + "/" + entry, held;
        IO::ConfinedFolder::Descriptor file;
        int error = folder_ ? folder_->readBytes(there, held, static_cast<int64_t>(bytes_.size()) + 1)
                            : IO::ConfinedFolder::openFileAnywhere(there, file);
        if (!folder_ && error == 0) error = IO::ConfinedFolder::readAll(file.get(), held, static_cast<int64_t>(bytes_.size()) + 1);
        // A candidate that fails to read is passed over like one with other bytes; neither stops a
        // new copy from being made.
        if (error == 0 && held == bytes_) return folderOf(shown) + "/" + entry;
    }
    const std::string when = stamp();
    try {
        for (int n = 0; n < maxCopyNames; n++) {
            std::string copy = candidate(name, when, n);
            std::string place = dir + "/" + copy;
            struct stat st {};
            // Only a clear ENOENT frees a name. The last link is not followed, so a dangling
            // symlink counts as taken, and so does a name whose status cannot be read.
            bool taken = folder_ ? folder_->status(place, st, IO::ConfinedFolder::LastLink::Keep) != ENOENT
                                 : lstat(place.c_str(), &st) == 0 || errno != ENOENT;
            if (taken) continue;
            Ref<IO::AtomicFileWriter> writer = folder_ ? make<IO::AtomicFileWriter>(folder_, String::fromUtf8(place))
                                                       : make<IO::AtomicFileWriter>(String::fromUtf8(place));
            // The user's text, kept for the user alone: it may hold what a secret file holds.
            writer->setMode(0600);
            auto block = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(bytes_.size()));
            // An empty file comes this way too and gets an empty copy; memcpy is skipped because
            // there is nothing to point it at.
            if (!bytes_.empty()) std::memcpy(block->data(), bytes_.data(), bytes_.size());
            writer->write(*block, 0, block->length());
            // The look above does not reserve the name, so the commit has the last word: when it
            // answers false, the loop goes on to the next name with a new writer.
            if (writer->commitAsNew(copy)) return folderOf(shown) + "/" + copy;
        }
        why_ = "every name for it is taken";
    } catch (Raised<Lang::Exception>& e) {
        const Ref<String>& message = e.message();
        why_ = message ? message->toStdString() : std::string("it could not be written");
    }
    return "";
}

std::string JsonFileReading::moveFolderAside() {
    const std::string shown = path_->toStdString();
    if (folder_) {
        why_ = "a folder beneath the workspace is not moved";
        return "";
    }
    const std::string when = stamp();
    for (int n = 0; n < maxCopyNames; n++) {
        std::string aside = folderOf(shown) + "/" + candidate(nameOf(shown), when, n);
        // RENAME_NOREPLACE makes the test for a free name and the move one step, so nothing that
        // appears there meanwhile is overwritten. EEXIST leads to the next name; any other error
        // would meet each name alike and ends the loop.
        if (renameat2(AT_FDCWD, shown.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) {
            why_ = std::strerror(errno);
            return "";
        }
    }
    why_ = "every name for it is taken";
    return "";
}

// Puts the notice together: first what was wrong, then, for a file that is written back, what
// became of the old content. An empty kept means that keeping it failed, and why_ says how, so
// this must run after keepCopy or moveFolderAside.
std::string JsonFileReading::compose(const std::string& kept) const {
    const std::string file = path_->toStdString();
    std::string text;
    switch (state_) {
        case State::Missing: return "";
        case State::Empty: text = file + " is empty, so the defaults are used for all of it."; break;
        case State::Folder: text = file + " is a folder, not a file, so the defaults are used for all of it."; break;
        case State::Unreadable: text = file + " cannot be read (" + reason_ + "), so the defaults are used for all of it."; break;
        case State::NotJson:
            text = file + " is not valid JSON (" + reason_ + "), so the defaults are used for all of it.";
            break;
        case State::WrongRoot:
            text = file + " holds " + kindName(document_) + " where " + (objectRoot_ ? "an object" : "a list") +
                   " belongs, so the defaults are used for all of it.";
            break;
        case State::Read:
            if (trailingCommas_ > 0)
                text = file + " has a comma before a closing bracket, which JSON does not allow; it was read as if "
                              "the comma were not there.";
            // Both sentences can apply to one reading. The file is named again only if the comma
            // sentence has not already done so.
            if (!faults_.empty())
                text += (text.empty() ? file + ": " : std::string(" ")) +
                        "these values could not be taken, and their defaults are used instead: " + faults_.describe() +
                        ".";
            if (text.empty()) return "";
            break;
    }
    // An unreadable file gets no such sentence, as finish does not try to keep one.
    if (written_ == Written::Back && state_ != State::Unreadable) {
        if (state_ == State::Folder)
            text += kept.empty() ? " It could not be moved aside (" + why_ + "), so nothing can be saved there."
                                 : " The folder was moved to " + kept + ", so that the file can be saved.";
        else if (!kept.empty())
            text += " The file as it was is kept as " + kept + "; the next save replaces it.";
        else
            text += " No copy of it could be kept (" + why_ + "): the next save replaces it.";
    }
    return text;
}

Ref<String> JsonFileReading::finish() noexcept {
    if (finished_) return String::empty();
    // Set before the work, so the destructor does not repeat it after an explicit call, even one
    // that failed halfway.
    finished_ = true;
    try {
        // A comma passed over is enough to make the reading not whole, although every value was
        // taken: the next save would write the text without it.
        bool whole = state_ == State::Missing || (state_ == State::Read && faults_.empty() && trailingCommas_ == 0);
        if (whole) return String::empty();
        std::string kept;
        if (written_ == Written::Back) {
            if (state_ == State::Folder)
                kept = moveFolderAside();
            else if (state_ != State::Unreadable)
                kept = keepCopy();
        }
        std::string text = compose(kept);
        if (!text.empty()) give(text);
        // The text is returned even when give drops it as already told, so the caller can still
        // show it.
        return String::fromUtf8(text);
    } catch (...) {
        // A notice that cannot even be put together leaves the reading as it was read.
        return String::empty();
    }
}

void JsonFileReading::give(const std::string& text) {
    Notices& all = notices();
    NoticeHandler handler;
    {
        std::lock_guard<std::mutex> guard(all.lock);
        // The text names the kept copy, and keepCopy returns an existing one for the same bytes,
        // so reading the same damage again yields the same text and stops here.
        if (!all.given.insert(text).second) return;
        Lang::LogLine::print("[config] " + text);
        if (!all.handler) {
            all.waiting.push_back(text);
            return;
        }
        // Copied under the lock and called after it is released. A handler that ends another
        // reading or calls setNoticeHandler would otherwise lock the same mutex twice and hang.
        handler = all.handler;
    }
    handler(String::fromUtf8(text));
}

void JsonFileReading::setNoticeHandler(NoticeHandler handler) {
    Notices& all = notices();
    std::vector<std::string> waiting;
    {
        std::lock_guard<std::mutex> guard(all.lock);
        all.handler = handler;
        if (!handler) return;
        // The swap empties the shared list under the lock, so each waiting text is handed over
        // once; the handler runs below with the lock released, as in give.
        waiting.swap(all.waiting);
    }
    for (const std::string& text : waiting) handler(String::fromUtf8(text));
}

void JsonFileReading::forgetNotices() {
    Notices& all = notices();
    std::lock_guard<std::mutex> guard(all.lock);
    // The handler stays set; only the memory of past texts goes, so the same text can be given
    // again.
    all.given.clear();
    all.waiting.clear();
}

}  // namespace Vx::Json
