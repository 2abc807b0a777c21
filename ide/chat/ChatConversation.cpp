/*
 * Shapes a chat session's messages for sending and turns tool traffic into short display lines.
 * compactAsync leaves the messages in place and records only a summary and summarizedCount;
 * effectiveMessages reads both to build the shorter list, so folding changes what is sent, not
 * what the session keeps. The line makers at the end pick values out of the tools' JSON by plain
 * text search, not with a parser.
 */
#include "ide/chat/ChatConversation.h"

#include <algorithm>
#include <climits>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/ai/ChatGptResponse.h"
#include "ide/chat/ChatSessionStore.h"
#include "toolkit/text/TextUnits.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Modules::ChatGpt::ChatGptResponse;
using Modules::ChatGpt::ChatMessage;
using Modules::ChatGpt::ToolCall;
using StringRef = ChatConversation::StringRef;
using MessageList = ChatConversation::MessageList;

namespace {

// Prefixed: the unity build puts this file beside the panel's, which has helpers of its own.
StringRef cvStr(const std::string& text) { return String::fromUtf8(text); }
std::string cvUtf8(const StringRef& text) { return text ? text->toStdString() : std::string(); }
bool cvIs(const StringRef& text, const char* wanted) { return text && text->toStdString() == wanted; }
void cvLog(const std::string& line) { Vx::Lang::LogLine::print(cvStr(line)); }

}  // namespace

// ---- The system prompt -------------------------------------------------------------------------

StringRef ChatConversation::systemPromptText() {
    return VX_STR(
        "You are a concise coding assistant for an AmigaOS IDE called Ostrel Dovra. "
        "Act on the user's LATEST message only. Everything before it is background: "
        "do not resume, repeat or finish a request from an earlier turn unless the "
        "latest message asks you to. If the latest message is ambiguous on its own, "
        "ask rather than assuming it continues earlier work. "
        "Reply using only plain ASCII characters (codepoints 0x20-0x7E plus newline). "
        "Do not use smart quotes, em or en dashes, ellipsis, bullet glyphs, arrows, "
        "or any other non-ASCII punctuation/symbols. Use straight ASCII equivalents "
        "(\", ', -, ..., *, ->) instead. The Topaz font cannot render multi-byte "
        "UTF-8 sequences and would show them as mojibake.");
}

void ChatConversation::refreshSystemPrompt(const Ref<ChatSession>& session) {
    if (!session || session->messages->getSize() == 0) return;
    Ref<ChatMessage> first = session->messages->get(0);
    // The list may open with something other than a prompt, or with a summary, known by
    // summaryPrefix. Overwriting that summary would lose the history it stands for.
    if (!cvIs(first->role, "system")) return;
    if (first->content && first->content->startsWith(String::fromUtf8(summaryPrefix))) return;
    first->content = systemPromptText();
}

// ---- Older parts -------------------------------------------------------------------------------

bool ChatConversation::loadOlderPart(const Ref<ChatSession>& session) {
    VX_FRAME();
    if (!session) return false;
    // Success is judged by a change in the list's size, not by the store's answer; only then can
    // another message stand first and need the current prompt.
    int32_t before = session->messages->getSize();
    ChatSessionStore::loadOlderPart(session);
    if (session->messages->getSize() == before) return false;
    refreshSystemPrompt(session);
    return true;
}

bool ChatConversation::loadAllParts(const Ref<ChatSession>& session) {
    VX_FRAME();
    if (!session || !ChatSessionStore::hasOlderParts(session)) return false;
    // One loaded part is enough for true, even if a later one fails. The prompt is refreshed once,
    // after the last part is in.
    if (!ChatSessionStore::loadOlderPart(session)) return false;
    // A part that cannot be read keeps failing: the loop ends on the first false.
    while (ChatSessionStore::loadOlderPart(session)) {
    }
    refreshSystemPrompt(session);
    return true;
}

// ---- Request messages --------------------------------------------------------------------------

int32_t ChatConversation::leadingSystemCount(const Ref<MessageList>& messages) {
    int32_t n = 0;
    while (messages && n < messages->getSize() && cvIs(messages->get(n)->role, "system")) n++;
    return n;
}

