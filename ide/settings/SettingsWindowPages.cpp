// The section pages of the Settings window.
#include <memory>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/aminet/ArcfindBridge.h"
#include "ide/drives/VirtualDrive.h"
#include "ide/cli/CommandPath.h"
#include "ide/dialogs/DialogStyle.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "ide/settings/SettingsWindowView.h"
#include "ide/settings/ShortcutsConfig.h"
#include "ide/settings/WholeNumber.h"
#include "ide/settings/WindowSizesConfig.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/RadioButton.h"
#include "toolkit/controls/RadioGroup.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/native/FileRequester.h"
#include "toolkit/native/FolderRequester.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/ScrollConfig.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Button;
using Vx::Uix::HStack;
using Vx::Uix::Label;
using Vx::Uix::Panel;
using Vx::Uix::TextEditor;
using Vx::Uix::View;
using Vx::Uix::VStack;

namespace {

// The 64-bit parameter takes narrower integers, such as the int32_t of makeSizeField, without
// loss.
Ref<String> decimalText(int64_t value) { return String::fromUtf8(std::to_string(value)); }

// Replaces a null setting with an empty string, so the fields, editors and requesters below
// receive a string object in either case. With a field, the placeholder then stands in for the
// unset value.
Ref<String> textOrEmpty(const Ref<String>& text) { return text ? text : String::empty(); }

// A row of its own for a page button, which keeps its own width at the left.
Ref<HStack> buttonLine(const Ref<Button>& button) {
    auto line = Vx::make<HStack>(0.0);
    line->growX = 1;
    line->growY = 0;
    line->addChild(button);
    // The empty view claims the spare width of the row through growX, which leaves the button at
    // its natural size on the left.
    auto rest = Vx::make<View>();
    rest->growX = 1;
    line->addChild(rest);
    return line;
}

// Changes the padding object the view already has, so view.padding must not be null. It serves
// where the four sides differ, which the one-value and two-value setPadding calls in this code do
// not express.
void padEdges(View& view, double left, double top, double right, double bottom) {
    view.padding->left = left;
    view.padding->top = top;
    view.padding->right = right;
    view.padding->bottom = bottom;
}

}  // namespace

// --- File tree, Git, Shortcuts, Editor, Input, CLI ----------------------------------------

Ref<VStack> SettingsWindowView::buildFileTreeSection() {
    VX_FRAME();
    // page() supplies the titled column. The boxes are kept in members as well as in the column,
    // so other methods of the view can reach them after the page is built.
    Ref<VStack> p = page("File tree");
    // These three act at once, on the window's copy and on the published settings.
    hideInfoCheck = checkBox("Hide .info files", settings->hideInfoFiles, [this](bool on) {
        // The window's copy and the published settings both have to change: with the copy alone
        // the click would not take effect yet, and with the published one alone the copy would
        // still hold the old flag. The update touches just this flag, so other edits waiting in
        // the copy are not published by the click.
        settings->hideInfoFiles = on;
        Settings::update([on](Settings& s) { s.hideInfoFiles = on; });
    });
    hideGitCheck = checkBox("Hide .git folders", settings->hideGitFolders, [this](bool on) {
        settings->hideGitFolders = on;
        // The flag is captured by value, so the update function depends neither on the view nor on
        // the check box.
        Settings::update([on](Settings& s) { s.hideGitFolders = on; });
    });
    hideDovraCheck = checkBox("Hide .dovra folders", settings->hideDovraFolders, [this](bool on) {
        settings->hideDovraFolders = on;
        Settings::update([on](Settings& s) { s.hideDovraFolders = on; });
    });
    p->addChild(hideInfoCheck);
    p->addChild(hideGitCheck);
    p->addChild(hideDovraCheck);
    return p;
}

// Shows the git path and the scan depth from the window's settings copy. A path picked with Browse
// is stored at once by browseGit, while text typed into either field stays in the control until it
// is read back from the member.
Ref<VStack> SettingsWindowView::buildGitSection() {
    VX_FRAME();
    Ref<VStack> p = page("Git");
    p->addChild(label("Git path:", textPen));
    gitPathField = textField(textOrEmpty(settings->gitPath), VX_STR("git"));
    p->addChild(gitPathField);
    p->addChild(buttonLine(AppStyler().styleFlatButton(Vx::make<Button>(VX_STR("Browse..."), [this](const Ref<View>&) { return browseGit(); }))));
    Ref<Label> depth = label("Repo scan depth:", textPen);
    // Sets just the top padding, which separates this second setting from the Browse button above
    // it.
    depth->padding->top = 8.0;
    p->addChild(depth);
    gitScanDepthField = textField(decimalText(settings->gitRepoScanDepth), VX_STR("depth"));
    p->addChild(gitScanDepthField);
    p->addChild(makeHintText(
        VX_STR("How many folder levels below the workspace to look for git repos (0 = workspace root only).")));
    return p;
}

// Lets the user pick the git program and stores the choice in three places: the window's copy, the
// published settings and the text field. It returns true on cancel too, because the click has been
// dealt with either way.
bool SettingsWindowView::browseGit() {
    VX_FRAME();
    Vx::Uix::Window* window = getWindow();
    // The requester starts from the path in the settings copy, not from text typed into the field
    // and not yet stored.
    Ref<String> picked = Vx::Uix::FileRequester::requestFile(VX_STR("Pick git executable"), textOrEmpty(settings->gitPath));
    // Null or empty means nothing was picked. Leaving here keeps the old path in all three places.
    if (!picked || picked->isEmpty()) return true;
    settings->gitPath = picked;
    // Publishes the path alone, so other unsaved values in the window's copy stay private to the
    // window.
    Settings::update([picked](Settings& s) { s.gitPath = picked; });
    // The field is updated as well; otherwise it would go on showing the old path, and a later
    // read of the field would bring that old path back.
    if (gitPathField) gitPathField->setText(picked);
    if (window) window->repaint();
    return true;
}

