/*
 * Builds the card list and the detail pane once, then changes only their cards, texts and
 * visibility. A submitted search goes through rebuildCards, which makes the matching cards anew; a
 * click on a card goes through selectExtension, which sets `selected` and fills the detail pane.
 * The buttons act on `selected`, and refreshDetailButtons derives their state from the installed
 * version, the picked version, `installing` and `runs`, so it has to run after a change to one of
 * these. Changed texts and visibility find their place through requestLayoutAndRepaint, which does
 * nothing without a window.
 */
#include "ide/extensions/window/ExtensionsView.h"

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/program/Program.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/extensions/ExtensionPermission.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/HoverCardPanel.h"
#include "ide/settings/IconSet.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/layers/LayeredPane.h"

namespace RiDir::Extensions {

using Modules::Extensions::ExtensionManager;
using Modules::Extensions::ExtensionPermission;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Label;
using Vx::Uix::View;
using Vx::Uix::WrappedTextView;

namespace {

Ref<String> num(int64_t value) { return String::fromUtf8(std::to_string(value)); }

// The label carries its own background pen, so callers pass the pen of the surface below it:
// sidebarPen in the list and header, statusPen on cards and in the detail pane.
Ref<Label> penLabel(const Ref<String>& text, uint8_t textPen, uint8_t backgroundPen) {
    auto label = make<Label>(text);
    label->textPen = textPen;
    label->backgroundPen = backgroundPen;
    return label;
}

Ref<WrappedTextView> penText(const Ref<String>& text, uint8_t textPen, uint8_t backgroundPen) {
    auto view = make<WrappedTextView>();
    view->setText(text);
    view->textPen = textPen;
    view->backgroundPen = backgroundPen;
    view->growX = 1;
    return view;
}

// Null counts as empty, so optional fields of an extension can be tested without a null check
// first.
bool empty(const Ref<String>& text) { return String::isNullOrEmpty(text); }

}  // namespace

// The order matters: the pens are resolved first because the controls copy their values, and
// rebuildCards comes last because it writes to cardsStack and countLabel.
ExtensionsView::ExtensionsView(const Ref<Modules::Extensions::ExtensionCatalog>& catalog)
    : VStack(4.0),
      catalog(catalog),
      query(String::empty()),
      rowRefs(make<Vx::Collections::List<Ref<ExtensionRowRef>>>()),
      installing(make<TextList>()),
      runs(make<Vx::Collections::HashMap<StringRef, Ref<Modules::Extensions::ExtensionInstallRun>>>()) {
    VX_FRAME();
    setPadding(0.0);
    sidebarPen = Pens::resolvePen(AppPen::sidebarBg);
    statusPen = Pens::resolvePen(AppPen::statusBg);
    textPen = Pens::resolvePen(AppPen::text);
    brightPen = Pens::resolvePen(AppPen::textBright);
    mutedPen = Pens::resolvePen(AppPen::muted);
    borderPen = Pens::resolvePen(AppPen::border);
    accentPen = Pens::resolvePen(AppPen::accent);
    greenPen = Pens::resolvePen(AppPen::gitGreen);
    editorPen = Pens::resolvePen(AppPen::editorBg);
    selectionPen = Pens::resolvePen(AppPen::selection);
    hoverPen = Pens::resolvePen(AppPen::hoverBg);

    auto header = make<Vx::Uix::VStack>(4.0);
    header->setPadding(10.0, 8.0);
    header->growX = 1;
    searchField = make<Vx::Uix::TextField>();
    searchField->placeholder = VX_STR("Search extensions...");
    searchField->setPadding(4.0, 4.0);
    searchField->growX = 1;
    searchField->textPen = textPen;
    searchField->backgroundPen = editorPen;
    searchField->focusedBackgroundPen = editorPen;
    searchField->placeholderPen = mutedPen;
    searchField->cursorPen = accentPen;
    searchField->selectionPen = selectionPen;
    searchField->selectedTextPen = brightPen;
    // Each call makes a new BorderPens, so the four border states of the field share no object.
    auto frame = [this]() { return make<Vx::Uix::BorderPens>(borderPen, borderPen, borderPen, borderPen); };
    searchField->borderPens = frame();
    searchField->focusedBorderPens = frame();
    searchField->innerBorderPens = frame();
    searchField->focusedInnerBorderPens = frame();
    // The filter runs on submit; typing alone leaves the cards as they are.
    searchField->onSubmit = [this](const Ref<String>& text) {
        applySearch(text);
        return true;
    };
    header->addChild(searchField);
    countLabel = penLabel(String::empty(), mutedPen, sidebarPen);
    header->addChild(countLabel);
    statusLabel = penLabel(String::empty(), mutedPen, sidebarPen);
    header->addChild(statusLabel);
    addChild(header);

    auto body = make<Vx::Uix::HStack>(6.0);
    body->growX = 1;
    body->growY = 1;
    auto list = make<Vx::Uix::ScrollView>();
    list->growX = 1;
    list->growY = 1;
    list->thumbPen = mutedPen;
    list->trackPen = sidebarPen;
    list->thumbActivePen = accentPen;
    list->backgroundPen = sidebarPen;
    list->fillBackground = true;
    auto listContent = make<Vx::Uix::VStack>(4.0);
    listContent->setPadding(10.0, 10.0);
    listContent->growX = 1;
    listContent->growY = 1;
    // The cards get a stack of their own, so rebuildCards can remove all its children and leave
    // the scroll view and the padding around them in place.
    cardsStack = make<Vx::Uix::VStack>(8.0);
    cardsStack->growX = 1;
    listContent->addChild(cardsStack);
    list->setChild(listContent);
    body->addChild(list);

    detailPane = make<Vx::Uix::Panel>();
    detailPane->backgroundPen = statusPen;
    detailPane->drawBorder = false;
    detailPane->setPadding(8.0);
    detailPane->preferredWidth = detailPaneWidth;
    detailPane->growY = 1;
    auto detail = make<Vx::Uix::VStack>(4.0);
    detail->growX = 1;
    detail->growY = 1;
    detailTitle = penLabel(VX_STR("Select an extension"), brightPen, statusPen);
    detail->addChild(detailTitle);
    detailBody = penText(VX_STR("Click an extension on the left to see its details, install it, or pick a different version."),
                         textPen, statusPen);
    detail->addChild(detailBody);
    detailFacts = penText(String::empty(), mutedPen, statusPen);
    detail->addChild(detailFacts);
    detailVersionLabel = penLabel(VX_STR("Version"), mutedPen, statusPen);
    // The version controls and the buttons start hidden, as there is no extension for them to act
    // on until a card is chosen.
    detailVersionLabel->visible = false;
    detail->addChild(detailVersionLabel);
    versionDropDown = make<Vx::Uix::DropDown>();
    versionDropDown->placeholder = VX_STR("No releases");
    versionDropDown->arrowBitmap = IconSet::chevronDownWhite();
    versionDropDown->growX = 1;
    versionDropDown->textPen = textPen;
    versionDropDown->backgroundPen = sidebarPen;
    versionDropDown->hoverBackgroundPen = hoverPen;
    versionDropDown->borderPen = mutedPen;
    versionDropDown->listBackgroundPen = sidebarPen;
    versionDropDown->listTextPen = textPen;
    versionDropDown->listHoverBackgroundPen = hoverPen;
    versionDropDown->listHoverTextPen = brightPen;
    versionDropDown->listBorderPen = mutedPen;
    // There may be no root layer pane; the drop-down then keeps its default layer settings.
    if (Ref<Vx::Uix::LayeredPane> pane = Program::getRootLayerPane()) {
        versionDropDown->layerHost = pane.get();
        versionDropDown->layerDepth = 200;
    }
    AppStyler().oneLiner(versionDropDown);
    // Another pick changes what the main button offers: with 1.0 installed, going from 1.0 to 1.1
    // turns "Installed" into "Update to 1.1".
    versionDropDown->onSelect = [this](int32_t) { refreshDetailButtons(); };
    versionDropDown->visible = false;
    detail->addChild(versionDropDown);
    primaryActionBtn = styleSubtleButton(make<Vx::Uix::Button>(VX_STR("Install"), [this](const Ref<View>&) {
        return performDetailAction();
    }));
    primaryActionBtn->visible = false;
    detail->addChild(primaryActionBtn);
    uninstallBtn = styleSubtleButton(make<Vx::Uix::Button>(VX_STR("Uninstall"), [this](const Ref<View>&) {
        return performDetailUninstall();
    }));
    uninstallBtn->visible = false;
    detail->addChild(uninstallBtn);
    cancelBtn = styleSubtleButton(make<Vx::Uix::Button>(VX_STR("Cancel"), [this](const Ref<View>&) {
        return performDetailCancel();
    }));
    cancelBtn->visible = false;
    detail->addChild(cancelBtn);
    detailPane->setChild(detail);
    body->addChild(detailPane);
    addChild(body);
    rebuildCards();
}

// Reads the pen fields, so it may be called only once they are resolved. Normal and pressed
// backgrounds are the same pen; a press shows by the offset and hovering by the frame. The same
// button comes back, which lets the constructor wrap the creation in this call.
Ref<Vx::Uix::Button> ExtensionsView::styleSubtleButton(const Ref<Vx::Uix::Button>& button) const {
    button->backgroundPen = accentPen;
    button->pressedBackgroundPen = accentPen;
    button->hoverFill = false;
    button->textPen = textPen;
    button->disabledTextPen = mutedPen;
    button->drawBorder = false;
    button->hoverFrame = true;
    button->hoverFramePen = borderPen;
    button->pressedOffset = 1.0;
    button->setPadding(10.0, 4.0);
    button->growX = 1;
    return button;
}

// The base class goes first so that the view context is in place when the refresh needs the
// window. The flag is set before the refresh starts, so attaching the view again does not start a
// second one.
void ExtensionsView::onAttach(const Ref<Vx::Uix::ViewContext>& context) {
    VStack::onAttach(context);
    if (repoRefreshStarted) return;
    repoRefreshStarted = true;
    refreshFromRepoOffMain();
}

// Null and blank text both end as an empty query, which matches every extension. Spaces around a
// word are dropped: "  git " searches for "git".
void ExtensionsView::applySearch(const Ref<String>& text) {
    query = text ? text->trim() : String::empty();
    rebuildCards();
    requestLayoutAndRepaint();
}

// Replaces the cards and rowRefs together, so that no row refers to a card that has left the list.
// `selected` is not touched: the detail pane can go on showing an extension that the filter hides.
void ExtensionsView::rebuildCards() {
    VX_FRAME();
    cardsStack->removeChildren();
    rowRefs = make<Vx::Collections::List<Ref<ExtensionRowRef>>>();
    // A null catalog is shown like an empty one. The query plays no part in this branch except in
    // the count label's wording.
    if (!catalog || catalog->entries->isEmpty()) {
        cardsStack->addChild(penLabel(VX_STR("(catalog is empty)"), mutedPen, sidebarPen));
        updateCountLabel(0, 0);
    } else {
        int32_t shown = 0;
        for (int32_t i = 0; i < catalog->entries->getSize(); i++) {
            if (!matchesQuery(catalog->entries->get(i))) continue;
            appendCard(catalog->entries->get(i));
            shown++;
        }
        updateCountLabel(shown, catalog->entries->getSize());
        if (shown == 0)
            cardsStack->addChild(penLabel(VX_STR("(no extensions match \"") + query + "\")", mutedPen, sidebarPen));
    }
    // The first cards are built before the view has a window; a later pass lays them out.
    Ref<ExtensionsView> self(this);
    // The task captures a Ref instead of the bare pointer, so the view still exists when the task
    // runs, even if its window has let go of it by then.
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [self]() { self->requestLayoutAndRepaint(); });
}

