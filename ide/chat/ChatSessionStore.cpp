#include "ide/chat/ChatSessionStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonFileReading.h"
#include "foundation/json/JsonParser.h"
#include "foundation/json/JsonValueType.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "foundation/threading/Thread.h"
#include "ide/apps/IdeTasks.h"
#include "ide/settings/Settings.h"
#include "ide/settings/WholeNumber.h"
#include "ide/workspace/WorkspaceFiles.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonFields;
using Vx::Json::JsonFileReading;
using Vx::Json::JsonItems;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using Modules::ChatGpt::ChatMessage;
using Modules::ChatGpt::ToolCall;
using StringRef = ChatSessionStore::StringRef;

namespace {

// The workspace whose ".dovra" folder holds the path: the text before its last ".dovra" part.
StringRef workspaceOf(const StringRef& path) {
    if (String::isNullOrEmpty(path)) return nullptr;
    std::string_view p = path->view();
    size_t at = p.rfind(".dovra");
    while (at != std::string_view::npos) {
        bool starts = at == 0 || p[at - 1] == '/' || p[at - 1] == ':';
        bool ends = at + 6 == p.size() || p[at + 6] == '/';
        if (starts && ends) return at == 0 ? VX_STR(".") : String::fromUtf8(p.substr(0, at));
        if (at == 0) break;
        at = p.rfind(".dovra", at - 1);
    }
    return nullptr;
}

// The files of the workspace that holds the path, read and written beneath it; raises when
// there is none or it cannot be opened.
Ref<WorkspaceFiles> filesFor(const StringRef& path) {
    VX_FRAME();
    StringRef workspace = workspaceOf(path);
    if (!workspace) VX_FAIL(String::concat({path ? path.get() : String::empty().get(), VX_STR(": not in a workspace's .dovra folder").get()}));
    return make<WorkspaceFiles>(workspace);
}

bool isStoredFile(const StringRef& path) {
    if (String::isNullOrEmpty(path)) return false;
    try {
        return filesFor(path)->isFile(path);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

bool isThere(const StringRef& path) {
    try {
        return filesFor(path)->exists(path);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

// The member as a text; "" when it is absent or no text (noted in the reading).
StringRef textOf(const JsonFields& fields, const char* key) {
    StringRef value = String::empty();
    fields.readString(String::fromUtf8(key), value);
    return value;
}

void readCount(const JsonFields& fields, const char* key, int32_t& field) {
    WholeNumber::readClamped(fields, String::fromUtf8(key), INT32_MIN, INT32_MAX, field);
}

// What a notice says of a session file that was not taken whole: nothing is written over it.
constexpr char leftAsItIs[] =
    "Dovra leaves that file as it is and keeps the chat, as far as this window holds it, in a file of its own beside it";

// One reading of a stored file beneath its workspace (raises when there is none): what it could
// not take is told once. `opened`, when given, gets the status of the file that was read, none
// (st_ino 0) when it could not be.
std::unique_ptr<JsonFileReading> readStored(const StringRef& path, JsonFileReading::Written written,
                                            struct stat* opened = nullptr) {
    VX_FRAME();
    Ref<WorkspaceFiles> files = filesFor(path);
    std::string bytes;
    struct stat read {};
    try {
        bytes = files->readBytes(path, &read);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A reading of its own finds the reason, to tell it.
        return std::make_unique<JsonFileReading>(files->getFolder(), path, written);
    }
    if (opened) *opened = read;
    return std::make_unique<JsonFileReading>(files->getFolder(), path, bytes, written);
}

// Whether the reading took the file whole: a document of the right kind, every value taken.
bool takenWhole(JsonFileReading& reading) { return reading.parsed() && reading.faults().empty(); }

// A part file's name: "<stem>.pNNNN.json".
bool isPartFileName(const std::string& name) {
    size_t dot = name.rfind(".p", name.size() >= 5 ? name.size() - 5 : 0);
    if (dot == std::string::npos || name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) return false;
    std::string digits = name.substr(dot + 2, name.size() - 5 - dot - 2);
    if (digits.size() < 4) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

// What a session file was when this IDE last read or wrote it: another program's replace
// makes a new inode, and a write in place moves the size or the times. `there` false: no
// file; `named` marks a name this IDE gave a new session, not yet written.
struct Stamp {
    bool there = false;
    bool named = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool sameFile(const Stamp& other) const {
        return there == other.there && device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};

Stamp stampOf(const struct stat& st) {
    Stamp stamp;
    stamp.there = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

// The writes asked for and not yet done, and where a roll into parts stopped short: the session
// file's path and the parts on disk before it, which the next roll of that file starts from.
// `stamps` holds each session file as this IDE last read or wrote it (the main thread notes
// what it reads, the writer what it writes). Never torn down, as a writer still running at
// exit may use it.
struct WriterState {
    std::mutex lock;
    std::condition_variable idle;
    int32_t pending = 0;
    std::map<std::string, int32_t> partsOnDisk;
    std::map<std::string, Stamp> stamps;
};

WriterState& writerState() {
    static WriterState* state = new WriterState();
    return *state;
}

void noteStamp(const StringRef& path, const Stamp& stamp) {
    WriterState& state = writerState();
    std::lock_guard<std::mutex> hold(state.lock);
    state.stamps[path->toStdString()] = stamp;
}

// A file this IDE never read nor wrote is expected not to be there.
Stamp knownStamp(const StringRef& path) {
    WriterState& state = writerState();
    std::lock_guard<std::mutex> hold(state.lock);
    auto known = state.stamps.find(path->toStdString());
    return known == state.stamps.end() ? Stamp() : known->second;
}

// The path beneath the files' folder; raises for one outside it.
std::string beneath(const Ref<WorkspaceFiles>& files, const StringRef& path) {
    std::string relative;
    if (!files->getFolder()->relativeOfNamed(path->view(), relative))
        VX_FAIL(path + " leads outside " + String::fromUtf8(files->getFolder()->getGivenPath()) + ": it was not followed");
    return relative;
}

Stamp stampNow(const Ref<WorkspaceFiles>& files, const StringRef& path) {
    struct stat st {};
    int error = files->getFolder()->status(beneath(files, path), st);
    if (error == ENOENT) return Stamp();
    if (error != 0) Vx::IO::ConfinedFolder::fail(path, error);
    return stampOf(st);
}

// An exclusive flock on the sessions folder's own descriptor (nothing is added to the folder),
// held while a save looks at a file and replaces it, so that the writers of two IDEs on one
// workspace take turns. A lock another IDE holds longer than lockWaitMs fails the save.
class FolderLock {
public:
    FolderLock(const Ref<WorkspaceFiles>& files, const StringRef& dir) {
        VX_FRAME();
        int fd = files->getFolder()->open(beneath(files, dir), O_RDONLY | O_DIRECTORY);
        if (fd < 0) Vx::IO::ConfinedFolder::fail(dir, -fd);
        folder_ = Vx::IO::ConfinedFolder::Descriptor(fd);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ChatSessionStore::lockWaitMs);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) Vx::IO::ConfinedFolder::fail(dir, errno);
            if (std::chrono::steady_clock::now() >= until)
                VX_FAIL(dir + ": another Dovra has been writing its chats there for too long");
            Vx::Threading::Thread::sleep(5);
        }
    }

private:
    // Closing it lets the lock go.
    Vx::IO::ConfinedFolder::Descriptor folder_;
};

// A name the index may give a session file: one plain name in the sessions folder that is
// neither the index nor a part file. (A String's view ends at a NUL, so a shorter view means
// the name holds one.)
bool isSessionFileName(const StringRef& file) {
    if (!file) return false;
    std::string_view name = file->view();
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.size() == static_cast<size_t>(file->byteLength()) && name != "index.json" &&
           !isPartFileName(std::string(name));
}

// Main thread only: the compact text of the last save of each index, and the session files
// named in this run (a new session's file may still be waiting for the writer when the next
// new session is named).
std::map<std::string, std::string>& indexTexts() {
    static auto* texts = new std::map<std::string, std::string>();
    return *texts;
}

std::set<std::string>& namedFiles() {
    static auto* names = new std::set<std::string>();
    return *names;
}

// Main thread only: the session files, by sessions folder, that their sessions left because they
// could not be read whole, until an index without them is written.
std::map<std::string, std::set<std::string>>& leftFiles() {
    static auto* names = new std::map<std::string, std::set<std::string>>();
    return *names;
}

bool sameText(const StringRef& a, const StringRef& b) {
    if (a.get() == b.get()) return true;
    return a && b && a->equals(b.get());
}

Ref<ChatMessage> copyOf(const Ref<ChatMessage>& m) {
    auto copy = make<ChatMessage>(m->role, m->content);
    copy->toolCallId = m->toolCallId;
    copy->name = m->name;
    if (m->toolCalls) {
        copy->toolCalls = make<ChatMessage::ToolCallList>();
        for (int32_t c = 0; c < m->toolCalls->getSize(); c++) {
            Ref<ToolCall> call = m->toolCalls->get(c);
            copy->toolCalls->add(make<ToolCall>(call->id, call->name, call->argumentsJson));
        }
    }
    return copy;
}

bool sameMessage(const Ref<ChatMessage>& a, const Ref<ChatMessage>& b) {
    if (!sameText(a->role, b->role) || !sameText(a->content, b->content) || !sameText(a->toolCallId, b->toolCallId) ||
        !sameText(a->name, b->name) || !a->toolCalls != !b->toolCalls)
        return false;
    if (!a->toolCalls) return true;
    if (a->toolCalls->getSize() != b->toolCalls->getSize()) return false;
    for (int32_t c = 0; c < a->toolCalls->getSize(); c++) {
        Ref<ToolCall> x = a->toolCalls->get(c);
        Ref<ToolCall> y = b->toolCalls->get(c);
        if (!sameText(x->id, y->id) || !sameText(x->name, y->name) || !sameText(x->argumentsJson, y->argumentsJson)) return false;
    }
    return true;
}

// The session's stored fields and where it goes; its messages copied one by one when asked
// (the text is shared: strings do not change).
Ref<ChatSession> copyOf(const Ref<ChatSession>& s, bool withMessages) {
    auto copy = make<ChatSession>(s->id, s->name, s->provider, s->model);
    copy->messagesLoaded = s->messagesLoaded;
    copy->partCount = s->partCount;
    copy->loadedPartCount = s->loadedPartCount;
    copy->file = s->file;
    copy->agentMode = s->agentMode;
    copy->includeEditorContext = s->includeEditorContext;
    copy->contextSummary = s->contextSummary;
    copy->summarizedCount = s->summarizedCount;
    copy->charsPerTokenX100 = s->charsPerTokenX100;
    copy->lastPromptTokens = s->lastPromptTokens;
    copy->folder = s->folder;
    if (withMessages)
        for (int32_t i = 0; i < s->messages->getSize(); i++) copy->messages->add(copyOf(s->messages->get(i)));
    return copy;
}

// Whether a save of the copy writes what the earlier one did. The part counts are left out: they
// follow from the messages, and the writer's roll moves them.
bool sameSession(const Ref<ChatSession>& a, const Ref<ChatSession>& b) {
    if (!sameText(a->id, b->id) || !sameText(a->name, b->name) || !sameText(a->provider, b->provider) ||
        !sameText(a->model, b->model) || !sameText(a->file, b->file) || !sameText(a->folder, b->folder) ||
        !sameText(a->contextSummary, b->contextSummary) || a->agentMode != b->agentMode ||
        a->includeEditorContext != b->includeEditorContext || a->summarizedCount != b->summarizedCount ||
        a->charsPerTokenX100 != b->charsPerTokenX100 || a->lastPromptTokens != b->lastPromptTokens ||
        a->messages->getSize() != b->messages->getSize())
        return false;
    for (int32_t i = 0; i < a->messages->getSize(); i++)
        if (!sameMessage(a->messages->get(i), b->messages->get(i))) return false;
    return true;
}

}  // namespace

int32_t ChatSessionStore::writerThread = IdeTasks::CHAT_SESSIONS;

namespace {

// How the writer left a session file of a plan.
constexpr int32_t notWritten = -1;
constexpr int32_t writtenWhole = 0;
// Another IDE saved the file after this one last read or wrote it.
constexpr int32_t savedElsewhere = 1;
// The name this IDE gave a new session is another IDE's session file by now.
constexpr int32_t nameTaken = 2;

}  // namespace

// What one save writes, in this order: the sessions folder, the session files, the index.
struct ChatSessionStore::Plan {
    StringRef dir;
    std::vector<Ref<ChatSession>> copies;
    // The sessions the copies were taken from, touched on the main thread only.
    std::vector<Ref<ChatSession>> sessions;
    // What the writer did with each copy, read on the main thread once the plan is back.
    std::vector<int32_t> outcomes;
    StringRef indexPath;
    // The index entries of the list, and the list (main thread only).
    Ref<JsonArray> indexEntries;
    Ref<SessionList> indexList;
    // The files whose entry the index on disk keeps: sessions another IDE saved meanwhile.
    std::set<std::string> yielded;
    // The files of sessions that moved to a file of their own because they could not be read
    // whole: the index on disk does not keep their entries.
    std::set<std::string> left;
    bool indexWritten = false;
    // The session files this save named, kept from the next new session until it is written.
    std::vector<std::string> named;
};

StringRef ChatSessionStore::joinPath(const StringRef& a, const StringRef& b) {
    if (String::isNullOrEmpty(a)) return b;
    if (a->endsWith(VX_STR("/")) || a->endsWith(VX_STR(":"))) return String::concat({a.get(), b.get()});
    return String::concat({a.get(), VX_STR("/").get(), b.get()});
}

StringRef ChatSessionStore::dovraDir() {
    Ref<Settings> settings = Settings::current;
    if (!settings || String::isNullOrEmpty(settings->workspaceFolder)) return String::empty();
    return joinPath(settings->workspaceFolder, VX_STR(".dovra"));
}

StringRef ChatSessionStore::sessionsDir() {
    StringRef dovra = dovraDir();
    return dovra->isEmpty() ? dovra : joinPath(dovra, VX_STR("ai-sessions"));
}

StringRef ChatSessionStore::folderOf(const Ref<ChatSession>& session) {
    return session && !String::isNullOrEmpty(session->folder) ? session->folder : sessionsDir();
}

StringRef ChatSessionStore::indexPath() {
    StringRef dir = sessionsDir();
    return dir->isEmpty() ? dir : joinPath(dir, VX_STR("index.json"));
}

StringRef ChatSessionStore::legacyPath() {
    StringRef dovra = dovraDir();
    return dovra->isEmpty() ? dovra : joinPath(dovra, VX_STR("ai-sessions.json"));
}

Ref<JsonObject> ChatSessionStore::readObject(const StringRef& path, bool& emptyText, struct stat* opened) {
    VX_FRAME();
    Ref<String> text = filesFor(path)->readText(path, opened);
    emptyText = String::isNullOrEmpty(text);
    if (emptyText) return nullptr;
    Vx::Json::JsonParser parser(make<Vx::Util::Parsers::Text::TextParser>(text));
    Ref<Vx::Json::JsonValue> root = parser.parse();
    return root && root->isObject() ? root->asObject() : nullptr;
}

void ChatSessionStore::readMessagesInto(const JsonFields& object, const Ref<ChatSession>& session) {
    JsonItems list = object.items(VX_STR("messages"));
    for (int32_t i = 0; i < list.size(); i++) {
        JsonFields item = list.fields(i);
        if (!item.present()) continue;
        Ref<String> role = textOf(item, "role");
        if (role->isEmpty()) continue;
        auto message = make<ChatMessage>(role, textOf(item, "content"));
        message->toolCallId = textOf(item, "toolCallId");
        message->name = textOf(item, "name");
        JsonItems calls = item.items(VX_STR("toolCalls"));
        if (calls.present()) {
            message->toolCalls = make<ChatMessage::ToolCallList>();
            for (int32_t c = 0; c < calls.size(); c++) {
                JsonFields call = calls.fields(c);
                if (call.present())
                    message->toolCalls->add(make<ToolCall>(textOf(call, "id"), textOf(call, "name"), textOf(call, "argumentsJson")));
            }
        }
        session->messages->add(message);
    }
}

Ref<ChatSession> ChatSessionStore::newSessionWithMetadata(const JsonFields& object) {
    Ref<String> id = textOf(object, "id");
    Ref<String> name = textOf(object, "name");
    Ref<String> provider = textOf(object, "provider");
    Ref<String> model = textOf(object, "model");
    if (provider->isEmpty()) provider = VX_STR("openai");
    if (name->isEmpty()) name = VX_STR("Chat");
    auto session = make<ChatSession>(id, name, provider, model);
    object.readBool(VX_STR("agentMode"), session->agentMode);
    object.readBool(VX_STR("includeEditorContext"), session->includeEditorContext);
    session->contextSummary = textOf(object, "contextSummary");
    readCount(object, "lastPromptTokens", session->lastPromptTokens);
    readCount(object, "charsPerTokenX100", session->charsPerTokenX100);
    readCount(object, "summarizedCount", session->summarizedCount);
    return session;
}

Ref<ChatSession> ChatSessionStore::sessionFromIndexJson(const JsonFields& object) {
    Ref<ChatSession> session = newSessionWithMetadata(object);
    // The index comes with the workspace: a name that leaves the sessions folder, or names the
    // index or a part file, is not followed, and the session gets a file of its own at its
    // next save.
    Ref<String> file = textOf(object, "file");
    session->file = isSessionFileName(file) ? file : String::empty();
    session->messagesLoaded = false;
    return session;
}

Ref<ChatSession> ChatSessionStore::sessionFromJson(const JsonFields& object) {
    Ref<ChatSession> session = newSessionWithMetadata(object);
    readMessagesInto(object, session);
    return session;
}

namespace {

void putMetadata(const Ref<JsonObject>& out, const Ref<ChatSession>& s, bool withFile) {
    out->putString(VX_STR("id"), s->id ? s->id : String::empty());
    out->putString(VX_STR("name"), s->name ? s->name : String::empty());
    out->putString(VX_STR("provider"), s->provider ? s->provider : String::empty());
    out->putString(VX_STR("model"), s->model ? s->model : String::empty());
    if (withFile) out->putString(VX_STR("file"), s->file ? s->file : String::empty());
    out->putBool(VX_STR("agentMode"), s->agentMode);
    out->putBool(VX_STR("includeEditorContext"), s->includeEditorContext);
    out->putString(VX_STR("contextSummary"), s->contextSummary ? s->contextSummary : String::empty());
    out->putInt(VX_STR("summarizedCount"), s->summarizedCount);
    out->putInt(VX_STR("charsPerTokenX100"), s->charsPerTokenX100);
    out->putInt(VX_STR("lastPromptTokens"), s->lastPromptTokens);
}

}  // namespace

Ref<JsonArray> ChatSessionStore::messagesToJson(const Ref<MessageList>& messages, int32_t from, int32_t to) {
    auto list = make<JsonArray>();
    for (int32_t i = from; i < to; i++) {
        Ref<ChatMessage> m = messages->get(i);
        auto item = make<JsonObject>();
        item->putString(VX_STR("role"), m->role ? m->role : String::empty());
        item->putString(VX_STR("content"), m->content ? m->content : String::empty());
        if (!String::isNullOrEmpty(m->toolCallId)) item->putString(VX_STR("toolCallId"), m->toolCallId);
        if (!String::isNullOrEmpty(m->name)) item->putString(VX_STR("name"), m->name);
        if (m->toolCalls && m->toolCalls->getSize() > 0) {
            auto calls = make<JsonArray>();
            for (int32_t c = 0; c < m->toolCalls->getSize(); c++) {
                Ref<ToolCall> call = m->toolCalls->get(c);
                auto entry = make<JsonObject>();
                entry->putString(VX_STR("id"), call->id ? call->id : String::empty());
                entry->putString(VX_STR("name"), call->name ? call->name : String::empty());
                entry->putString(VX_STR("argumentsJson"), call->argumentsJson ? call->argumentsJson : String::empty());
                calls->addObject(entry);
            }
            item->putArray(VX_STR("toolCalls"), calls);
        }
        list->addObject(item);
    }
    return list;
}

Ref<JsonObject> ChatSessionStore::sessionToJson(const Ref<ChatSession>& session) {
    auto out = make<JsonObject>();
    putMetadata(out, session, false);
    int32_t size = session->messages->getSize();
    int32_t start = partSize * session->loadedPartCount;
    if (start < 0) start = 0;
    if (start > size) start = size;
    out->putArray(VX_STR("messages"), messagesToJson(session->messages, start, size));
    out->putInt(VX_STR("parts"), session->partCount);
    return out;
}

Ref<JsonObject> ChatSessionStore::sessionToIndexJson(const Ref<ChatSession>& session) {
    auto out = make<JsonObject>();
    putMetadata(out, session, true);
    return out;
}

StringRef ChatSessionStore::sanitize(const StringRef& text) {
    std::string out;
    bool lastDash = false;
    int32_t n = text ? text->length() : 0;
    for (int32_t i = 0; i < n; i++) {
        uint16_t c = text->characterAt(uint32_t(i));
        if (c >= 'A' && c <= 'Z') {
            out += char(c - 'A' + 'a');
            lastDash = false;
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += char(c);
            lastDash = false;
        } else if (!lastDash) {
            out += '-';
            lastDash = true;
        }
    }
    while (out.size() >= 2 && out.front() == '-') out.erase(0, 1);
    while (out.size() >= 2 && out.back() == '-') out.pop_back();
    if (out.size() > 40) out.resize(40);
    return String::fromUtf8(out);
}

StringRef ChatSessionStore::deriveFileName(const StringRef& id, const StringRef& folder) {
    Ref<String> stem = sanitize(id);
    if (stem->isEmpty()) stem = VX_STR("session");
    Ref<String> name = String::concat({stem.get(), VX_STR(".json").get()});
    auto taken = [&](const Ref<String>& candidate) {
        Ref<String> path = joinPath(folder, candidate);
        return isThere(path) || namedFiles().count(path->toStdString()) > 0;
    };
    for (int32_t n = 2; taken(name); n++)
        name = String::fromUtf8(stem->toStdString() + "-" + std::to_string(n) + ".json");
    return name;
}

StringRef ChatSessionStore::partFileName(const StringRef& fileName, int32_t k) {
    std::string base = fileName->toStdString();
    if (base.size() >= 5 && base.compare(base.size() - 5, 5, ".json") == 0) base.resize(base.size() - 5);
    std::string digits = std::to_string(k);
    while (digits.size() < 4) digits = "0" + digits;
    return String::fromUtf8(base + ".p" + digits + ".json");
}

StringRef ChatSessionStore::partPath(const Ref<ChatSession>& session, int32_t k) {
    Ref<String> dir = folderOf(session);
    if (dir->isEmpty() || String::isNullOrEmpty(session->file)) return String::empty();
    return joinPath(dir, partFileName(session->file, k));
}

int32_t ChatSessionStore::countParts(const Ref<ChatSession>& session) {
    int32_t count = 0;
    for (int32_t k = 1;; k++) {
        if (!isStoredFile(partPath(session, k))) return count;
        count++;
    }
}

void ChatSessionStore::ensureDir(const StringRef& path) {
    VX_FRAME();
    filesFor(path)->makeFolders(path);
}

void ChatSessionStore::writeJson(const StringRef& path, const Ref<JsonObject>& object) {
    VX_FRAME();
    filesFor(path)->replaceText(path, prettyPrintJson(object->toJsonString()));
}

Ref<ChatSessionStore::SessionList> ChatSessionStore::loadIndex() {
    VX_FRAME();
    auto list = make<SessionList>();
    Ref<String> path = indexPath();
    if (path->isEmpty()) return list;
    waitForWrites(writeWaitMs);
    // What is read is what the next save compares with: an index damaged on disk is mended.
    indexTexts().erase(path->toStdString());
    migrateIfNeeded();
    if (!isThere(path)) {
        // A save cut short after a first session file was put in place and before the first
        // index was leaves that session without an index: it is read as a damaged index is.
        addUnlistedSessions(list);
    } else {
        try {
            // The next save rewrites the index from this list: what it could not take is kept
            // beside it first.
            std::unique_ptr<JsonFileReading> reading = readStored(path, JsonFileReading::Written::Back);
            JsonItems entries = reading->root().items(VX_STR("sessions"));
            for (int32_t i = 0; i < entries.size(); i++)
                if (JsonFields entry = entries.fields(i); entry.present()) list->add(sessionFromIndexJson(entry));
            if (!takenWhole(*reading))
                reading->setFallback("the chats it does not list are read from their own files, and the next save "
                                     "lists them again");
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // No workspace to read beneath: nothing is listed.
        }
        // The sessions the index no longer names come back from their own files: those of a
        // damaged index, and those another IDE on this workspace saved before its index.
        addUnlistedSessions(list);
    }
    for (int32_t i = 0; i < list->getSize(); i++) list->get(i)->folder = sessionsDir();
    return list;
}

void ChatSessionStore::addUnlistedSessions(const Ref<SessionList>& sessions) {
    Ref<String> dir = sessionsDir();
    std::vector<std::string> names;
    try {
        Ref<WorkspaceFiles> files = filesFor(dir);
        if (!files->isFolder(dir)) return;
        names = files->list(dir);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == "index.json" || name.size() < 6 || name[0] == '.' || isPartFileName(name) ||
            name.compare(name.size() - 5, 5, ".json") != 0)
            continue;
        bool listed = false;
        for (int32_t s = 0; s < sessions->getSize() && !listed; s++)
            listed = sessions->get(s)->file && sessions->get(s)->file->toStdString() == name;
        if (listed) continue;
        Ref<String> fileName = String::fromUtf8(name);
        try {
            std::unique_ptr<JsonFileReading> reading = readStored(joinPath(dir, fileName), JsonFileReading::Written::Never);
            JsonFields object = reading->root();
            Ref<ChatSession> session = newSessionWithMetadata(object);
            readMessagesInto(object, session);
            if (!takenWhole(*reading)) {
                // A session file that cannot be read whole stays on disk as it is. Listed, it
                // would move to a file of its own whenever it is shown, and be listed again.
                reading->setFallback("it is not among the chats, and Dovra leaves it as it is");
                continue;
            }
            session->messages = make<MessageList>();
            session->file = fileName;
            session->messagesLoaded = false;
            sessions->add(session);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // No workspace to read beneath.
        }
    }
}

void ChatSessionStore::loadMessages(const Ref<ChatSession>& session) {
    VX_FRAME();
    if (!session || session->messagesLoaded) return;
    readSessionFile(session, false);
}

bool ChatSessionStore::readAgainIfSavedElsewhere(const Ref<ChatSession>& session) {
    VX_FRAME();
    if (!session || !session->messagesLoaded || session->saveFailed || session->fileUnreadable) return false;
    Ref<String> dir = folderOf(session);
    if (dir->isEmpty() || String::isNullOrEmpty(session->file)) return false;
    {
        // A change of this IDE's may still be on its way to the file.
        WriterState& state = writerState();
        std::lock_guard<std::mutex> hold(state.lock);
        if (state.pending > 0) return false;
    }
    Ref<String> path = joinPath(dir, session->file);
    try {
        // Gone is no news: the next save makes it again from what is here.
        Stamp now = stampNow(filesFor(path), path);
        if (!now.there || now.sameFile(knownStamp(path))) return false;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
    // Changed here since its last save: reading it again would lose that; the save says why
    // it is not written.
    if (session->written && !sameSession(copyOf(session, true), session->written)) return false;
    // Read beside the session: only a file taken whole replaces what the window holds.
    Ref<ChatSession> fresh = copyOf(session, false);
    fresh->partCount = fresh->loadedPartCount = 0;
    if (!readSessionFile(fresh, true)) {
        // Left as the other program made it: this window's conversation goes on in a file of
        // its own, whole, so the older parts it has not shown yet come in now.
        bool grew = false;
        while (loadOlderPart(session)) grew = true;
        session->fileUnreadable = true;
        return grew;
    }
    session->messages = fresh->messages;
    session->partCount = fresh->partCount;
    session->loadedPartCount = fresh->loadedPartCount;
    session->name = fresh->name;
    session->provider = fresh->provider;
    session->model = fresh->model;
    session->agentMode = fresh->agentMode;
    session->includeEditorContext = fresh->includeEditorContext;
    session->contextSummary = fresh->contextSummary;
    session->summarizedCount = fresh->summarizedCount;
    session->charsPerTokenX100 = fresh->charsPerTokenX100;
    session->lastPromptTokens = fresh->lastPromptTokens;
    session->written = nullptr;
    return true;
}

bool ChatSessionStore::readSessionFile(const Ref<ChatSession>& session, bool withSettings) {
    VX_FRAME();
    session->messagesLoaded = true;
    Ref<String> dir = folderOf(session);
    if (dir->isEmpty() || String::isNullOrEmpty(session->file)) return true;
    Ref<String> path = joinPath(dir, session->file);
    waitForWrites(writeWaitMs);
    if (!isThere(path)) {
        // Not there: a save finds it so, unless another IDE wrote it meanwhile.
        noteStamp(path, Stamp());
        return true;
    }
    struct stat read {};
    std::unique_ptr<JsonFileReading> reading;
    try {
        reading = readStored(path, JsonFileReading::Written::Never, &read);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        session->fileUnreadable = true;
        return false;
    }
    JsonFields object = reading->root();
    // The settings are looked at also when they are not taken, so that one the reader could
    // not take keeps the file from being written over.
    Ref<ChatSession> stored = newSessionWithMetadata(object);
    if (withSettings) {
        session->name = stored->name;
        session->provider = stored->provider;
        session->model = stored->model;
        session->agentMode = stored->agentMode;
        session->includeEditorContext = stored->includeEditorContext;
        session->contextSummary = stored->contextSummary;
        session->summarizedCount = stored->summarizedCount;
        session->charsPerTokenX100 = stored->charsPerTokenX100;
        session->lastPromptTokens = stored->lastPromptTokens;
    }
    readMessagesInto(object, session);
    int64_t named = 0;
    bool counted = WholeNumber::readField(object, VX_STR("parts"), named);
    const bool whole = takenWhole(*reading);
    if (!whole) {
        session->fileUnreadable = true;
        reading->setFallback(leftAsItIs);
    }
    reading->finish();
    // What was read, whether it parsed or not: a save replaces only that file.
    if (read.st_ino != 0) noteStamp(path, stampOf(read));
    const int32_t partFiles = countParts(session);
    session->partCount = partFiles;
    if (counted)
        session->partCount = WholeNumber::clamp(named, 0, partFiles);
    else if (object.present())
        session->partCount = partsBefore(session, object.object(), partFiles);
    session->loadedPartCount = 0;
    if (!whole) {
        // The chat moves to a file of its own at the next save, whole: its older parts with it.
        while (loadOlderPart(session)) {
        }
    } else if (session->partCount > 0 && session->messages->getSize() < partSize / 2) {
        loadOlderPart(session);
    }
    return whole;
}

int32_t ChatSessionStore::partsBefore(const Ref<ChatSession>& session, const Ref<JsonObject>& object, int32_t partFiles) {
    Ref<String> key = VX_STR("messages");
    if (partFiles == 0 || !object->has(key) || !object->getValue(key)->isArray()) return partFiles;
    Ref<JsonArray> head = object->getJsonArray(key);
    auto partMessages = [&](int32_t k) -> Ref<JsonArray> {
        try {
            bool empty = false;
            Ref<JsonObject> part = readObject(partPath(session, k), empty);
            if (part && part->has(key) && part->getValue(key)->isArray()) return part->getJsonArray(key);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
        }
        return nullptr;
    };
    // Parts first+1 .. partFiles repeat the file's first messages when a save wrote them and
    // was cut short before the session file; the earliest such first is where the file starts.
    for (int32_t first = 0; first < partFiles; first++) {
        int32_t at = 0;
        bool repeats = true;
        for (int32_t k = first + 1; k <= partFiles && repeats; k++) {
            Ref<JsonArray> part = partMessages(k);
            if (!part || part->size() == 0) repeats = false;
            for (int32_t i = 0; repeats && part && i < part->size(); i++, at++)
                repeats = at < head->size() &&
                          head->getValue(at)->toJsonString()->equals(part->getValue(i)->toJsonString().get());
        }
        if (repeats) return first;
    }
    return partFiles;
}

bool ChatSessionStore::loadOlderPart(const Ref<ChatSession>& session) {
    VX_FRAME();
    if (!session) return false;
    // The count is the one the session file named when its messages were read: parts past it
    // are not the conversation's.
    if (session->loadedPartCount >= session->partCount) return false;
    int32_t k = session->partCount - session->loadedPartCount;
    Ref<String> path = partPath(session, k);
    if (!isThere(path)) return false;
    try {
        // Part files are written once and never again: one that cannot be read is left as it
        // is, and the parts before it still come.
        std::unique_ptr<JsonFileReading> reading = readStored(path, JsonFileReading::Written::Never);
        auto scratch = make<ChatSession>(session->id, session->name, session->provider, session->model);
        readMessagesInto(reading->root(), scratch);
        if (!takenWhole(*reading))
            reading->setFallback(scratch->messages->getSize() > 0
                                     ? "the chat shows the older messages that could be read, and Dovra leaves the file as it is"
                                     : "the chat shows none of the older messages it holds, and Dovra leaves it as it is");
        for (int32_t i = 0; i < scratch->messages->getSize(); i++)
            session->messages->insertAt(i, scratch->messages->get(i));
        session->loadedPartCount++;
        return true;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

bool ChatSessionStore::hasOlderParts(const Ref<ChatSession>& session) {
    return session && session->loadedPartCount < session->partCount;
}

void ChatSessionStore::save(const Ref<SessionList>& sessions) {
    VX_FRAME();
    if (sessionsDir()->isEmpty()) return;
    writeNow(sessions, nullptr, sessions);
}

void ChatSessionStore::saveSession(const Ref<ChatSession>& session) { writeNow(nullptr, session, nullptr); }

void ChatSessionStore::saveIndex(const Ref<SessionList>& sessions) { writeNow(nullptr, nullptr, sessions); }

void ChatSessionStore::writeNow(const Ref<SessionList>& sessions, const Ref<ChatSession>& only,
                                const Ref<SessionList>& indexOf) {
    VX_FRAME();
    // Written beside a save still under way, the files would no longer follow one another.
    if (!waitForWrites(writeWaitMs)) VX_FAIL(VX_STR("the chat is still being written by an earlier save"));
    std::shared_ptr<Plan> p = plan(sessions, only, indexOf);
    if (!p) return;
    // The chats that moved to a file of their own are written there at once, with the index.
    auto writeForked = [&] {
        if (Ref<SessionList> forked = finish(*p)) writeNow(forked, nullptr, p->indexList);
    };
    try {
        write(*p);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        try {
            writeForked();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // Its sessions are marked unwritten, so the next save tries again; the first
            // failure is the one to tell.
        }
        throw;
    }
    writeForked();
}

namespace {

void queueWrite(const Vx::Lang::Function<void()>& work) {
    WriterState& state = writerState();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        state.pending++;
    }
    Vx::Threading::TaskScheduler::schedule(ChatSessionStore::writerThread, [work] {
        // Whatever the work does, the save counts as done, or every later read and the exit
        // would wait for it in vain.
        try {
            work();
        } catch (...) {
        }
        WriterState& done = writerState();
        {
            std::lock_guard<std::mutex> hold(done.lock);
            done.pending--;
        }
        done.idle.notify_all();
    });
}

}  // namespace

void ChatSessionStore::saveLater(const Ref<SessionList>& sessions, Done done) {
    VX_FRAME();
    if (sessionsDir()->isEmpty()) return;
    writeLater(plan(sessions, nullptr, sessions), std::move(done));
}

void ChatSessionStore::saveSessionLater(const Ref<ChatSession>& session, Done done) {
    VX_FRAME();
    writeLater(plan(nullptr, session, nullptr), std::move(done));
}

void ChatSessionStore::writeLater(const std::shared_ptr<Plan>& p, Done done) {
    if (!p) return;
    // The plan holds the live sessions and `done` the panel: both go back to the main thread
    // with the outcome, so the writer never holds the last reference to either.
    struct Handover {
        std::shared_ptr<Plan> plan;
        Done done;
    };
    auto handover = std::make_shared<Handover>(Handover{p, std::move(done)});
    queueWrite([handover] {
        Handover taken = std::move(*handover);
        Ref<String> failure;
        try {
            write(*taken.plan);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            failure = e.message() ? e.message() : String::empty();
        } catch (...) {
            failure = VX_STR("the chat could not be written");
        }
        // Queued before the write counts as done, so a pass of the main loop after a wait for
        // the writes hears how it went.
        auto back = std::make_shared<Handover>(std::move(taken));
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [back, failure] {
            Ref<SessionList> forked = finish(*back->plan);
            if (back->done) back->done(failure);
            // The chats that moved to a file of their own are written there at once.
            if (forked) writeLater(plan(forked, nullptr, back->plan->indexList), back->done);
        });
    });
}

bool ChatSessionStore::waitForWrites(int64_t timeoutMs) {
    WriterState& state = writerState();
    std::unique_lock<std::mutex> hold(state.lock);
    return state.idle.wait_for(hold, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                               [&] { return state.pending == 0; });
}

std::shared_ptr<ChatSessionStore::Plan> ChatSessionStore::plan(const Ref<SessionList>& sessions, const Ref<ChatSession>& only,
                                                               const Ref<SessionList>& indexOf) {
    auto p = std::make_shared<Plan>();
    auto take = [&](const Ref<ChatSession>& session) {
        Ref<String> dir = folderOf(session);
        if (dir->isEmpty()) return;
        session->folder = dir;
        // A file that could not be read is kept as it is: the session moves to a file of its
        // own (and its parts with it), so nothing the damaged file still holds is overwritten.
        if (session->fileUnreadable) {
            while (loadOlderPart(session)) {
            }
            if (!String::isNullOrEmpty(session->file)) leftFiles()[dir->toStdString()].insert(session->file->toStdString());
            session->file = String::empty();
            session->fileUnreadable = false;
            session->partCount = 0;
            session->loadedPartCount = 0;
        }
        if (String::isNullOrEmpty(session->file)) {
            session->file = deriveFileName(session->id, dir);
            p->named.push_back(joinPath(dir, session->file)->toStdString());
            namedFiles().insert(p->named.back());
            Stamp named;
            named.named = true;
            noteStamp(joinPath(dir, session->file), named);
        }
        Ref<ChatSession> copy = copyOf(session, true);
        if (session->written && sameSession(copy, session->written)) return;
        session->written = copy;
        p->copies.push_back(copy);
        p->sessions.push_back(session);
        p->outcomes.push_back(notWritten);
        // The parts the writer rolls out, counted at once: the messages stay in memory either
        // way, and a roll the writer cannot finish is finished by the next write of the file.
        if (session->loadedPartCount == session->partCount) {
            int32_t full = (session->messages->getSize() - partSize) / partSize;
            if (full > session->partCount) session->partCount = session->loadedPartCount = full;
        }
    };
    if (only) take(only);
    if (sessions)
        for (int32_t i = 0; i < sessions->getSize(); i++)
            if (sessions->get(i)->messagesLoaded) take(sessions->get(i));
    if (indexOf && !indexPath()->isEmpty()) {
        p->dir = sessionsDir();
        if (auto left = leftFiles().find(p->dir->toStdString()); left != leftFiles().end()) p->left = left->second;
        auto list = make<JsonArray>();
        for (int32_t i = 0; i < indexOf->getSize(); i++) {
            Ref<ChatSession> listed = indexOf->get(i);
            list->addObject(sessionToIndexJson(listed));
        }
        auto root = make<JsonObject>();
        root->putArray(VX_STR("sessions"), list);
        Ref<String> text = root->toJsonString();
        Ref<String> path = indexPath();
        auto known = indexTexts().find(path->toStdString());
        if (known == indexTexts().end() || known->second != text->view()) {
            p->indexPath = path;
            p->indexEntries = list;
            p->indexList = indexOf;
            indexTexts()[path->toStdString()] = text->toStdString();
        }
    }
    if (p->copies.empty() && !p->indexPath) return nullptr;
    return p;
}

namespace {

// Main thread only: the indexes whose last write failed.
std::set<std::string>& unwrittenIndexes() {
    static auto* paths = new std::set<std::string>();
    return *paths;
}

}  // namespace

Ref<ChatSessionStore::SessionList> ChatSessionStore::finish(const Plan& p) {
    Ref<SessionList> forked;
    for (const std::string& name : p.named) namedFiles().erase(name);
    for (size_t i = 0; i < p.sessions.size(); i++) {
        const Ref<ChatSession>& session = p.sessions[i];
        switch (p.outcomes[i]) {
            case writtenWhole:
                session->saveFailed = false;
                break;
            case savedElsewhere:
                // That file stays as the other IDE left it (interleaving two conversations would
                // pull tool calls from their results); this window's conversation goes on in a
                // file of its own, whole: the older parts it has not shown yet come in first.
                while (loadOlderPart(session)) {
                }
                session->file = String::empty();
                session->partCount = session->loadedPartCount = 0;
                session->written = nullptr;
                session->saveFailed = false;
                if (!forked) forked = make<SessionList>();
                forked->add(session);
                break;
            case nameTaken:
                // The next save names the session anew and writes it whole, its parts too.
                session->file = String::empty();
                session->partCount = session->loadedPartCount = 0;
                session->written = nullptr;
                session->saveFailed = true;
                break;
            default:
                session->written = nullptr;
                session->saveFailed = true;
        }
    }
    if (!p.indexPath) return forked;
    if (p.indexWritten) {
        unwrittenIndexes().erase(p.indexPath->toStdString());
        if (auto left = leftFiles().find(p.dir->toStdString()); left != leftFiles().end()) {
            for (const std::string& name : p.left) left->second.erase(name);
            if (left->second.empty()) leftFiles().erase(left);
        }
    } else {
        indexTexts().erase(p.indexPath->toStdString());
        unwrittenIndexes().insert(p.indexPath->toStdString());
    }
    return forked;
}

bool ChatSessionStore::hasUnwritten(const Ref<SessionList>& sessions) {
    if (sessions)
        for (int32_t i = 0; i < sessions->getSize(); i++)
            if (sessions->get(i)->saveFailed) return true;
    StringRef index = indexPath();
    return !index->isEmpty() && unwrittenIndexes().count(index->toStdString()) > 0;
}

void ChatSessionStore::write(Plan& p) {
    VX_FRAME();
    // What was left to another IDE, said with whatever else failed.
    std::string left;
    auto leave = [&left](const std::string& why) { left += (left.empty() ? "" : "; ") + why; };
    try {
        if (p.dir) ensureDir(p.dir);
        for (size_t i = 0; i < p.copies.size(); i++) {
            const Ref<ChatSession>& copy = p.copies[i];
            p.outcomes[i] = writeCopy(copy);
            if (p.outcomes[i] == writtenWhole) continue;
            // The index keeps the entry of whoever wrote that file.
            p.yielded.insert(copy->file->toStdString());
            if (p.outcomes[i] == nameTaken)
                leave(joinPath(copy->folder, copy->file)->toStdString() + ": another Dovra saved a chat under that name meanwhile");
            else
                leave("another Dovra saved the chat \"" + copy->name->toStdString() +
                      "\" after this window read it, so this window leaves that file as the other saved it and keeps "
                      "its own conversation in a chat of its own beside it");
        }
        if (p.indexPath) {
            writeIndex(p);
            p.indexWritten = true;
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        if (left.empty()) throw;
        VX_FAIL(String::fromUtf8((e.message() ? e.message()->toStdString() : std::string()) + "; " + left));
    }
    if (!left.empty()) VX_FAIL(String::fromUtf8(left));
}

void ChatSessionStore::writeIndex(Plan& p) {
    VX_FRAME();
    Ref<WorkspaceFiles> files = filesFor(p.indexPath);
    FolderLock lock(files, p.dir);
    // The index on disk, as another IDE may have written it; a damaged one adds nothing (its
    // sessions come back from their files at the next listing).
    Ref<JsonArray> disk;
    try {
        bool empty = false;
        Ref<JsonObject> root = files->isFile(p.indexPath) ? readObject(p.indexPath, empty) : nullptr;
        Ref<String> key = VX_STR("sessions");
        if (root && root->has(key) && root->getValue(key)->isArray()) disk = root->getJsonArray(key);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        disk = nullptr;
    }
    auto fileOf = [](const Ref<Vx::Json::JsonValue>& entry) -> std::string {
        if (!entry || !entry->isObject()) return "";
        Ref<JsonObject> object = entry->asObject();
        Ref<String> key = VX_STR("file");
        if (!object->has(key) || !object->getValue(key)->isString()) return "";
        Ref<String> file = object->getString(key);
        return isSessionFileName(file) ? file->toStdString() : "";
    };
    std::map<std::string, Ref<Vx::Json::JsonValue>> onDisk;
    for (int32_t i = 0; disk && i < disk->size(); i++) {
        std::string file = fileOf(disk->getValue(i));
        if (!file.empty()) onDisk.emplace(file, disk->getValue(i));
    }
    auto merged = make<JsonArray>();
    std::set<std::string> listed;
    for (int32_t i = 0; i < p.indexEntries->size(); i++) {
        Ref<Vx::Json::JsonValue> entry = p.indexEntries->getValue(i);
        std::string file = fileOf(entry);
        auto theirs = onDisk.find(file);
        if (!file.empty() && p.yielded.count(file) && theirs != onDisk.end()) entry = theirs->second;
        merged->addValue(entry);
        listed.insert(file);
    }
    // The sessions another IDE listed and this one does not hold, in that IDE's order; not the
    // files this one's sessions left because they could not be read whole.
    for (int32_t i = 0; disk && i < disk->size(); i++) {
        std::string file = fileOf(disk->getValue(i));
        if (file.empty() || p.left.count(file) || !listed.insert(file).second) continue;
        merged->addValue(disk->getValue(i));
    }
    auto root = make<JsonObject>();
    root->putArray(VX_STR("sessions"), merged);
    files->replaceText(p.indexPath, prettyPrintJson(root->toJsonString()));
}

int32_t ChatSessionStore::writeCopy(const Ref<ChatSession>& copy) {
    VX_FRAME();
    // The copy is also the session's last save, compared on the main thread: the roll moves
    // the counts of one of its own, which shares the messages.
    Ref<ChatSession> work = copyOf(copy, false);
    work->messages = copy->messages;
    Ref<String> dir = work->folder;
    ensureDir(dir);
    Ref<String> path = joinPath(dir, work->file);
    Ref<WorkspaceFiles> files = filesFor(path);
    FolderLock lock(files, dir);
    // A file that is not there holds nothing to lose: one removed meanwhile is made again.
    Stamp known = knownStamp(path);
    Stamp now = stampNow(files, path);
    if (now.there && !now.sameFile(known)) return known.named ? nameTaken : savedElsewhere;
    if (work->loadedPartCount == work->partCount) {
        WriterState& state = writerState();
        const std::string key = path->toStdString();
        const int32_t wanted = std::max(work->partCount, (work->messages->getSize() - partSize) / partSize);
        {
            std::lock_guard<std::mutex> hold(state.lock);
            auto shortOf = state.partsOnDisk.find(key);
            if (shortOf != state.partsOnDisk.end() && shortOf->second < work->partCount)
                work->partCount = work->loadedPartCount = shortOf->second;
        }
        rollIntoParts(work);
        std::lock_guard<std::mutex> hold(state.lock);
        if (work->partCount < wanted) state.partsOnDisk[key] = work->partCount;
        else state.partsOnDisk.erase(key);
    }
    writeJson(path, sessionToJson(work));
    noteStamp(path, stampNow(files, path));
    dropPartsAfter(work);
    return writtenWhole;
}

void ChatSessionStore::dropPartsAfter(const Ref<ChatSession>& session) {
    // Parts past the count the session file names are left from a save cut short (or its
    // writer's temporary files are): nothing reads them, and the next roll writes them anew.
    for (int32_t k = session->partCount + 1;; k++) {
        Ref<String> path = partPath(session, k);
        if (path->isEmpty()) return;
        bool stored = isStoredFile(path);
        try {
            Ref<WorkspaceFiles> files = filesFor(path);
            if (stored) files->remove(path);
            files->removeLeftovers(path);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            return;
        }
        if (!stored) return;
    }
}

void ChatSessionStore::rollIntoParts(const Ref<ChatSession>& session) {
    int32_t n = session->messages->getSize();
    int32_t full = (n - partSize) / partSize;
    if (full <= session->partCount) return;
    for (int32_t k = session->partCount + 1; k <= full; k++) {
        auto object = make<JsonObject>();
        int32_t to = partSize * k < n ? partSize * k : n;
        object->putArray(VX_STR("messages"), messagesToJson(session->messages, partSize * (k - 1), to));
        Ref<String> path = partPath(session, k);
        if (path->isEmpty()) return;
        try {
            writeJson(path, object);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // The parts written so far hold whole parts of the conversation; counting them
            // keeps the tail written next from repeating their messages.
            session->partCount = k - 1;
            session->loadedPartCount = k - 1;
            return;
        }
    }
    session->partCount = full;
    session->loadedPartCount = full;
}

void ChatSessionStore::appendIndentTo(std::string& out, int32_t depth) {
    for (int32_t i = 0; i < depth; i++) out += "  ";
}

StringRef ChatSessionStore::prettyPrintJson(const StringRef& compact) {
    // Structural characters are ASCII and never occur inside a UTF-8 sequence, so walking the
    // bytes sees exactly what a walk over the UTF-16 units would.
    std::string_view in = compact->view();
    std::string out;
    out.reserve(in.size() + in.size() / 4);
    int32_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        if (inString) {
            out += c;
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"':
                out += c;
                inString = true;
                break;
            case '[':
            case '{':
                if (i + 1 < in.size() && (in[i + 1] == ']' || in[i + 1] == '}')) {
                    out += c;
                    out += in[++i];
                    break;
                }
                out += c;
                out += '\n';
                appendIndentTo(out, ++depth);
                break;
            case ']':
            case '}':
                out += '\n';
                appendIndentTo(out, --depth);
                out += c;
                break;
            case ',':
                out += ",\n";
                appendIndentTo(out, depth);
                break;
            case ':':
                out += ": ";
                break;
            default:
                out += c;
        }
    }
    return String::fromUtf8(out);
}

void ChatSessionStore::migrateIfNeeded() {
    VX_FRAME();
    Ref<String> index = indexPath();
    if (index->isEmpty() || isThere(index)) return;
    Ref<String> legacy = legacyPath();
    if (!isStoredFile(legacy)) return;
    try {
        // The old file stays as it is whatever it holds.
        std::unique_ptr<JsonFileReading> reading = readStored(legacy, JsonFileReading::Written::Never);
        JsonItems entries = reading->root().items(VX_STR("sessions"));
        if (!takenWhole(*reading))
            reading->setFallback("the chats that could not be read from it are left out, and Dovra leaves it as it is");
        if (!entries.present()) return;
        ensureDir(sessionsDir());
        auto sessions = make<SessionList>();
        for (int32_t i = 0; i < entries.size(); i++) {
            JsonFields entry = entries.fields(i);
            if (!entry.present()) continue;
            Ref<ChatSession> session = sessionFromJson(entry);
            session->messagesLoaded = true;
            saveSession(session);
            sessions->add(session);
        }
        saveIndex(sessions);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // Stopped where it was; without an index the next listing converts again.
    }
}

}  // namespace RiDir