// Builds one row for each action that actionOrder() lists, followed by the choice between two ways
// of selecting text. The values come from the active ShortcutsConfig, not from the Settings copy
// that most other pages read.
Ref<VStack> SettingsWindowView::buildShortcutsSection() {
    VX_FRAME();
    Ref<VStack> p = page("Shortcuts");
    p->addChild(label("Editor keys. Use the platform modifier (Cmd / Ctrl / Amiga) + a letter.", mutedPen));
    Ref<ShortcutsConfig> config = ShortcutsConfig::active();
    Ref<Vx::Collections::List<Ref<String>>> actions = ShortcutsConfig::actionOrder();
    for (const Ref<String>& action : *actions) {
        Ref<HStack> line = row();
        Ref<Label> title = rowLabel(actionTitle(action));
        // The fixed width puts the key fields in one column, however long or short the action
        // titles are.
        line->addChild(fixedBox(title, sizeLabelWidth));
        FieldRef field = textField(config->comboFor(action), String::empty());
        // Records the field under its action, so the typed keys can later be matched to actions
        // without relying on row order. The map must exist before this page is built, since it is
        // not created here.
        shortcutFields->set(action, field);
        line->addChild(field);
        p->addChild(line);
    }
    Ref<Label> heading = label("Text selection", textPen);
    padEdges(*heading, 0.0, 6.0, 0.0, 6.0);
    p->addChild(heading);
    selectionModeGroup = Vx::make<Vx::Uix::RadioGroup>();
    auto toggle = Vx::make<Vx::Uix::RadioButton>(VX_STR("Ctrl+B toggles selection; Shift+Up/Down = Page Up/Down"), false);
    auto hold = Vx::make<Vx::Uix::RadioButton>(VX_STR("Hold Shift + arrows to select text"), false);
    styleRadio(toggle);
    styleRadio(hold);
    // The order of the add calls sets the index of each button: toggle is 0 and hold is 1. The
    // setSelectedIndex call below depends on it, so with selectionShiftHold() true it passes 1 and
    // marks the hold button. Swapping the two add calls would swap the meaning of the choice.
    selectionModeGroup->add(toggle);
    selectionModeGroup->add(hold);
    selectionModeGroup->setSelectedIndex(config->selectionShiftHold() ? 1 : 0);
    // The group only links the buttons for selection; they also have to be added to the page to be
    // laid out and drawn.
    p->addChild(toggle);
    p->addChild(hold);
    return p;
}

Ref<VStack> SettingsWindowView::buildEditorSection() {
    VX_FRAME();
    Ref<VStack> p = page("Editor");
    // This flag lives in ShortcutsConfig although it has a page of its own, so code that stores
    // this page has to write there. With nullptr as the action, a click changes the box and
    // nothing else.
    cacheLineBitmapsCheck = checkBox("Cache rendered lines as bitmaps (faster, uses more RAM)",
                                     ShortcutsConfig::active()->cacheLineBitmaps, nullptr);
    p->addChild(cacheLineBitmapsCheck);
    return p;
}

Ref<VStack> SettingsWindowView::buildInputSection() {
    VX_FRAME();
    Ref<VStack> p = page("Input");
    // The range in the text is put together from the ScrollConfig constants, so the hint follows
    // them when the limits change.
    p->addChild(makeHintText(String::fromUtf8(
        "Mouse wheel notches per tick (" + std::to_string(Vx::Uix::ScrollConfig::minWheelSpeed) + "-" +
        std::to_string(Vx::Uix::ScrollConfig::maxWheelSpeed) +
        "). 1 is Ostrel Dovra's original speed; raise it if the wheel feels slow.")));
    Ref<HStack> line = row();
    line->addChild(rowLabel(VX_STR("Scroll speed")));
    // The placeholder is the lowest allowed speed, so an emptied field suggests a value that lies
    // within the range.
    wheelSpeedField = textField(decimalText(settings->mouseWheelSpeed), decimalText(Vx::Uix::ScrollConfig::minWheelSpeed));
    line->addChild(wheelSpeedField);
    p->addChild(line);
    // No action is passed, so unlike the file tree filters this switch does not take effect at the
    // click. The member keeps the box for whoever reads the page back.
    wheelInvertCheck = checkBox("Reverse wheel direction (wheel down scrolls up)", settings->mouseWheelInvert, nullptr);
    p->addChild(wheelInvertCheck);
    p->addChild(makeHintText(
        VX_STR("Off: rolling the wheel down moves the view down. Applies to every scrollable in Ostrel Dovra.")));
    return p;
}

// Shows two limits, the stack size and the script time, each as a label and a field in one row.
// Both fields hold the current value as text and the default as placeholder, so clearing a field
// reveals the default.
Ref<VStack> SettingsWindowView::buildCliSection() {
    VX_FRAME();
    Ref<VStack> p = page("CLI");
    p->addChild(label("Stack given to commands the Workspace CLI runs.", mutedPen));
    Ref<HStack> line = row();
    line->addChild(rowLabel(VX_STR("Stack size (bytes)")));
    cliStackField = textField(decimalText(settings->cliStackSize), decimalText(Settings::defaultCliStackSize));
    line->addChild(cliStackField);
    p->addChild(line);
    Ref<HStack> limitLine = row();
    limitLine->addChild(rowLabel(VX_STR("Script time limit (s)")));
    scriptTimeLimitField = textField(decimalText(settings->scriptTimeLimitSeconds),
                                     decimalText(Settings::defaultScriptTimeLimitSeconds));
    limitLine->addChild(scriptTimeLimitField);
    p->addChild(limitLine);
    p->addChild(makeHintText(VX_STR("An extension script still running after this many seconds is stopped, "
                                    "so it cannot freeze Ostrel Dovra.")));
    return p;
}

// --- Downloads, Paths, AI Agent, File search, Window sizes ---------------------------------