// Adds one card to cardsStack and its row to rowRefs, so both keep the catalog's order. The
// extension must not be null, as its fields are read without a check.
void ExtensionsView::appendCard(const ExtensionRef& extension) {
    VX_FRAME();
    auto card = make<HoverCardPanel>();
    card->normalPen = statusPen;
    card->hoverPen = hoverPen;
    card->backgroundPen = statusPen;
    card->drawBorder = false;
    card->setPadding(6.0);
    card->growX = 1;
    auto column = make<Vx::Uix::VStack>(2.0);
    column->growX = 1;
    Ref<Label> title = penLabel(extension->name, brightPen, statusPen);
    column->addChild(title);
    Ref<WrappedTextView> description =
        penText(empty(extension->description) ? VX_STR("(no description)") : extension->description, textPen, statusPen);
    Ref<WrappedTextView> subtitle = penText(cardSubtitle(extension), mutedPen, statusPen);
    Ref<WrappedTextView> permissions =
        penText(VX_STR("Permissions: ") + ExtensionPermission::shown(extension->permissions), mutedPen, statusPen);
    for (const Ref<WrappedTextView>& text : {description, subtitle, permissions}) {
        // Unlike the title and the status, these texts get no click handler below. Selection is
        // off so that a press on them is not taken as the start of a text selection.
        text->selectable = false;
        column->addChild(text);
        // The text has a background pen of its own, so the card has to know it to tint it along
        // with itself.
        card->addTintedText(text);
    }
    auto statusRow = make<Vx::Uix::HStack>(0.0);
    statusRow->growX = 1;
    // The spacer takes the free width of the row and so pushes the status to the right edge.
    auto spacer = make<View>();
    spacer->growX = 1;
    bool installed = ExtensionManager::isInstalled(extension);
    Ref<Label> status = penLabel(installed ? VX_STR("Installed") : VX_STR("Not installed"), installed ? greenPen : mutedPen,
                                 statusPen);
    statusRow->addChild(spacer);
    statusRow->addChild(status);
    column->addChild(statusRow);
    card->setChild(column);
    card->addTintedLabel(title);
    card->addTintedLabel(status);
    // The handler keeps its own reference to the extension and does not depend on the catalog's
    // list staying as it is.
    ExtensionRef chosen = extension;
    View::ClickHandler choose = [this, chosen](const Ref<View>&) {
        selectExtension(chosen);
        return true;
    };
    // The title, status and spacer lie on top of the card and may receive the click in its place,
    // so they share its handler.
    for (View* view : {static_cast<View*>(card.get()), static_cast<View*>(title.get()), static_cast<View*>(status.get()),
                       static_cast<View*>(spacer.get())})
        view->onClick = choose;
    rowRefs->add(make<ExtensionRowRef>(extension, card, status));
    cardsStack->addChild(card);
}

