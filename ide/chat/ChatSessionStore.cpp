#include "ide/chat/ChatSessionStore.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonParser.h"
#include "foundation/json/JsonValueType.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/WorkspaceFiles.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Json::JsonArray;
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

bool boolAt(const Ref<JsonObject>& object, const char* key, bool fallback) {
    Ref<String> k = String::fromUtf8(key);
    if (!object->has(k)) return fallback;
    Ref<Vx::Json::JsonValue> value = object->getValue(k);
    return value && value->isBool() ? value->asBool() : fallback;
}

int32_t intAt(const Ref<JsonObject>& object, const char* key) {
    Ref<String> k = String::fromUtf8(key);
    if (!object->has(k)) return 0;
    Ref<Vx::Json::JsonValue> value = object->getValue(k);
    return value && value->isNumber() ? value->asInteger() : 0;
}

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

}  // namespace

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

StringRef ChatSessionStore::strOf(const Ref<JsonObject>& object, const StringRef& key) {
    return object->has(key) ? object->getString(key) : String::empty();
}

Ref<JsonObject> ChatSessionStore::readObject(const StringRef& path, bool& emptyText) {
    VX_FRAME();
    Ref<String> text = filesFor(path)->readText(path);
    emptyText = String::isNullOrEmpty(text);
    if (emptyText) return nullptr;
    Vx::Json::JsonParser parser(make<Vx::Util::Parsers::Text::TextParser>(text));
    Ref<Vx::Json::JsonValue> root = parser.parse();
    return root && root->isObject() ? root->asObject() : nullptr;
}

void ChatSessionStore::readMessagesInto(const Ref<JsonObject>& object, const Ref<ChatSession>& session) {
    Ref<String> key = VX_STR("messages");
    if (!object->has(key) || !object->getValue(key)->isArray()) return;
    Ref<JsonArray> list = object->getJsonArray(key);
    for (int32_t i = 0; i < list->size(); i++) {
        Ref<JsonObject> item = list->getJsonObject(i);
        Ref<String> role = strOf(item, VX_STR("role"));
        if (role->isEmpty()) continue;
        auto message = make<ChatMessage>(role, strOf(item, VX_STR("content")));
        message->toolCallId = strOf(item, VX_STR("toolCallId"));
        message->name = strOf(item, VX_STR("name"));
        Ref<String> callsKey = VX_STR("toolCalls");
        if (item->has(callsKey) && item->getValue(callsKey)->isArray()) {
            Ref<JsonArray> calls = item->getJsonArray(callsKey);
            message->toolCalls = make<ChatMessage::ToolCallList>();
            for (int32_t c = 0; c < calls->size(); c++) {
                Ref<JsonObject> call = calls->getJsonObject(c);
                message->toolCalls->add(make<ToolCall>(strOf(call, VX_STR("id")), strOf(call, VX_STR("name")),
                                                       strOf(call, VX_STR("argumentsJson"))));
            }
        }
        session->messages->add(message);
    }
}

Ref<ChatSession> ChatSessionStore::newSessionWithMetadata(const Ref<JsonObject>& object) {
    Ref<String> id = strOf(object, VX_STR("id"));
    Ref<String> name = strOf(object, VX_STR("name"));
    Ref<String> provider = strOf(object, VX_STR("provider"));
    Ref<String> model = strOf(object, VX_STR("model"));
    if (provider->isEmpty()) provider = VX_STR("openai");
    if (name->isEmpty()) name = VX_STR("Chat");
    auto session = make<ChatSession>(id, name, provider, model);
    session->agentMode = boolAt(object, "agentMode", false);
    session->includeEditorContext = boolAt(object, "includeEditorContext", true);
    session->contextSummary = strOf(object, VX_STR("contextSummary"));
    session->lastPromptTokens = intAt(object, "lastPromptTokens");
    session->charsPerTokenX100 = intAt(object, "charsPerTokenX100");
    session->summarizedCount = intAt(object, "summarizedCount");
    return session;
}

Ref<ChatSession> ChatSessionStore::sessionFromIndexJson(const Ref<JsonObject>& object) {
    Ref<ChatSession> session = newSessionWithMetadata(object);
    // The index comes with the workspace: a name that leaves the sessions folder, or names the
    // index or a part file, is not followed, and the session gets a file of its own at its
    // next save.
    Ref<String> file = strOf(object, VX_STR("file"));
    std::string_view name = file->view();
    // (A String's view ends at a NUL, so a shorter view means the name holds one.)
    bool plain = !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
                 name.size() == static_cast<size_t>(file->byteLength()) && name != "index.json" &&
                 !isPartFileName(std::string(name));
    session->file = plain ? file : String::empty();
    session->messagesLoaded = false;
    return session;
}