Ref<VStack> SettingsWindowView::buildDownloadsSection() {
    VX_FRAME();
    Ref<VStack> p = page("Downloads");
    p->addChild(label("Download path:", textPen));
    aminetPathField = textField(textOrEmpty(settings->aminetDownloadPath), VX_STR("RAM:"));
    p->addChild(aminetPathField);
    p->addChild(buttonLine(
        AppStyler().styleFlatButton(Vx::make<Button>(VX_STR("Browse..."), [this](const Ref<View>&) { return browseDownloads(); }))));
    p->addChild(label("Extension registry address:", textPen));
    registryUrlField = textField(textOrEmpty(settings->registryBaseUrl), VX_STR("https://registry.example"));
    // Limits how long an address can be typed in this field; the other fields of the page keep the
    // length limit that textField() gives them.
    registryUrlField->maxLength = 2048;
    p->addChild(registryUrlField);
    p->addChild(makeHintText(VX_STR("Manage extensions lists and installs the extensions of this registry; "
                                     "config/extensions.json's repoBaseUrl, when set, takes its place.")));
    Ref<HStack> bytesLine = row();
    bytesLine->addChild(rowLabel(VX_STR("Unpack limit (bytes)")));
    // The two unpack limits go through decimalText with their 64-bit parameter, and each shows its
    // default as placeholder in the same way as the CLI page.
    unpackMaxBytesField = textField(decimalText(settings->extensionUnpackMaxBytes),
                                    decimalText(Settings::defaultExtensionUnpackMaxBytes));
    bytesLine->addChild(unpackMaxBytesField);
    p->addChild(bytesLine);
    Ref<HStack> entriesLine = row();
    entriesLine->addChild(rowLabel(VX_STR("Unpack limit (files)")));
    unpackMaxEntriesField = textField(decimalText(settings->extensionUnpackMaxEntries),
                                      decimalText(Settings::defaultExtensionUnpackMaxEntries));
    entriesLine->addChild(unpackMaxEntriesField);
    p->addChild(entriesLine);
    p->addChild(makeHintText(VX_STR("An extension whose archives would unpack to more is not installed.")));
    return p;
}

// Works like browseGit with a folder requester, but insists on being in a window, because it
// repaints without a further test.
bool SettingsWindowView::browseDownloads() {
    VX_FRAME();
    Vx::Uix::Window* window = getWindow();
    // Checked before the requester opens, so the user is not asked for a folder when the method
    // cannot finish.
    if (!window) VX_FAIL("Settings: the Downloads page is in no window");
    Ref<String> picked = Vx::Uix::FolderRequester::requestFolder(VX_STR("Pick aminet download folder"),
                                                                 textOrEmpty(settings->aminetDownloadPath));
    // Runs before the result is looked at, so the window is repainted after a cancel as well.
    window->repaint();
    if (!picked || picked->isEmpty()) return true;
    settings->aminetDownloadPath = picked;
    // The published settings receive the folder alone, as in browseGit, and the field is then
    // brought into line with both.
    Settings::update([picked](Settings& s) { s.aminetDownloadPath = picked; });
    if (aminetPathField) aminetPathField->setText(picked);
    window->repaint();
    return true;
}

Ref<VStack> SettingsWindowView::buildPathsSection() {
    VX_FRAME();
    Ref<VStack> p = page("Paths");
    p->addChild(makeHintText(
        VX_STR("Directories searched for programs Ostrel Dovra runs (build tools, git, scripts) - ONE per line, "
               "searched in this order. Child programs get the same search path, so a tool that starts another "
               "tool finds it too.")));
    Vx::Lang::StringBuilder text;
    if (settings->commandPaths)
        for (const Ref<String>& folder : *settings->commandPaths) {
            // A newline goes in front of a folder once there is text, so there is none at the
            // start or the end. Two folders C: and Work:Tools become "C:", a newline and
            // "Work:Tools". A null list leaves the editor empty.
            if (text.getLength() > 0) text.add(VX_STR("\n"));
            text.add(folder);
        }
    commandPathsEditor = Vx::make<TextEditor>();
    commandPathsEditor->setText(text.toString());
    AppStyler().styleTextArea(commandPathsEditor);
    // The editor grows in both directions and so takes the height that the hints and the button
    // leave over.
    commandPathsEditor->growX = 1;
    commandPathsEditor->growY = 1;
    p->addChild(commandPathsEditor);
    p->addChild(buttonLine(
        AppStyler().styleFlatButton(Vx::make<Button>(VX_STR("Add folder..."), [this](const Ref<View>&) { return addPathFolder(); }))));
    Vx::Lang::StringBuilder extensionDirs;
    // The folders of installed extensions are listed as plain hint text, apart from the editor,
    // because they come from CommandPath and are not part of the user's own list.
    extensionDirs.add(VX_STR("From installed extensions (searched after the above):"));
    bool any = false;
    // A null list and an empty one end the same way: any stays false and "(none)" is added below.
    if (Ref<CommandPath::FolderList> folders = CommandPath::getExtensionDirs()) {
        for (const Ref<String>& folder : *folders) {
            extensionDirs.add(VX_STR("\n"));
            extensionDirs.add(folder);
            any = true;
        }
    }
    if (!any) extensionDirs.add(VX_STR("\n(none)"));
    p->addChild(makeHintText(extensionDirs.toString()));
    return p;
}

// Appends a picked folder to the text in the editor. Unlike the other Browse methods it changes
// neither the settings copy nor the published settings, so the new line has the same standing as
// one typed by hand.
bool SettingsWindowView::addPathFolder() {
    VX_FRAME();
    Vx::Uix::Window* window = getWindow();
    if (!window) VX_FAIL("Settings: the Paths page is in no window");
    Ref<String> picked =
        Vx::Uix::FolderRequester::requestFolder(VX_STR("Add a directory to the search path"), String::empty());
    window->repaint();
    if (!picked || picked->isEmpty() || !commandPathsEditor) return true;
    // Starts from the text in the editor, not from settings->commandPaths, so lines typed since
    // the page was built are kept.
    Ref<String> text = textOrEmpty(commandPathsEditor->getText());
    // Adds the separator only if the last line is still open. "C:" plus a picked "Work:" gives two
    // lines, and "C:" that already ends in a newline gives the same two lines with no blank one
    // between. An empty editor gets no leading newline.
    if (!text->isEmpty() && !text->endsWith(VX_STR("\n"))) text = String::concat({text.get(), VX_STR("\n").get()});
    commandPathsEditor->setText(String::concat({text.get(), picked.get()}));
    window->repaint();
    return true;
}

