// RiDir::ChatGptView: the AI chat side panel.
//
// Four parts from top to bottom: the session row (picker, rename, "+"), the scrolled history
// (the transcript, or a centred placeholder for an empty session or the API-key entry), the
// control rows (agent mode, service, model, editor context) and the message input. The panel
// keeps every session of the open workspace in memory, shows the current one and stores all of
// them through ChatSessionStore after every change.
//
// A submit adds the user's message to the session, stores it and sends the conversation on
// the IO worker; the reply comes back as a ChatGptResultApplier posted to the window and is
// applied to the session that asked, also when another one is on screen by then. A failed
// request takes the user's message out of the session again and puts the text back into the
// input, so nothing typed is lost.
//
// Every submit, plain or agent, gets a cancel token of its own for as long as its session is
// busy. The Cancel button fires the token of the session on show: the request to the service
// that is under way (the compaction's included) ends within a fraction of a second, a running
// tool stops and the agent loop goes no further; nothing of the stopped reply is applied. A
// plain request then fails as any failed request does ("cancelled"), an agent run keeps the
// rounds it finished.
//
// The conversation's own work (older parts, request messages, compaction, the summary lines of
// an agent's rounds) is ChatConversation's, the size of the next request ChatContextSize's and
// an agent round's work ChatAgentRound's; the members of those names here hand it over and
// show the result.
//
// While no key is in force the input takes an OpenAI API key instead of a message: it is
// masked while typed, handed to the AI settings (and so to the Secret Service) before
// anything is shown, stored or logged, and the input is emptied before the masking ends.
#pragma once

#include <functional>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/async/Awaitable.h"
#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/ai/AiProvider.h"
#include "ide/ai/AiService.h"
#include "ide/ai/ChatCancelToken.h"
#include "ide/ai/ChatGptResponse.h"
#include "ide/chat/ChatContextSize.h"
#include "ide/chat/ChatConversation.h"
#include "ide/chat/ChatSession.h"
#include "ide/chat/ChatTranscriptView.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/Spinner.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/TextSelectionGroup.h"

namespace Vx::Uix {
class LayeredPane;
class Window;
}  // namespace Vx::Uix

