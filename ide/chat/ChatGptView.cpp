/*
 * Runs the chat panel: it builds the controls, shows one of several sessions, sends what the user
 * types to an AI service and puts the answer into the session it was asked in. A submit adds the
 * message, marks the session busy and starts a coroutine that compacts the context and then asks
 * for a reply or runs an agent round; a ChatGptResultApplier posted to the window brings the
 * result back. The history field is the current session's own message list, so a change of
 * currentSessionIndex must be followed by setting history. As the user may switch sessions during
 * a wait, reply code works on the session it is handed and touches the controls only while that
 * one is on screen.
 */
#include "ide/chat/ChatGptView.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/Environment.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/ai/AddAiServiceView.h"
#include "ide/ai/IdeEditorBridge.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/CredentialStore.h"
#include "ide/ai/AiProviderRegistry.h"
#include "ide/ai/IdeEditorBridge.h"
#include "ide/ai/JsAiProvider.h"
#include "ide/ai/AiText.h"
#include "ide/ai/OpenAiProvider.h"
#include "ide/chat/ChatAgentRound.h"
#include "ide/chat/ChatGptResultApplier.h"
#include "ide/chat/ChatSessionStore.h"
#include "ide/chat/RenameSessionView.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/IconSet.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/Spinner.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/text/TextSelectionGroup.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::BorderPens;
using Modules::ChatGpt::ChatMessage;
using Modules::ChatGpt::ChatGptResponse;
using Modules::ChatGpt::ToolCall;
using StringRef = ChatGptView::StringRef;

// The panel attached last. requestNewSession and the static notify methods reach the panel through
// it and do nothing while it is null.
ChatGptView* ChatGptView::mounted = nullptr;

namespace {

StringRef str(const std::string& text) { return String::fromUtf8(text); }
std::string utf8(const StringRef& text) { return text ? text->toStdString() : std::string(); }
// Null and empty count as equal here, because utf8 turns a null string into an empty one.
bool same(const StringRef& a, const StringRef& b) { return utf8(a) == utf8(b); }
void log(const std::string& line) { Vx::Lang::LogLine::print(str(line)); }
Ref<BorderPens> frame(uint8_t pen) { return make<BorderPens>(pen, pen, pen, pen); }

// A borderless band across the panel, as tall as its content.
Ref<Vx::Uix::Panel> band(uint8_t pen, const Ref<Vx::Uix::View>& content) {
    auto panel = make<Vx::Uix::Panel>();
    panel->backgroundPen = pen;
    panel->drawBorder = false;
    panel->setPadding(0.0, 2.0);
    panel->growX = 1;
    panel->growY = 0;
    panel->setChild(content);
    return panel;
}

}  // namespace

// ---- Construction and body ---------------------------------------------------------------------

ChatGptView::ChatGptView() : VStack(0.0) {
    VX_FRAME();
    history = make<MessageList>();
    sessions = make<SessionList>();
    selectionGroup = make<Vx::Uix::TextSelectionGroup>();
    lastContextName = String::empty();
    setPadding(5.0);
    growX = 1;
    growY = 1;
    // The order counts: loadApiKey settles hasApiKey and the first client, buildBody makes the
    // controls, and initSessions fills and renders them. While buildBody runs the session list is
    // still empty, so currentSession returns null and populateServiceDropDown selects no entry;
    // initSessions fills that list a second time, with a session to go by.
    loadApiKey();
    buildBody();
    initSessions();
    inFlightSession = nullptr;
    busySessions = make<SessionList>();
    pendingNewSessionContext = nullptr;
    pendingNewSessionName = String::empty();
    lastRequestChars = 0;
    // Building the body has already fetched the font once; clearing it here makes the next
    // chatFont call ask Program again.
    cachedChatFont = nullptr;
    if (hasApiKey) {
        // After construction, so that the picker and the session's client are in place.
        Ref<ChatGptView> self(this);
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                               [self] { self->refreshModelDropDownAsync().start(); });
    }
}

ChatGptView::~ChatGptView() {
    // Another panel may have been attached since; its entry must survive the end of this one.
    if (mounted == this) mounted = nullptr;
}

// Adds four children in a fixed order: session row, scroll area, control panel, input field.
// layoutChildren checks for that count and places them by name, so a fifth child added here would
// send the panel back to the plain VStack layout. The restyle methods test their controls for null
// because some of them run here before all the controls exist.
void ChatGptView::buildBody() {
    VX_FRAME();
    AppStyler styler;
    // The controls' actions hold a plain back link: the panel owns every control.
    ChatGptView* self = this;
    auto row = [] {
        auto r = make<Vx::Uix::HStack>(4.0);
        r->growX = 1;
        r->growY = 0;
        return r;
    };

    sessionDropDown = make<Vx::Uix::DropDown>();
    sessionDropDown->arrowBitmap = IconSet::chevronDownWhite();
    sessionDropDown->growX = 1;
    sessionDropDown->growY = 0;
    sessionDropDown->onSelect = [self](int32_t index) { self->switchToSession(index); };
    styler.oneLiner(sessionDropDown);

    plusButton = make<Vx::Uix::Button>(String::empty(), [self](const Ref<Vx::Uix::View>&) {
        self->onNewSession();
        return true;
    });
    plusButton->setPadding(10.0, 4.0);
    styler.oneLiner(plusButton);
    restylePlusButton();

    renameButton = make<Vx::Uix::Button>(String::empty(), [self](const Ref<Vx::Uix::View>&) {
        self->onRenameSession();
        return true;
    });
    renameButton->setPadding(10.0, 4.0);
    styler.oneLiner(renameButton);
    restyleRenameButton();

    auto sessionRow = row();
    sessionRow->addChild(sessionDropDown);
    sessionRow->addChild(renameButton);
    sessionRow->addChild(plusButton);
    sessionPanel = band(panelBgPen, sessionRow);
    addChild(sessionPanel);

    historyStack = make<Vx::Uix::VStack>(0.0);
    historyStack->growX = 1;
    historyStack->growY = 1;
    scroll = make<Vx::Uix::ScrollView>();
    scroll->growX = 1;
    scroll->growY = 1;
    scroll->stickToBottom = true;
    scroll->onTopReached = [self] { self->onTranscriptTopReached(); };
    transcript = make<ChatTranscriptView>();
    transcript->growX = 1;
    transcript->growY = 0;
    transcript->font = chatFont();
    transcript->selectionGroup = selectionGroup.get();
    transcript->scrollView = scroll.get();
    scroll->setChild(historyStack);
    addChild(scroll);
    selectionGroup->scrollView = scroll;
    restyleScrollbar();

    agentModeCheck = make<Vx::Uix::CheckBox>(VX_STR("Agent mode"), agentMode, [self](const Ref<Vx::Uix::CheckBox>& box) {
        self->agentMode = box->isChecked();
        self->storeAgentModeToCurrentSession();
    });
    agentModeCheck->setPadding(4.0, 6.0);

    modelDropDown = make<Vx::Uix::DropDown>();
    modelDropDown->arrowBitmap = IconSet::chevronDownWhite();
    // A first choice of models, in place until repopulateModelDropDown or
    // refreshModelDropDownAsync puts the client's own list there. Without a client it stays, since
    // repopulateModelDropDown then returns before clearing anything.
    for (const char* model : {"gpt-5.5", "gpt-5.4", "gpt-5.4-mini", "gpt-5.4-nano", "gpt-5", "gpt-5-mini", "gpt-5-nano",
                              "gpt-4o", "gpt-4o-mini", "gpt-4-turbo", "gpt-3.5-turbo"})
        modelDropDown->addItem(String::fromUtf8(model));
    modelDropDown->setSelectedIndex(0);
    modelDropDown->growX = 1;
    modelDropDown->growY = 0;
    // The choice goes to two places: the client uses it for the next request, and the session
    // keeps it, so that applySessionProviderForCurrent can give it to a new client when the user
    // comes back to this session.
    modelDropDown->onSelect = [self](int32_t) {
        StringRef label = self->modelDropDown->getSelectedLabel();
        if (self->client) self->client->model = label;
        self->setCurrentSessionModel(label);
    };
    styler.oneLiner(modelDropDown);

    serviceDropDown = make<Vx::Uix::DropDown>();
    serviceDropDown->arrowBitmap = IconSet::chevronDownWhite();
    serviceDropDown->growX = 1;
    serviceDropDown->growY = 0;
    serviceDropDown->onSelect = [self](int32_t index) { self->onServiceSelected(index); };
    styler.oneLiner(serviceDropDown);
    populateServiceDropDown();

    auto firstRow = row();
    firstRow->addChild(agentModeCheck);
    firstRow->addChild(serviceDropDown);
    firstRow->addChild(modelDropDown);

    contextCheck = make<Vx::Uix::CheckBox>(String::empty(), includeContext, [self](const Ref<Vx::Uix::CheckBox>& box) {
        self->includeContext = box->isChecked();
        self->storeContextIncludeToCurrentSession();
    });
    contextCheck->growX = 1;
    contextCheck->growY = 0;
    contextCheck->setPadding(4.0, 4.0);
    auto secondRow = row();
    secondRow->addChild(contextCheck);

    statusLabel = make<Vx::Uix::Label>(VX_STR("Waiting for reply..."));
    statusLabel->textPen = mutedTextPen;
    statusLabel->backgroundPen = panelBgPen;
    statusSpinner = make<Vx::Uix::Spinner>();
    statusSpinner->barPen = textPen;
    statusSpinner->backgroundPen = panelBgPen;
    cancelButton = make<Vx::Uix::Button>(VX_STR("Cancel"), [self](const Ref<Vx::Uix::View>&) {
        self->cancelInFlight();
        return true;
    });
    cancelButton->setPadding(8.0, 1.0);
    statusRow = row();
    statusRow->setPadding(4.0, 2.0);
    statusRow->addChild(statusLabel);
    statusRow->addChild(statusSpinner);
    statusRow->addChild(cancelButton);
    // As the transcript's footer the row scrolls with the messages; showBusyStatus shows and hides
    // it. The row for older messages further down is the header, which showLoadingOlder controls
    // in the same way.
    transcript->setFooter(statusRow);

    olderLabel = make<Vx::Uix::Label>(VX_STR("Loading older messages"));
    olderLabel->textPen = mutedTextPen;
    olderLabel->backgroundPen = panelBgPen;
    olderSpinner = make<Vx::Uix::Spinner>();
    olderSpinner->barPen = mutedTextPen;
    olderSpinner->backgroundPen = panelBgPen;
    olderRow = row();
    olderRow->setPadding(4.0, 2.0);
    olderRow->addChild(olderLabel);
    olderRow->addChild(olderSpinner);
    transcript->setHeader(olderRow);

    auto controls = make<Vx::Uix::VStack>(0.0);
    controls->growX = 1;
    controls->growY = 0;
    controls->addChild(firstRow);
    controls->addChild(secondRow);
    controlPanel = band(panelBgPen, controls);
    addChild(controlPanel);

    refreshContextLabel();
    restyleAgentCheck();
    restyleContextCheck();
    restyleModelDropDown();
    restyleServiceDropDown();
    restyleSessionDropDown();

    inputField = make<Vx::Uix::TextField>();
    inputField->growX = 1;
    inputField->growY = 0;
    inputField->setPadding(4.0, 8.0);
    // Long questions and pasted code: the field's one-line default would cut them.
    inputField->maxLength = 100000;
    addChild(inputField);
    restyleInput();
}