// Creates the editor for the two long texts of the AI page. It sets its colours from the view's
// own pens instead of using styleTextArea as the Paths and File search pages do, and it draws no
// frame of its own choosing; makeFieldBox supplies one.
SettingsWindowView::EditorRef SettingsWindowView::makeEmbeddedEditor() {
    VX_FRAME();
    auto editor = Vx::make<TextEditor>();
    editor->minVisibleLines = 5;
    editor->alwaysFullRepaint = true;
    editor->fillLineBackgrounds = true;
    editor->font = Program::terminalFont();
    editor->textPen = textPen;
    editor->cursorPen = textPen;
    editor->backgroundPen = fieldPen;
    editor->selectionPen = accentPen;
    editor->selectedTextPen = brightPen;
    editor->thumbPen = mutedPen;
    // The track uses the same pen as the background, so just the thumb stands out, in the muted
    // pen at rest and the accent pen while active.
    editor->scrollbarTrackPen = fieldPen;
    editor->thumbActivePen = accentPen;
    editor->growX = 1;
    editor->growY = 1;
    return editor;
}

// Puts a one-pixel frame and some inner space around a child. The box is filled with fieldPen, the
// background of the embedded editor, so the padding looks like part of the editor. It grows both
// ways, which lets the child use the space it is given.
Ref<Panel> SettingsWindowView::makeFieldBox(const Ref<View>& child) {
    auto box = Vx::make<Panel>();
    box->backgroundPen = fieldPen;
    box->drawBorder = true;
    box->setBorderWidths(1.0);
    box->borderPens = Vx::make<Vx::Uix::BorderPens>(mutedPen, mutedPen, mutedPen, mutedPen);
    box->setPadding(4.0);
    box->growX = 1;
    box->growY = 1;
    box->setChild(child);
    return box;
}

// Draws on two sources: the provider addresses come from the settings copy, and everything else
// comes from AiAgentsConfig. Code that stores this page has to write to both. Nothing is stored
// while the page is in use, since the boxes have no action and the fields are merely kept in
// members.
Ref<VStack> SettingsWindowView::buildAiAgentSection() {
    VX_FRAME();
    Ref<VStack> p = page("AI Agent");
    p->addChild(makeHintText(VX_STR("OpenAI address (a local server speaking the same interface works too):")));
    // The default address is used as the placeholder and not as the text, so an unset address
    // remains distinguishable from one typed in.
    openaiBaseUrlField = textField(textOrEmpty(settings->openaiBaseUrl), Settings::defaultOpenaiBaseUrl);
    p->addChild(openaiBaseUrlField);
    p->addChild(makeHintText(VX_STR("Anthropic address:")));
    anthropicBaseUrlField = textField(textOrEmpty(settings->anthropicBaseUrl), Settings::defaultAnthropicBaseUrl);
    p->addChild(anthropicBaseUrlField);
    p->addChild(makeHintText(VX_STR("Keys travel only over https, or to this computer (localhost, 127.x).")));
    p->addChild(makeHintText(VX_STR("Overall instructions for the AI agent (applies to every workspace).")));
    p->addChild(makeHintText(VX_STR("Skills are discovered automatically via the get_skills / get_skill tools.")));
    // The configuration is loaded each time the page is built, and the controls below are filled
    // from that one object, so they show values that belong together.
    Ref<AiAgentsConfig> config = AiAgentsConfig::load();
    aiInstructionsEditor = makeEmbeddedEditor();
    aiInstructionsEditor->setText(textOrEmpty(config->instructions));
    // Both editors on this page sit in boxes with growX and growY of 1, so they share the height
    // left by the single-line controls.
    p->addChild(makeFieldBox(aiInstructionsEditor));
    p->addChild(makeHintText(VX_STR("Shell commands for this platform, one per line:  command | description  (the agent "
                                    "is told to prefer these; it can add more via add_command when you ask)")));
    allowedCommandsEditor = makeEmbeddedEditor();
    // The command list is an editable text here, made by formatAllowedCommands. Its layout should
    // match the "command | description" line in the hint above, because that is the form users are
    // told to type.
    allowedCommandsEditor->setText(formatAllowedCommands(config));
    p->addChild(makeFieldBox(allowedCommandsEditor));
    allowAllCommandsCheck = checkBox("Allow all commands beyond the list", config->allowAllCommands, nullptr);
    p->addChild(allowAllCommandsCheck);
    p->addChild(
        makeHintText(VX_STR("Off = the agent may only run commands named above. Shell metacharacters are rejected either way.")));
    p->addChild(
        makeHintText(VX_STR("Compact older turns when the context reaches this % of the model's window (10-95):")));
    // The placeholders of this field and of the roundtrip field are fixed texts and are not read
    // from the configuration, so they have to be changed by hand if the suggested values change.
    compactAtField = textField(decimalText(config->compactAtPercent), VX_STR("75"));
    p->addChild(compactAtField);
    p->addChild(
        makeHintText(VX_STR("Max tool roundtrips per request - the agent stops and answers when it hits this (1-200):")));
    maxRoundTripsField = textField(decimalText(config->maxToolRoundTrips), VX_STR("20"));
    p->addChild(maxRoundTripsField);
    p->addChild(makeHintText(VX_STR("Hosted tools the AI provider may run on its own servers:")));
    providerWebSearchCheck = checkBox("Web search", config->providerWebSearch, nullptr);
    p->addChild(providerWebSearchCheck);
    providerCodeExecCheck = checkBox("Code execution (provider-side sandbox)", config->providerCodeExecution, nullptr);
    p->addChild(providerCodeExecCheck);
    return p;
}