// Looks for the query as a substring, ignoring case, and one matching field is enough: "GIT" finds
// the local name "my-git". Null fields are skipped.
bool ExtensionsView::matchesQuery(const ExtensionRef& extension) const {
    if (empty(query)) return true;
    Ref<String> wanted = query->toLowerCase();
    for (const Ref<String>& field : {extension->name, extension->description, extension->localName})
        if (field && field->toLowerCase()->indexOf(wanted) >= 0) return true;
    return false;
}

// The remote identifier wins over the local name. With neither, the result is an empty string and
// not null.
Ref<String> ExtensionsView::cardSubtitle(const ExtensionRef& extension) {
    if (!empty(extension->remoteIdentifier)) return extension->remoteIdentifier;
    return extension->localName ? extension->localName : String::empty();
}

// `total` is the unfiltered size of the catalog. With 12 entries and 3 matches the label reads "3
// of 12 extensions"; without a query it reads "12 extensions".
void ExtensionsView::updateCountLabel(int32_t shown, int32_t total) {
    countLabel->setText(empty(query) ? num(total) + " extensions" : num(shown) + " of " + num(total) + " extensions");
    countLabel->requestRepaint();
}

// Sets `selected` before anything else, because the refresh methods called below read it. The
// picker starts with just the catalog's version, so there is something to install while the list
// of published versions is still being fetched.
void ExtensionsView::selectExtension(const ExtensionRef& extension) {
    VX_FRAME();
    selected = extension;
    detailTitle->setText(extension->name);
    detailBody->setText(empty(extension->description) ? VX_STR("(no description)") : extension->description);
    refreshDetailFacts();
    // Without this, selectedVersion could return a version that belongs to the extension chosen
    // before.
    versionDropDown->clearItems();
    if (!empty(extension->version)) {
        versionDropDown->addItem(extension->version);
        versionDropDown->setSelectedIndex(0);
    }
    // Shows all four controls, which the lines below then narrow: the version controls stay for
    // registry extensions only, and refreshDetailButtons hides Uninstall if nothing is installed.
    // Called after them, it would undo their work.
    setDetailControlsVisible(true);
    bool registry = isFromRegistry(extension);
    detailVersionLabel->visible = registry;
    versionDropDown->visible = registry;
    refreshDetailButtons();
    fetchVersionsOffMain(extension);
}

