/*
 * Turns form documents into side-bar apps or dialog windows: text is parsed, a FormBuilder makes
 * the widgets, and Program shows them. The actions must exist before the build yet act on its
 * result, so a mount creates a holder first, gives its link to the actions, and fills in the
 * result, then the panel or dialog, afterwards. Closing goes through the same holder, whose panel
 * or dialog reference is cleared first so that a repeated close does nothing. Open dialogs stay in
 * one shared list until closed.
 */
#include "ide/forms/FormSidebar.h"

#include "foundation/collections/List.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/xml/XmlParser.h"
#include "ide/apps/AppPanel.h"
#include "ide/apps/AppPlacement.h"
#include "ide/cli/CliApp.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/forms/FormActions.h"
#include "ide/forms/FormApp.h"
#include "ide/extensions/Extension.h"
#include "ide/forms/ScriptedFormRecord.h"
#include "ide/program/Program.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/window/Window.h"

namespace RiDir::Forms {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = FormSidebar::StringRef;

namespace {

// The panel `openApp` left in the slot, when it is one.
Ref<AppPanel> lastPanelOf(const Ref<Vx::Uix::VStack>& slot) {
    // An empty slot is ruled out before getLast, and the cast gives null when the last child is
    // some other view. closeApp accepts a null panel and then closes nothing.
    if (!slot || slot->getChildren()->isEmpty()) return nullptr;
    return Ref<AppPanel>(dynamic_cast<AppPanel*>(slot->getChildren()->getLast().get()));
}

}  // namespace

Vx::Collections::List<Ref<ModalDialogHolder>>& FormSidebar::openWindows() {
    static Ref<Vx::Collections::List<Ref<ModalDialogHolder>>> windows =
        Vx::make<Vx::Collections::List<Ref<ModalDialogHolder>>>();
    return *windows;
}

// Takes the title from the file's text and passes both to mount, with the file's folder as the
// base for its assets. A file that is absent or can't be read is logged and nothing is mounted.
void FormSidebar::mountFromFile(const StringRef& path, const WindowRef& window, const CliRef& cli,
                                const SlotRef& leftSlot, const SlotRef& rightSlot, const SlotRef& topSlot,
                                const SlotRef& bottomSlot, const BarRef& appButtonBar, const StringRef& command,
                                bool interactive, const StringRef& extensionName, const StringRef& extensionFolder) {
    VX_FRAME();
    if (String::isNullOrEmpty(path) || !Vx::IO::File(path).exists()) {
        Vx::Lang::LogLine::print(String::concat(
            {VX_STR("FormSidebar: form file not found: ").get(), (path ? path : String::empty()).get()}));
        return;
    }
    // Declared outside the try block, which covers the read alone: an exception raised later by
    // parsing or building goes on to the caller instead of being logged as a failed read.
    StringRef text;
    try {
        // An extension's file, read within the bound of its files; UTF-8 when the bytes are
        // UTF-8, else one character per byte.
        TextFileFormat::decode(*Vx::IO::readBoundedBytes(path, Modules::Extensions::Extension::maxFileBytes), text);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        StringRef message = e.exception() ? e.exception()->getMessage() : String::empty();
        Vx::Lang::LogLine::print(String::concat({VX_STR("FormSidebar: read failed: ").get(), message.get()}));
        return;
    }
    if (!text) text = String::empty();
    StringRef title = extractTitle(text);
    if (title->isEmpty()) title = VX_STR("Form");
    mount(text, title, window, cli, leftSlot, rightSlot, topSlot, bottomSlot, appButtonBar, parentDir(path), command,
          interactive, extensionName, extensionFolder);
}

// The holder that mountDoc answers is dropped here; the app keeps its own reference in
// mountRecord.
void FormSidebar::mount(const StringRef& text, const StringRef& title, const WindowRef& window, const CliRef& cli,
                        const SlotRef& leftSlot, const SlotRef& rightSlot, const SlotRef& topSlot,
                        const SlotRef& bottomSlot, const BarRef& appButtonBar, const StringRef& assetsBase,
                        const StringRef& command, bool interactive, const StringRef& extensionName,
                        const StringRef& extensionFolder) {
    VX_FRAME();
    Vx::Xml::XmlParser parser(text);
    mountDoc(parser.parse(), title, window, cli, leftSlot, rightSlot, topSlot, bottomSlot, appButtonBar, assetsBase,
             command, interactive, extensionName, extensionFolder);
}

Ref<FormResultHolder> FormSidebar::mountDoc(const Ref<Vx::Xml::XmlElement>& document, const StringRef& title,
                                            const WindowRef& window, const CliRef& cli, const SlotRef& leftSlot,
                                            const SlotRef& rightSlot, const SlotRef& topSlot, const SlotRef& bottomSlot,
                                            const BarRef& appButtonBar, const StringRef& assetsBase,
                                            const StringRef& command, bool interactive,
                                            const StringRef& extensionName, const StringRef& extensionFolder) {
    VX_FRAME();
    // Made first because the actions passed to build take its link; result and panel stay null
    // until the steps below set them.
    auto holder = Vx::make<FormResultHolder>();
    auto builder = Vx::make<FormBuilder>();
    builder->extensionName = extensionName;
    builder->extensionFolder = extensionFolder;
    Ref<FormBuildResult> result = builder->build(
        document, Program::getRootLayerPane(), assetsBase, FormActions::menuSubmit(holder->link, command, cli, interactive, extensionName),
        FormActions::closeAppAction(holder->link), FormActions::navigate(window),
        FormActions::appendTo(holder->link, window, true),
        FormActions::rowCommandClosingApp(holder->link, cli, extensionName));
    holder->result = result;
    auto app = Vx::make<FormApp>();
    app->title = title;
    app->content = result->root;
    app->singleton = true;
    // Ties the holder's life to the app. The actions have just its link, whose target the holder's
    // destructor clears, so without this reference they would lose the form once the caller let
    // the holder go.
    app->mountRecord = holder;
    Program::openApp(app, window, leftSlot, rightSlot, topSlot, bottomSlot, appButtonBar);
    holder->panel = lastPanelOf(leftSlot);
    return holder;
}

void FormSidebar::mountScripted(const StringRef& text, const StringRef& title, const WindowRef& window,
                                const CliRef& cli, const SlotRef& leftSlot, const SlotRef& rightSlot,
                                const SlotRef& topSlot, const SlotRef& bottomSlot, double dockPercent, double width,
                                double height, const BarRef& appButtonBar, const StringRef& rootDir,
                                const Ref<ValueMap>& variables, const FormBuilder::ScriptHandler& scriptHandler,
                                const Ref<FormHandle>& formHandle, int32_t placement) {
    VX_FRAME();
    Vx::Xml::XmlParser parser(text);
    mountDocScripted(parser.parse(), title, window, cli, leftSlot, rightSlot, topSlot, bottomSlot, dockPercent, width,
                     height, appButtonBar, rootDir, variables, scriptHandler, formHandle, placement);
}

// Windows and overlays go to mountDocScriptedWindow; other placements are docked as an app. The
// app keeps the record, the record keeps the holder and the script handler, and the holder keeps
// the result and the panel.
void FormSidebar::mountDocScripted(const Ref<Vx::Xml::XmlElement>& document, const StringRef& title,
                                   const WindowRef& window, const CliRef& cli, const SlotRef& leftSlot,
                                   const SlotRef& rightSlot, const SlotRef& topSlot, const SlotRef& bottomSlot,
                                   double dockPercent, double width, double height, const BarRef& appButtonBar,
                                   const StringRef& rootDir, const Ref<ValueMap>& variables,
                                   const FormBuilder::ScriptHandler& scriptHandler, const Ref<FormHandle>& formHandle,
                                   int32_t placement) {
    VX_FRAME();
    if (placement == AppPlacement::WINDOW || placement == AppPlacement::LEFT_OVERLAY ||
        placement == AppPlacement::RIGHT_OVERLAY) {
        mountDocScriptedWindow(document, title, window, cli, leftSlot, rightSlot, topSlot, bottomSlot, width, height,
                               appButtonBar, rootDir, variables, scriptHandler, formHandle, placement);
        return;
    }
    // Used only to find the panel after openApp. A placement that isn't the right, top or bottom
    // bar falls through to the left slot: BOTTOM_BAR fails the first two tests and gives
    // bottomSlot, LEFT_SIDEBAR fails all three and gives leftSlot.
    SlotRef slot = placement == AppPlacement::RIGHT_SIDEBAR ? rightSlot
                   : placement == AppPlacement::TOP_BAR     ? topSlot
                   : placement == AppPlacement::BOTTOM_BAR  ? bottomSlot
                                                            : leftSlot;
    auto holder = Vx::make<FormResultHolder>();
    auto record = Vx::make<ScriptedFormRecord>();
    record->form = holder;
    record->handler = scriptHandler;
    auto builder = Vx::make<FormBuilder>();
    builder->variables = variables;
    builder->extensionName = formHandle ? formHandle->extensionName : nullptr;
    builder->extensionFolder = rootDir;
    // The widgets get a handler made from the record's link, not the script handler itself, which
    // the record holds. Without a script handler the builder keeps its default.
    if (scriptHandler) builder->scriptHandler = ScriptedFormRecord::through(record->link);
    Ref<FormBuildResult> result = builder->build(
        document, Program::getRootLayerPane(), rootDir, FormActions::closeAppAction(holder->link),
        FormActions::closeAppAction(holder->link), FormActions::navigate(window),
        FormActions::appendTo(holder->link, window, false),
        FormActions::rowCommandClosingApp(holder->link, cli, builder->extensionName));
    holder->result = result;
    auto app = Vx::make<FormApp>();
    app->title = title;
    app->content = result->root;
    app->singleton = true;
    app->placement = placement;
    app->mountRecord = record;
    // Sizes of zero or less leave FormApp's own defaults in place.
    if (dockPercent > 0) app->percentOfScreen = dockPercent;
    // A side bar is sized by its width and the other bars by their height: with width 300 and
    // height 120, LEFT_SIDEBAR gets a preferredSize of 300 and TOP_BAR gets 120.
    bool side = placement == AppPlacement::LEFT_SIDEBAR || placement == AppPlacement::RIGHT_SIDEBAR;
    if (side && width > 0) app->preferredSize = width;
    if (!side && height > 0) app->preferredSize = height;
    Program::openApp(app, window, leftSlot, rightSlot, topSlot, bottomSlot, appButtonBar);
    holder->panel = lastPanelOf(slot);
    // Comes last so that the holder already has its result and panel; the null stands where a
    // window mount passes its dialog holder.
    FormActions::fillHandle(formHandle, holder, nullptr, window, rootDir);
}

// The four slots and the button bar go unused, since a dialog is opened without them. Two holders
// are made: the actions that close the window take the dialog holder's link, and those that work
// on the form take the other's.
void FormSidebar::mountDocScriptedWindow(const Ref<Vx::Xml::XmlElement>& document, const StringRef& title,
                                         const WindowRef& window, const CliRef& cli, const SlotRef&, const SlotRef&,
                                         const SlotRef&, const SlotRef&, double width, double height, const BarRef&,
                                         const StringRef& rootDir, const Ref<ValueMap>& variables,
                                         const FormBuilder::ScriptHandler& scriptHandler,
                                         const Ref<FormHandle>& formHandle, int32_t placement) {
    VX_FRAME();
    auto holder = Vx::make<FormResultHolder>();
    auto record = Vx::make<ScriptedFormRecord>();
    record->form = holder;
    record->handler = scriptHandler;
    auto dialogHolder = Vx::make<ModalDialogHolder>();
    auto builder = Vx::make<FormBuilder>();
    builder->variables = variables;
    builder->extensionName = formHandle ? formHandle->extensionName : nullptr;
    builder->extensionFolder = rootDir;
    // Kept in a local because the builder and the dialog's close box share it; null when no script
    // handler was given.
    FormBuilder::ScriptHandler handler = scriptHandler ? ScriptedFormRecord::through(record->link) : nullptr;
    builder->scriptHandler = handler;
    Ref<FormBuildResult> result = builder->build(
        document, Program::getRootLayerPane(), rootDir, FormActions::closeWindowAction(dialogHolder->link),
        FormActions::closeWindowAction(dialogHolder->link), FormActions::navigate(window),
        FormActions::appendTo(holder->link, window, false),
        FormActions::rowCommandClosingWindow(dialogHolder->link, cli, builder->extensionName));
    holder->result = result;

    // As every dialog window: the caret goes to its first field and the keys stay inside it
    // until it closes, Escape does what its close box does (asks the script's "close" handler).
    Ref<ModalDialog> dialog =
        Program::openModalWindow(title ? title : String::empty(), result->root, width, height,
                                 FormActions::closeBox(holder->link, handler, dialogHolder->link));
    if (!dialog) Vx::Lang::Failures::nullArgument(__LINE__, &vxStaticClass());
    dialogHolder->dialog = dialog;
    dialogHolder->form = record;
    // This entry keeps the dialog holder after the mount's local references end, and with it the
    // record, the form's holder and the script handler.
    openWindows().add(dialogHolder);
    // An overlay is docked after it has been opened, so it is laid out again within the root
    // pane's inner size. LEFT_OVERLAY sets dockLeft true and dockRight false, RIGHT_OVERLAY the
    // reverse; a plain WINDOW skips this.
    if (placement == AppPlacement::LEFT_OVERLAY || placement == AppPlacement::RIGHT_OVERLAY) {
        dialog->dockLeft = placement == AppPlacement::LEFT_OVERLAY;
        dialog->dockRight = placement == AppPlacement::RIGHT_OVERLAY;
        Ref<Vx::Uix::LayeredPane> pane = Program::getRootLayerPane();
        dialog->layout(0, 0, pane->innerWidth(), pane->innerHeight());
    }
    FormActions::fillHandle(formHandle, holder, dialogHolder, window, rootDir);
}

// Cuts the last name off a path, treating both a slash and a colon as dividers. "Work:forms/a.xml"
// gives "Work:forms", "/a.xml" gives "/" and a bare "a.xml" gives the empty string.
StringRef FormSidebar::parentDir(const StringRef& path) {
    if (String::isNullOrEmpty(path)) return String::empty();
    std::string_view v = path->view();
    // A trailing slash is dropped first, so "forms/menu/" gives "forms"; the size test leaves a
    // lone "/" as it is.
    if (v.size() > 1 && v.back() == '/') v.remove_suffix(1);
    size_t slash = v.rfind('/');
    size_t colon = v.rfind(':');
    // With no slash after it, the colon is the nearer divider and stays in the result:
    // "Work:a.xml" gives "Work:".
    if (slash == std::string_view::npos || (colon != std::string_view::npos && colon >= slash))
        return colon == std::string_view::npos ? String::empty() : String::fromUtf8(v.substr(0, colon + 1));
    if (slash == 0) return VX_STR("/");
    return String::fromUtf8(v.substr(0, slash));
}

// Searches the raw text, so it needs no parsed document, and answers an empty string, not null,
// when there is no title. For a text that starts with a Form tag, one space and title="Find",
// start is 5, attr 6, open 13 and close 17, which leaves the four characters of the title. A
// ViewTemplate tag is preferred wherever it stands.
StringRef FormSidebar::extractTitle(const StringRef& text) {
    if (!text) return String::empty();
    std::string_view v = text->view();
    size_t start;
    size_t tag = v.find("<ViewTemplate");
    if (tag != std::string_view::npos) {
        start = tag + 13;
    } else {
        tag = v.find("<Form");
        if (tag == std::string_view::npos) return String::empty();
        start = tag + 5;
    }
    size_t attr = v.find("title=\"", start);
    if (attr == std::string_view::npos) return String::empty();
    size_t open = attr + 7;
    size_t close = v.find('"', open);
    if (close == std::string_view::npos) return String::empty();
    return String::fromUtf8(v.substr(open, close - open));
}

void FormSidebar::closeApp(const Ref<FormResultHolder>& holder) {
    VX_FRAME();
    if (!holder || !holder->panel) return;
    Ref<AppPanel> panel = holder->panel;
    // Cleared before runClose so that a close asked for again while the panel is closing finds
    // null and returns. The local reference keeps the panel alive through the call.
    holder->panel = nullptr;
    panel->runClose();
}

void FormSidebar::closeWindow(const Ref<ModalDialogHolder>& holder) {
    VX_FRAME();
    if (!holder || !holder->dialog) return;
    Ref<ModalDialog> dialog = holder->dialog;
    // As in closeApp, cleared first so that a nested or second call returns at once.
    holder->dialog = nullptr;
    Program::closeModalWindow(dialog);
    // A further reference, so that the holder isn't freed inside remove when the list lets go of
    // its own.
    Ref<ModalDialogHolder> kept = holder;
    openWindows().remove(kept);
}

}  // namespace RiDir::Forms