// The session row, the controls and the input get their minimum heights and the transcript takes
// the rest, but never less than 0. With an inner height of 600 and minimums of 30, 60 and 30, the
// transcript gets 480. With an inner height of 100 it gets 0, and the other three together need
// 120, so the input ends past the inner area.
void ChatGptView::layoutChildren() {
    if (!sessionPanel || !scroll || !controlPanel || !inputField || getChildren()->getSize() != 4) {
        VStack::layoutChildren();
        return;
    }
    double x = margin->left + borderWidths->left + padding->left;
    double top = margin->top + borderWidths->top + padding->top;
    double w = innerWidth();
    double H = innerHeight();
    double hs = sessionPanel->minHeight();
    double hc = controlPanel->minHeight();
    double hi = inputField->minHeight();
    double scrollHeight = std::max(H - hs - hc - hi, 0.0);
    sessionPanel->layout(x, top, w, hs);
    scroll->layout(x, top + hs, w, scrollHeight);
    controlPanel->layout(x, scroll->y + scroll->height, w, hc);
    inputField->layout(x, controlPanel->y + hc, w, hi);
    // Runs once. Scrolling to the end and judging whether the transcript fills the panel both need
    // real heights, which the constructor did not have when it rendered the first session.
    if (!firstLayoutDone) {
        firstLayoutDone = true;
        if (scroll->stickToBottom) scroll->scrollToBottomNow();
        scroll->requestRepaintTree();
        // The session was shown before the panel had a size.
        loadOlderWhileShort();
    }
    // A negative value means there is no earlier position to compare with, so nothing is repainted
    // for it. After that, a control panel that moved, for instance because the input changed its
    // height, asks for a repaint of the whole window.
    if (lastControlPanelY >= 0 && lastControlPanelY != controlPanel->y)
        if (Vx::Uix::Window* window = getWindow()) window->requestFullRepaint();
    lastControlPanelY = controlPanel->y;
}

void ChatGptView::onAttach(const Ref<Vx::Uix::ViewContext>& context) {
    mounted = this;
    VStack::onAttach(context);
    refreshContextLabel();
    if (inputField) {
        // A plain back link: the panel owns the field, and the field goes with it.
        ChatGptView* self = this;
        inputField->onSubmit = [self](const StringRef& text) {
            self->sendUserMessage(text);
            return true;
        };
    }
}

// Checking the label on each paint lets it follow the active file even when nobody calls
// notifyActiveFileChanged. It does not lead to endless painting: refreshContextLabel asks for a
// repaint only when the name changed, and the paint that follows finds it unchanged.
void ChatGptView::paintAll(Vx::Uix::Graphics& g) {
    refreshContextLabel();
    VStack::paintAll(g);
}

// A toolkit exception raised by a control's handler ends here instead of passing on to the window,
// and the event is reported as not handled. The stack trace is printed for events of type 2 only,
// so a failure in any other type leaves no trace in the output.
bool ChatGptView::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    try {
        return VStack::onMouseEvent(type, button, px, py);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        if (type == 2) e->printWithStackTrace();
        return false;
    }
}

void ChatGptView::setPopupLayerHost(Vx::Uix::LayeredPane* host, int32_t layer) {
    for (Vx::Uix::DropDown* d : {sessionDropDown.get(), modelDropDown.get(), serviceDropDown.get()})
        if (d) {
            d->layerHost = host;
            d->layerDepth = layer;
        }
}

// ---- Styling -----------------------------------------------------------------------------------

Ref<Vx::Uix::Font> ChatGptView::chatFont() {
    // Fetched on first use and then kept. A null font is not remembered as an answer, so the next
    // call asks again.
    if (!cachedChatFont) cachedChatFont = Program::agentFont();
    return cachedChatFont;
}

namespace {
void styleIconButton(Vx::Uix::Button* b, const Ref<Vx::Uix::Bitmap>& icon, const char* fallback, uint8_t bg,
                     uint8_t pressed, uint8_t text) {
    // With a bitmap the button shows the icon alone. Without one it falls back to text, "+" for
    // the new-session button and "..." for the rename button, so it never ends up blank.
    if (icon) {
        b->leadingBitmap = icon;
        b->text = String::empty();
    } else {
        b->text = String::fromUtf8(fallback);
    }
    b->backgroundPen = bg;
    b->pressedBackgroundPen = pressed;
    b->textPen = text;
    b->drawBorder = false;
    b->setBorderWidths(0.0);
    b->hoverFill = true;
    b->hoverBackgroundPen = Pens::resolvePen(AppPen::hoverBg);
}
}  // namespace

void ChatGptView::restylePlusButton() {
    if (plusButton) styleIconButton(plusButton.get(), IconSet::plusWhite(), "+", controlBgPen, accentPen, textPen);
}

void ChatGptView::restyleRenameButton() {
    if (renameButton) styleIconButton(renameButton.get(), IconSet::penWhite(), "...", controlBgPen, accentPen, textPen);
}

namespace {
void styleBox(Vx::Uix::CheckBox* box, uint8_t text, uint8_t panelBg, uint8_t controlBg, uint8_t border) {
    box->textPen = text;
    box->fillBackground = true;
    box->fillPen = panelBg;
    box->backgroundPen = controlBg;
    box->checkedFillPen = controlBg;
    box->checkPen = text;
    box->uncheckedBorderPens = frame(border);
    box->checkedBorderPens = frame(border);
    box->requestRepaint();
}
void styleDrop(Vx::Uix::DropDown* d, uint8_t text, uint8_t controlBg, uint8_t border, uint8_t accent, uint8_t bright) {
    d->textPen = text;
    d->backgroundPen = controlBg;
    d->hoverBackgroundPen = Pens::resolvePen(AppPen::hoverBg);
    d->borderPen = border;
    // The focused border takes the same pen as the normal one, so focus does not change the frame.
    d->focusBorderPen = border;
    d->listBackgroundPen = controlBg;
    d->listTextPen = text;
    d->listHoverBackgroundPen = accent;
    d->listHoverTextPen = bright;
    d->listBorderPen = border;
}
}  // namespace

// Also sets the control panel's background, which no other restyle method does;
// restyleSessionDropDown does the same for the session row's panel. Leaving out either call on a
// theme change would keep the old colour behind those controls.
void ChatGptView::restyleAgentCheck() {
    if (controlPanel) controlPanel->backgroundPen = panelBgPen;
    if (agentModeCheck) styleBox(agentModeCheck.get(), textPen, panelBgPen, controlBgPen, borderPen);
}

void ChatGptView::restyleContextCheck() {
    if (contextCheck) styleBox(contextCheck.get(), textPen, panelBgPen, controlBgPen, borderPen);
}

void ChatGptView::restyleModelDropDown() {
    if (modelDropDown) styleDrop(modelDropDown.get(), textPen, controlBgPen, borderPen, accentPen, brightTextPen);
}

void ChatGptView::restyleServiceDropDown() {
    if (serviceDropDown) styleDrop(serviceDropDown.get(), textPen, controlBgPen, borderPen, accentPen, brightTextPen);
}

void ChatGptView::restyleSessionDropDown() {
    if (sessionPanel) sessionPanel->backgroundPen = panelBgPen;
    if (sessionDropDown) styleDrop(sessionDropDown.get(), textPen, controlBgPen, borderPen, accentPen, brightTextPen);
}

// The focused pens repeat the unfocused ones, so the field keeps its background and borders when
// it gains or loses focus.
void ChatGptView::restyleInput() {
    if (!inputField) return;
    inputField->font = chatFont();
    inputField->backgroundPen = controlBgPen;
    inputField->focusedBackgroundPen = controlBgPen;
    inputField->textPen = textPen;
    inputField->cursorPen = accentPen;
    inputField->cursorTextPen = textPen;
    inputField->borderPens = frame(borderPen);
    inputField->focusedBorderPens = frame(borderPen);
    inputField->innerBorderPens = frame(borderPen);
    inputField->focusedInnerBorderPens = frame(borderPen);
}

