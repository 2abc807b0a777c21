// The chat panel's view of what the next request holds (ChatContextSize counts it, with the
// panel's editor context and agent mode), when a long conversation is compacted
// (ChatConversation does the folding), and the slash commands that report on them.
// All of it runs on the main thread and recomputes from the session at every call.
#include <algorithm>
#include <string>

#include "foundation/lang/Exception.h"
#include "ide/agent/IdeAgentTools.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/chat/ChatContextSize.h"
#include "ide/chat/ChatGptView.h"
#include "ide/chat/ChatSessionStore.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Modules::ChatGpt::ChatMessage;
using StringRef = ChatGptView::StringRef;

namespace {

// These helpers take a null string as absent text: cxUtf8 gives "", cxLen gives 0 and cxIs gives
// false, so the code below measures and prints optional fields without testing them first.
StringRef cxStr(const std::string& text) { return String::fromUtf8(text); }
std::string cxUtf8(const StringRef& text) { return text ? text->toStdString() : std::string(); }
bool cxIs(const StringRef& text, const char* wanted) { return text && text->toStdString() == wanted; }
int32_t cxLen(const StringRef& text) { return text ? text->length() : 0; }
std::string cxNum(int64_t value) { return std::to_string(value); }

}  // namespace

// ---- Token estimates ---------------------------------------------------------------------------

int32_t ChatGptView::charsPerTokenX100(const Ref<ChatSession>& session) const {
    return ChatContextSize::charsPerTokenX100(session);
}

int32_t ChatGptView::contextWindowFor(const Ref<ChatSession>& session) const {
    return ChatContextSize::contextWindowFor(session);
}

int32_t ChatGptView::compactThresholdFor(const Ref<ChatSession>& session) const {
    return ChatContextSize::compactThresholdFor(session);
}

int32_t ChatGptView::leadingSystemCountOf(const Ref<MessageList>& messages) {
    return ChatConversation::leadingSystemCount(messages);
}

int32_t ChatGptView::leadingSystemCount() const { return leadingSystemCountOf(history); }

Ref<ChatGptView::MessageList> ChatGptView::effectiveMessagesOf(const Ref<ChatSession>& session) {
    return ChatConversation::effectiveMessages(session);
}

// Without a current session the view's own history stands in, so a caller gets a list to walk
// either way.
Ref<ChatGptView::MessageList> ChatGptView::effectiveMessages() {
    Ref<ChatSession> session = currentSession();
    return session ? effectiveMessagesOf(session) : history;
}

int64_t ChatGptView::pendingContextChars(const Ref<ChatSession>& session) const {
    return ChatContextSize::pendingContextChars(session, session ? session->messages : history);
}

// Measures the current session, whatever session the caller is working on; fullRequestChars
// depends on this and so fits the current session only.
int64_t ChatGptView::toolCallArgChars() { return ChatContextSize::toolCallArgChars(effectiveMessages()); }

// The provider is asked again at each measurement, so the size follows what is open at that
// moment. An excluded context or an unset provider counts as 0.
int64_t ChatGptView::editorContextChars() const {
    if (!includeContext || !contextProvider) return 0;
    return cxLen(contextProvider());
}

// Outside agent mode the prompt counts as nothing. With no working directory provider set, the
// measurement is made with a null directory.
int64_t ChatGptView::agentPromptChars() const {
    if (!agentMode) return 0;
    return ChatContextSize::agentPromptChars(workingDirProvider ? workingDirProvider() : nullptr);
}

int64_t ChatGptView::toolSchemaChars() const { return agentMode ? ChatContextSize::toolSchemaChars() : 0; }

// Adds the parts of a request that are measured separately. Apart from the pending characters,
// they come from the panel's present state and not from the argument, so pass the current session;
// compactContextAsync measures other sessions another way.
int64_t ChatGptView::fullRequestChars(const Ref<ChatSession>& session) {
    int64_t total = pendingContextChars(session);
    total += toolCallArgChars();
    total += editorContextChars();
    total += agentPromptChars();
    total += toolSchemaChars();
    return total;
}