Ref<VStack> SettingsWindowView::buildFindSection() {
    VX_FRAME();
    Ref<VStack> p = page("File search");
    p->addChild(makeHintText(VX_STR("Names the workspace file search always skips - ONE per line. A plain name excludes "
                                    "a folder or file (builds, .git); *.ext excludes every file with that extension (*.o).")));
    findExcludeEditor = Vx::make<TextEditor>();
    // The stored patterns are passed through commasToLines because the editor shows one per line.
    // Text read back from the editor is therefore in lines and needs the opposite step before it
    // goes into findExcludePatterns.
    findExcludeEditor->setText(commasToLines(textOrEmpty(settings->findExcludePatterns)));
    AppStyler().styleTextArea(findExcludeEditor);
    findExcludeEditor->growX = 1;
    findExcludeEditor->growY = 1;
    p->addChild(findExcludeEditor);
    return p;
}

// Uses the size both as text and as placeholder. For 640 the field reads "640", and after it is
// cleared it still shows 640 as the value the page was built with.
SettingsWindowView::FieldRef SettingsWindowView::makeSizeField(int32_t size) {
    Ref<String> text = decimalText(size);
    return textField(text, text);
}

// Gives a child a set width by wrapping it in a borderless panel that does not grow. A text field
// would otherwise be free to stretch along its row, so this is what keeps the columns straight.
Ref<Panel> SettingsWindowView::fixedBox(const Ref<View>& child, double width) {
    auto box = Vx::make<Panel>();
    box->preferredWidth = width;
    box->backgroundPen = panelPen;
    box->drawBorder = false;
    box->setPadding(0.0);
    box->growX = 0;
    box->growY = 0;
    box->setChild(child);
    return box;
}

Ref<Label> SettingsWindowView::rowLabel(const StringRef& text) {
    // Within this method the local name hides the label() helper that the page builders call.
    auto label = Vx::make<Label>(text);
    label->textPen = textPen;
    label->backgroundPen = panelPen;
    // With no growth the label keeps its own width, and the field beside it can take the rest of
    // the row.
    label->growX = 0;
    label->growY = 0;
    return label;
}

// Lays out name, width and height for one window. The caller creates the two fields and keeps them
// in members, so this method only arranges them and their values stay reachable.
Ref<HStack> SettingsWindowView::sizeRowWH(const StringRef& name, const FieldRef& width, const FieldRef& height) {
    Ref<HStack> line = row();
    line->addChild(fixedBox(rowLabel(name), sizeLabelWidth));
    line->addChild(rowLabel(VX_STR("w")));
    line->addChild(fixedBox(width, sizeFieldWidth));
    line->addChild(rowLabel(VX_STR("h")));
    line->addChild(fixedBox(height, sizeFieldWidth));
    // The filler takes the remaining width; without it the fixed boxes would be the only children
    // left to share it.
    auto rest = Vx::make<View>();
    rest->growX = 1;
    line->addChild(rest);
    return line;
}

// The single-field form of sizeRowWH. It uses the same two fixed widths, so the names and the
// width fields of sidebars line up with those of windows.
Ref<HStack> SettingsWindowView::sizeRowW(const StringRef& name, const FieldRef& width) {
    Ref<HStack> line = row();
    line->addChild(fixedBox(rowLabel(name), sizeLabelWidth));
    line->addChild(rowLabel(VX_STR("w")));
    line->addChild(fixedBox(width, sizeFieldWidth));
    auto rest = Vx::make<View>();
    rest->growX = 1;
    line->addChild(rest);
    return line;
}

// Fills its fields from one WindowSizesConfig object taken at the start. Each size gets a field in
// a member of its own, and the rows only place those fields, so a new size needs a member, a
// makeSizeField call and a row.
Ref<VStack> SettingsWindowView::buildWindowSizesSection() {
    VX_FRAME();
    Ref<VStack> p = page("Window sizes");
    Ref<WindowSizesConfig> sizes = WindowSizesConfig::current();
    p->addChild(makeHintText(VX_STR("Sizes in pixels, from 80 to 4000. A change takes effect the next time you open that window.")));
    p->addChild(sectionHeading(VX_STR("Windows")));
    aboutWidthField = makeSizeField(sizes->aboutWidth);
    aboutHeightField = makeSizeField(sizes->aboutHeight);
    p->addChild(sizeRowWH(VX_STR("About"), aboutWidthField, aboutHeightField));
    settingsWidthField = makeSizeField(sizes->settingsWidth);
    settingsHeightField = makeSizeField(sizes->settingsHeight);
    p->addChild(sizeRowWH(VX_STR("Settings"), settingsWidthField, settingsHeightField));
    extensionsWidthField = makeSizeField(sizes->extensionsWidth);
    extensionsHeightField = makeSizeField(sizes->extensionsHeight);
    p->addChild(sizeRowWH(VX_STR("Extensions"), extensionsWidthField, extensionsHeightField));
    p->addChild(sectionHeading(VX_STR("Sidebars")));
    fileTreeWidthField = makeSizeField(sizes->fileTreeSidebarWidth);
    p->addChild(sizeRowW(VX_STR("File tree"), fileTreeWidthField));
    chatWidthField = makeSizeField(sizes->chatSidebarWidth);
    p->addChild(sizeRowW(VX_STR("AI chat"), chatWidthField));
    helpWidthField = makeSizeField(sizes->helpSidebarWidth);
    p->addChild(sizeRowW(VX_STR("Help"), helpWidthField));
    // On other platforms the Aminet row is left out and aminetWidthField is not set by this
    // method, so code that reads the size fields back has to allow for a null one.
    if (ArcfindBridge::isAmigaFamily()) {
        aminetWidthField = makeSizeField(sizes->aminetWidth);
        p->addChild(sizeRowW(VX_STR("Aminet"), aminetWidthField));
    }
    newProjectWidthField = makeSizeField(sizes->newProjectSidebarWidth);
    p->addChild(sizeRowW(VX_STR("New project"), newProjectWidthField));
    return p;
}

// --- PFS3 drive (AmigaOS only) ---------------------------------------------------------------