// Covers more than the scroll bar: the transcript with its rows, the status and older-message rows
// and the Cancel button are styled here too. buildBody calls it before the last three exist, hence
// the null tests.
void ChatGptView::restyleScrollbar() {
    if (transcript) {
        transcript->font = chatFont();
        transcript->userTextPen = brightTextPen;
        transcript->assistantTextPen = bodyTextPen;
        transcript->systemTextPen = mutedTextPen;
        transcript->selectionPen = accentPen;
        transcript->backgroundPen = panelBgPen;
        transcript->rowBackgroundPen = panelBgPen;
        transcript->bubblePen = statusBgPen;
        transcript->restyleRows();
    }
    for (Vx::Uix::Label* label : {statusLabel.get(), olderLabel.get()})
        if (label) {
            label->textPen = mutedTextPen;
            label->backgroundPen = panelBgPen;
        }
    for (Vx::Uix::Spinner* spinner : {olderSpinner.get(), statusSpinner.get()})
        if (spinner) {
            spinner->barPen = mutedTextPen;
            spinner->backgroundPen = panelBgPen;
        }
    if (cancelButton) {
        cancelButton->backgroundPen = controlBgPen;
        cancelButton->pressedBackgroundPen = controlBgPen;
        cancelButton->textPen = textPen;
        cancelButton->drawBorder = false;
        cancelButton->setBorderWidths(0.0);
    }
    if (scroll) {
        scroll->thumbPen = borderPen;
        scroll->thumbActivePen = accentPen;
        scroll->trackPen = controlBgPen;
        scroll->fillBackground = true;
        scroll->backgroundPen = panelBgPen;
    }
}

uint8_t ChatGptView::accentHoverPen() {
    uint8_t pen = Pens::resolvePen(AppPen::accent);
    // Pen 0 is taken as no pen of its own, and the panel's accent pen stands in.
    return pen == 0 ? accentPen : pen;
}

void ChatGptView::rerenderForTheme() { renderCurrentSession(); }

// ---- Sessions ----------------------------------------------------------------------------------

void ChatGptView::initSessions() {
    VX_FRAME();
    sessions = ChatSessionStore::loadIndex();
    // The code below reads session 0 without a test, so a workspace with no stored sessions gets a
    // fresh one first.
    if (sessions->getSize() == 0) sessions->add(createSession());
    currentSessionIndex = 0;
    Ref<ChatSession> session = sessions->get(0);
    // The messages must be loaded before history takes the session's list, and the provider must
    // be applied before rendering, because renderCurrentSession reads hasApiKey to choose between
    // the messages and the key prompt. switchToSession keeps the same order.
    ensureLoaded(session);
    history = session->messages;
    restoreAgentModeForCurrent();
    restoreContextIncludeForCurrent();
    populateSessionDropDown();
    applySessionProviderForCurrent();
    renderCurrentSession();
    showSessionFromTop();
}

// The name counts from the list's size: with three sessions the new one is "Chat 4". The first
// configured service supplies provider and model, with OpenAI as the choice when there is none,
// and the panel's current agent and context settings are copied in. The caller has to add the
// session to the list and save it; neither happens here.
Ref<ChatSession> ChatGptView::createSession() {
    StringRef name = str("Chat " + std::to_string(sessions->getSize() + 1));
    StringRef provider = VX_STR("openai");
    StringRef model = VX_STR("gpt-5.5");
    if (Ref<AiService> first = AiAgentsConfig::load()->firstService()) {
        provider = first->provider;
        if (!String::isNullOrEmpty(first->model)) model = first->model;
    }
    auto session = make<ChatSession>(name, name, provider, model);
    session->agentMode = agentMode;
    session->includeEditorContext = includeContext;
    session->messages->add(make<ChatMessage>(VX_STR("system"), systemPromptText()));
    return session;
}

// Null when the list is missing or the index lies outside it. Callers have to test for that, as
// the controls are built before any session is there.
Ref<ChatSession> ChatGptView::currentSession() const {
    if (!sessions || currentSessionIndex < 0 || currentSessionIndex >= sessions->getSize()) return nullptr;
    return sessions->get(currentSessionIndex);
}

// A session that comes back with no messages gets the system prompt as its first one, so the list
// is not empty after a load. A stored session's leading prompt may date from an earlier run, so it
// is brought up to the current text each time.
void ChatGptView::ensureLoaded(const Ref<ChatSession>& session) {
    if (!session) return;
    ChatSessionStore::loadMessages(session);
    if (session->messages->getSize() == 0) session->messages->add(make<ChatMessage>(VX_STR("system"), systemPromptText()));
    refreshSystemPromptFor(session);
}

void ChatGptView::switchToSession(int32_t index) {
    VX_FRAME();
    if (index < 0 || index >= sessions->getSize()) return;
    currentSessionIndex = index;
    Ref<ChatSession> session = sessions->get(index);
    ensureLoaded(session);
    history = session->messages;
    restoreAgentModeForCurrent();
    restoreContextIncludeForCurrent();
    applySessionProviderForCurrent();
    renderCurrentSession();
    // The input lock and the waiting row follow the session, not the panel. Switching to a session
    // whose reply is still awaited locks the input again, and switching to an idle one frees it,
    // whatever the session left behind was doing.
    bool busy = isBusy(session);
    if (inputField) inputField->readOnly = busy;
    showBusyStatus(busy);
    showSessionFromTop();
}

void ChatGptView::showSessionFromTop() {
    VX_FRAME();
    // Whatever the session left behind was scrolled to means nothing in this one.
    if (scroll) {
        // Adjusting by the negated offset brings it to 0: a transcript scrolled down 240 pixels
        // moves by -240. atBottom is then set to match, since the top is also the bottom only when
        // less than one pixel can be scrolled.
        scroll->adjustScrollY(-scroll->getScrollY());
        scroll->atBottom = scroll->maxScrollY() < 1.0;
    }
    requestRepaintTree();
    loadOlderWhileShort();
}

void ChatGptView::loadOlderWhileShort() {
    // The wheel reports the top only while the content scrolls: a transcript shorter than the
    // panel would never ask for the parts before it.
    Ref<ChatSession> session = currentSession();
    if (loadingOlder || !session || !scroll || !transcript || !ChatSessionStore::hasOlderParts(session)) return;
    // Before the first layout there is no height to judge by, and layoutChildren calls this again
    // once there is. With a scroll bar the user can reach the top, and onTranscriptTopReached
    // takes over from there. While a placeholder is shown the parts are fetched all the same,
    // because the newest part may hold nothing that makes a row.
    if (scroll->height <= 0.0 || (transcriptVisible && scroll->needsScrollbar())) return;
    loadingOlder = true;
    Ref<ChatGptView> self(this);
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [self] { self->loadOlderPartNow(); });
}

void ChatGptView::onNewSession() {
    VX_FRAME();
    Ref<ChatSession> session = createSession();
    sessions->add(session);
    currentSessionIndex = sessions->getSize() - 1;
    // The two check boxes need no restoring here: createSession copied their state into the
    // session, so panel and session already agree.
    history = session->messages;
    populateSessionDropDown();
    applySessionProviderForCurrent();
    renderCurrentSession();
    // A reply still awaited in the session left behind must not keep this one's input locked.
    if (inputField) inputField->readOnly = false;
    showBusyStatus(false);
    persistSessions();
    showSessionFromTop();
}

void ChatGptView::populateSessionDropDown() {
    if (!sessionDropDown) return;
    sessionDropDown->clearItems();
    for (int32_t i = 0; i < sessions->getSize(); i++) sessionDropDown->addItem(sessions->get(i)->name);
    // Clearing the items loses the selection, so it is set again from currentSessionIndex.
    if (currentSession()) sessionDropDown->setSelectedIndex(currentSessionIndex);
}

// Rebuilds the view from history alone. Rows that were only shown and never stored, such as save
// notes, errors and slash commands, are gone afterwards. Both possible contents are emptied first,
// the transcript's rows and the stack with the placeholder, since either may have been on show.
void ChatGptView::renderCurrentSession() {
    VX_FRAME();
    if (!historyStack) return;
    historyStack->removeChildren();
    if (transcript) transcript->clearRows();
    selectionGroup->reset();
    placeholder = nullptr;
    // With no key the panel shows a prompt instead of the session and masks the input, and
    // sendUserMessage takes the next text as the key. The first render with a key leaves that mode
    // again.
    if (!hasApiKey) {
        enterApiKeyEntryMode();
        mountApiKeyEntryPlaceholder();
        return;
    }
    exitApiKeyEntryMode();
    // While this is set, the append methods skip their own relayout. A session with 200 rows is
    // then laid out once at the end instead of 200 times.
    renderingSession = true;
    int32_t added = 0;
    for (int32_t i = 0; i < history->getSize(); i++) {
        Ref<ChatMessage> m = history->get(i);
        std::string role = utf8(m->role);
        StringRef content = m->content ? m->content : String::empty();
        // Each role has its own row. An assistant message with tool calls is shown as a summary
        // line, and the results that follow are indented by two spaces beneath it. System messages
        // and empty assistant messages make no row, so a new session, which holds the system
        // prompt alone, counts 0 and gets the placeholder.
        if (role == "user") {
            appendUser(content);
            added++;
        } else if (role == "assistant" && m->toolCalls && m->toolCalls->getSize() > 0) {
            if (StringRef summary = summariseToolCalls(m->toolCalls)) {
                appendSystem(summary);
                added++;
            }
        } else if (role == "assistant") {
            if (!content->isEmpty()) {
                appendAssistant(content);
                added++;
            }
        } else if (role == "tool") {
            appendSystem(VX_STR("  ") + summariseToolResult(m->content));
            added++;
        }
    }
    renderingSession = false;
    if (added > 0) relayoutHistory();
    else mountEmptyPlaceholder();
}