int64_t ChatGptView::estimateTokens(const Ref<ChatSession>& session) {
    // The ratio is characters per token times 100, hence the factor: 8000 characters at a ratio of
    // 400 give 8000 * 100 / 400 = 2000 tokens. Multiplying before dividing keeps the precision,
    // and the 64-bit total leaves room for it. The ratio must not be 0.
    return fullRequestChars(session) * 100 / charsPerTokenX100(session);
}

StringRef ChatGptView::formatTokenEstimate(const Ref<ChatSession>& session) {
    std::string shown = cxNum(estimateTokens(session));
    // The "~" marks a figure worked out while the session has no ratio of its own yet (its field
    // is still 0).
    return cxStr(session && session->charsPerTokenX100 > 0 ? shown : "~" + shown);
}

void ChatGptView::calibrateFromReply(const Ref<ChatSession>& session, const Ref<ChatGptResponse>& response) {
    ChatContextSize::calibrate(session, response, lastRequestChars);
}

void ChatGptView::showContextSize() {
    Ref<ChatSession> session = currentSession();
    if (!session) return;
    std::string line = "Context: " + cxUtf8(formatTokenEstimate(session)) + " / " + cxNum(contextWindowFor(session)) +
                       " tokens (compacts at " + cxNum(compactThresholdFor(session)) + ")";
    // 0 is the field's initial value, so the provider's figure is left out until there is one.
    if (session->lastPromptTokens > 0) line += "  [last request: " + cxNum(session->lastPromptTokens) + " counted by provider]";
    appendSystem(cxStr(line));
}

// ---- Compaction --------------------------------------------------------------------------------

Vx::Async::Awaitable<void> ChatGptView::compactContextAsync(Ref<ChatSession> session,
                                                            Ref<Modules::ChatGpt::ChatCancelToken> cancel) {
    VX_FRAME();
    // Holds a reference to the view across the await below; without it the view could be gone by
    // the time the coroutine resumes and calls persistSessionOf.
    Ref<ChatGptView> self(this);
    // The session of the submit, measured as the current one would be.
    if (!session) co_return;
    // estimateTokens would add the tool arguments, editor context and agent parts of whichever
    // session is current. When the user has moved to another session since the submit, those do
    // not belong to this one, so its pending characters alone are converted.
    int64_t estimate = session.get() == currentSession().get() ? estimateTokens(session)
                                                                : pendingContextChars(session) * 100 / charsPerTokenX100(session);
    // An estimate equal to the threshold is still left alone; folding starts one token above it.
    if (estimate <= compactThresholdFor(session)) co_return;
    // Saves the session that was compacted, not the current one, since the user may switch during
    // the await. Nothing is saved when compactAsync returns false.
    if (VX_AWAIT(ChatConversation::compactAsync(session, client, cancel))) self->persistSessionOf(session);
}

// Builds the new session completely, then makes it the current one, and only then refreshes the
// controls, which read the current session. Null or blank arguments are allowed: the name then
// stays as createSession set it, and no context message is added.
void ChatGptView::startCompactedSession(const StringRef& context, const StringRef& name) {
    VX_FRAME();
    // Has to be read before currentSessionIndex moves to the new session, or the settings would be
    // copied from the new session to itself.
    Ref<ChatSession> previous = currentSession();
    Ref<ChatSession> session = createSession();
    if (previous) {
        session->provider = previous->provider;
        session->model = previous->model;
        session->agentMode = previous->agentMode;
        session->includeEditorContext = previous->includeEditorContext;
        // Carrying the measured ratio over lets the new session's estimates start out calibrated
        // if the old one's were.
        session->charsPerTokenX100 = previous->charsPerTokenX100;
    }
    StringRef wantedName = name ? name->trim() : String::empty();
    if (!wantedName->isEmpty()) session->name = wantedName;
    StringRef carried = context ? context->trim() : String::empty();
    if (!carried->isEmpty())
        session->messages->add(make<ChatMessage>(VX_STR("system"), String::fromUtf8(summaryPrefix) + carried));
    sessions->add(session);
    // The session was added at the end, so its index is the size less one. This must follow the
    // add, and precede the refresh calls below.
    currentSessionIndex = sessions->getSize() - 1;
    // history and the session share one list object from here on, so a message added through
    // either is seen by both.
    history = session->messages;
    populateSessionDropDown();
    restoreAgentModeForCurrent();
    restoreContextIncludeForCurrent();
    applySessionProviderForCurrent();
    renderCurrentSession();
    // A reply still awaited in the session left behind must not keep this one's input locked.
    if (inputField) inputField->readOnly = false;
    showBusyStatus(false);
    appendSystem(VX_STR("New session '") + session->name + "' started with the carried-over context.");
    persistSessions();
    requestRepaintTree();
}