// Writes the whole text anew from `selected` and leaves out lines for facts that are missing. An
// installed registry extension may read "id: demo", "installed: 1.0", "latest: 1.1", with no
// platforms line if it names none.
void ExtensionsView::refreshDetailFacts() {
    if (!selected || !detailFacts) return;
    Vx::Lang::StringBuilder facts;
    facts.add(VX_STR("id: ")).add(selected->localName);
    if (ExtensionManager::isInstalled(selected)) {
        Ref<String> have = ExtensionManager::installedVersion(selected);
        // An empty version means that the extension is installed but its version is not known.
        // `have` is used without a null check, so installedVersion has to return a string.
        facts.add(VX_STR("\ninstalled: ")).add(have->isEmpty() ? VX_STR("yes (version unknown)") : have);
    }
    if (!empty(selected->version)) facts.add(VX_STR("\nlatest: ")).add(selected->version);
    if (!selected->platforms->isEmpty()) facts.add(VX_STR("\nplatforms: ")).add(joinStrings(selected->platforms));
    if (!selected->permissions->isEmpty())
        facts.add(VX_STR("\npermissions: ")).add(ExtensionPermission::shown(selected->permissions));
    if (!isFromRegistry(selected)) facts.add(VX_STR("\nbundled with Ostrel Dovra (no registry versions)"));
    detailFacts->setText(facts.toString());
}