void ChatGptView::restoreAgentModeForCurrent() {
    Ref<ChatSession> session = currentSession();
    if (!session) return;
    agentMode = session->agentMode;
    if (agentModeCheck) agentModeCheck->setChecked(agentMode);
}

void ChatGptView::restoreContextIncludeForCurrent() {
    Ref<ChatSession> session = currentSession();
    if (!session) return;
    includeContext = session->includeEditorContext;
    if (contextCheck) contextCheck->setChecked(includeContext);
}

void ChatGptView::storeAgentModeToCurrentSession() {
    if (Ref<ChatSession> session = currentSession()) {
        session->agentMode = agentMode;
        persistSessions();
    }
}

void ChatGptView::storeContextIncludeToCurrentSession() {
    if (Ref<ChatSession> session = currentSession()) {
        session->includeEditorContext = includeContext;
        persistSessions();
    }
}

void ChatGptView::persistSessions() {
    // The files are written by the store's writer; the window only copies the sessions.
    Ref<ChatGptView> self(this);
    ChatSessionStore::saveLater(sessions, [self](const StringRef& failure) { self->noteSaveOutcome(failure); });
}

void ChatGptView::noteSaveOutcome(const StringRef& failure) {
    // A run of failures ends when what failed is written, not with the next save that wrote
    // something: a save asked for before a failure came back may have left that session out.
    bool unwritten = ChatSessionStore::hasUnwritten(sessions);
    // A null failure reports a save that went through.
    if (!failure) {
        if (!unwritten) saveFailing = false;
        return;
    }
    log("[chat] session save failed: " + utf8(failure));
    if (!unwritten) {
        // Only chats another IDE saved meanwhile: said once, as this window's conversation goes
        // on in a file of its own, which took along the older parts it had not shown yet.
        if (Ref<ChatSession> session = currentSession(); session && transcript && scroll) {
            refreshSystemPromptFor(session);
            history = session->messages;
            if (transcriptVisible) renderKeepingPlace([&] { renderCurrentSession(); });
        }
        appendSystem(VX_STR("Could not save the chat: ") + failure + ".");
        return;
    }
    // One note for a run of failures. Those after the first reach the log only, until a successful
    // save finds nothing left unwritten and clears the flag.
    if (saveFailing) return;
    saveFailing = true;
    // A failed save is written whole by the next one, so the next change writes what this one
    // could not.
    appendSystem(VX_STR("Could not save the chat: ") + failure + ". The next change tries again.");
}

// A reply can arrive after reloadForWorkspace has put another workspace's sessions in the list.
// Its session is then no longer in there, and saving the list would miss the reply, so such a
// session is saved by itself, going by the folder it carries.
void ChatGptView::persistSessionOf(const Ref<ChatSession>& session) {
    if (!session || sessions->contains(session)) {
        persistSessions();
        return;
    }
    // A session from while no workspace was open was never stored and has no folder to go to.
    if (String::isNullOrEmpty(session->folder)) return;
    // Its workspace's index already names it: it was stored when the question went out.
    Ref<ChatGptView> self(this);
    ChatSessionStore::saveSessionLater(session, [self](const StringRef& failure) { self->noteSaveOutcome(failure); });
}

void ChatGptView::setCurrentSessionModel(const StringRef& model) {
    if (Ref<ChatSession> session = currentSession()) {
        session->model = model;
        persistSessions();
    }
}

void ChatGptView::onRenameSession() {
    Ref<ChatSession> session = currentSession();
    if (!session) return;
    Ref<ChatGptView> self(this);
    auto view = make<RenameSessionView>(session->name, [self](const StringRef& name) { return self->applySessionRename(name); });
    Ref<ModalDialog> dialog = Program::openModalWindow(VX_STR("Rename Session"), view, 360, 150);
    if (dialog) {
        view->setDialog(dialog);
        view->focusName();
    }
}

// Renames the session that is current when the name comes back; the one read in onRenameSession
// only filled the field. The drop-down holds copies of the names in its items, so it is filled
// again.
bool ChatGptView::applySessionRename(const StringRef& name) {
    Ref<ChatSession> session = currentSession();
    if (!session) return false;
    session->name = name;
    populateSessionDropDown();
    persistSessions();
    requestRepaintTree();
    return true;
}

// Compares identity, not names, as two sessions may be called the same. A null session is never
// visible, even when there is no current one either.
bool ChatGptView::isVisible(const Ref<ChatSession>& session) const {
    return session && session.get() == currentSession().get();
}

// Leaves a request and starts nothing itself: applyPendingNewSession takes it up at the end of
// ChatGptResultApplier::run, after the reply has gone into its own session. A null context is
// stored as an empty string, because null in that field means that nothing is waiting. A second
// request before then replaces the first. Without a mounted panel the answer is false.
bool ChatGptView::requestNewSession(const StringRef& context, const StringRef& name) {
    ChatGptView* panel = mounted;
    if (!panel) return false;
    std::lock_guard<std::mutex> hold(panel->pendingLock_);
    panel->pendingNewSessionContext = context ? context : String::empty();
    panel->pendingNewSessionName = name ? name : String::empty();
    return true;
}

void ChatGptView::applyPendingNewSession() {
    StringRef context;
    StringRef name;
    {
        // The request is copied and cleared in one step under the lock, so it starts one session
        // and not another with the next reply. The lock is released before the session starts: the
        // mutex is not recursive, and a requestNewSession made from there on the same thread would
        // otherwise wait for itself.
        std::lock_guard<std::mutex> hold(pendingLock_);
        if (!pendingNewSessionContext) return;
        context = pendingNewSessionContext;
        name = pendingNewSessionName;
        pendingNewSessionContext = nullptr;
        pendingNewSessionName = String::empty();
    }
    startCompactedSession(context, name);
}

void ChatGptView::notifyWorkspaceChanged() {
    if (mounted) mounted->reloadForWorkspace();
}

void ChatGptView::reloadForWorkspace() {
    // This has to come before initSessions, because setBusy frees the input only if the session is
    // still the one on screen in the old list. The request is not cancelled by it. Its reply still
    // finds the session through the applier, and persistSessionOf saves it outside the new list.
    if (inFlightSession) setBusy(inFlightSession, false);
    inFlightSession = nullptr;
    try {
        // A failure to read the new workspace's sessions is logged and goes no further, so the
        // caller that reported the change carries on.
        initSessions();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        log("[chat] session reload failed: " + utf8(e.message()));
    }
    requestRepaintTree();
}

void ChatGptView::notifyActiveFileChanged() {
    if (mounted) mounted->refreshContextLabel();
}

void ChatGptView::refreshContextLabel() {
    if (!contextCheck) return;
    StringRef name = String::empty();
    if (contextNameProvider) {
        StringRef path = contextNameProvider();
        if (!String::isNullOrEmpty(path)) name = baseNameOf(path);
    }
    // contextLabelShown lets the first call through. With no file open the name is empty and
    // equals the initial lastContextName, and without the flag the check box would keep its blank
    // text instead of saying that none is open.
    if (contextLabelShown && same(name, lastContextName)) return;
    lastContextName = name;
    contextLabelShown = true;
    contextCheck->text = name->isEmpty() ? VX_STR("Include open file (none open)") : VX_STR("Include ") + name;
    // The check box's label holds a text of its own, so setting the box's text alone would not
    // change it.
    if (contextCheck->label) contextCheck->label->text = contextCheck->text;
    contextCheck->requestRepaint();
}

// The scroll view has one child at a time: the transcript while there are rows, or historyStack,
// which carries the placeholder. The append methods switch to the first and makePlaceholder to the
// second. Setting the state it already has does nothing.
void ChatGptView::setTranscriptVisible(bool visible) {
    if (!scroll || !transcript || transcriptVisible == visible) return;
    transcriptVisible = visible;
    if (visible) scroll->setChild(transcript);
    else scroll->setChild(historyStack);
}

// Two empty stacks that grow equally, above and below, keep the message in the middle of the
// panel's height. The scroll view is switched to historyStack first, as that is where the
// placeholder goes, and the outer view is remembered so that removeEmptyPlaceholder can take it
// out again.
Ref<Vx::Uix::View> ChatGptView::makePlaceholder(const StringRef& message) {
    setTranscriptVisible(false);
    auto outer = make<Vx::Uix::VStack>(0.0);
    outer->growX = 1;
    outer->growY = 1;
    auto above = make<Vx::Uix::VStack>(0.0);
    above->growY = 1;
    auto below = make<Vx::Uix::VStack>(0.0);
    below->growY = 1;
    auto panel = make<Vx::Uix::Panel>();
    panel->backgroundPen = controlBgPen;
    panel->drawBorder = false;
    panel->setPadding(10.0, 8.0);
    panel->growY = 0;
    // Wrapped, so the whole prompt shows however narrow the panel is dragged.
    auto label = make<Vx::Uix::WrappedTextView>();
    label->setText(message);
    label->textPen = mutedTextPen;
    label->backgroundPen = controlBgPen;
    label->growX = 1;
    panel->setChild(label);
    outer->addChild(above);
    outer->addChild(panel);
    outer->addChild(below);
    placeholder = outer;
    historyStack->addChild(outer);
    return outer;
}

void ChatGptView::mountEmptyPlaceholder() { makePlaceholder(VX_STR("Ask a question and press enter!")); }