Ref<MessageList> ChatConversation::effectiveMessages(const Ref<ChatSession>& session) {
    Ref<MessageList> messages = session->messages;
    int32_t a = session->summarizedCount;
    // Without a usable summary, or with no message left to follow it, the session's own list is
    // returned and not a copy, so adding to the result would change the session.
    if (a < 1 || String::isNullOrEmpty(session->contextSummary) || a >= messages->getSize()) return messages;
    int32_t w = leadingSystemCount(messages);
    int32_t k = std::min(w, a);
    // With one system message, summarizedCount 5 and 9 messages, of which 5 is a tool result and 4
    // its call, start moves back to 4: the request is message 0, the summary, then 4 to 8.
    // Stopping at k keeps a leading system message from going out twice.
    int32_t start = a;
    // The kept tail never opens with a tool result cut off from the call that asked for it.
    if (w < a)
        while (start > k && cvIs(messages->get(start)->role, "tool")) start--;
    auto out = make<MessageList>();
    for (int32_t i = 0; i < k; i++) out->add(messages->get(i));
    out->add(make<ChatMessage>(VX_STR("system"), String::fromUtf8(summaryPrefix) + session->contextSummary));
    for (int32_t i = start; i < messages->getSize(); i++) out->add(messages->get(i));
    return out;
}

Ref<MessageList> ChatConversation::withEditorContext(const Ref<MessageList>& base, const StringRef& context) {
    auto list = make<MessageList>();
    // The context goes just before the last message, so that message still closes the request. An
    // empty base gets no context. Either way the result is a new list and base stays as it was.
    if (!String::isNullOrEmpty(context) && base->getSize() > 0) {
        for (int32_t i = 0; i + 1 < base->getSize(); i++) list->add(base->get(i));
        list->add(make<ChatMessage>(VX_STR("user"), context));
        list->add(base->get(base->getSize() - 1));
        return list;
    }
    for (int32_t i = 0; i < base->getSize(); i++) list->add(base->get(i));
    return list;
}

int64_t ChatConversation::sumChars(const Ref<MessageList>& messages) {
    int64_t total = 0;
    for (int32_t i = 0; messages && i < messages->getSize(); i++)
        if (messages->get(i)->content) total += messages->get(i)->content->length();
    return total;
}

// ---- Compaction --------------------------------------------------------------------------------

Vx::Async::Awaitable<bool> ChatConversation::compactAsync(Ref<ChatSession> session,
                                                          Ref<Modules::ChatGpt::AiProvider> client,
                                                          Ref<Modules::ChatGpt::ChatCancelToken> cancel) {
    VX_FRAME();
    if (!session) co_return false;
    Ref<MessageList> messages = session->messages;
    int32_t n = messages->getSize();
    int32_t from = session->summarizedCount;
    if (from < 1) from = leadingSystemCount(messages);
    // The cut falls before the last few messages and never between a call and its results.
    int32_t j = n - compactKeepMessages;
    int32_t end = j;
    // A cut that stands on a tool result moves back to the call. With 20 messages, 6 of them kept,
    // j starts at 14; if 13 and 14 are results of a call at 12, end becomes 12. Setting end to
    // from on the way means that results reaching all the way down leave nothing to fold.
    while (from < j) {
        if (cvIs(messages->get(j)->role, "tool")) {
            j--;
            end = from;
        } else {
            end = j;
            break;
        }
    }
    // Also catches a short chat, where j is at or below from and the difference is zero or
    // negative.
    if (end - from < 2) co_return false;
    std::string fold;
    // The old summary is folded in again because the answer replaces it; otherwise the earlier
    // messages would drop out of the context.
    if (!String::isNullOrEmpty(session->contextSummary))
        fold += "Previous summary:\n" + cvUtf8(session->contextSummary) + "\n\nAdditional messages to fold in:\n";
    for (int32_t i = from; i < end; i++) fold += cvUtf8(messages->get(i)->role) + ": " + cvUtf8(messages->get(i)->content) + "\n";
    if (!client) VX_FAIL(VX_STR("Null reference: client"));
    auto request = make<MessageList>();
    request->add(make<ChatMessage>(VX_STR("system"), String::fromUtf8(compactionPrompt)));
    request->add(make<ChatMessage>(VX_STR("user"), cvStr(fold)));
    Ref<ChatGptResponse> response;
    try {
        response = VX_AWAIT(client->completeAsync(request, cancel));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        cvLog("[chat] compaction request threw: " + cvUtf8(e.message()));
        co_return false;
    }
    // The session changes only past this point, so a failed or empty answer leaves the old summary
    // and its count matching each other.
    if (!response || !response->success || String::isNullOrEmpty(response->text)) co_return false;
    session->contextSummary = response->text;
    session->summarizedCount = end;
    cvLog("[chat] context compacted: folded " + std::to_string(end - from) + " msgs, summarizedCount=" +
        std::to_string(end));
    co_return true;
}

// ---- Round summaries ---------------------------------------------------------------------------

StringRef ChatConversation::summariseToolCalls(const Ref<ToolCallList>& calls) {
    std::string out = "tool: ";
    for (int32_t i = 0; calls && i < calls->getSize(); i++) {
        if (i > 0) out += ", ";
        Ref<ToolCall> call = calls->get(i);
        out += cvUtf8(call->name);
        StringRef hint = argSummary(call->argumentsJson);
        if (!String::isNullOrEmpty(hint)) out += " " + cvUtf8(hint);
    }
    return cvStr(out);
}