// ---- Slash commands ----------------------------------------------------------------------------

void ChatGptView::handleSlashCommand(const StringRef& text) {
    VX_FRAME();
    // Null text becomes an empty command, which matches nothing below and ends in the "Unknown
    // command" reply.
    StringRef trimmed = text ? text->trim() : String::empty();
    std::string t = cxUtf8(trimmed);
    // Apart from /new-session, commands are compared whole and case-sensitively after trimming:
    // "/context  full" with two spaces inside is an unknown command.
    if (t == "/context" || t == "/view-context") {
        showContextSummary();
    } else if (t == "/context full" || t == "/view-context full") {
        showViewContext();
    } else if (t.rfind("/new-session", 0) == 0) {
        // Matched by its beginning because an argument follows. The whole trimmed text is handed
        // on, and the handler cuts the command word off itself.
        handleNewSessionCommand(trimmed);
    } else if (t == "/tools") {
        showTools();
    } else if (t == "/help") {
        appendSystem(VX_STR("Commands: /context (token breakdown of the next request), /context full (dump every "
                            "message), /tools (list the tools the model can call), /new-session \"context\" (fresh "
                            "session carrying only that context; keeps agent mode, service, model), /help"));
    } else {
        appendSystem(VX_STR("Unknown command '") + trimmed + "'. Try /help");
    }
}

void ChatGptView::handleNewSessionCommand(const StringRef& trimmed) {
    // 12 is the length of "/new-session", so the text must begin with that word, as
    // handleSlashCommand has checked.
    StringRef context = trimmed->substringToEnd(12)->trim();
    int32_t n = context->length();
    // Takes off one pair of enclosing quotes. Requiring two characters keeps a lone quote from
    // counting as both ends; "abc" with its quotes has n = 5, and 3 characters from position 1
    // leave abc. A pair with nothing between gives an empty context.
    if (n > 1 && context->unitAt(0) == '"' && context->unitAt(uint32_t(n - 1)) == '"')
        context = context->substring(1, uint32_t(n - 2));
    startCompactedSession(context, String::empty());
}

StringRef ChatGptView::bar(int64_t percent) {
    // One cell stands for a full 10 percent, rounded down: 37 fills 3 cells, 9 fills none. Above
    // 109 the value is fixed at 10 before any cast, so a huge percentage cannot overflow the
    // 32-bit count.
    int32_t filled = percent <= 109 ? static_cast<int32_t>(percent / 10) : 10;
    filled = std::max(filled, 0);
    std::string cells;
    for (int32_t i = 0; i < 10; i++) cells += i < filled ? '#' : '.';
    return cxStr("[" + cells + "]");
}

// Turns characters into tokens and a share of the total, both rounded down: 900 characters at a
// ratio of 300 are 300 tokens, which is 25% of a total of 1200. The note may be null or empty and
// is then left off.
StringRef ChatGptView::row(const StringRef& label, int64_t chars, int32_t ratio, int64_t total, const StringRef& note) {
    int64_t tokens = chars * 100 / ratio;
    // An empty context has a total of 0, which must not be divided by.
    int64_t share = total < 1 ? 0 : tokens * 100 / total;
    std::string line = "  " + cxUtf8(label) + ": " + cxNum(tokens) + " tokens (" + cxNum(share) + "%)";
    if (!String::isNullOrEmpty(note)) line += "  [" + cxUtf8(note) + "]";
    return cxStr(line);
}