void ChatGptView::removeEmptyPlaceholder() {
    if (!placeholder) return;
    historyStack->removeChild(placeholder);
    placeholder = nullptr;
    if (scroll) scroll->requestRepaintTree();
}

void ChatGptView::showLoadingOlder(bool show) {
    if (olderSpinner) olderSpinner->spinning = show;
    if (transcript) transcript->showHeader(show);
}

void ChatGptView::onTranscriptTopReached() {
    Ref<ChatSession> session = currentSession();
    if (loadingOlder || !transcriptVisible || !session || !ChatSessionStore::hasOlderParts(session)) return;
    // Set before the task is queued, so that reaching the top again in the meantime, or a call of
    // loadOlderWhileShort, does not queue a second load. loadOlderPartNow clears it on each of its
    // normal ways out.
    loadingOlder = true;
    Ref<ChatGptView> self(this);
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [self] { self->loadOlderPartNow(); });
}

void ChatGptView::loadOlderPartNow() {
    VX_FRAME();
    // Read when the task runs, not when it was queued. If the user has switched sessions in
    // between, the part is loaded for the one now on screen.
    Ref<ChatSession> session = currentSession();
    if (!session) {
        loadingOlder = false;
        return;
    }
    showLoadingOlder(true);
    if (Vx::Uix::Window* window = getWindow()) {
        window->layout();
        window->requestFullRepaint();
    }
    bool grew = false;
    // The header is shown before the place is measured and hidden within the change. That does not
    // disturb the result, because the place is kept as a distance from the end and the header sits
    // at the other end. When no part was added, the rows are left as they are.
    renderKeepingPlace([&] {
        grew = ChatConversation::loadOlderPart(session);
        if (grew) renderCurrentSession();
        showLoadingOlder(false);
    });
    loadingOlder = false;
    // One part may be too short to fill the panel, or hold no message that makes a row, so the
    // check is repeated after each part that brought something. The chain ends once the transcript
    // scrolls or no older part is left. loadingOlder has to be cleared before this, as the check
    // returns at once while it is set.
    if (grew) loadOlderWhileShort();
}

void ChatGptView::renderKeepingPlace(const std::function<void()>& change) {
    // The rows above the old first one push it down; the distance from the end of the content
    // stays, so the user keeps reading where they were.
    double fromEnd = transcript->minHeight() - scroll->getScrollY();
    change();
    if (Vx::Uix::Window* window = getWindow()) window->layout();
    // Say 1000 pixels of content are scrolled to 200, which leaves 800 from there to the end.
    // After 600 pixels of older rows arrive, 1600 - 800 gives 800 as the new offset, and the view
    // scrolls by the difference from where it is now. Content that became shorter would give a
    // negative target, which is raised to 0.
    scroll->scrollByPixels(std::max(transcript->minHeight() - fromEnd, 0.0) - scroll->getScrollY());
}

void ChatGptView::ensureAllPartsLoaded() { ensureAllPartsLoadedFor(currentSession()); }

void ChatGptView::ensureAllPartsLoadedFor(const Ref<ChatSession>& session) {
    // The parts go into the session whether or not it is on screen. Only for the one on screen are
    // history and the rows renewed, and a call that finds every part in memory already renders
    // nothing.
    if (!ChatConversation::loadAllParts(session)) return;
    if (session.get() != currentSession().get()) return;
    history = session->messages;
    if (transcriptVisible) renderCurrentSession();
}

// ---- Provider, model and key -------------------------------------------------------------------

void ChatGptView::loadApiKey() {
    VX_FRAME();
    Ref<AiAgentsConfig> config = AiAgentsConfig::load();
    // The first configured service decides, even if its key is empty: the environment is read only
    // when no service is configured at all. This runs before there are any sessions;
    // applySessionProviderForCurrent later chooses the client by the session's own provider.
    if (Ref<AiService> service = config->firstService()) {
        hasApiKey = !String::isNullOrEmpty(service->apiKey);
        if (hasApiKey) {
            client = makeClient(service->provider, service->apiKey, service->model);
            if (client) {
                client->hostedWebSearch = config->providerWebSearch;
                client->hostedCodeExecution = config->providerCodeExecution;
            }
        }
        return;
    }
    Ref<String> env = Vx::Lang::Environment::get(VX_STR("OSTREL_OPENAI_API_KEY"));
    environmentKey_ = env ? env : String::empty();
    hasApiKey = !environmentKey_->isEmpty();
    if (hasApiKey) client = Modules::ChatGpt::OpenAiProvider::withApiKey(environmentKey_);
}

void ChatGptView::applySessionProviderForCurrent() {
    Ref<ChatSession> session = currentSession();
    if (!session) return;
    // The settings are loaded afresh, so a key saved a moment ago counts. A configured service
    // with a key comes first, then the environment's key under the conditions given further down.
    // Otherwise hasApiKey becomes false, and the next render shows the key prompt.
    Ref<AiAgentsConfig> config = AiAgentsConfig::load();
    Ref<AiService> service = config->getService(session->provider);
    if (service && !String::isNullOrEmpty(service->apiKey)) {
        client = makeClient(session->provider, service->apiKey, session->model);
        // makeClient returns null for a service whose extension is not installed. hasApiKey still
        // becomes true, so the session stays readable, and a submit is answered with the text from
        // noClientText.
        if (client) {
            client->workspaceId = service->workspaceId;
            client->hostedWebSearch = config->providerWebSearch;
            client->hostedCodeExecution = config->providerCodeExecution;
        }
        hasApiKey = true;
    } else if (!config->hasAny() && !environmentKey_->isEmpty() && same(session->provider, VX_STR("openai"))) {
        // No service configured: the key from the environment stays in force for OpenAI
        // sessions (it lives in the client only, never in the settings).
        client = Modules::ChatGpt::OpenAiProvider::withApiKey(environmentKey_);
        if (!String::isNullOrEmpty(session->model)) client->model = session->model;
        hasApiKey = true;
    } else {
        hasApiKey = false;
    }
    repopulateModelDropDown();
    populateServiceDropDown();
}

void ChatGptView::populateServiceDropDown() {
    if (!serviceDropDown) return;
    serviceDropDown->clearItems();
    // Entry 0 is OpenAI, entry 1 is Claude, and the registered extensions follow from 2 on. With
    // three extensions there are five entries, and the last one, index 4, is number 2 in the
    // registry. providerLabel, providerId and providerIndexOf all rely on this numbering and have
    // to change together.
    int32_t count = 2 + AiProviderRegistry::getSize();
    for (int32_t i = 0; i < count; i++) serviceDropDown->addItem(providerLabel(i));
    if (Ref<ChatSession> session = currentSession()) serviceDropDown->setSelectedIndex(providerIndexOf(session->provider));
}

// An index outside the list gives OpenAI, and providerId answers the same way, so label and id
// stay a pair for any index.
StringRef ChatGptView::providerLabel(int32_t index) {
    if (index == 1) return VX_STR("Claude");
    if (index >= 2 && index - 2 < AiProviderRegistry::getSize()) return AiProviderRegistry::nameAt(index - 2);
    return VX_STR("OpenAI");
}

StringRef ChatGptView::providerId(int32_t index) {
    if (index == 1) return VX_STR("anthropic");
    if (index >= 2 && index - 2 < AiProviderRegistry::getSize()) return AiProviderRegistry::idAt(index - 2);
    return VX_STR("openai");
}

// The reverse of providerId. An id that no entry has, or a null one, gives 0; the session keeps
// its own provider, as only the selection in the list is taken from this.
int32_t ChatGptView::providerIndexOf(const StringRef& id) {
    if (same(id, VX_STR("anthropic"))) return 1;
    if (!id) return 0;
    for (int32_t i = 0; i < AiProviderRegistry::getSize(); i++)
        if (same(AiProviderRegistry::idAt(i), id)) return i + 2;
    return 0;
}

void ChatGptView::onServiceSelected(int32_t index) {
    VX_FRAME();
    Ref<ChatSession> session = currentSession();
    if (!session) return;
    StringRef id = providerId(index);
    // Choosing the service already in use changes nothing, so the session's model is not reset to
    // the service's default.
    if (same(session->provider, id)) return;
    Ref<AiService> service = AiAgentsConfig::load()->getService(id);
    // Without a stored key the session stays on its old service while the dialog is open. It moves
    // only when onServiceKeySaved gets the new service.
    if (service && !String::isNullOrEmpty(service->apiKey)) switchCurrentSessionTo(service);
    else openAddServiceFor(providerLabel(index));
}

void ChatGptView::openAddServiceFor(const StringRef& label) {
    Ref<ChatGptView> self(this);
    auto view = make<AddAiServiceView>([self](const Ref<AiService>& service) { return self->onServiceKeySaved(service); });
    view->preselect(label);
    Ref<ModalDialog> dialog = Program::openModalWindow(VX_STR("Add AI Service"), view, 420, 300);
    // If the dialog did not open, the drop-down still shows the service just picked; filling it
    // again puts the selection back to the one the session really uses.
    if (dialog) view->setDialog(dialog);
    else populateServiceDropDown();
}

bool ChatGptView::onServiceKeySaved(const Ref<AiService>& service) {
    // Saved first, because switchCurrentSessionTo loads the settings again and looks for the key
    // there, not in the service it is handed.
    Program::saveAiService(service);
    if (currentSession()) switchCurrentSessionTo(service);
    return true;
}