StringRef ChatConversation::summariseToolResult(const StringRef& content) {
    if (!content) return VX_STR("-> <null>");
    // The match needs this exact spelling, with no space after the colon. Quotes within a JSON
    // string are escaped, so file text that holds the same words does not match.
    if (content->indexOf(VX_STR("\"ok\":true")) >= 0) {
        int32_t n = resultPayloadSize(content);
        return n < 0 ? VX_STR("-> ok") : VX_STR("-> ok, ") + humanSize(n);
    }
    if (content->indexOf(VX_STR("\"ok\":false")) >= 0) {
        StringRef out = VX_STR("-> FAILED");
        StringRef code = jsonStringField(content, VX_STR("code"));
        if (!String::isNullOrEmpty(code)) out = out + " (" + code + ")";
        StringRef error = jsonStringField(content, VX_STR("error"));
        if (!String::isNullOrEmpty(error)) out = out + ": " + clip(error, 120);
        return out;
    }
    return VX_STR("-> ") + clip(content, 80);
}

Ref<Vx::Collections::List<StringRef>> ChatConversation::roundLines(const Ref<MessageList>& round) {
    auto lines = make<Vx::Collections::List<StringRef>>();
    for (int32_t i = 0; round && i < round->getSize(); i++) {
        Ref<ChatMessage> m = round->get(i);
        if (cvIs(m->role, "assistant") && m->toolCalls && m->toolCalls->getSize() > 0)
            lines->add(summariseToolCalls(m->toolCalls));
        else if (cvIs(m->role, "tool"))
            lines->add(VX_STR("  ") + summariseToolResult(m->content));
    }
    return lines;
}

StringRef ChatConversation::argSummary(const StringRef& argumentsJson) {
    if (!argumentsJson) return nullptr;
    // The order here decides, not the order in the JSON: arguments with both a query and a path
    // show the path.
    for (const char* key : {"path", "command", "url", "query", "topic", "name", "dest"}) {
        StringRef value = jsonStringField(argumentsJson, String::fromUtf8(key));
        if (!String::isNullOrEmpty(value)) return clip(value, 70);
    }
    return nullptr;
}

StringRef ChatConversation::jsonStringField(const StringRef& json, const StringRef& key) {
    if (!json || !key) return nullptr;
    // In {"path":"a.c"} the key is found at 1 and the search goes on at 1 + 4 + 2 = 7, just past
    // its closing quote. The value's quotes are at 8 and 12, so the range from 9 up to 12 gives
    // a.c.
    int32_t at = json->indexOf(VX_STR("\"") + key + "\"");
    if (at < 0) return nullptr;
    int32_t open = json->indexOfAfter(VX_STR("\""), at + key->length() + 2);
    if (open < 0) return nullptr;
    int32_t close = json->indexOfAfter(VX_STR("\""), open + 1);
    int32_t end = close < 0 ? json->length() : close;
    if (end <= open + 1) return nullptr;
    return Vx::Uix::TextUnits::range(*json, open + 1, end);
}

StringRef ChatConversation::clip(const StringRef& text, int32_t max) {
    if (!text) return String::empty();
    if (text->length() <= max) return text;
    // The dots come on top of max, so a limit of 70 can give 73 characters.
    return Vx::Uix::TextUnits::prefix(*text, max) + "...";
}

int32_t ChatConversation::resultPayloadSize(const StringRef& resultJson) {
    if (!resultJson) return -1;
    int32_t at = resultJson->indexOf(VX_STR("\"result\":\""));
    if (at < 0) return -1;
    // 10 is the length of the text searched for above, so i starts at the value's first character.
    // An empty value gives 0, while -1 means there is no string result.
    int32_t i = at + 10;
    int32_t n = resultJson->length();
    int32_t count = 0;
    while (i < n) {
        uint16_t c = resultJson->characterAt(uint32_t(i));
        if (c == '\\') {
            // An escape is stepped over as a pair, so an escaped quote does not end the value, and
            // a\nb counts as 4. The minimum keeps a lone backslash at the end from taking i past
            // n.
            int32_t step = std::min(2, n - i);
            count += step;
            i += step;
        } else if (c == '"') {
            break;
        } else {
            count++;
            i++;
        }
    }
    return count;
}

StringRef ChatConversation::humanSize(int32_t size) {
    if (size < 1024) return cvStr(std::to_string(size) + " bytes");
    // 5 / 512 is 10 / 1024 reduced, which gives one decimal, cut off and not rounded: 1536 gives
    // 1.5 KB and 2047 gives 1.9 KB, so the digit never reaches 10.
    return cvStr(std::to_string(size / 1024) + "." + std::to_string((size % 1024) * 5 / 512) + " KB");
}

}  // namespace RiDir