namespace RiDir {

class IdeEditorBridge;
class IdeToolExecutor;

class ChatGptView : public Vx::Uix::VStack {
    VX_OBJECT(ChatGptView, "RiDir.ChatGptView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TextProvider = Vx::Lang::Function<StringRef()>;
    using MessageList = ChatSession::MessageList;
    using SessionList = Vx::Collections::List<Vx::Ref<ChatSession>>;
    using AiProvider = Modules::ChatGpt::AiProvider;
    using ChatGptResponse = Modules::ChatGpt::ChatGptResponse;
    using ToolCallList = Vx::Collections::List<Vx::Ref<Modules::ChatGpt::ToolCall>>;

    static constexpr int32_t openAiCharsPerTokenX100 = ChatContextSize::openAiCharsPerTokenX100;
    static constexpr int32_t anthropicCharsPerTokenX100 = ChatContextSize::anthropicCharsPerTokenX100;
    static constexpr int32_t minCharsPerTokenX100 = ChatContextSize::minCharsPerTokenX100;
    static constexpr int32_t maxCharsPerTokenX100 = ChatContextSize::maxCharsPerTokenX100;
    static constexpr const char* summaryPrefix = ChatConversation::summaryPrefix;
    static constexpr int32_t compactKeepMessages = ChatConversation::compactKeepMessages;
    // The most a tool result adds to the conversation: a capped file read with its JSON
    // escapes fits; anything larger would be sent again with every later request.
    static constexpr int32_t maxToolResultChars = 2 * 65536;
    static constexpr const char* compactionPrompt = ChatConversation::compactionPrompt;
    static constexpr double bubblePadding = 8.0;
    static constexpr double maxUserBubbleWidth = 230.0;
    static constexpr double minUserBubbleWidth = 40.0;

    ChatGptView();
    ~ChatGptView() override;

    // The panel last attached to a window; the static entries act on it. A panel that goes
    // takes itself out, so the entries never reach a panel that no longer exists.
    static ChatGptView* mounted;

    // ---- Body, layout and view operations ----
    void buildBody();
    void layoutChildren() override;
    void onAttach(const Vx::Ref<Vx::Uix::ViewContext>& context) override;
    void paintAll(Vx::Uix::Graphics& g) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
    void setPopupLayerHost(Vx::Uix::LayeredPane* host, int32_t layer);

    // ---- Styling ----
    Vx::Ref<Vx::Uix::Font> chatFont();
    void restylePlusButton();
    void restyleRenameButton();
    void restyleAgentCheck();
    void restyleContextCheck();
    void restyleModelDropDown();
    void restyleServiceDropDown();
    void restyleSessionDropDown();
    void restyleInput();
    void restyleScrollbar();
    uint8_t accentHoverPen();
    void rerenderForTheme();

    // ---- Sessions ----
    void initSessions();
    Vx::Ref<ChatSession> createSession();
    Vx::Ref<ChatSession> currentSession() const;
    void ensureLoaded(const Vx::Ref<ChatSession>& session);
    void switchToSession(int32_t index);
    void onNewSession();
    // After every change of the shown session: its transcript from the top, repainted, and
    // older parts loaded while it does not fill the panel.
    void showSessionFromTop();
    // Queues the next older part while the transcript does not fill the panel and parts remain.
    void loadOlderWhileShort();
    void populateSessionDropDown();
    void renderCurrentSession();
    void restoreAgentModeForCurrent();
    void restoreContextIncludeForCurrent();
    void storeAgentModeToCurrentSession();
    void storeContextIncludeToCurrentSession();
    // Hands the sessions to the store's writer; the window does not wait for the files.
    void persistSessions();
    // Stores the session a reply was for: with the open ones, or alone in its own workspace
    // when another workspace was opened while the reply was awaited.
    void persistSessionOf(const Vx::Ref<ChatSession>& session);
    // What a send says when the session's service has no client.
    static StringRef noClientText(const Vx::Ref<ChatSession>& session);
    void setCurrentSessionModel(const StringRef& model);
    void onRenameSession();
    bool applySessionRename(const StringRef& name);
    bool isVisible(const Vx::Ref<ChatSession>& session) const;
    static bool requestNewSession(const StringRef& context, const StringRef& name);
    static void notifyWorkspaceChanged();
    void reloadForWorkspace();
    static void notifyActiveFileChanged();
    void refreshContextLabel();
    void setTranscriptVisible(bool visible);
    void mountEmptyPlaceholder();
    void removeEmptyPlaceholder();
    void showLoadingOlder(bool show);
    void onTranscriptTopReached();
    void loadOlderPartNow();
    void ensureAllPartsLoaded();
    void ensureAllPartsLoadedFor(const Vx::Ref<ChatSession>& session);

    // ---- Provider, model and key ----
    void loadApiKey();
    void applySessionProviderForCurrent();
    void populateServiceDropDown();
    static StringRef providerLabel(int32_t index);
    static StringRef providerId(int32_t index);
    static int32_t providerIndexOf(const StringRef& id);
    void onServiceSelected(int32_t index);
    void openAddServiceFor(const StringRef& label);
    bool onServiceKeySaved(const Vx::Ref<AiService>& service);
    void switchCurrentSessionTo(const Vx::Ref<AiService>& service);
    static void notifyServicesChanged();
    void repopulateModelDropDown();
    Vx::Async::Awaitable<void> refreshModelDropDownAsync();
    void enterApiKeyEntryMode();
    void leaveKeyEntryOnceKeyed();
    void exitApiKeyEntryMode();
    void mountApiKeyEntryPlaceholder();
    void installApiKey(const StringRef& text);

    // ---- Submit and replies ----
    void sendUserMessage(StringRef text);
    // The reply goes to the window the text was sent from, which the run holds: a run may
    // outlive every other holder of that window (a reply that comes after the window is gone
    // is dropped with its queue).
    Vx::Async::Awaitable<void> sendUserMessageAsync(StringRef text, Vx::Ref<Vx::Uix::Window> window,
                                                    Vx::Ref<ChatSession> session, bool agent,
                                                    Vx::Ref<Modules::ChatGpt::ChatCancelToken> cancel);
    // The run's session is the one that was current when the text was sent, whatever the
    // user switches to while the run waits.
    Vx::Async::Awaitable<void> runAgentSubmitAsync(StringRef text, Vx::Ref<Vx::Uix::Window> window,
                                                   Vx::Ref<ChatSession> session,
                                                   Vx::Ref<Modules::ChatGpt::ChatCancelToken> cancel);
    Vx::Ref<MessageList> buildRequestMessages();
    Vx::Ref<MessageList> buildRequestMessagesFor(const Vx::Ref<ChatSession>& session);
    static Vx::Ref<AiProvider> makeClient(const StringRef& providerId, const StringRef& apiKey, const StringRef& model);
    void refreshHostedToolFlags();
    static StringRef systemPromptText();
    void refreshSystemPromptFor(const Vx::Ref<ChatSession>& session);
    // Runs a change of the transcript's rows and keeps the user's place, counted from the end.
    void renderKeepingPlace(const std::function<void()>& change);
    void appendUser(const StringRef& text);
    void appendAssistant(const StringRef& text);
    void appendSystem(const StringRef& text);
    bool isBusy(const Vx::Ref<ChatSession>& session) const;
    void setBusy(const Vx::Ref<ChatSession>& session, bool busy);
    void showBusyStatus(bool busy);
    void cancelInFlight();
    bool isAgentMode() const { return agentMode; }
    void setAgentWorkingDir(const StringRef& dir);
    void calibrateFromReply(const Vx::Ref<ChatSession>& session, const Vx::Ref<ChatGptResponse>& response);
    void applyChatReply(const StringRef& userText, const Vx::Ref<ChatGptResponse>& response,
                        Vx::Ref<ChatSession> session);
    void applyAgentReply(const StringRef& userText, const Vx::Ref<ChatGptResponse>& response,
                         const Vx::Ref<MessageList>& newTurns, Vx::Ref<ChatSession> session);
    void applyPendingNewSession();
    using TextMap = Vx::Collections::HashMap<StringRef, StringRef>;
    // Rows only when `session` (null: the current one) is on screen.
    void syncEditorBuffers(const Vx::Ref<TextMap>& pendingWrites, const Vx::Ref<TextMap>& snapshot,
                           const Vx::Ref<ChatSession>& session = nullptr);
    void showRoundSummary(const Vx::Ref<MessageList>& round, const Vx::Ref<ChatSession>& session);

    // ---- Token estimates ----
    int32_t charsPerTokenX100(const Vx::Ref<ChatSession>& session) const;
    int32_t contextWindowFor(const Vx::Ref<ChatSession>& session) const;
    int32_t compactThresholdFor(const Vx::Ref<ChatSession>& session) const;
    int32_t leadingSystemCount() const;
    static int32_t leadingSystemCountOf(const Vx::Ref<MessageList>& messages);
    Vx::Ref<MessageList> effectiveMessages();
    static Vx::Ref<MessageList> effectiveMessagesOf(const Vx::Ref<ChatSession>& session);
    int64_t pendingContextChars(const Vx::Ref<ChatSession>& session) const;
    int64_t toolCallArgChars();
    int64_t editorContextChars() const;
    int64_t agentPromptChars() const;
    int64_t toolSchemaChars() const;
    int64_t fullRequestChars(const Vx::Ref<ChatSession>& session);
    int64_t estimateTokens(const Vx::Ref<ChatSession>& session);
    StringRef formatTokenEstimate(const Vx::Ref<ChatSession>& session);
    void showContextSize();

    // ---- Compaction ----
    Vx::Async::Awaitable<void> compactContextAsync(Vx::Ref<ChatSession> session,
                                                   Vx::Ref<Modules::ChatGpt::ChatCancelToken> cancel = nullptr);
    void startCompactedSession(const StringRef& context, const StringRef& name);

    // ---- Slash commands ----
    void handleSlashCommand(const StringRef& text);
    void handleNewSessionCommand(const StringRef& trimmed);
    void showContextSummary();
    void showViewContext();
    void showTools();
    static StringRef firstSentence(const StringRef& text);
    static StringRef bar(int64_t percent);
    static StringRef row(const StringRef& label, int64_t chars, int32_t ratio, int64_t total, const StringRef& note);
    void relayoutHistory();
    static int64_t sumChars(const Vx::Ref<MessageList>& messages);

    // ---- Summary rows and their text helpers ----
    static StringRef summariseToolCalls(const Vx::Ref<ToolCallList>& calls);
    static StringRef summariseToolResult(const StringRef& content);
    static StringRef argSummary(const StringRef& argumentsJson);
    static StringRef jsonStringField(const StringRef& json, const StringRef& key);
    static StringRef clip(const StringRef& text, int32_t max);
    static int32_t resultPayloadSize(const StringRef& resultJson);
    static StringRef humanSize(int32_t size);
    static StringRef baseNameOf(const StringRef& path);
    double computeUserBubbleWidth(const StringRef& text);

    // ---- State ----
    Vx::Ref<AiProvider> client;
    StringRef agentWorkingDir;
    TextProvider workingDirProvider;
    Vx::Ref<IdeEditorBridge> editorBridge;
    Vx::Ref<IdeToolExecutor> agentExecutor;
    Vx::Ref<MessageList> history;
    Vx::Ref<SessionList> sessions;
    int32_t currentSessionIndex = 0;
    Vx::Ref<Vx::Uix::DropDown> sessionDropDown;
    Vx::Ref<Vx::Uix::Button> plusButton;
    Vx::Ref<Vx::Uix::Panel> sessionPanel;
    Vx::Ref<Vx::Uix::VStack> historyStack;
    Vx::Ref<ChatTranscriptView> transcript;
    bool transcriptVisible = false;
    bool renderingSession = false;
    Vx::Ref<Vx::Uix::TextSelectionGroup> selectionGroup;
    Vx::Ref<Vx::Uix::TextField> inputField;
    Vx::Ref<Vx::Uix::ScrollView> scroll;
    Vx::Ref<Vx::Uix::View> placeholder;
    bool hasApiKey = false;
    bool agentMode = false;
    Vx::Ref<Vx::Uix::CheckBox> agentModeCheck;
    Vx::Ref<Vx::Uix::DropDown> modelDropDown;
    Vx::Ref<Vx::Uix::DropDown> serviceDropDown;
    Vx::Ref<Vx::Uix::Button> renameButton;
    Vx::Ref<Vx::Uix::Panel> controlPanel;
    double lastControlPanelY = -1.0;
    TextProvider contextProvider;
    TextProvider contextNameProvider;
    bool includeContext = true;
    Vx::Ref<Vx::Uix::CheckBox> contextCheck;
    Vx::Ref<Vx::Uix::HStack> statusRow;
    Vx::Ref<Vx::Uix::Label> statusLabel;
    Vx::Ref<Vx::Uix::Spinner> statusSpinner;
    bool loadingOlder = false;
    Vx::Ref<Vx::Uix::Label> olderLabel;
    Vx::Ref<Vx::Uix::Spinner> olderSpinner;
    Vx::Ref<Vx::Uix::HStack> olderRow;
    bool firstLayoutDone = false;
    Vx::Ref<Vx::Uix::Button> cancelButton;
    // The cancel token of each busy session's submit, made with the busy mark and dropped
    // with it: Cancel stops the run of the session on show only, never one in another session.
    std::vector<std::pair<Vx::Ref<ChatSession>, Vx::Ref<Modules::ChatGpt::ChatCancelToken>>> cancelTokens;
    Vx::Ref<Modules::ChatGpt::ChatCancelToken> cancelTokenOf(const Vx::Ref<ChatSession>& session) const;
    StringRef lastContextName;
    bool contextLabelShown = false;
    uint8_t panelBgPen = 0;
    uint8_t textPen = 1;
    uint8_t brightTextPen = 1;
    uint8_t bodyTextPen = 1;
    uint8_t mutedTextPen = 1;
    uint8_t statusBgPen = 1;
    uint8_t controlBgPen = 0;
    uint8_t borderPen = 1;
    uint8_t accentPen = 1;
    Vx::Ref<ChatSession> inFlightSession;
    Vx::Ref<SessionList> busySessions;
    StringRef pendingNewSessionContext;
    StringRef pendingNewSessionName;
    int64_t lastRequestChars = 0;
    Vx::Ref<Vx::Uix::Font> cachedChatFont;
    // A save of the sessions failed and the panel has said so; the next save that succeeds
    // ends the run of failures, so a later failure is said again.
    bool saveFailing = false;

private:
    // How a save went, when the store's writer has written it: null for written; a failure is
    // logged, and the first of a run is said in the transcript with its reason.
    void noteSaveOutcome(const StringRef& failure);
    // The new-session request arrives from the agent's tool worker; the pair is read as one.
    std::mutex pendingLock_;
    // OSTREL_OPENAI_API_KEY as read at construction; "" when unset or when a service existed.
    StringRef environmentKey_ = Vx::Lang::String::empty();
    Vx::Ref<Vx::Uix::View> makePlaceholder(const StringRef& message);
};

}  // namespace RiDir