Ref<VStack> SettingsWindowView::buildDriveSection() {
    // Sets up the drive page in a fixed order: the list and the status label must exist before
    // refreshDriveList and setDriveStatus are called at the end, as both do nothing useful without
    // their control. The column is made directly and not by page(), so its growth and heading are
    // set here.
    VX_FRAME();
    AppStyler styler;
    auto p = Vx::make<VStack>(6.0);
    p->growX = 1;
    p->growY = 1;
    p->addChild(sectionHeading(VX_STR("Virtual PFS3 drive")));
    p->addChild(makeHintText(VX_STR(
        "Hardfile-backed PFS3 volumes for source code with long filenames (PFS3 allows 107 characters; stock FFS "
        "only 30). Backing files live under od-drive/ next to the program and every listed drive is mounted "
        "automatically at startup. The volume label is stored inside the hardfile; the drive name is yours to "
        "choose. Resizing in place is not possible - create a new drive, copy your files over, then remove the old "
        "one. The first create downloads pfs3aio and fmsdisk.device from Aminet (you will be asked first).")));
    Ref<Label> mounted = label("Mounted drives:", textPen);
    mounted->growX = 1;
    p->addChild(mounted);
    // An empty column of its own for the drive rows, so refreshDriveList can clear and refill it
    // without touching the rest of the page.
    driveList = Vx::make<VStack>(4.0);
    driveList->growX = 1;
    p->addChild(driveList);
    driveStatus = label("", textPen);
    driveStatus->growX = 1;
    p->addChild(driveStatus);
    auto buttons = Vx::make<HStack>(8.0);
    buttons->growX = 1;
    buttons->addChild(styler.styleButton(Vx::make<Button>(VX_STR("Create new drive..."), [this](const Ref<View>&) {
        // The components are looked for at each click and not once at build time, so an install
        // made while the page is open is noticed.
        if (VirtualDrive::componentsPresent()) {
            openCreateDriveWindow();
        } else {
            // The install does not carry on to the create dialog. The status line therefore tells
            // the user to press the button again, and it is set before the question is asked.
            setDriveStatus(VX_STR("Confirm the Aminet download first, then create again"));
            VirtualDrive::confirmAndInstallComponents();
        }
        return true;
    })));
    buttons->addChild(styler.styleButton(Vx::make<Button>(VX_STR("Mount drive from file..."), [this](const Ref<View>&) {
        if (VirtualDrive::componentsPresent()) {
            openMountFromFileWindow();
        } else {
            // Mounting depends on the same components as creating, so it takes the same route and
            // also needs a second click after the download.
            setDriveStatus(VX_STR("Confirm the Aminet download first, then mount again"));
            VirtualDrive::confirmAndInstallComponents();
        }
        return true;
    })));
    p->addChild(buttons);
    refreshDriveList();
    // Comes after the first fill of the list and tells the user in advance that the first use will
    // need a download.
    if (!VirtualDrive::componentsPresent()) setDriveStatus(VX_STR("Components will be fetched from Aminet on first use"));
    return p;
}

// Rebuilds all rows from the drive service, which keeps no row state to bring up to date. It runs
// when the page is built and again after a drive has been created, mounted or removed.
void SettingsWindowView::refreshDriveList() {
    VX_FRAME();
    // Returns quietly if the drive page has not been built, since there is no list to fill.
    if (!driveList) return;
    driveList->removeChildren();
    Ref<VirtualDrive::EntryList> list = VirtualDrive::entries(settings);
    // The placeholder row keeps the page from showing a bare heading; the loop below then has
    // nothing to add.
    if (list->getSize() == 0) {
        Ref<Label> none = label("(none)", mutedPen);
        none->growX = 1;
        driveList->addChild(none);
    }
    AppStyler styler;
    for (const Ref<VirtualDriveEntry>& entry : *list) {
        auto line = Vx::make<HStack>(8.0);
        line->growX = 1;
        // For a drive Src backed by od-drive/Src.hdf with 64 MB this gives "Src:
        // PROGDIR:od-drive/Src.hdf  (64 MB, mounted)". Size and mount state are asked for during
        // the rebuild, so they are as old as the last refresh.
        std::string text = entry->name->toStdString() + ":  PROGDIR:" + entry->relPath->toStdString() + "  (" +
                           std::to_string(VirtualDrive::sizeMbOfRel(entry->relPath)) + " MB, " +
                           (VirtualDrive::isMountedNow(entry->unit) ? "mounted" : "not mounted") + ")";
        auto name = Vx::make<Label>(String::fromUtf8(text));
        name->textPen = textPen;
        name->backgroundPen = panelPen;
        name->growX = 1;
        line->addChild(name);
        // The handler keeps the name and not the entry. confirmRemoveDrive looks the entry up
        // again at the click, so it works with what is listed then.
        Ref<String> driveName = entry->name;
        line->addChild(styler.styleButton(Vx::make<Button>(VX_STR("Remove..."), [this, driveName](const Ref<View>&) {
            confirmRemoveDrive(driveName);
            return true;
        })));
        driveList->addChild(line);
    }
    // The test covers a view that is not in a window yet. The number of rows may have changed, so
    // layout() has to place the children anew before the repaint draws them.
    if (Vx::Uix::Window* window = getWindow()) {
        window->layout();
        window->requestFullRepaint();
        window->repaint();
    }
}

void SettingsWindowView::setDriveStatus(const StringRef& text) {
    // The label exists only once the drive page has been built; without it the text is dropped.
    if (driveStatus) driveStatus->setText(text);
    requestRepaint();
}