void ChatGptView::switchCurrentSessionTo(const Ref<AiService>& service) {
    Ref<ChatSession> session = currentSession();
    if (!session) return;
    session->provider = service->provider;
    session->model = service->model ? service->model : String::empty();
    applySessionProviderForCurrent();
    // A service may be stored without a model. The first of the client's built-in list is then
    // written to both the session and the client, so that request and stored choice agree, and the
    // picker is filled again to select it. This needs the client that was made just before.
    if (client && String::isNullOrEmpty(session->model)) {
        Ref<AiProvider::ModelList> models = client->staticModels();
        if (models && models->getSize() > 0) {
            session->model = models->get(0);
            client->model = models->get(0);
            repopulateModelDropDown();
        }
    }
    leaveKeyEntryOnceKeyed();
    persistSessions();
    requestRepaintTree();
}

void ChatGptView::notifyServicesChanged() {
    ChatGptView* panel = mounted;
    if (!panel) return;
    // A key may have been added, changed or removed, so the client is built again before hasApiKey
    // is looked at.
    panel->applySessionProviderForCurrent();
    panel->requestRepaintTree();
    if (!panel->hasApiKey) panel->enterApiKeyEntryMode();
    else panel->leaveKeyEntryOnceKeyed();
}

// A key saved in the Add AI Service dialog, or a move to a service that has one, ends the wait
// for a key: the input stops masking and the session shows again instead of the key prompt.
void ChatGptView::leaveKeyEntryOnceKeyed() {
    if (!hasApiKey || !inputField || !inputField->masked) return;
    renderCurrentSession();
}

void ChatGptView::repopulateModelDropDown() {
    if (!modelDropDown || !client) return;
    modelDropDown->clearItems();
    Ref<AiProvider::ModelList> models = client->staticModels();
    for (int32_t i = 0; models && i < models->getSize(); i++) modelDropDown->addItem(models->get(i));
    Ref<ChatSession> session = currentSession();
    if (session && !String::isNullOrEmpty(session->model)) modelDropDown->setSelectedLabel(session->model);
}

Vx::Async::Awaitable<void> ChatGptView::refreshModelDropDownAsync() {
    Ref<ChatGptView> self(this);
    Ref<AiProvider> asked = client;
    Ref<Vx::Uix::DropDown> picker = modelDropDown;
    if (!asked || !picker) co_return;
    // The service is asked over the local Ref, so the client lives until the answer comes, even if
    // the panel takes another one meanwhile; self does the same for the panel. A null or empty
    // answer leaves the picker as it was.
    Ref<AiProvider::ModelList> models = VX_AWAIT(asked->listModelsAsync());
    if (!models || models->getSize() == 0) co_return;
    // Read after the wait, so a model picked in the meantime is the one put back. Entry 0 is
    // selected first to cover the case of no earlier selection, and the client is then given
    // whichever label the picker ends up with.
    StringRef selected = picker->getSelectedLabel();
    picker->clearItems();
    for (int32_t i = 0; i < models->getSize(); i++) picker->addItem(models->get(i));
    picker->setSelectedIndex(0);
    if (!String::isNullOrEmpty(selected)) picker->setSelectedLabel(selected);
    if (self->client) self->client->model = picker->getSelectedLabel();
    picker->requestRepaint();
}

void ChatGptView::enterApiKeyEntryMode() {
    if (!inputField) return;
    // Doubles as the sign that the panel is waiting for a key: leaveKeyEntryOnceKeyed looks at it
    // to decide whether the session has to be rendered again.
    inputField->masked = true;
    inputField->setPlaceholder(VX_STR("Enter your OpenAI API key (sk-...)"));
    inputField->requestRepaint();
}

void ChatGptView::exitApiKeyEntryMode() {
    if (!inputField) return;
    inputField->masked = false;
    inputField->setPlaceholder(String::empty());
    inputField->requestRepaint();
}

void ChatGptView::mountApiKeyEntryPlaceholder() {
    makePlaceholder(VX_STR("Enter your OpenAI API key below to start chatting."));
}

void ChatGptView::installApiKey(const StringRef& text) {
    VX_FRAME();
    // Blanks and line ends picked up when pasting are cut off. Text with nothing else in it is
    // ignored, and the prompt stays.
    StringRef key = text ? text->trim() : String::empty();
    if (key->isEmpty()) return;
    StringRef model = VX_STR("gpt-5.5");
    Ref<ChatSession> session = currentSession();
    // The session's model is stored with the new service, so entering a key does not move the
    // session to the default one.
    if (session && !String::isNullOrEmpty(session->model)) model = session->model;
    AiAgentsConfig::update([&](AiAgentsConfig& config) {
        config.upsert(make<AiService>(VX_STR("openai"), VX_STR("OpenAI"), key, model));
        return true;
    });
    client = Modules::ChatGpt::OpenAiProvider::withApiKey(key);
    hasApiKey = true;
    inputField->setText(String::empty());
    // The key prompt stands in for the session: with the key in force the session shows again,
    // all that a restored one holds.
    renderCurrentSession();
    // Said where the key was typed, in the add-service dialog's words, as a note in the
    // transcript: the field keeps the caret, and a field with the caret shows no placeholder.
    if (CredentialStore::keptForRunOnly()) {
        removeEmptyPlaceholder();
        appendSystem(AddAiServiceView::keyNoteText(false));
    }
    relayoutHistory();
    // Besides filling the picker, this hands the picker's model to the new client once the service
    // has answered with a list; withApiKey was given the key alone.
    refreshModelDropDownAsync().start();
}

// ---- Submit ------------------------------------------------------------------------------------

StringRef ChatGptView::systemPromptText() { return ChatConversation::systemPromptText(); }

void ChatGptView::refreshSystemPromptFor(const Ref<ChatSession>& session) { ChatConversation::refreshSystemPrompt(session); }

// The text can go several ways, and the order of the tests matters. The key check comes before the
// slash check and before any row is added, so a typed key does not show up in the transcript. A
// refused agent submit returns before the input is cleared, and only what passes all the tests
// becomes a message of the session.
void ChatGptView::sendUserMessage(StringRef text) {
    // By value: the field's own text, which the submit hands in, is replaced below.
    VX_FRAME();
    if (String::isNullOrEmpty(text)) return;
    if (!hasApiKey) {
        installApiKey(text);
        return;
    }
    Vx::Uix::Window* window = getWindow();
    // The reply comes back by a post to the window, so nothing is sent without one.
    if (!window) return;
    if (text->trim()->startsWith(VX_STR("/"))) {
        // A command to the panel: echoed, answered in the transcript, never sent or stored.
        inputField->setText(String::empty());
        removeEmptyPlaceholder();
        appendUser(text);
        handleSlashCommand(text);
        return;
    }
    // Another IDE on this workspace saved the chat after this one read it, and nothing changed
    // it here since: the question goes after what that one added.
    if (Ref<ChatSession> shown = currentSession(); ChatSessionStore::readAgainIfSavedElsewhere(shown)) {
        ensureLoaded(shown);
        history = shown->messages;
        restoreAgentModeForCurrent();
        restoreContextIncludeForCurrent();
        populateSessionDropDown();
        applySessionProviderForCurrent();
        renderCurrentSession();
    }
    // Fixed at the moment of sending: ticking or clearing the box during the wait affects the next
    // message, not this one.
    bool agent = agentMode;
    if (agent) {
        StringRef folder = workingDirProvider ? workingDirProvider() : nullptr;
        if (String::isNullOrEmpty(folder)) {
            // The tools work inside the workspace only; the text stays in the input.
            removeEmptyPlaceholder();
            appendSystem(VX_STR("Agent mode needs an open workspace: open a folder first, or clear \"Agent mode\" to send as a chat."));
            return;
        }
    }
    log("[chat] sendUserMessage: agentMode=" + std::string(agent ? "true" : "false") +
        ", textLen=" + std::to_string(text->length()) + ", history=" + std::to_string(history->getSize()));
    inputField->setText(String::empty());
    removeEmptyPlaceholder();
    Ref<ChatSession> session = currentSession();
    inFlightSession = session;
    try {
        setBusy(session, true);
        auto cancel = make<Modules::ChatGpt::ChatCancelToken>();
        // Tokens are kept per session, so Cancel stops the request of the session on screen and
        // not one running in another. setBusy with false removes the entry.
        if (session) cancelTokens.emplace_back(session, cancel);
        // history is the session's own list, so the question is now part of the session. It is
        // handed to the store before the request starts; persistSessionOf counts on this when the
        // workspace changes during the wait.
        history->add(make<ChatMessage>(VX_STR("user"), text));
        appendUser(text);
        persistSessions();
        refreshHostedToolFlags();
        sendUserMessageAsync(text, Ref<Vx::Uix::Window>(window), session, agent, cancel).start();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        log("[chat] send failed: " + utf8(e.message()));
        setBusy(session, false);
        inFlightSession = nullptr;
    }
}

