/*
 * Draws one repository's git status as a scrolled column of views and rebuilds that column
 * whenever something changes. refresh lays out the frame, passes two permission gates and then has
 * the status read: on the git worker when there is a window, at once when there is none. A
 * worker's answer comes back through GitStatusApplier to applyStatusResult, which drops it if
 * refreshGen has moved on, and otherwise builds the column again with the entries in it. Entries
 * are split into sections, sorted, made into a folder tree, compacted and flattened into rows,
 * whose labels are made as they scroll into sight. The message field outlives the rebuilds in
 * messageField, while commitMessageField is set just as long as a commit area is shown.
 */
#include "ide/git/GitSidebarApp.h"

#include <algorithm>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/apps/AppPlacement.h"
#include "ide/apps/IdeTasks.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/git/GitFolderGrants.h"
#include "ide/git/GitHelper.h"
#include "ide/agent/RepositoryKeeper.h"
#include "ide/git/RepositoryTurns.h"
#include "ide/program/Program.h"
#include "ide/settings/IconSet.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/Separator.h"
#include "toolkit/controls/SeparatorOrientation.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Label;
using StringRef = GitSidebarApp::StringRef;
using EntryList = GitSidebarApp::EntryList;

namespace {

StringRef sidebarText(std::string_view text) { return String::fromUtf8(text); }

// The UTF-16 units of a text, the order strLess compares in.
std::u16string unitsOf(const StringRef& text) {
    // Decodes the UTF-8 bytes by hand. The order differs from byte order above U+FFFF: U+1F600
    // becomes D83D DE00 and sorts before U+FF5E, although its first UTF-8 byte F0 is above EF. A
    // byte that fits no branch, such as a stray continuation byte, stands for itself as one unit,
    // so i moves on by at least one and the loop ends.
    std::u16string units;
    uint32_t n = static_cast<uint32_t>(text->length());
    units.reserve(n);
    std::string_view bytes = text->view();
    size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<uint8_t>(bytes[i]);
        uint32_t cp = b;
        size_t len = 1;
        if (b >= 0xF0 && i + 3 < bytes.size() + 0) {
            cp = ((b & 0x07u) << 18) | ((static_cast<uint8_t>(bytes[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<uint8_t>(bytes[i + 2]) & 0x3Fu) << 6) | (static_cast<uint8_t>(bytes[i + 3]) & 0x3Fu);
            len = 4;
        } else if (b >= 0xE0 && i + 2 < bytes.size()) {
            cp = ((b & 0x0Fu) << 12) | ((static_cast<uint8_t>(bytes[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<uint8_t>(bytes[i + 2]) & 0x3Fu);
            len = 3;
        } else if (b >= 0xC0 && i + 1 < bytes.size()) {
            cp = ((b & 0x1Fu) << 6) | (static_cast<uint8_t>(bytes[i + 1]) & 0x3Fu);
            len = 2;
        }
        // A surrogate pair: 0x1F600 less 0x10000 is 0xF600, its upper bits 0x3D give D83D and its
        // lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return units;
}

// A file node has no children: they all share one empty list.
const Ref<Vx::Collections::List<Ref<GitTreeNode>>>& childrenOfNone() {
    // Nothing may be added to this list, as a child put in it would appear under every file node.
    // It lets compact and renderNode ask a node for its children without a null check.
    static const Ref<Vx::Collections::List<Ref<GitTreeNode>>> none = make<Vx::Collections::List<Ref<GitTreeNode>>>();
    return none;
}

}  // namespace

// The node starts with the shared empty list, and a folder then gets a list of its own, which
// buildTree fills. A file node keeps the shared one.
GitTreeNode::GitTreeNode(Ref<String> name, Ref<String> path, bool isDir, Ref<GitStatusEntry> entry)
    : name(std::move(name)), path(std::move(path)), isDir(isDir), entry(std::move(entry)),
      children(childrenOfNone()) {
    if (this->isDir) children = make<Vx::Collections::List<Ref<GitTreeNode>>>();
}

// Runs on the main thread, where refresh's worker task posted it, so the views are touched by that
// thread alone. The generation it carries tells applyStatusResult whether the answer is still
// wanted.
void GitStatusApplier::run() {
    VX_FRAME();
    if (sidebar) sidebar->applyStatusResult(entries, generation, failure, operation);
}

// The body has to exist before renderEmpty, which adds a label to it. The scroll handler holds the
// side bar by a plain pointer, because the side bar owns the scroll view and a counted reference
// would keep both alive for good.
GitSidebarApp::GitSidebarApp() : repoPath(String::empty()), repos(make<RepoList>()), workspaceRoot(String::empty()) {
    title = VX_STR("Git");
    placement = AppPlacement::LEFT_SIDEBAR;
    overlay = true;
    singleton = true;
    body = make<Vx::Uix::VStack>(0.0);
    body->setPadding(5.0);
    body->growX = 1;
    body->growY = 1;
    bodyScroll = make<Vx::Uix::ScrollView>();
    bodyScroll->setChild(body);
    bodyScroll->growX = 1;
    bodyScroll->growY = 1;
    GitSidebarApp* self = this;
    bodyScroll->onScroll = [self]() { self->showVisibleRows(); };
    content = bodyScroll;
    renderEmpty();
}

// A null path is stored as the empty text, so the code that reads repoPath can call its methods
// without a null check. Ends in a refresh, which also rebuilds the drop-down with the new
// selection.
void GitSidebarApp::setRepoPath(const StringRef& path) {
    VX_FRAME();
    StringRef next = path ? path : String::empty();
    // A message belongs to the repository it was typed for.
    if (messageField && repoPath && !repoPath->equals(next.get())) {
        // The text has to be cleared here because messageField survives rebuilds: otherwise a
        // message typed for one repository would stand ready to be committed in the next. Setting
        // the same path again keeps it.
        messageField->setText(String::empty());
        messageFocus = false;
    }
    repoPath = next;
    refresh();
}

// Stores the list and the root without redrawing: the drop-down shows them at the next rebuild.
// Null arguments become an empty list and an empty text, so neither member is null afterwards.
void GitSidebarApp::setRepos(const Ref<RepoList>& list, const StringRef& root) {
    repos = list ? list : make<RepoList>();
    workspaceRoot = root ? root : String::empty();
}

// Called from refresh, since the side bar is built before it has a window. focusFollowed remembers
// the window that has the listener, so repeated refreshes do not stack up listeners on it.
void GitSidebarApp::followFocus() {
    VX_FRAME();
    if (!window || focusFollowed == window) return;
    focusFollowed = window;
    Ref<GitSidebarApp> self(this);
    window->addFocusChangedListener([self](const Ref<Vx::Uix::View>& lost, const Ref<Vx::Uix::View>& gained) {
        const Vx::Uix::View* field = self->messageField.get();
        if (!field) return;
        // Keys that left the field for no view at all still count as the user's wish to type
        // there. relayout reads messageFocus to give them back.
        if (gained.get() == field || (lost.get() == field && !gained)) {
            self->messageFocus = true;
        } else if (gained && !ModalDialog::holding(gained.get())) {
            // The user went on elsewhere; a dialog over the side bar hands the keys back.
            self->messageFocus = false;
        }
    });
}

// Builds the column from the top and stops at the first thing that forbids reading the status: no
// repository, or a permission not given. With a window the column first shows a waiting line and
// is built a second time by applyStatusResult. Without one there is no queue to post to, so git
// runs on the calling thread and the result is drawn directly.
void GitSidebarApp::refresh() {
    VX_FRAME();
    followFocus();
    rebuildChrome();
    if (String::isNullOrEmpty(repoPath)) {
        appendPlain(VX_STR("No repository selected."));
        relayout();
        return;
    }
    appendHeader(repoPath);
    // Counted before the permission gates, so an earlier read is outdated even when this refresh
    // stops at a question. With reads 4 and 5 both under way, refreshGen is 5 and the answer
    // numbered 4 is dropped. An empty repository path returns before the count; applyStatusResult
    // looks at the path again for that case.
    int32_t generation = ++refreshGen;
    // Both calls append their own notice and return whether to go on. The git program is asked
    // about after the repository's place has been accepted, so the user faces one question at a
    // time.
    if (!appendOutsidePlace() || !appendProgramPlace()) {
        relayout();
        return;
    }
    appendActionRow();
    if (window) {
        // The status waits on the git worker while an agent's command can write the repository.
        appendPlain(RepositoryTurns::held(repoPath->toStdString())
                        ? VX_STR("(waiting for the agent's command to end: until then git could read settings it wrote)")
                        : VX_STR("(loading...)"));
        relayout();
        // The task gets its own reference to the path, because repoPath may name another
        // repository by the time the worker runs. It reads no member of the side bar: what it
        // finds travels in the applier.
        StringRef repo = repoPath;
        Ref<GitSidebarApp> owner(this);
        // The window is held, so a read that ends after it closed posts into a live queue.
        Ref<Vx::Uix::Window> target(window);
        Vx::Threading::TaskScheduler::schedule(IdeTasks::GIT, [repo, owner, generation, target]() {
            StringRef failure;
            Ref<EntryList> entries = GitHelper::status(repo, failure);
            GitOperation operation = GitOperation::ofRepository(repo->toStdString());
            target->postToMainThread(make<GitStatusApplier>(owner, entries, generation, failure, std::move(operation)));
        });
        return;
    }
    // Nothing can come between this read and its drawing, so no generation is compared.
    // shownOperation has to be set before renderStatusEntries, which draws it.
    StringRef failure;
    Ref<EntryList> entries = GitHelper::status(repoPath, failure);
    shownOperation = GitOperation::ofRepository(repoPath->toStdString());
    renderStatusEntries(entries, failure);
    relayout();
    releaseHiddenField();
}

// Called after a status is drawn and not while the loading line shows: the field is aside then
// too, but may return with the answer, and taking its keys would lose the user's place in the
// message.
void GitSidebarApp::releaseHiddenField() {
    VX_FRAME();
    // A status without a commit area: the field stays aside, and keys go to no hidden view.
    if (commitMessageField || !messageField) return;
    if (Vx::Uix::Window* w = window ? window : body->getWindow()) w->clearKeyboardFocus(messageField.get());
}

// Every way out leaves a complete column: an outdated answer changes nothing, a refused one starts
// a new refresh, and the others rebuild from the top. The path and both gates are checked again,
// as they may have changed while the worker was reading.
void GitSidebarApp::applyStatusResult(const Ref<EntryList>& entries, int32_t generation, const StringRef& failure,
                                      const GitOperation& operation) {
    VX_FRAME();
    if (generation != refreshGen) return;
    // The worker waited its longest for an agent's command that can write the repository: the
    // status is asked for again, behind what the worker has for other repositories, and the side
    // bar goes on saying what it waits for.
    if (window && failure && !String::isNullOrEmpty(repoPath) &&
        failure->toStdString() == RepositoryTurns::refusal(repoPath->toStdString())) {
        // The texts are compared because the refusal arrives as an ordinary failure. Other
        // failures fall through and are shown by appendStatusFailure. The new refresh takes a new
        // generation, so this answer cannot be applied later.
        refresh();
        return;
    }
    shownOperation = operation;
    rebuildChrome();
    if (String::isNullOrEmpty(repoPath)) {
        appendPlain(VX_STR("No repository selected."));
        relayout();
        return;
    }
    appendHeader(repoPath);
    // A repository that leads elsewhere since the read was asked for is asked about again.
    if (!appendOutsidePlace() || !appendProgramPlace()) {
        relayout();
        return;
    }
    appendActionRow();
    renderStatusEntries(entries ? entries : make<EntryList>(), failure);
    relayout();
    releaseHiddenField();
}

void GitSidebarApp::renderEmpty() { appendPlain(VX_STR("No repository selected.")); }

// A separator is put in only where the repository path does not end in one: "/w" and "a.txt" give
// "/w/a.txt", "/" and "a.txt" give "/a.txt". A path ending in ":" is joined directly too.
StringRef GitSidebarApp::fullPath(const StringRef& relPath) const {
    if (repoPath->endsWith(VX_STR("/")) || repoPath->endsWith(VX_STR(":")))
        return String::concat({repoPath.get(), relPath.get()});
    return String::concat({repoPath.get(), VX_STR("/").get(), relPath.get()});
}

void GitSidebarApp::openTrackedDiff(const StringRef& relArgument) {
    VX_FRAME();
    // Holds the text for the whole call: the argument belongs to the handler of a row, and a
    // callback that refreshes the side bar drops that row.
    StringRef relPath = relArgument;
    if (onOpenDiff)
        onOpenDiff(repoPath, relPath);
    else if (onOpenFile)
        onOpenFile(fullPath(relPath));
}

void GitSidebarApp::openUntracked(const StringRef& relPath) {
    VX_FRAME();
    if (onOpenFile) onOpenFile(fullPath(relPath));
}

// --- Building the rows ---------------------------------------------------------------------

void GitSidebarApp::rebuildChrome() {
    // The common start of refresh and applyStatusResult. The order matters: the focus is noted
    // while the field is still in its window, then the views go, and treeRows is cleared with them
    // so that showVisibleRows does not work on blocks no longer in the body. The pens are copied
    // anew, so a changed colour shows at the next rebuild.
    VX_FRAME();
    bodyScroll->thumbPen = borderPen;
    bodyScroll->trackPen = bgPen;
    bodyScroll->thumbActivePen = accentPen;
    bodyScroll->backgroundPen = bgPen;
    bodyScroll->fillBackground = true;
    // The field shown goes aside with its message; whether it holds the keys is noted, so the
    // next commit area can give them back.
    if (commitMessageField) {
        Vx::Uix::Window* w = commitMessageField->getWindow();
        if (w && w->getKeyboardFocus().get() == commitMessageField.get()) messageFocus = true;
    }
    body->removeChildren();
    treeRows.clear();
    // Null here means that no commit area is on screen. The field and its text live on in
    // messageField until appendCommitUi puts them back.
    commitMessageField = nullptr;
    appendRepoDropdown();
    // A repository an agent's command made in the user's folders was set aside: said here, where
    // it no longer shows.
    const StringRef around = String::isNullOrEmpty(workspaceRoot) ? repoPath : workspaceRoot;
    // With no workspace root the repository's own folder is asked about instead, and with neither
    // the notes are skipped.
    if (!String::isNullOrEmpty(around))
        for (const std::string& note : RepositoryKeeper::setAside(around->toStdString()))
            appendPlain(String::fromUtf8("Set aside after an agent's command: " + note + "."));
}

// With fewer than two repositories there is nothing to choose and no box is added. A repoPath
// missing from the list leaves the first entry selected.
void GitSidebarApp::appendRepoDropdown() {
    VX_FRAME();
    if (repos->getSize() < 2) return;
    auto dropDown = make<Vx::Uix::DropDown>();
    dropDown->arrowBitmap = IconSet::chevronDownWhite();
    dropDown->textPen = textPen;
    dropDown->backgroundPen = bgPen;
    dropDown->borderPen = borderPen;
    dropDown->hoverBackgroundPen = selectionPen;
    dropDown->listBackgroundPen = bgPen;
    dropDown->listTextPen = textPen;
    dropDown->listHoverBackgroundPen = selectionPen;
    dropDown->listHoverTextPen = textPen;
    dropDown->listBorderPen = borderPen;
    dropDown->layerDepth = popupLayer;
    dropDown->growX = 1;
    int32_t selected = 0;
    for (int32_t i = 0; i < repos->getSize(); i++) {
        dropDown->addItem(repoDisplay(repos->get(i)));
        if (repos->get(i)->equals(repoPath.get())) selected = i;
    }
    // Selected before onSelect is attached, so building the box cannot itself call setRepoPath and
    // start another refresh.
    dropDown->setSelectedIndex(selected);
    // The side bar owns these views, so they hold it by a plain link.
    GitSidebarApp* self = this;
    // The index is checked against the list of the moment, because setRepos may have replaced it
    // since the box was filled. The choice rebuilds the column, this box included.
    dropDown->onSelect = [self](int32_t i) {
        if (i >= 0 && i < self->repos->getSize()) self->setRepoPath(self->repos->get(i));
    };
    body->addChild(dropDown);
}

// The click handler is the refresh by hand. The header is added before the permission gates, so
// the user can still refresh while a permission is missing.
void GitSidebarApp::appendHeader(const StringRef& text) {
    VX_FRAME();
    auto header = make<Label>(text);
    header->textPen = headerPen;
    header->backgroundPen = bgPen;
    header->setPadding(3.0, 2.0);
    header->hoverEnabled = true;
    header->hoverBackgroundPen = selectionPen;
    header->trailingText = VX_STR("R");
    header->trailingTextPen = accentPen;
    // The side bar owns these views, so they hold it by a plain link.
    GitSidebarApp* self = this;
    header->onPrimaryButtonClick = [self](const Ref<Label>&) {
        self->refresh();
        return true;
    };
    body->addChild(header);
}

// Shared by the action row, the permission notices and the commit area. The action is copied into
// the click handler, so it has to carry what it needs. Its result is handed on as the handler's
// own.
Ref<Vx::Uix::Button> GitSidebarApp::makeActionButton(const StringRef& text, Vx::Lang::Function<bool()> action) {
    VX_FRAME();
    auto button = make<Vx::Uix::Button>(text, [action](const Ref<Vx::Uix::View>&) { return action(); });
    button->backgroundPen = bgPen;
    button->textPen = accentPen;
    button->drawBorder = false;
    button->setBorderWidths(0.0);
    button->hoverFrame = true;
    button->hoverFramePen = accentPen;
    button->pressedOffset = 1.0;
    button->setPadding(8.0, 4.0);
    button->growX = 1;
    button->growY = 0;
    return button;
}

// Both callers add this row after the permission gates, so Pull, Push and More are not offered for
// a repository or a git program the user has yet to allow.
void GitSidebarApp::appendActionRow() {
    VX_FRAME();
    if (String::isNullOrEmpty(repoPath)) return;
    // The side bar owns these views, so they hold it by a plain link.
    GitSidebarApp* self = this;
    auto row = make<Vx::Uix::HStack>(4.0);
    row->growY = 0;
    row->addChild(makeActionButton(VX_STR("Pull"), [self]() {
        self->gitPullAndRefresh();
        return true;
    }));
    row->addChild(makeActionButton(VX_STR("Push"), [self]() {
        self->gitPushAndRefresh();
        return true;
    }));
    row->addChild(makeActionButton(VX_STR("More"), [self]() {
        self->openMoreMenu();
        return true;
    }));
    body->addChild(row);
}

void GitSidebarApp::appendPlain(const StringRef& text) {
    VX_FRAME();
    auto label = make<Label>(text);
    label->textPen = textPen;
    label->backgroundPen = bgPen;
    label->setPadding(3.0, 1.0);
    body->addChild(label);
}

// The rule belongs above the section, so callers ask for it when another section is already shown,
// and the first one starts without a line over it.
void GitSidebarApp::appendSection(const StringRef& titleText, bool withSeparator) {
    VX_FRAME();
    if (withSeparator) {
        auto rule = make<Vx::Uix::Separator>(Vx::Uix::SeparatorOrientation::Horizontal);
        rule->pen = borderPen;
        rule->thickness = 1.0;
        rule->setPadding(0.0, 5.0);
        body->addChild(rule);
    }
    auto label = make<Label>(titleText);
    label->textPen = sectionPen;
    label->backgroundPen = bgPen;
    label->setPadding(3.0, 3.0);
    body->addChild(label);
}

// Returns whether the repository may be read: true when no part of it lies outside, or when the
// user allowed it. outsideParts fills place, and isAllowed is asked about that same place, so a
// permission for one target does not cover another. An allowed repository still shows the notice,
// so the user sees where it leads.
bool GitSidebarApp::appendOutsidePlace() {
    VX_FRAME();
    GitHelper::Place place;
    std::vector<std::string> parts = GitFolderGrants::outsideParts(workspaceRoot, repoPath, place);
    if (parts.empty()) return true;
    bool allowed = GitFolderGrants::isAllowed(workspaceRoot, repoPath, place);
    std::string text = "Outside the workspace: " + GitFolderGrants::describe(parts) + ".";
    if (!allowed) text += " The side bar neither reads nor changes this repository until you allow it for this workspace.";
    return appendPermission(text, allowed, &GitSidebarApp::askToAllow);
}

// The shared form of both gates. ask is the member that puts the question, run when the button is
// clicked. The return value is allowed itself, which the gates hand on to refresh and
// applyStatusResult as their go-ahead.
bool GitSidebarApp::appendPermission(const std::string& text, bool allowed, void (GitSidebarApp::*ask)()) {
    VX_FRAME();
    auto notice = make<Vx::Uix::WrappedTextView>();
    notice->setText(sidebarText(text));
    notice->textPen = allowed ? textPen : sectionPen;
    notice->backgroundPen = bgPen;
    notice->font = rowFont;
    notice->setPadding(3.0, 2.0);
    notice->growX = 1;
    notice->growY = 0;
    body->addChild(notice);
    if (allowed) return true;
    // The side bar owns these views, so they hold it by a plain link.
    GitSidebarApp* self = this;
    body->addChild(makeActionButton(VX_STR("Allow..."), [self, ask]() {
        (self->*ask)();
        return true;
    }));
    return false;
}

void GitSidebarApp::askToAllow() {
    VX_FRAME();
    if (String::isNullOrEmpty(repoPath)) return;
    StringRef repo = repoPath, workspace = workspaceRoot;
    // Where the repository leads at the moment of the question is what the user is asked about.
    GitHelper::Place place;
    std::vector<std::string> parts = GitFolderGrants::outsideParts(workspace, repo, place);
    // The repository may have come back inside the workspace since the notice was drawn. There is
    // nothing left to ask then, and a refresh removes the notice.
    if (parts.empty()) {
        refresh();
        return;
    }
    StringRef question = sidebarText(
        "'" + repoDisplay(repo)->toStdString() + "' reaches outside the workspace: " + GitFolderGrants::describe(parts) +
        ". A link, a .git file or a file of its git folder in the workspace leads there, and a command may have made "
        "it. Let the Git side bar read and change that repository for this workspace?");
    // A counted reference, unlike in the row handlers: the dialog is not a view of the side bar,
    // so it must keep the side bar alive until the answer.
    Ref<GitSidebarApp> self(this);
    // What is allowed is the place the user was shown: one that leads elsewhere by the time of
    // the answer is asked about again.
    Program::showConfirm(
        VX_STR("Repository outside the workspace"), question, VX_STR("Allow"), VX_STR("Cancel"),
        [self, repo, workspace, place]() {
            // An exception here must not skip the refresh. The gates decide afresh there, so a
            // permission that was not stored leads back to the notice with its button.
            try {
                GitFolderGrants::allow(workspace, repo, place);
            } catch (Vx::Raised<Vx::Lang::Exception>& e) {
                Program::showAlert(String::concat({VX_STR("The permission could not be saved: ").get(), e.message().get()}));
            }
            self->refresh();
            return true;
        },
        []() { return true; });
}

// The second gate, about the git program instead of the repository. An empty reason means there is
// nothing to ask, and no notice is shown.
bool GitSidebarApp::appendProgramPlace() {
    VX_FRAME();
    const std::string why = GitHelper::programPlaceRefusal();
    if (why.empty()) return true;
    const bool allowed = GitHelper::programPlaceAllowed();
    std::string text = "The git program that Settings > Git names: " + why + ". A program the agent wrote would run with your rights.";
    text += allowed ? " You allowed it for this run of the IDE." : " The side bar runs it only once you allow it.";
    return appendPermission(text, allowed, &GitSidebarApp::askToRunProgram);
}

void GitSidebarApp::askToRunProgram() {
    // The reason is read again rather than taken from the notice, because the settings may have
    // changed since it was drawn. If it is gone, a refresh is enough.
    VX_FRAME();
    const std::string why = GitHelper::programPlaceRefusal();
    if (why.empty()) {
        refresh();
        return;
    }
    Ref<GitSidebarApp> self(this);
    Program::showConfirm(VX_STR("Git program where the agent may write"),
                         sidebarText("The git program that Settings > Git names: " + why +
                                     ". An agent's tool or command could have written it, and the side bar runs it "
                                     "with your rights. Run it as your git program for this run of the IDE?"),
                         VX_STR("Allow"), VX_STR("Cancel"),
                         [self]() {
                             GitHelper::allowProgramPlace();
                             self->refresh();
                             return true;
                         },
                         []() { return true; });
}

// The failure must not be null, which renderStatusEntries has checked. The text goes into a
// wrapped view, since git's messages can run to long lines.
void GitSidebarApp::appendStatusFailure(const StringRef& failure) {
    VX_FRAME();
    auto title = make<Label>(VX_STR("git status failed:"));
    title->textPen = sectionPen;
    title->backgroundPen = bgPen;
    title->setPadding(3.0, 3.0);
    body->addChild(title);
    // Tabs (git indents its advice with them) have no width of their own in wrapped text.
    std::string said = failure->toStdString();
    std::string text;
    for (char c : said) text += c == '\t' ? std::string("    ") : std::string(1, c);
    auto message = make<Vx::Uix::WrappedTextView>();
    message->setText(sidebarText(text));
    message->textPen = textPen;
    message->backgroundPen = bgPen;
    message->font = rowFont;
    message->setPadding(3.0, 1.0);
    message->growX = 1;
    message->growY = 0;
    body->addChild(message);
}

void GitSidebarApp::appendOperation(const GitOperation& operation) {
    VX_FRAME();
    if (!operation.inProgress()) return;
    appendSection(sidebarText(operation.title() + " in progress"), false);
    // Wrapped: a todo line holds a whole commit id and its subject.
    auto wrapped = [this](const std::string& text, uint8_t pen, double indent) {
        auto view = make<Vx::Uix::WrappedTextView>();
        view->setText(sidebarText(text));
        view->textPen = pen;
        view->backgroundPen = bgPen;
        view->font = rowFont;
        view->setPadding(3.0 + indent, 1.0);
        view->growX = 1;
        view->growY = 0;
        body->addChild(view);
    };
    const std::string verb = operation.kind == "am" ? "am" : operation.kind;
    std::string advice = "The side bar does not continue it.";
    if (!operation.queued.empty()) {
        wrapped("Still queued in " + operation.todo + ":", textPen, 0.0);
        for (const std::string& line : operation.queued) wrapped(line, trackedBadgePen, 10.0);
        advice += " git " + verb + " --continue runs the lines above with your rights (an exec line as a program): "
                  "read them before you continue it in a command line.";
    } else if (!operation.todoUnread.empty()) {
        wrapped("Its list " + operation.todo + " is not read: " + operation.todoUnread + ".", textPen, 0.0);
    }
    wrapped(advice, textPen, 0.0);
}

// Draws what lies below the action row. The entries are kept in shownEntries first, because
// entryFor looks there when a row is discarded. The operation comes before the failure and the
// "(clean)" line, so a stopped rebase is visible even when no file has changed or the status could
// not be read.
void GitSidebarApp::renderStatusEntries(const Ref<EntryList>& entries, const StringRef& failure) {
    VX_FRAME();
    shownEntries = entries;
    appendOperation(shownOperation);
    if (failure) {
        appendStatusFailure(failure);
        return;
    }
    if (entries->isEmpty()) {
        appendPlain(VX_STR("(clean)"));
        return;
    }
    // Each entry lands in exactly one list: staged is tested first, so a staged entry goes there
    // whatever tracked says, and what is neither staged nor tracked is untracked.
    auto staged = make<EntryList>(), unstaged = make<EntryList>(), untracked = make<EntryList>();
    for (int32_t i = 0; i < entries->getSize(); i++) {
        const Ref<GitStatusEntry>& e = entries->get(i);
        (e->staged ? staged : e->tracked ? unstaged : untracked)->add(e);
    }
    if (!staged->isEmpty()) {
        appendSection(VX_STR("Staged"), false);
        renderFileTree(staged, STAGED);
    }
    if (!unstaged->isEmpty()) {
        appendSection(VX_STR("Unstaged"), !staged->isEmpty());
        renderFileTree(unstaged, UNSTAGED);
    }
    if (!untracked->isEmpty()) {
        appendSection(VX_STR("Untracked"), !staged->isEmpty() || !unstaged->isEmpty());
        renderFileTree(untracked, UNTRACKED);
    }
    // The commit area depends on staged entries, so commitMessageField stays null without them and
    // releaseHiddenField takes the keys from the hidden field.
    if (!staged->isEmpty()) appendCommitUi(true);
}

// Sorting comes first, because buildTree adds children in the order it meets the paths and does
// not sort them. The list sorted in place is the section's own, so shownEntries keeps git's order.
void GitSidebarApp::renderFileTree(const Ref<EntryList>& entries, int32_t section) {
    VX_FRAME();
    sortByPath(*entries);
    Ref<GitTreeNode> root = buildTree(*entries);
    std::vector<GitTreeRows::Row> rows;
    rows.reserve(static_cast<size_t>(entries->getSize()) + 16);
    // The root's children are compacted, not the root: with a single top folder "src" the root
    // would take over its children, and the row for "src" would be missing.
    for (int32_t i = 0; i < root->children->getSize(); i++) compact(root->children->get(i));
    for (int32_t i = 0; i < root->children->getSize(); i++)
        renderNode(root->children->get(i), 0, section, section != STAGED, rows);
    GitSidebarApp* self = this;
    auto view = make<GitTreeRows>(std::move(rows), [self](const GitTreeRows::Row& row) { return self->makeTreeRow(row); });
    GitTreeRows* plain = view.get();
    // Turns the scroll position into the block's own coordinates: scrolled to 500 with the block
    // at 300 and a view 400 high, it sees 200 to 600. The block holds this function, so it is
    // captured as a plain pointer; a counted one would keep the block alive through itself.
    view->sight = [self, plain]() {
        double top = self->bodyScroll->getScrollY() - plain->y;
        return std::make_pair(top, top + self->bodyScroll->height);
    };
    treeRows.push_back(view);
    body->addChild(view);
}

// Flattens the tree with a folder's row ahead of its children's, one level deeper each time. The
// indent is part of the shown text, so a folder "ui" at depth 1 reads "  ui/". The handlers work
// with the full path carried in the row, not with that text.
void GitSidebarApp::renderNode(const Ref<GitTreeNode>& node, int32_t depth, int32_t section, bool withFolderAction,
                               std::vector<GitTreeRows::Row>& rows) {
    GitTreeRows::Row row;
    row.path = node->path;
    row.isDir = node->isDir;
    row.entry = node->entry;
    row.section = section;
    row.withFolderAction = withFolderAction;
    if (node->isDir) {
        row.text = String::concat({indent(depth).get(), node->name.get(), VX_STR("/").get()});
        rows.push_back(std::move(row));
        for (int32_t i = 0; i < node->children->getSize(); i++)
            renderNode(node->children->get(i), depth + 1, section, withFolderAction, rows);
    } else {
        row.text = String::concat({indent(depth).get(), node->name.get()});
        rows.push_back(std::move(row));
    }
}

// Called by GitTreeRows when it needs a label, so a long status does not build a view for every
// file at once. The handlers get their own reference to the path. What a row offers follows from
// its section: folders can be staged, untracked ones also ignored, and a staged folder offers
// nothing.
Ref<Label> GitSidebarApp::makeTreeRow(const GitTreeRows::Row& row) {
    VX_FRAME();
    auto label = make<Label>(row.text);
    label->backgroundPen = bgPen;
    label->hoverEnabled = true;
    label->setPadding(3.0, 2.0);
    if (rowFont) label->font = rowFont;
    applyHoverStyle(label);
    // The side bar owns these views, so they hold it by a plain link.
    GitSidebarApp* self = this;
    StringRef path = row.path;
    if (row.isDir) {
        label->textPen = folderPen;
        if (row.section != STAGED && row.withFolderAction) {
            setPlus(label, accentPen);
            label->onPrimaryButtonClick = [self, path](const Ref<Label>&) {
                self->gitAddAndRefresh(path);
                return true;
            };
            // Tree paths carry no slash at the end, so one is added here. ignorePattern takes it
            // as the sign of a folder: "build" goes in as "build/" and is written as "/build/".
            if (row.section == UNTRACKED) setIgnoreGlyph(label, String::concat({path.get(), VX_STR("/").get()}));
        }
        return label;
    }
    // An untracked file has no committed version to compare with, so a click opens the file
    // itself. Its second button adds it to .gitignore where tracked files have discard.
    if (row.section == UNTRACKED) {
        label->textPen = untrackedPen;
        label->badgeText = VX_STR("U");
        label->badgePen = untrackedBadgePen;
        label->onClick = [self, path](const Ref<Vx::Uix::View>&) {
            self->openUntracked(path);
            return true;
        };
        setPlus(label, accentPen);
        label->onPrimaryButtonClick = [self, path](const Ref<Label>&) {
            self->gitAddAndRefresh(path);
            return true;
        };
        setIgnoreGlyph(label, path);
        return label;
    }
    label->textPen = textPen;
    label->badgeText = badgeForKind(row.entry ? row.entry->kind : nullptr);
    label->badgePen = trackedBadgePen;
    label->onClick = [self, path](const Ref<Vx::Uix::View>&) {
        self->openTrackedDiff(path);
        return true;
    };
    if (row.section == UNSTAGED) {
        setPlus(label, accentPen);
        label->onPrimaryButtonClick = [self, path](const Ref<Label>&) {
            self->gitAddAndRefresh(path);
            return true;
        };
    }
    // Staged and unstaged files both reach this point, so either can be discarded. The handler
    // goes through confirmDiscard, as the change cannot be brought back.
    setMinus(label, minusPen);
    label->onSecondaryButtonClick = [self, path](const Ref<Label>&) {
        self->confirmDiscard(path);
        return true;
    };
    return label;
}

void GitSidebarApp::appendCommitUi(bool withSeparator) {
    VX_FRAME();
    if (withSeparator) {
        auto rule = make<Vx::Uix::Separator>(Vx::Uix::SeparatorOrientation::Horizontal);
        rule->pen = borderPen;
        rule->thickness = 1.0;
        rule->setPadding(0.0, 5.0);
        body->addChild(rule);
    }
    auto caption = make<Label>(VX_STR("Commit message:"));
    caption->textPen = sectionPen;
    caption->backgroundPen = bgPen;
    caption->setPadding(3.0, 2.0);
    body->addChild(caption);
    // Made once and reused, so the text the user has typed survives the refresh that follows
    // staging another file. The pens below are set again each time to follow the current colours.
    if (!messageField) messageField = make<Vx::Uix::TextField>();
    Ref<Vx::Uix::TextField> field = messageField;
    field->placeholder = VX_STR("Describe the change...");
    field->textPen = textPen;
    field->backgroundPen = bgPen;
    field->focusedBackgroundPen = bgPen;
    auto frame = [this]() { return make<Vx::Uix::BorderPens>(borderPen, borderPen, borderPen, borderPen); };
    field->borderPens = frame();
    field->focusedBorderPens = frame();
    field->innerBorderPens = frame();
    field->focusedInnerBorderPens = frame();
    field->growX = 1;
    field->growY = 0;
    body->addChild(field);
    // From here on the commit area counts as shown: gitCommitAndRefresh reads the message through
    // this member, and relayout may give it the keys.
    commitMessageField = field;
    // The side bar owns these views, so they hold it by a plain link.
    GitSidebarApp* self = this;
    Ref<Vx::Uix::Button> commit = makeActionButton(VX_STR("Commit"), [self]() {
        self->gitCommitAndRefresh();
        return true;
    });
    body->addChild(commit);
}

// Reaches the labels that are direct children of the body. Tree labels sit inside GitTreeRows and
// get the font in makeTreeRow; wrapped texts are given it where they are made. The class is
// checked first because the cast itself does not check.
void GitSidebarApp::applyRowFont() {
    VX_FRAME();
    for (const Ref<Vx::Uix::View>& child : *body->getChildren())
        if (child->isInstanceOf(Label::vxStaticClass())) static_cast<Label*>(child.get())->font = rowFont;
}

// The last step of each rebuild, in a fixed order: the font before the layout, which measures with
// it, and the layout before showVisibleRows, which needs the blocks' positions and the view's
// height. Without a window there is no layout, and the rows are made for an assumed height.
void GitSidebarApp::relayout() {
    VX_FRAME();
    applyRowFont();
    Vx::Uix::Window* w = body->getWindow();
    if (w) {
        w->layout();
        showVisibleRows();
        if (messageFocus && commitMessageField) {
            // Keys that went nowhere meanwhile (the field was aside) come back; a view that took
            // them (a dialog, an editor the user clicked) keeps them.
            Ref<Vx::Uix::View> focus = w->getKeyboardFocus();
            // The keys are taken when no view has them, when the field already does, or when their
            // holder is no longer in this window. The wish is then used up; the next rebuild notes
            // it again if the field still has the keys.
            if (!focus || focus.get() == commitMessageField.get() || focus->getWindow() != w) {
                w->setKeyboardFocus(commitMessageField.get());
                messageFocus = false;
            }
        }
        w->requestFullRepaint();
    } else {
        showVisibleRows();
        body->requestRepaintTree();
    }
}

// Runs after a layout and on every scroll, and tells each section's block which stretch of it is
// in sight.
void GitSidebarApp::showVisibleRows() {
    VX_FRAME();
    if (treeRows.empty()) return;
    double top = bodyScroll->getScrollY();
    // Before the first layout the scroll view has no height: a screenful is made.
    double height = bodyScroll->height > 0.0 ? bodyScroll->height : 1000.0;
    // Each block gets the range in its own coordinates: scrolled to 500 with a height of 300, a
    // block at 900 gets -400 to -100, which ends before its first row.
    for (const Ref<GitTreeRows>& rows : treeRows) rows->showVisible(top - rows->y, top + height - rows->y);
}

// --- Trees ----------------------------------------------------------------------------------

bool GitSidebarApp::strLess(const StringRef& a, const StringRef& b) { return unitsOf(a) < unitsOf(b); }

// Sorts in place in the order of strLess, but converts each path once instead of at every
// comparison. The sort is stable, so entries with the same path keep the order they came in.
void GitSidebarApp::sortByPath(EntryList& entries) {
    VX_FRAME();
    int32_t n = entries.getSize();
    std::vector<std::pair<std::u16string, Ref<GitStatusEntry>>> keyed;
    keyed.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) keyed.emplace_back(unitsOf(entries.get(i)->path), entries.get(i));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (int32_t i = 0; i < n; i++) entries.set(i, keyed[static_cast<size_t>(i)].second);
}

// Empty parts are dropped: "/a//b/" gives "a" and "b", and a null or empty path gives an empty
// list. At the end of the text find reports nothing, end becomes the size, and start moves past
// it, which ends the loop.
Ref<Vx::Collections::List<StringRef>> GitSidebarApp::splitPath(const StringRef& path) {
    auto parts = make<Vx::Collections::List<StringRef>>();
    if (!path) return parts;
    std::string_view p = path->view();
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string_view::npos) end = p.size();
        if (end > start) parts->add(sidebarText(p.substr(start, end - start)));
        start = end + 1;
    }
    return parts;
}

Ref<GitTreeNode> GitSidebarApp::findChildDir(const Ref<GitTreeNode>& node, const StringRef& name) {
    // The map holds plain pointers, and the counted reference is made on the way out. The nodes
    // stay alive through the children list of the folder they are in.
    auto found = node->folderByName.find(name->toStdString());
    return found == node->folderByName.end() ? nullptr : Ref<GitTreeNode>(found->second);
}

// Walks each path from the root and makes the folders it lacks. "src/b.cpp" followed by
// "src/ui/a.cpp" gives one folder "src" with the file "b.cpp" and the folder "ui" in it. The root
// has an empty name and gets no row.
Ref<GitTreeNode> GitSidebarApp::buildTree(const EntryList& entries) {
    VX_FRAME();
    auto root = make<GitTreeNode>(String::empty(), String::empty(), true, nullptr);
    std::string accumulated;
    for (int32_t i = 0; i < entries.getSize(); i++) {
        const Ref<GitStatusEntry>& entry = entries.get(i);
        // The segments are the parts between "/" (empty parts dropped), read in place.
        std::string_view p = entry->path->view();
        Ref<GitTreeNode> current = root;
        accumulated.clear();
        size_t start = 0;
        while (start < p.size()) {
            size_t end = p.find('/', start);
            if (end == std::string_view::npos) end = p.size();
            if (end == start) {
                start = end + 1;
                continue;
            }
            std::string_view part = p.substr(start, end - start);
            // Skips a run of slashes before deciding whether this is the last part. For "build/"
            // nothing follows the slash, so "build" becomes the leaf that carries the entry, not a
            // folder with nothing in it.
            size_t next = end;
            while (next < p.size() && p[next] == '/') next++;
            bool last = next >= p.size();
            if (!accumulated.empty()) accumulated += '/';
            accumulated += part;
            if (last) {
                // A path written the plain way is its own accumulated path: no new text.
                StringRef nodePath = accumulated.size() == p.size() ? entry->path : sidebarText(accumulated);
                current->children->add(make<GitTreeNode>(sidebarText(part), nodePath, false, entry));
                break;
            }
            auto found = current->folderByName.find(std::string(part));
            GitTreeNode* dir = found == current->folderByName.end() ? nullptr : found->second;
            if (!dir) {
                auto made = make<GitTreeNode>(sidebarText(part), sidebarText(accumulated), true, nullptr);
                // The list owns the new node and the map merely finds it by name, so a folder has
                // to be put in both. Without the map entry the next path under it would make a
                // second folder of the same name.
                current->children->add(made);
                current->folderByName.emplace(std::string(part), made.get());
                dir = made.get();
            }
            current = Ref<GitTreeNode>(dir);
            start = next;
        }
    }
    return root;
}

// Joins chains of folders that hold nothing but one folder, from the bottom up. For "a/b/c/x.txt",
// "b" first becomes "b/c" and then "a" becomes "a/b/c", one row with the file below it. A folder
// whose single child is a file stays as it is.
void GitSidebarApp::compact(const Ref<GitTreeNode>& node) {
    VX_FRAME();
    for (int32_t i = 0; i < node->children->getSize(); i++) compact(node->children->get(i));
    while (node->isDir && node->children->getSize() == 1 && node->children->get(0)->isDir) {
        // The counted reference is needed: replacing node->children below drops the list that held
        // the child, while its members are still being read.
        Ref<GitTreeNode> child = node->children->get(0);
        node->name = String::concat({node->name.get(), VX_STR("/").get(), child->name.get()});
        // The path moves with the name, so staging or ignoring the joined row acts on the
        // innermost folder, the one whose contents are listed below it. The map goes along with
        // the children so that both describe the same folder.
        node->path = child->path;
        node->children = child->children;
        node->folderByName = child->folderByName;
    }
}

StringRef GitSidebarApp::indent(int32_t depth) {
    if (depth <= 0) return String::empty();
    return sidebarText(std::string(static_cast<size_t>(depth) * 2, ' '));
}

// --- Looks and labels -------------------------------------------------------------------------

void GitSidebarApp::applyHoverStyle(const Ref<Label>& label) {
    label->hoverBackgroundPen = selectionPen;
    label->hoverTextColor = hoverTextColor;
    label->primaryButtonColor = hoverButtonColor;
    label->secondaryButtonColor = hoverButtonColor;
    label->buttonPadding = 3.0;
    label->uniformButtons = true;
}

// The pen matters only for the text that stands in when the icon is not available.
void GitSidebarApp::setPlus(const Ref<Label>& label, uint8_t pen) {
    Ref<Vx::Uix::Bitmap> icon = IconSet::plusWhite();
    if (icon) {
        label->trailingBitmap = icon;
    } else {
        label->trailingText = VX_STR("+");
        label->trailingTextPen = pen;
    }
}

void GitSidebarApp::setMinus(const Ref<Label>& label, uint8_t pen) {
    Ref<Vx::Uix::Bitmap> icon = IconSet::minus();
    if (icon) {
        label->secondaryTrailingBitmap = icon;
    } else {
        label->secondaryTrailingText = VX_STR("-");
        label->secondaryTrailingTextPen = pen;
    }
}

// What is passed as pattern is still a plain path: gitIgnoreAndOpenAndRefresh does the escaping.
// The glyph takes the label's second button, the one setMinus uses as well, so a row can offer
// ignoring or discarding but not both.
void GitSidebarApp::setIgnoreGlyph(const Ref<Label>& label, const StringRef& pattern) {
    label->secondaryTrailingText = VX_STR("I");
    label->secondaryTooltip = VX_STR("Add to .gitignore");
    label->secondaryTrailingTextPen = ignoreGlyphPen;
    label->secondaryTrailingTextColor = ignoreGlyphColor;
    // The side bar owns these views, so they hold it by a plain link.
    GitSidebarApp* self = this;
    label->onSecondaryButtonClick = [self, pattern](const Ref<Label>&) {
        self->gitIgnoreAndOpenAndRefresh(pattern);
        return true;
    };
}

// A missing kind, or one not named here, counts as modified.
StringRef GitSidebarApp::badgeForKind(const StringRef& kind) {
    if (kind) {
        if (kind->equals(VX_STR("deleted").get())) return VX_STR("D");
        if (kind->equals(VX_STR("renamed").get())) return VX_STR("R");
        if (kind->equals(VX_STR("new file").get())) return VX_STR("A");
    }
    return VX_STR("M");
}

// Cuts after the last "/" or ":": "/w/proj" gives "proj". A path that ends in one of them, such as
// "/w/proj/", comes back whole, since nothing would be left to show.
StringRef GitSidebarApp::baseName(const StringRef& path) {
    if (!path) return String::empty();
    std::string_view p = path->view();
    size_t cut = p.find_last_of("/:");
    if (cut == std::string_view::npos || cut + 1 == p.size()) return path;
    return sidebarText(p.substr(cut + 1));
}

StringRef GitSidebarApp::repoDisplay(const StringRef& repo) const {
    // Relative to the workspace only where the workspace holds it: /w never holds /wx/y.
    std::string_view rest;
    // The workspace folder itself leaves rest empty, so it falls through to its own last name, as
    // does a repository outside the workspace.
    if (Vx::IO::File::isWithin(repo->view(), workspaceRoot->view(), &rest) && !rest.empty()) return sidebarText(rest);
    return baseName(repo);
}

bool GitSidebarApp::listContainsStr(const RepoList& list, const StringRef& text) {
    for (int32_t i = 0; i < list.getSize(); i++)
        if (list.get(i)->equals(text.get())) return true;
    return false;
}

// Searches the status last drawn, not git's present state, and gives null before the first one or
// for an unknown path. gitDiscardAndRefresh asks here whether a path is a rename. The counted
// result stays valid when a later status replaces the list.
Ref<GitStatusEntry> GitSidebarApp::entryFor(const StringRef& path) const {
    if (!shownEntries) return nullptr;
    for (int32_t i = 0; i < shownEntries->getSize(); i++)
        if (shownEntries->get(i)->path->equals(path.get())) return shownEntries->get(i);
    return nullptr;
}

}  // namespace RiDir