namespace {

// Gives the create and mount dialogs the same column, spacing and margins, so their contents start
// at the same place.
Ref<VStack> driveDialogBody() {
    auto body = Vx::make<VStack>(8.0);
    body->growX = 1;
    body->growY = 1;
    body->setPadding(12.0, 10.0);
    return body;
}

// Makes a styled one-line field with a starting text, which may be a suggested name, a default
// size or empty. The caller adds it to a row or column itself.
Ref<Vx::Uix::TextField> driveField(const AppStyler& styler, const Ref<String>& text) {
    auto field = Vx::make<Vx::Uix::TextField>();
    field->setText(text);
    styler.styleTextField(field);
    field->growX = 1;
    styler.oneLiner(field);
    return field;
}

Ref<Label> driveLabel(const AppStyler& styler, const char* text) {
    auto label = styler.styleLabel(Vx::make<Label>(String::fromUtf8(text)));
    label->growX = 1;
    return label;
}

// Pairs the new text with a repaint request, so the button handlers cannot change the message and
// forget to have it drawn.
void showMessage(const Ref<Label>& message, const Ref<String>& text) {
    message->setText(text);
    message->requestRepaint();
}

// What the drive dialogs say for a failure code of the drive service; null for a code without
// a text of its own.
Ref<String> driveFailureText(int32_t code) {
    // A code without an entry, say -102, gives null, and the callers then build a text with the
    // number in it, such as "Mount failed (code -102)". Zero gives null as well, so success has to
    // be sorted out before this is called.
    switch (code) {
        case -101: return VX_STR("Enter a size between 4 and 1024 MB");
        case -105: return VX_STR("Components missing - run the Aminet download first");
        case -106: return VX_STR("Could not move the file into od-drive/ (cross-volume? in use?)");
        case -107: return VX_STR("Invalid or taken drive name");
        case -108: return VX_STR("File not found - pick or type the hardfile path");
        default: return nullptr;
    }
}

// Ends a drive dialog: a Cancel button after the others, the row under the body, and the window
// opened, which the holder then names for the buttons that close it.
void openDriveDialog(const AppStyler& styler, const Ref<VStack>& body, const Ref<HStack>& buttons,
                     const std::shared_ptr<ModalDialog*>& holder, const Ref<String>& title, double width, double height) {
    // Cancel shares the holder with the dialog's other buttons. The pointer in it is null until
    // the window has been opened, hence the test before closing.
    buttons->addChild(styler.styleButton(Vx::make<Button>(VX_STR("Cancel"), [holder](const Ref<View>&) {
        if (*holder) Program::closeModalWindow(Ref<ModalDialog>(*holder));
        return true;
    })));
    // The button row goes in last, after Cancel has joined it, so it ends up below everything the
    // caller put in the body.
    body->addChild(buttons);
    *holder = Program::openModalWindow(title, body, width, height).get();
}

}  // namespace

// Asks for a name and a size and starts the creation, which finishes later in a callback. Until
// then the dialog stays open to show progress or the reason for a failure, and it closes by itself
// only on success.
void SettingsWindowView::openCreateDriveWindow() {
    VX_FRAME();
    AppStyler styler;
    Ref<VStack> body = driveDialogBody();
    body->addChild(driveLabel(styler, "Drive name:"));
    auto nameField = driveField(styler, VirtualDrive::defaultName(settings));
    body->addChild(nameField);
    body->addChild(driveLabel(styler, "Size (MB, 4-1024):"));
    // 64 is a starting value within the 4 to 1024 MB the label names; the range itself is not
    // checked in this dialog but reported through a failure code.
    auto sizeField = driveField(styler, VX_STR("64"));
    body->addChild(sizeField);
    Ref<Label> message = driveLabel(styler, "");
    body->addChild(message);
    auto buttons = Vx::make<HStack>(8.0);
    buttons->growX = 1;
    // The buttons are made before their window exists, so they share this slot, which
    // openDriveDialog fills afterwards. It holds a plain pointer, so the handlers inside the
    // window do not own the window.
    auto holder = std::make_shared<ModalDialog*>(nullptr);
    // The handlers carry this reference, which keeps the view alive until they and the creation
    // callback are done with it.
    Ref<SettingsWindowView> self(this);
    // Shared between the click handler and the callback, both of which run after this method has
    // returned; a local bool would be gone by then.
    auto busy = std::make_shared<bool>(false);
    buttons->addChild(styler.stylePrimaryButton(Vx::make<Button>(VX_STR("Create"), [self, holder, nameField, sizeField, message, busy](const Ref<View>&) {
        // Blanks around the typed text are removed, so " Src " is taken as "Src".
        Ref<String> name = nameField->getText()->trim();
        Ref<String> sizeText = sizeField->getText()->trim();
        // A size too large for 32 bits stays out of range instead of wrapping into it.
        int64_t typed = 0;
        // Reading into 64 bits and clamping matters for huge input: 4294967360 cut down to 32 bits
        // would be 64, a valid size, but clamped it becomes 2147483647 and stays out of range.
        // Text that is no number becomes 0, below the 4 MB minimum.
        int32_t size = WholeNumber::read(sizeText, typed) ? WholeNumber::clamp(typed, INT32_MIN, INT32_MAX) : 0;
        // A second click during a running creation is ignored. The callback clears the flag on
        // success and on failure, so after a failure the user can correct the input and try again.
        if (*busy) return true;
        *busy = true;
        showMessage(message, VX_STR("Creating..."));
        // The hardfile is written off the main thread; the answer comes back here.
        VirtualDrive::create(self->settings, name, size, [self, holder, message, busy, name, size](int32_t code, const Ref<String>& failure) {
            *busy = false;
            if (code == 0) {
                // On success the dialog closes first, and the result is then reported on the
                // settings page, where the list is rebuilt to include the new drive.
                if (*holder) Program::closeModalWindow(Ref<ModalDialog>(*holder));
                self->setDriveStatus(String::fromUtf8(name->toStdString() + ": created and mounted (" + std::to_string(size) + " MB)"));
                self->refreshDriveList();
                return;
            }
            // The most specific text wins: the message of the service if there is one, then the
            // known text for the code, and last a general line with the bare code.
            Ref<String> text = failure ? VX_STR("Create failed: ") + failure : driveFailureText(code);
            showMessage(message, text ? text : String::fromUtf8("Create failed (code " + std::to_string(code) + ")"));
        });
        return true;
    })));
    openDriveDialog(styler, body, buttons, holder, VX_STR("Create PFS3 drive"), 420.0, 260.0);
}