void ChatGptView::showContextSummary() {
    VX_FRAME();
    Ref<ChatSession> session = currentSession();
    if (!session) {
        appendSystem(VX_STR("(no active session)"));
        return;
    }
    int32_t ratio = charsPerTokenX100(session);
    int32_t window = contextWindowFor(session);
    int32_t threshold = compactThresholdFor(session);
    // The breakdown walks the effective messages, as the estimate does, and not the raw history.
    Ref<MessageList> messages = effectiveMessages();
    // Counted in 64 bits: a history of long replies passes the 32-bit range once multiplied.
    int64_t system = 0, user = 0, assistant = 0, tool = 0;
    int32_t users = 0, assistants = 0, tools = 0;
    StringRef prefix = String::fromUtf8(summaryPrefix);
    for (int32_t i = 0; i < messages->getSize(); i++) {
        const Ref<ChatMessage>& m = messages->get(i);
        if (cxIs(m->role, "system")) {
            if (!(m->content && m->content->startsWith(prefix))) system += cxLen(m->content);
        } else if (cxIs(m->role, "user")) {
            user += cxLen(m->content);
            users++;
        } else if (cxIs(m->role, "assistant")) {
            assistant += cxLen(m->content);
            // Tool call arguments are counted with the assistant message that made the calls; a
            // message without calls has a null list, which the loop condition tests on every pass.
            for (int32_t j = 0; m->toolCalls && j < m->toolCalls->getSize(); j++) assistant += cxLen(m->toolCalls->get(j)->argumentsJson);
            assistants++;
        } else if (cxIs(m->role, "tool")) {
            tool += cxLen(m->content);
            tools++;
        }
    }
    int64_t summary = cxLen(session->contextSummary);
    int64_t editor = editorContextChars();
    int64_t prompt = agentPromptChars();
    int64_t schemas = toolSchemaChars();
    // Matches toolSchemaChars, which is 0 outside agent mode.
    int32_t declarations = agentMode ? IdeAgentTools::specs()->getSize() : 0;
    // The characters are summed before the one division, so the rows can add up to slightly less
    // than the total: two rows of 350 characters at a ratio of 400 show 87 tokens each, while
    // together they make 175.
    int64_t total = (summary + tool + assistant + user + system + editor + prompt + schemas) * 100 / ratio;
    int64_t percent = window < 1 ? 0 : total * 100 / window;
    std::string note;
    // A missing calibration takes precedence over the provider's count, so at most one of the two
    // notes is shown.
    if (session->charsPerTokenX100 < 1) note = " (uncalibrated -- send one message to calibrate)";
    else if (session->lastPromptTokens >= 1) note = " [last request: " + cxNum(session->lastPromptTokens) + " counted by provider]";
    appendSystem(cxStr("--- context: " + cxNum(total) + " / " + cxNum(window) + " tokens (" + cxNum(percent) + "%), compacts at " +
                     cxNum(threshold) + "  " + cxUtf8(bar(percent)) + note));
    appendSystem(row(VX_STR("System prompt"), system, ratio, total, nullptr));
    if (agentMode) {
        appendSystem(row(VX_STR("Agent prompt + instructions"), prompt, ratio, total, nullptr));
        appendSystem(row(VX_STR("Tool schemas"), schemas, ratio, total, cxStr(cxNum(declarations) + " tools")));
    }
    if (summary > 0)
        appendSystem(row(VX_STR("Compacted summary"), summary, ratio, total, cxStr(cxNum(session->summarizedCount) + " turns folded")));
    appendSystem(row(VX_STR("Your messages"), user, ratio, total, cxStr(cxNum(users))));
    appendSystem(row(VX_STR("Assistant messages"), assistant, ratio, total, cxStr(cxNum(assistants))));
    if (tools >= 1) appendSystem(row(VX_STR("Tool results"), tool, ratio, total, cxStr(cxNum(tools))));
    if (editor > 0) appendSystem(row(VX_STR("Editor context"), editor, ratio, total, VX_STR("open file / selection")));
    // The total can exceed the window, so the free space is held at 0 instead of going negative.
    // The message count comes from history and may differ from the number of messages walked
    // above.
    appendSystem(cxStr("Free: " + cxNum(std::max<int64_t>(0, window - total)) + " tokens.  Model: " + cxUtf8(session->model) + " (" +
                     cxUtf8(session->provider) + "), " + cxNum(history->getSize()) +
                     " msgs in session.  /context full dumps every message."));
}