// A null list gives an empty string. A null item counts as empty but keeps its separator: "a",
// null, "b" gives "a, , b".
Ref<String> ExtensionsView::joinStrings(const Ref<TextList>& items) {
    Vx::Lang::StringBuilder text;
    for (int32_t i = 0; items && i < items->getSize(); i++) {
        if (i > 0) text.add(VX_STR(", "));
        text.add(items->get(i) ? items->get(i) : String::empty());
    }
    return text.toString();
}

// The registry address is what tells the two kinds apart: it decides whether the version picker
// shows and which install path performDetailAction takes.
bool ExtensionsView::isFromRegistry(const ExtensionRef& extension) { return extension && !empty(extension->registryBaseUrl); }

// Only sets the flags; the caller has to ask for a layout. cancelBtn is left out because its
// visibility depends on the install run and is set in refreshDetailButtons.
void ExtensionsView::setDetailControlsVisible(bool visible) {
    for (View* view : {static_cast<View*>(detailVersionLabel.get()), static_cast<View*>(versionDropDown.get()),
                       static_cast<View*>(primaryActionBtn.get()), static_cast<View*>(uninstallBtn.get())})
        if (view) view->visible = visible;
}

// Takes the picker's label first, then the catalog's version, then an empty string, so callers
// need no null check. For a bundled extension the picker is hidden but still holds the catalog's
// version, which is then the result.
Ref<String> ExtensionsView::selectedVersion() const {
    if (versionDropDown && versionDropDown->getItemCount() > 0) {
        Ref<String> label = versionDropDown->getSelectedLabel();
        if (label) return label;
    }
    if (selected && selected->version) return selected->version;
    return String::empty();
}