// Asks for an existing hardfile and a drive name and mounts it. The dialog is put together like
// the one for creating, but the work is done inside the click, so there is no callback and no busy
// flag.
void SettingsWindowView::openMountFromFileWindow() {
    VX_FRAME();
    AppStyler styler;
    Ref<VStack> body = driveDialogBody();
    auto hint = Vx::make<Vx::Uix::WrappedTextView>();
    hint->setText(VX_STR("Pick a PFS3 hardfile to mount. It will be MOVED to od-drive/ next to the program (same volume "
                         "only). The volume label is read from the file itself - you only choose the drive name."));
    hint->textPen = mutedPen;
    hint->backgroundPen = panelPen;
    hint->setPadding(0.0);
    hint->growX = 1;
    body->addChild(hint);
    body->addChild(driveLabel(styler, "Hardfile:"));
    auto pathRow = Vx::make<HStack>(8.0);
    pathRow->growX = 1;
    auto pathField = driveField(styler, String::empty());
    pathRow->addChild(pathField);
    // The handler captures the field itself, so it can fill in the path without the settings view.
    // A cancelled requester leaves a path typed by hand in place.
    pathRow->addChild(styler.styleButton(Vx::make<Button>(VX_STR("Browse..."), [pathField](const Ref<View>&) {
        Ref<String> picked = Vx::Uix::FileRequester::requestFile(VX_STR("Pick hardfile"), String::empty());
        if (picked && !picked->isEmpty()) {
            pathField->setText(picked);
            // The window is asked for through the field, because the field is in the dialog and
            // not in the settings window.
            if (Vx::Uix::Window* window = pathField->getWindow()) window->repaint();
        }
        return true;
    })));
    body->addChild(pathRow);
    body->addChild(driveLabel(styler, "Drive name:"));
    auto nameField = driveField(styler, VirtualDrive::defaultName(settings));
    body->addChild(nameField);
    Ref<Label> message = driveLabel(styler, "");
    body->addChild(message);
    auto buttons = Vx::make<HStack>(8.0);
    buttons->growX = 1;
    auto holder = std::make_shared<ModalDialog*>(nullptr);
    Ref<SettingsWindowView> self(this);
    buttons->addChild(styler.stylePrimaryButton(Vx::make<Button>(VX_STR("Mount"), [self, holder, nameField, pathField, message](const Ref<View>&) {
        Ref<String> name = nameField->getText()->trim();
        Ref<String> path = pathField->getText()->trim();
        showMessage(message, VX_STR("Mounting..."));
        // Returns the result directly. On 0 the dialog closes and the page is refreshed; any other
        // code keeps it open with both fields intact, so the user can change the path or the name
        // and press Mount again.
        int32_t code = VirtualDrive::mountFromFile(self->settings, path, name);
        if (code == 0) {
            if (*holder) Program::closeModalWindow(Ref<ModalDialog>(*holder));
            self->setDriveStatus(String::concat({name.get(), VX_STR(": mounted from file").get()}));
            self->refreshDriveList();
        } else {
            // The mount call gives no message of its own, so the choice is between the known text
            // for the code and the general line with the number.
            Ref<String> text = driveFailureText(code);
            showMessage(message, text ? text : String::fromUtf8("Mount failed (code " + std::to_string(code) + ")"));
        }
        return true;
    })));
    openDriveDialog(styler, body, buttons, holder, VX_STR("Mount drive from file"), 480.0, 330.0);
}

// Asks before a drive is taken off the list and offers to keep or delete its hardfile. Nothing is
// changed until one of the two Remove buttons is pressed.
void SettingsWindowView::confirmRemoveDrive(const StringRef& name) {
    VX_FRAME();
    Ref<VirtualDriveEntry> entry = VirtualDrive::findEntry(settings, name);
    // The drive may have left the list since its row was drawn; then there is nothing to ask about
    // and no dialog opens.
    if (!entry) return;
    AppStyler styler;
    auto body = Vx::make<VStack>(8.0);
    body->growY = 1;
    body->setPadding(12.0, 10.0);
    std::string text = "Remove " + name->toStdString() + ": from the mount list? You can also delete its hardfile (PROGDIR:" +
                       entry->relPath->toStdString() + ") - everything on the drive is lost then.";
    // The extra sentences appear only for a mounted drive, because there the removal does not show
    // its full effect before a restart and the user should know that before choosing.
    if (VirtualDrive::isMountedNow(entry->unit))
        text += " The drive is mounted right now: it stays usable until the next reboot, and deleting the hardfile "
                "happens at the next startup.";
    auto message = Vx::make<Vx::Uix::WrappedTextView>();
    message->setText(String::fromUtf8(text));
    message->textPen = textPen;
    message->backgroundPen = panelPen;
    message->growX = 1;
    message->growY = 1;
    body->addChild(message);
    auto buttons = Vx::make<HStack>(8.0);
    buttons->growX = 1;
    auto holder = std::make_shared<ModalDialog*>(nullptr);
    Ref<SettingsWindowView> self(this);
    // One function serves both buttons, with deleteFile as the only difference. It captures name
    // as a reference of its own, since the parameter ends with this method while the buttons live
    // on with the dialog.
    auto removeWith = [self, holder, name](bool deleteFile) {
        // The dialog closes before the drive is removed, so the question is gone by the time the
        // list behind it is rebuilt.
        if (*holder) Program::closeModalWindow(Ref<ModalDialog>(*holder));
        VirtualDrive::remove(self->settings, name, deleteFile);
        self->setDriveStatus(String::concat(
            {name.get(), deleteFile ? VX_STR(": removed, hardfile deleted").get() : VX_STR(": removed (hardfile kept)").get()}));
        // Runs after the removal so that the rebuilt list no longer draws on the old entries.
        self->refreshDriveList();
        return true;
    };
    // Each button holds its own copy of removeWith, and with it references to the view, the holder
    // and the name.
    buttons->addChild(styler.styleButton(
        Vx::make<Button>(VX_STR("Remove"), [removeWith](const Ref<View>&) { return removeWith(false); })));
    buttons->addChild(styler.styleButton(Vx::make<Button>(VX_STR("Remove + delete hardfile"),
                                                         [removeWith](const Ref<View>&) { return removeWith(true); })));
    openDriveDialog(styler, body, buttons, holder, VX_STR("Remove drive?"), 500.0, 280.0);
}

}  // namespace RiDir