Ref<ChatSession> ChatSessionStore::sessionFromJson(const Ref<JsonObject>& object) {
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
    for (int32_t n = 2; isThere(joinPath(folder, name)); n++)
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
    migrateIfNeeded();
    if (!isStoredFile(path)) {
        // A save cut short after a first session file was put in place and before the first
        // index was leaves that session without an index: it is read as a damaged index is.
        addUnlistedSessions(list);
    } else try {
        bool empty = false;
        Ref<JsonObject> root = readObject(path, empty);
        if (empty) return list;
        if (!root) VX_FAIL(VX_STR("the session index is not an object"));
        Ref<String> key = VX_STR("sessions");
        if (root->has(key) && root->getValue(key)->isArray()) {
            Ref<JsonArray> entries = root->getJsonArray(key);
            for (int32_t i = 0; i < entries->size(); i++) list->add(sessionFromIndexJson(entries->getJsonObject(i)));
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // The next save rewrites the index from this list, so the sessions the damaged index
        // no longer names come back from their own files.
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
            bool empty = false;
            Ref<JsonObject> object = readObject(joinPath(dir, fileName), empty);
            if (!object) continue;
            Ref<ChatSession> session = newSessionWithMetadata(object);
            session->file = fileName;
            session->messagesLoaded = false;
            sessions->add(session);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // A session file that cannot be read stays on disk as it is.
        }
    }
}

void ChatSessionStore::loadMessages(const Ref<ChatSession>& session) {
    VX_FRAME();
    if (!session || session->messagesLoaded) return;
    session->messagesLoaded = true;
    Ref<String> dir = folderOf(session);
    if (dir->isEmpty() || String::isNullOrEmpty(session->file)) return;
    Ref<String> path = joinPath(dir, session->file);
    if (!isStoredFile(path)) return;
    bool empty = false;
    Ref<JsonObject> object;
    try {
        object = readObject(path, empty);
        if (object) readMessagesInto(object, session);
        else if (!empty) session->fileUnreadable = true;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        session->fileUnreadable = true;
        object = nullptr;
    }
    const int32_t partFiles = countParts(session);
    session->partCount = partFiles;
    if (object && object->has(VX_STR("parts")))
        session->partCount = std::clamp(intAt(object, "parts"), 0, partFiles);
    else if (object)
        session->partCount = partsBefore(session, object, partFiles);
    session->loadedPartCount = 0;
    if (session->partCount > 0 && !empty && session->messages->getSize() < partSize / 2) loadOlderPart(session);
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
    if (!isStoredFile(path)) return false;
    try {
        bool empty = false;
        Ref<JsonObject> object = readObject(path, empty);
        if (!object) return false;
        auto scratch = make<ChatSession>(session->id, session->name, session->provider, session->model);
        readMessagesInto(object, scratch);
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
    Ref<String> dir = sessionsDir();
    if (dir->isEmpty()) return;
    ensureDir(dir);
    for (int32_t i = 0; i < sessions->getSize(); i++)
        if (sessions->get(i)->messagesLoaded) saveSession(sessions->get(i));
    saveIndex(sessions);
}

void ChatSessionStore::saveSession(const Ref<ChatSession>& session) {
    VX_FRAME();
    Ref<String> dir = folderOf(session);
    if (dir->isEmpty()) return;
    ensureDir(dir);
    session->folder = dir;
    // A file that could not be read is kept as it is: the session moves to a file of its own
    // (and its parts with it), so nothing the damaged file still holds is overwritten.
    if (session->fileUnreadable) {
        session->file = String::empty();
        session->fileUnreadable = false;
        session->partCount = 0;
        session->loadedPartCount = 0;
    }
    if (String::isNullOrEmpty(session->file)) session->file = deriveFileName(session->id, dir);
    if (session->loadedPartCount == session->partCount) rollIntoParts(session);
    writeJson(joinPath(dir, session->file), sessionToJson(session));
    dropPartsAfter(session);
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

void ChatSessionStore::saveIndex(const Ref<SessionList>& sessions) {
    Ref<String> path = indexPath();
    if (path->isEmpty()) return;
    auto list = make<JsonArray>();
    for (int32_t i = 0; i < sessions->getSize(); i++) list->addObject(sessionToIndexJson(sessions->get(i)));
    auto root = make<JsonObject>();
    root->putArray(VX_STR("sessions"), list);
    writeJson(path, root);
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
        bool empty = false;
        Ref<JsonObject> root = readObject(legacy, empty);
        if (!root) return;
        Ref<String> key = VX_STR("sessions");
        if (!root->has(key) || !root->getValue(key)->isArray()) return;
        ensureDir(sessionsDir());
        Ref<JsonArray> entries = root->getJsonArray(key);
        auto sessions = make<SessionList>();
        for (int32_t i = 0; i < entries->size(); i++) {
            Ref<ChatSession> session = sessionFromJson(entries->getJsonObject(i));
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