// The parameters are taken by value and self holds a Ref, because the coroutine goes on after its
// caller has returned. Failures are caught at two levels: the inner one turns a failed request
// into a failed response that takes the normal way back, and the outer one handles whatever breaks
// before a result was posted, including a failure in runAgentSubmitAsync.
Vx::Async::Awaitable<void> ChatGptView::sendUserMessageAsync(StringRef text, Ref<Vx::Uix::Window> window,
                                                             Ref<ChatSession> session, bool agent,
                                                             Ref<Modules::ChatGpt::ChatCancelToken> cancel) {
    Ref<ChatGptView> self(this);
    try {
        // The whole conversation is in memory before compaction counts message indices, so
        // the folded range never shifts when older parts arrive. Compaction awaits the
        // service; everything after it is built from the session the text was sent in, not
        // from whichever one the user has switched to meanwhile.
        self->ensureAllPartsLoadedFor(session);
        VX_AWAIT(self->compactContextAsync(session, cancel));
        if (agent) {
            VX_AWAIT(self->runAgentSubmitAsync(text, window, session, cancel));
            co_return;
        }
        Ref<MessageList> messages = self->buildRequestMessagesFor(session);
        self->lastRequestChars = sumChars(messages);
        // The local Ref keeps this client alive for the whole wait, even if the panel moves to
        // another service.
        Ref<AiProvider> asked = self->client;
        Ref<ChatGptResponse> response;
        try {
            // A missing client is raised as a failure on purpose: it lands in the catch below like
            // a failed request, and applyChatReply then frees the session and shows the reason in
            // the same way for both.
            if (!asked) VX_FAIL(noClientText(session));
            response = VX_AWAIT(asked->completeAsync(messages, cancel));
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            response = ChatGptResponse::fail(VX_STR("error: ") + (e.message() ? e.message() : String::empty()));
        }
        auto applier = make<ChatGptResultApplier>(self, text, response);
        applier->session = session;
        // A panel taken off the window still gets its reply.
        window->postToMainThread(applier);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        log("[chat] send failed: " + utf8(e.message()));
        self->setBusy(session, false);
        // Another session may have been submitted during the wait. Then that one is in flight, and
        // its entry is left alone.
        if (self->inFlightSession.get() == session.get()) self->inFlightSession = nullptr;
        // Nothing went out: the message leaves the session and the text goes back to the input.
        if (session && session->messages->getSize() > 0) {
            // The last message goes only if it is still this question, a user message with the
            // same text. Anything added after it stays, and so does the question before it.
            Ref<ChatMessage> last = session->messages->get(session->messages->getSize() - 1);
            if (same(last->role, VX_STR("user")) && same(last->content, text))
                session->messages->removeAt(session->messages->getSize() - 1);
            self->persistSessionOf(session);
        }
        // The text returns to the input only while its session is on screen; otherwise it would
        // appear in the input of a different chat.
        if (self->isVisible(session) && self->inputField) {
            self->inputField->setText(text);
            self->renderCurrentSession();
        }
    }
}

// Runs one agent round and posts the result like a chat reply, with the round's turns, file writes
// and snapshot added. The turns are what makes ChatGptResultApplier::run take the agent way, so
// they have to be set on the applier. An exception raised here passes to sendUserMessageAsync,
// which awaits this call and puts the question back.
Vx::Async::Awaitable<void> ChatGptView::runAgentSubmitAsync(StringRef text, Ref<Vx::Uix::Window> window,
                                                            Ref<ChatSession> session,
                                                            Ref<Modules::ChatGpt::ChatCancelToken> cancel) {
    VX_FRAME();
    Ref<ChatGptView> self(this);
    log("[chat.agent] an agent round starts");
    ChatAgentRound::followWorkingDir(workingDirProvider, agentWorkingDir, agentExecutor);
    // The tools have no folder outside a workspace; the submit checked for one already.
    if (String::isNullOrEmpty(agentWorkingDir)) VX_FAIL(VX_STR("Agent mode needs an open workspace"));
    log("[chat.agent] working in " + utf8(agentWorkingDir) + " with messages before this round: " +
        std::to_string(session ? session->messages->getSize() : 0));
    auto round = make<ChatAgentRound>(agentWorkingDir, agentExecutor, buildRequestMessagesFor(session), editorBridge);
    lastRequestChars = round->requestChars();
    // During the round its messages are passed to the main thread, so tool calls and results show
    // up while the agent is still working. The session travels with them, because the user may
    // have another one on screen by the time the task runs.
    Ref<ChatGptResponse> response = VX_AWAIT(round->runAsync(
        client, cancel,
        [self, session](const Ref<MessageList>& messages) {
            Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                                   [self, session, messages] { self->showRoundSummary(messages, session); });
            return true;
        },
        noClientText(session), maxToolResultChars));
    auto applier = make<ChatGptResultApplier>(self, text, response);
    applier->session = session;
    applier->agentTurns = round->turns;
    applier->pendingEditorWrites = round->writes;
    applier->snapshot = round->snapshot;
    window->postToMainThread(applier);
}

void ChatGptView::showRoundSummary(const Ref<MessageList>& round, const Ref<ChatSession>& session) {
    // Nothing is lost for a session that is not on screen: applyAgentReply adds the turns to it,
    // and renderCurrentSession makes their rows when the user returns.
    if (!round || !isVisible(session)) return;
    Ref<Vx::Collections::List<StringRef>> lines = ChatConversation::roundLines(round);
    for (int32_t i = 0; i < lines->getSize(); i++) appendSystem(lines->get(i));
}

Ref<ChatGptView::MessageList> ChatGptView::buildRequestMessages() { return buildRequestMessagesFor(currentSession()); }

Ref<ChatGptView::MessageList> ChatGptView::buildRequestMessagesFor(const Ref<ChatSession>& session) {
    ensureAllPartsLoadedFor(session);
    Ref<MessageList> base = session ? ChatConversation::effectiveMessages(session) : history;
    // includeContext mirrors the check box and so belongs to the session on screen. A session the
    // user has left goes by the choice stored in it, or toggling the box elsewhere would change
    // what its request carries.
    bool withContext = session && session.get() != currentSession().get() ? session->includeEditorContext : includeContext;
    StringRef context = withContext && contextProvider ? contextProvider() : nullptr;
    return ChatConversation::withEditorContext(base, context);
}

StringRef ChatGptView::noClientText(const Ref<ChatSession>& session) {
    return VX_STR("the AI service '") + (session && session->provider ? session->provider : String::empty()) +
           "' is not available (no installed extension provides it); choose another service in the list above";
}

Ref<ChatGptView::AiProvider> ChatGptView::makeClient(const StringRef& id, const StringRef& apiKey, const StringRef& model) {
    // Extensions are asked first, so one that registers a built-in service's id takes that service
    // over.
    if (Ref<JsAiProvider> extension = AiProviderRegistry::create(id, apiKey, model)) return extension;
    // A service of an extension that is no longer installed has no client: its key is for
    // that service alone and never goes to a built-in one.
    if (!same(id, String::fromUtf8(AiProviderRegistry::openAiId)) && !same(id, String::fromUtf8(AiProviderRegistry::anthropicId)))
        return nullptr;
    return AiProvider::create(id, apiKey, model);
}

// The client may have been built long before this submit and still carry the flags of that time.
// Setting them again before a request lets a changed setting count from the next message on,
// without building a new client.
void ChatGptView::refreshHostedToolFlags() {
    if (!client) return;
    Ref<AiAgentsConfig> config = AiAgentsConfig::load();
    client->hostedWebSearch = config->providerWebSearch;
    client->hostedCodeExecution = config->providerCodeExecution;
    log(std::string("[chat] hostedWebSearch=") + (client->hostedWebSearch ? "true" : "false") +
        " hostedCodeExecution=" + (client->hostedCodeExecution ? "true" : "false"));
}

// This and the two methods after it only add a row; storing the message in the session is up to
// the caller. That is why notes written with appendSystem disappear at the next render. Each one
// also brings the transcript back in place of a placeholder.
void ChatGptView::appendUser(const StringRef& text) {
    if (!transcript) return;
    setTranscriptVisible(true);
    transcript->addRow(ChatRow::USER, text);
    if (!renderingSession) relayoutHistory();
}

void ChatGptView::appendAssistant(const StringRef& text) {
    if (!transcript) return;
    setTranscriptVisible(true);
    transcript->addRow(ChatRow::ASSISTANT, text);
    if (!renderingSession) relayoutHistory();
}

void ChatGptView::appendSystem(const StringRef& text) {
    if (!transcript) return;
    setTranscriptVisible(true);
    transcript->addRow(ChatRow::SYSTEM, text);
    if (!renderingSession) relayoutHistory();
}

bool ChatGptView::isBusy(const Ref<ChatSession>& session) const {
    if (!session || !busySessions) return false;
    for (int32_t i = 0; i < busySessions->getSize(); i++)
        if (busySessions->get(i).get() == session.get()) return true;
    return false;
}

// Marking a session busy twice adds it once, so a single call with false is enough to free it.
// Freeing also drops all of the session's cancel tokens, after which cancelInFlight finds nothing
// to stop.
void ChatGptView::setBusy(const Ref<ChatSession>& session, bool busy) {
    if (!session) return;
    if (busy) {
        if (!isBusy(session)) busySessions->add(session);
    } else {
        for (int32_t i = 0; i < busySessions->getSize(); i++)
            if (busySessions->get(i).get() == session.get()) {
                busySessions->removeAt(i);
                break;
            }
        std::erase_if(cancelTokens, [&](const auto& entry) { return entry.first.get() == session.get(); });
    }
    // A session in the background changes its entry in the list only. The controls belong to the
    // one on screen, and switchToSession sets them by isBusy when the user comes back.
    if (session.get() != currentSession().get()) return;
    if (inputField) inputField->readOnly = busy;
    showBusyStatus(busy);
}

void ChatGptView::showBusyStatus(bool busy) {
    if (!statusRow || !transcript) return;
    statusSpinner->spinning = busy;
    // cancelInFlight changes the text and disables the button, so both are put back whenever the
    // row is shown for a wait.
    if (busy) {
        statusLabel->text = VX_STR("Waiting for reply...");
        cancelButton->enabled = true;
    }
    transcript->showFooter(busy);
    if (busy) transcript->scrollToBottom();
}

Ref<Modules::ChatGpt::ChatCancelToken> ChatGptView::cancelTokenOf(const Ref<ChatSession>& session) const {
    // The newest first: a session's submit replaces what an earlier one may have left.
    for (auto entry = cancelTokens.rbegin(); entry != cancelTokens.rend(); ++entry)
        if (session && entry->first.get() == session.get()) return entry->second;
    return nullptr;
}