void ChatGptView::showViewContext() {
    VX_FRAME();
    Ref<ChatSession> session = currentSession();
    if (!session) {
        appendSystem(VX_STR("(no active session)"));
        return;
    }
    // The token figure covers the full request, while the characters in parentheses are the
    // pending ones alone; dividing them by the printed ratio therefore need not give the same
    // number.
    appendSystem(cxStr("--- context: " + cxUtf8(formatTokenEstimate(session)) + " / " + cxNum(contextWindowFor(session)) +
                     " tokens, compacts at " + cxNum(compactThresholdFor(session)) + " (" +
                     cxNum(pendingContextChars(session)) + " chars, cpt x100=" + cxNum(charsPerTokenX100(session)) + "), " +
                     cxNum(history->getSize()) + " msgs, summarized=" + cxNum(session->summarizedCount) + " ---"));
    Ref<MessageList> messages = effectiveMessages();
    for (int32_t i = 0; i < messages->getSize(); i++) {
        const Ref<ChatMessage>& m = messages->get(i);
        StringRef content = m->content ? m->content : String::empty();
        // Long messages are shortened for display only. The suffix gives the length before the
        // cut: a message of 1000 characters shows its first 400 and " ...[1000 chars]".
        if (content->length() > 400)
            content = Vx::Uix::TextUnits::prefix(*content, 400) + cxStr(" ...[" + cxNum(content->length()) + " chars]");
        appendSystem(cxStr("[" + cxNum(i) + "] " + cxUtf8(m->role) + ": ") + content);
    }
    appendSystem(VX_STR("--- end context ---"));
}

// Gives at most 140 characters of a description, not counting the "..." of a cut one; null gives
// an empty string.
StringRef ChatGptView::firstSentence(const StringRef& text) {
    if (!text) return String::empty();
    // Looking for the space after the full stop keeps a dot inside a file name from ending the
    // sentence.
    int32_t at = text->indexOf(VX_STR(". "));
    // The full stop is kept, hence at + 1: a match at 139 gives exactly 140 characters. A match at
    // 0 would leave just the stop and is passed over.
    if (at >= 1 && at <= 139) return text->substring(0, uint32_t(at + 1));
    if (text->length() >= 141) return Vx::Uix::TextUnits::prefix(*text, 140) + "...";
    return text;
}

void ChatGptView::showTools() {
    VX_FRAME();
    Ref<AiAgentsConfig> config = AiAgentsConfig::load();
    // The tools are listed in either mode; the heading below tells whether they go out with
    // requests.
    Ref<Modules::ChatGpt::AiProvider::ToolSpecList> specs = IdeAgentTools::specs();
    appendSystem(cxStr("--- tools: " + cxNum(specs->getSize()) + " IDE tools (" +
                     (agentMode ? "agent mode ON -- these are sent with every request"
                                : "agent mode OFF -- none of these are sent; enable Agent mode to use them") +
                     ")"));
    for (int32_t i = 0; i < specs->getSize(); i++)
        appendSystem(VX_STR("  ") + specs->get(i)->name + " -- " + firstSentence(specs->get(i)->description));
    std::string hosted;
    if (config->providerWebSearch) hosted = "web_search";
    // The comma is added only after an earlier entry, so code execution on its own appears without
    // one.
    if (config->providerCodeExecution) hosted += hosted.empty() ? "code_execution" : ", code_execution";
    if (hosted.empty()) hosted = "none (Settings > AI Agent > Hosted tools)";
    appendSystem(cxStr("Provider-hosted tools: " + hosted));
    std::string commands = config->allowAllCommands
                               ? "run_command accepts ANY command (\"Allow all commands beyond the list\" is on)"
                               : "run_command is restricted to the command list; add_command lets the model ask to extend it";
    // The size of the list is shown even when every command is allowed and the list does not
    // restrict anything.
    appendSystem(cxStr(commands + "; allow-listed commands: " + cxNum(config->allowedCommands->getSize())));
    appendSystem(VX_STR("--- end tools ---"));
}

}  // namespace RiDir