// Works out the button states in a fixed order: a running install first, then installed, then not
// installed. With 1.0 installed, picking 1.0 gives a disabled "Installed" and picking 1.1 gives
// "Update to 1.1"; with nothing installed the same pick gives "Install 1.1".
void ExtensionsView::refreshDetailButtons() {
    if (!selected) return;
    bool installed = ExtensionManager::isInstalled(selected);
    Ref<String> have = ExtensionManager::installedVersion(selected);
    Ref<String> picked = selectedVersion();
    Ref<String> text;
    bool enabled = true;
    if (isInstalling(selected)) {
        // A second click while the first install runs would only install the same again.
        text = VX_STR("Installing...");
        enabled = false;
    } else if (installed) {
        // If either version is unknown there is nothing to compare, so no update is offered. Known
        // versions are compared for equality only, not for which is newer.
        if (picked->isEmpty() || have->isEmpty() || picked->equals(have.get())) {
            text = VX_STR("Installed");
            enabled = false;
        } else {
            text = VX_STR("Update to ") + picked;
        }
    } else {
        text = picked->isEmpty() ? VX_STR("Install") : VX_STR("Install ") + picked;
    }
    primaryActionBtn->text = text;
    // The button keeps its text in the field and in a label that may not exist, so both are set.
    if (primaryActionBtn->label) primaryActionBtn->label->setText(text);
    primaryActionBtn->enabled = enabled;
    primaryActionBtn->visible = true;
    // Removing the folder under a running install would leave what the install then writes.
    uninstallBtn->visible = installed && !isInstalling(selected);
    // A missing run hides Cancel, and so does one already cancelled. The main button can go on
    // reading "Installing..." after that, since it follows `installing` and not the run.
    Ref<Modules::Extensions::ExtensionInstallRun> run = runOf(selected);
    cancelBtn->visible = run && !run->isCancelled();
    primaryActionBtn->requestRepaint();
    requestLayoutAndRepaint();
}

// Returns true on every path, so the click counts as handled even when nothing is started. The
// window is required because an install job posts its result back through it.
bool ExtensionsView::performDetailAction() {
    VX_FRAME();
    if (!selected) return true;
    Vx::Uix::Window* window = getOwnerWindow();
    if (!window) return true;
    // Keeps to one install per extension even if the button's disabled state has not caught up
    // yet.
    if (isInstalling(selected)) return true;
    if (isFromRegistry(selected)) {
        Ref<String> version = selectedVersion();
        // Set before the install starts, so that a message from the install path is not
        // overwritten by this one. The strings behind the get() calls only need to last until
        // concat returns.
        setStatus(String::concat({VX_STR("Installing ").get(), selected->name.get(), VX_STR(" ").get(), version.get(),
                                  VX_STR("...").get()}));
        installVersionOffMain(selected, version, window);
    } else {
        handleInstall(selected);
    }
    // Both refreshes come after the start, so the pane shows the state that the start has left.
    refreshDetailFacts();
    refreshDetailButtons();
    return true;
}

// Only asks the run to stop: `installing` and `runs` are not cleared here, so a new install of the
// same extension stays barred until the job has reported back. With nothing selected runOf gives
// null and the click has no effect.
bool ExtensionsView::performDetailCancel() {
    VX_FRAME();
    Ref<Modules::Extensions::ExtensionInstallRun> run = runOf(selected);
    if (!run || run->isCancelled()) return true;
    run->cancel();
    setStatus(VX_STR("Cancelling the install of ") + selected->name + "...");
    refreshDetailButtons();
    return true;
}