// Only gives the signal. The session stays busy and its input locked until the reply or failure
// arrives and setBusy frees it. The button is disabled in the meantime, as a second press could
// add nothing.
void ChatGptView::cancelInFlight() {
    Ref<Modules::ChatGpt::ChatCancelToken> token = cancelTokenOf(currentSession());
    if (!token) return;
    token->cancel();
    statusLabel->text = VX_STR("Cancelling... (finishing the current step)");
    cancelButton->enabled = false;
    // The new text is longer than the old one, so the spinner and the button beside it have to be
    // placed again.
    statusRow->layoutChildren();
    statusRow->requestRepaintTree();
}

void ChatGptView::setAgentWorkingDir(const StringRef& dir) { agentWorkingDir = dir; }

int64_t ChatGptView::sumChars(const Ref<MessageList>& messages) { return ChatConversation::sumChars(messages); }

// ---- Replies -----------------------------------------------------------------------------------

void ChatGptView::applyChatReply(const StringRef& userText, const Ref<ChatGptResponse>& response,
                                 Ref<ChatSession> session) {
    VX_FRAME();
    // Without a session of its own the reply goes to the current one.
    if (!session) session = currentSession();
    if (!session) return;
    bool visible = isVisible(session);
    calibrateFromReply(session, response);
    // Done before any of the returns below, so a missing response cannot leave the input locked
    // and the waiting row on show.
    setBusy(session, false);
    if (!response) {
        if (visible) appendAssistant(VX_STR("[no response]"));
        return;
    }
    StringRef text = response->text ? response->text : String::empty();
    if (response->success) {
        // Stored whether or not the session is on screen; only the row depends on that.
        session->messages->add(make<ChatMessage>(VX_STR("assistant"), text));
        if (visible) {
            appendAssistant(text);
            showContextSize();
        }
    } else {
        // The question that got no answer leaves the session and, if the session is on screen,
        // goes back to the input, so sending it again does not put it in the history twice. The
        // error text is shown as a row but not stored, and therefore never becomes part of a later
        // request.
        if (session->messages->getSize() > 0) session->messages->removeAt(session->messages->getSize() - 1);
        if (visible) {
            appendAssistant(text);
            inputField->setText(userText);
        }
    }
    persistSessionOf(session);
}

void ChatGptView::applyAgentReply(const StringRef& userText, const Ref<ChatGptResponse>& response,
                                  const Ref<MessageList>& newTurns, Ref<ChatSession> session) {
    VX_FRAME();
    if (!session) session = currentSession();
    if (!session) return;
    bool visible = isVisible(session);
    calibrateFromReply(session, response);
    setBusy(session, false);
    int32_t turns = newTurns ? newTurns->getSize() : 0;
    log("[chat.apply] success=" + std::string(response && response->success ? "true" : "false") +
        ", newTurns=" + std::to_string(turns));
    if (!response) {
        if (visible) appendAssistant(VX_STR("[no response]"));
        return;
    }
    // The turns include the tool calls and their results, not just the closing message, so the
    // next request can build on what the agent did.
    auto addTurns = [&] {
        for (int32_t i = 0; i < turns; i++) session->messages->add(newTurns->get(i));
    };
    StringRef text = response->text;
    if (response->success) {
        addTurns();
        if (!visible) {
            persistSessionOf(session);
            return;
        }
        if (turns == 0) {
            log("[chat.apply] the agent answered with no turns");
            appendSystem(VX_STR("(agent returned no turns)"));
            return;
        }
        // Only the closing message gets a row here, as showRoundSummary has shown the calls and
        // results during the round.
        StringRef last = newTurns->get(turns - 1)->content;
        if (!String::isNullOrEmpty(last)) {
            appendAssistant(last);
            showContextSize();
        } else {
            // An empty closing message is not shown as a reply. The note tells a run that did its
            // work through tools and ended without a word from one that did nothing: one tool
            // result or one assistant message with tool calls among the turns is enough for the
            // first.
            bool calledTools = false;
            for (int32_t i = 0; i < turns; i++) {
                Ref<ChatMessage> m = newTurns->get(i);
                calledTools = calledTools || same(m->role, VX_STR("tool")) ||
                              (same(m->role, VX_STR("assistant")) && m->toolCalls && m->toolCalls->getSize() > 0);
            }
            appendSystem(calledTools ? VX_STR("(agent finished with no closing message)")
                                     : VX_STR("(agent replied with empty content and called no tools)"));
        }
        persistSessionOf(session);
        return;
    }
    log("[chat.apply] the round failed: " + utf8(text));
    // A cancelled round is known by the word "cancelled" in the response text, so that wording
    // must survive any change to the message. Its turns are kept along with the question, because
    // the tools that already ran have had their effect and the next request should know of it. Any
    // other failure drops the question and adds no turns.
    if (text && text->indexOf(VX_STR("cancelled")) >= 0) {
        addTurns();
        if (visible) appendSystem(VX_STR("Cancelled. The agent stopped after the current step."));
    } else {
        if (session->messages->getSize() > 0) session->messages->removeAt(session->messages->getSize() - 1);
        if (visible) {
            appendAssistant(text ? text : String::empty());
            inputField->setText(userText);
        }
    }
    persistSessionOf(session);
}

void ChatGptView::syncEditorBuffers(const Ref<TextMap>& pendingWrites, const Ref<TextMap>& snapshot,
                                    const Ref<ChatSession>& session) {
    VX_FRAME();
    if (!editorBridge || !pendingWrites || pendingWrites->getSize() == 0) return;
    auto skipped = make<Vx::Collections::List<StringRef>>();
    // The bridge returns how many open editors took the new text and fills skipped with the files
    // it passed over. This comes before the test for the visible session, so the tabs are brought
    // up to date even when no row will be shown.
    int32_t n = editorBridge->applyEdits(pendingWrites, snapshot, skipped);
    log("[chat.apply] syncEditorBuffers: pendingWrites=" + std::to_string(pendingWrites->getSize()) +
        ", appliedToOpenEditors=" + std::to_string(n));
    // The editors follow whichever session ran; the rows belong to that session's transcript.
    if (session && !isVisible(session)) return;
    // One buffer gives "(synced 1 open buffer to disk)" and three give "(synced 3 open buffers to
    // disk)"; with none there is no row.
    if (n >= 1) appendSystem(str("(synced " + std::to_string(n) + " open buffer" + (n == 1 ? "" : "s") + " to disk)"));
    // The user's text stays in the tab; saving it would overwrite what the agent wrote.
    for (int32_t i = 0; i < skipped->getSize(); i++)
        appendSystem(VX_STR("(kept your unsaved edits in ") + skipped->get(i) +
                     "; the agent's version is on disk)");
    if (n >= 1 || skipped->getSize() > 0)
        if (Vx::Uix::Window* window = getWindow()) window->requestFullRepaint();
}

// Also runs from the constructor, through renderCurrentSession, when the panel is not in a window
// yet, hence the null tests. A visible transcript is placed by the window's layout, while the
// stack with the placeholder lays out its own children first.
void ChatGptView::relayoutHistory() {
    Vx::Uix::Window* window = getWindow();
    if (transcriptVisible) {
        if (window) window->layout();
        scroll->requestRepaintTree();
        return;
    }
    historyStack->layoutChildren();
    historyStack->layoutChildren();
    if (window) window->layout();
    historyStack->requestRepaintTree();
}

// ---- Summary rows ------------------------------------------------------------------------------

// The conversation builds these lines; the panel's members of the same names hand over.
StringRef ChatGptView::summariseToolCalls(const Ref<ToolCallList>& calls) { return ChatConversation::summariseToolCalls(calls); }

StringRef ChatGptView::summariseToolResult(const StringRef& content) { return ChatConversation::summariseToolResult(content); }

StringRef ChatGptView::argSummary(const StringRef& argumentsJson) { return ChatConversation::argSummary(argumentsJson); }

StringRef ChatGptView::jsonStringField(const StringRef& json, const StringRef& key) {
    return ChatConversation::jsonStringField(json, key);
}

StringRef ChatGptView::clip(const StringRef& text, int32_t max) { return ChatConversation::clip(text, max); }

int32_t ChatGptView::resultPayloadSize(const StringRef& resultJson) { return ChatConversation::resultPayloadSize(resultJson); }

StringRef ChatGptView::humanSize(int32_t size) { return ChatConversation::humanSize(size); }

StringRef ChatGptView::baseNameOf(const StringRef& path) {
    if (String::isNullOrEmpty(path)) return String::empty();
    std::string p = utf8(path);
    // Cuts at the last slash and then at the last backslash, so paths with either or both work:
    // "src/ui\Main.cpp" first becomes "ui\Main.cpp" and then "Main.cpp". A path that ends in a
    // separator gives an empty name.
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) p = p.substr(slash + 1);
    size_t back = p.rfind('\\');
    if (back != std::string::npos) p = p.substr(back + 1);
    return str(p);
}

// As wide as the text plus padding on both sides, held between the two limits; a text of 100 with
// a padding of 8 asks for 116. Without a window the text cannot be measured, and the largest width
// is used. std::clamp requires the minimum not to exceed the maximum, so the two constants must
// keep that order.
double ChatGptView::computeUserBubbleWidth(const StringRef& text) {
    double width = maxUserBubbleWidth;
    if (Vx::Uix::Window* window = getWindow()) width = window->calculateStringWidth(chatFont(), text) + 2 * bubblePadding;
    return std::clamp(width, minUserBubbleWidth, maxUserBubbleWidth);
}

}  // namespace RiDir