// The facts and buttons are read again from ExtensionManager afterwards, so they show what is
// really installed, whether or not the uninstall worked.
bool ExtensionsView::performDetailUninstall() {
    if (!selected) return true;
    handleUninstall(selected);
    refreshDetailFacts();
    refreshDetailButtons();
    return true;
}

// Null clears the line. Without a status label the whole window is repainted instead.
void ExtensionsView::setStatus(const Ref<String>& text) {
    if (!statusLabel) {
        if (Vx::Uix::Window* window = getOwnerWindow()) window->requestFullRepaint();
        return;
    }
    statusLabel->setText(text ? text : String::empty());
    statusLabel->requestRepaint();
}

// Null while the view has no context, as during the constructor, so callers have to check the
// result.
Vx::Uix::Window* ExtensionsView::getOwnerWindow() const {
    const Ref<Vx::Uix::ViewContext>& context = getViewContext();
    return context ? context->getWindow() : nullptr;
}

// Climbs the parents to the view that sits directly in the nearest LayeredPane. For pane > side
// bar > this view, the result is the side bar. It gives null if no pane is found in 64 steps, a
// bound that also ends the walk should the parent chain form a loop.
View* ExtensionsView::hostLayer() const {
    View* view = const_cast<ExtensionsView*>(this);
    for (int32_t step = 0; view && step < 64; step++) {
        if (view->parentView && dynamic_cast<Vx::Uix::LayeredPane*>(view->parentView)) return view;
        view = view->parentView;
    }
    return nullptr;
}

void ExtensionsView::requestLayoutAndRepaint() {
    Vx::Uix::Window* window = getOwnerWindow();
    if (!window) return;
    // Laying out just this view's layer, within the bounds it already has, spares the rest of the
    // window. The whole window is laid out only when the view is in no layer.
    if (View* layer = hostLayer()) {
        // Twice: wrapped texts settle their heights from the first pass's widths.
        layer->layout(layer->x, layer->y, layer->width, layer->height);
        layer->layout(layer->x, layer->y, layer->width, layer->height);
        layer->requestRepaintTree();
        return;
    }
    window->layout();
    window->layout();
    window->requestFullRepaint();
}

// A second run for the same local name replaces the first in `runs`. An extension without a local
// name still gets a run with the time limit, but runOf cannot find it, so Cancel is not offered.
Ref<Modules::Extensions::ExtensionInstallRun> ExtensionsView::startRun(const ExtensionRef& extension) {
    auto run = make<Modules::Extensions::ExtensionInstallRun>(ExtensionManager::installTimeLimitSeconds);
    if (extension && extension->localName) runs->set(extension->localName, run);
    return run;
}

// Covers a null extension, a missing local name and an unknown key with the same null, so callers
// need one check.
Ref<Modules::Extensions::ExtensionInstallRun> ExtensionsView::runOf(const ExtensionRef& extension) const {
    if (!extension || !extension->localName || !runs->containsKey(extension->localName)) return nullptr;
    return runs->get(extension->localName);
}

// Goes by local name and not by object, so the answer holds for another Extension object with the
// same name.
bool ExtensionsView::isInstalling(const ExtensionRef& extension) const {
    return extension && extension->localName && installing->contains(extension->localName);
}

// A name is in the list at most once, so this is a flag and not a count: after two calls with
// true, a single call with false ends the mark.
void ExtensionsView::markInstalling(const ExtensionRef& extension, bool on) {
    if (!extension || !extension->localName) return;
    if (on && !installing->contains(extension->localName)) installing->add(extension->localName);
    if (!on) installing->remove(extension->localName);
}

}  // namespace RiDir::Extensions
