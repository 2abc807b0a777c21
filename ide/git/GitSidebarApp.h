// RiDir::GitSidebarApp: the "Git" side bar: the repository drop-down, the header with the
// repository path, Pull, Push and More, the changed files in the Staged, Unstaged and Untracked
// trees and, when something is staged, the commit area.
//
// The status is read on the git worker and applied on the main thread by a GitStatusApplier;
// a result of an older refresh (refreshGen) is dropped. Every refresh and applied result
// rebuilds the rows; the commit message field is the one view kept: while a refresh shows
// "(loading...)" (or a status without staged changes) it is put aside with the message typed so
// far, and it comes back with the next commit area, with the keys when it held them last and
// no other view took them meanwhile (a click on a row's "+" leaves them with nobody; a dialog,
// a failed commit's alert, gives them back). Another repository starts with an empty message. A section's tree is sorted once (O(n log n)) and its rows are made only where
// they are seen (GitTreeRows), so a repository with tens of thousands of untracked files shows
// at once. Actions (GitSidebarActions.cpp): pull and push on the worker with the outcome in an
// alert when git reports a failure or the run was stopped at its time limit; staging,
// discarding, ignoring and committing run git on the main thread and end with a refresh. A
// repository that reaches outside the workspace (a `.git` link or file, a folder link, or a
// link or alternates in its git folder, that leads out of it: GitFolderGrants) shows where it
// leads; until the user allowed it there, the side bar shows only that and an "Allow..."
// question, and reads and changes nothing in it. A git program the user set by a path where the
// agent may write is shown the same way: the side bar runs it only after an "Allow...", for this
// run of the IDE.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "ide/apps/App.h"
#include "ide/git/GitOperation.h"
#include "ide/git/GitStatusEntry.h"
#include "ide/git/GitTreeRows.h"
#include "toolkit/graphics/Font.h"

namespace Vx::Uix {
class Button;
class Label;
class ScrollView;
class TextField;
class VStack;
class Window;
}  // namespace Vx::Uix

namespace RiDir {

// One node of a section's tree: a folder (a path segment, or several joined by "/" after
// compaction) or a file with its status entry.
class GitTreeNode : public Vx::Lang::Object {
    VX_OBJECT(GitTreeNode, "RiDir.GitTreeNode", Vx::Lang::Object)
public:
    GitTreeNode(Vx::Ref<Vx::Lang::String> name, Vx::Ref<Vx::Lang::String> path, bool isDir,
                Vx::Ref<GitStatusEntry> entry);

    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> path;
    bool isDir;
    Vx::Ref<GitStatusEntry> entry;
    // In the order added; a file's list is one shared empty list that nothing adds to.
    Vx::Ref<Vx::Collections::List<Vx::Ref<GitTreeNode>>> children;
    // The folder children by name, so that building is linear in the number of entries.
    std::unordered_map<std::string, GitTreeNode*> folderByName;
};

class GitSidebarApp : public App {
    VX_OBJECT(GitSidebarApp, "RiDir.GitSidebarApp", App)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using RepoList = Vx::Collections::List<StringRef>;
    using EntryList = Vx::Collections::List<Vx::Ref<GitStatusEntry>>;
    using PathAction = Vx::Lang::Function<bool(const StringRef&)>;
    using DiffAction = Vx::Lang::Function<bool(const StringRef&, const StringRef&)>;

    static constexpr int32_t STAGED = 0;
    static constexpr int32_t UNSTAGED = 1;
    static constexpr int32_t UNTRACKED = 2;

    GitSidebarApp();

    void setRepoPath(const StringRef& path);
    const StringRef& getRepoPath() const noexcept { return repoPath; }
    void setRepos(const Vx::Ref<RepoList>& repos, const StringRef& workspaceRoot);
    void refresh();
    int32_t getRefreshGen() const noexcept { return refreshGen; }
    // `failure`: git's words when it could not tell the status (null when it could);
    // `operation`: what the repository has in progress.
    void applyStatusResult(const Vx::Ref<EntryList>& entries, int32_t generation,
                           const StringRef& failure = nullptr, const GitOperation& operation = {});
    void renderEmpty();
    StringRef fullPath(const StringRef& relPath) const;
    void openTrackedDiff(const StringRef& relArgument);
    void openUntracked(const StringRef& relPath);

    // View builders.
    void rebuildChrome();
    void appendRepoDropdown();
    void appendHeader(const StringRef& text);
    void appendActionRow();
    void renderStatusEntries(const Vx::Ref<EntryList>& entries, const StringRef& failure = nullptr);
    // In place of the sections when git could not tell the status: a tree that git could not
    // read is not clean, so the side bar says that git failed and what it said.
    void appendStatusFailure(const StringRef& failure);
    // Above the sections: a rebase, cherry-pick, revert or merge the repository has in
    // progress, and the lines its todo list still holds, which git's --continue would run.
    // The side bar shows them and never continues anything.
    void appendOperation(const GitOperation& operation);
    // For a repository that reaches outside the workspace (GitFolderGrants): where it leads and,
    // until the user allowed it there, the question in place of everything else. False when
    // nothing more may be shown or run.
    bool appendOutsidePlace();
    // Asks whether the side bar may act on the repository where it leads now; a yes is kept.
    void askToAllow();
    // For a git program that the settings name by a path where the agent's tools or commands may
    // write (GitHelper::programPlaceRefusal): that it lies there and, until the user allowed it
    // for this run, an "Allow..." question in place of everything else. False when nothing more
    // may be shown or run.
    bool appendProgramPlace();
    // A notice of a place the side bar may act on only with the user's yes: the text, and while
    // it is not allowed, an "Allow..." button that asks; true when allowed.
    bool appendPermission(const std::string& text, bool allowed, void (GitSidebarApp::*ask)());
    void askToRunProgram();
    void appendPlain(const StringRef& text);
    void appendSection(const StringRef& title, bool withSeparator);
    void renderFileTree(const Vx::Ref<EntryList>& entries, int32_t section);
    void appendCommitUi(bool withSeparator);
    void relayout();
    // After a status without a commit area: the field aside no longer holds the keys.
    void releaseHiddenField();
    void applyRowFont();
    // Makes the row views of every section's tree for the part of the scroll view in sight.
    void showVisibleRows();

    // The trees.
    static void sortByPath(EntryList& entries);
    static bool strLess(const StringRef& a, const StringRef& b);
    static Vx::Ref<GitTreeNode> buildTree(const EntryList& entries);
    static Vx::Ref<Vx::Collections::List<StringRef>> splitPath(const StringRef& path);
    static Vx::Ref<GitTreeNode> findChildDir(const Vx::Ref<GitTreeNode>& node, const StringRef& name);
    static void compact(const Vx::Ref<GitTreeNode>& node);
    static StringRef indent(int32_t depth);
    // The rows of a node and its subtree, in order (renderNode's walk).
    static void renderNode(const Vx::Ref<GitTreeNode>& node, int32_t depth, int32_t section,
                           bool withFolderAction, std::vector<GitTreeRows::Row>& rows);
    // The label of one tree row.
    Vx::Ref<Vx::Uix::Label> makeTreeRow(const GitTreeRows::Row& row);

    // Row looks.
    void applyHoverStyle(const Vx::Ref<Vx::Uix::Label>& label);
    void setPlus(const Vx::Ref<Vx::Uix::Label>& label, uint8_t pen);
    void setMinus(const Vx::Ref<Vx::Uix::Label>& label, uint8_t pen);
    void setIgnoreGlyph(const Vx::Ref<Vx::Uix::Label>& label, const StringRef& pattern);
    static StringRef badgeForKind(const StringRef& kind);
    StringRef repoDisplay(const StringRef& repo) const;
    static StringRef baseName(const StringRef& path);
    Vx::Ref<Vx::Uix::Button> makeActionButton(const StringRef& text, Vx::Lang::Function<bool()> action);
    static bool listContainsStr(const RepoList& list, const StringRef& text);

    // Actions (GitSidebarActions.cpp).
    void gitPullAndRefresh();
    void gitPushAndRefresh();
    void runGitAndRefresh(const StringRef& verb);
    // The main-thread end of a pull or push.
    void finishRemote(const StringRef& output, const StringRef& verb, bool failed);
    void openMoreMenu();
    void gitAddAndRefresh(const StringRef& path);
    void confirmDiscard(const StringRef& path);
    void gitDiscardAndRefresh(const StringRef& path);
    void gitIgnoreAndOpenAndRefresh(const StringRef& path);
    void gitCommitAndRefresh();
    // The ignore-file line that matches exactly the repository-relative path (a folder path
    // ends in "/"): anchored, and with git's pattern characters escaped; null for a name with a
    // line feed, which no ignore line can name alone.
    static StringRef ignorePattern(const StringRef& path);
    // The entry shown for a path, for renames and copies (null when none is known).
    Vx::Ref<GitStatusEntry> entryFor(const StringRef& path) const;

    StringRef repoPath;
    Vx::Uix::Window* window = nullptr;
    int32_t refreshGen = 0;
    Vx::Ref<Vx::Uix::VStack> body;
    Vx::Ref<Vx::Uix::ScrollView> bodyScroll;
    Vx::Ref<Vx::Uix::TextField> commitMessageField;
    uint8_t bgPen = 0;
    uint8_t textPen = 1;
    uint8_t sectionPen = 1;
    uint8_t headerPen = 1;
    uint8_t untrackedPen = 1;
    uint8_t folderPen = 1;
    Vx::Ref<Vx::Uix::Font> rowFont;
    Vx::Ref<RepoList> repos;
    StringRef workspaceRoot;
    Vx::Ref<Vx::Uix::Font> dropDownFont;
    int32_t popupLayer = 200;
    uint8_t untrackedBadgePen = 1;
    uint8_t trackedBadgePen = 1;
    uint8_t accentPen = 1;
    uint8_t ignoreGlyphPen = 1;
    uint32_t ignoreGlyphColor = 0xFFFFFFFF;
    uint32_t hoverTextColor = 0xFFFFFFFF;
    uint32_t hoverButtonColor = 0xFF4FB3A9;
    uint8_t minusPen = 1;
    PathAction onOpenFile;
    DiffAction onOpenDiff;
    PathAction onShowLog;
    uint8_t selectionPen = 0;
    uint8_t borderPen = 0;

    // The trees of the current view, the entries they show and the operation in progress.
    std::vector<Vx::Ref<GitTreeRows>> treeRows;
    Vx::Ref<EntryList> shownEntries;
    GitOperation shownOperation;
    // The commit message field, kept across rebuilds (commitMessageField is it while shown).
    Vx::Ref<Vx::Uix::TextField> messageField;
    // Whether the keys go back to the field when it is shown again: it held them last and no
    // other view took them since (a click on a row's "+" leaves them with nobody; a dialog
    // gives them back).
    bool messageFocus = false;
    // The window whose focus changes are followed for that.
    Vx::Uix::Window* focusFollowed = nullptr;
    void followFocus();
};

// The main-thread task that hands a finished status read to the side bar.
class GitStatusApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(GitStatusApplier, "RiDir.GitStatusApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    GitStatusApplier(Vx::Ref<GitSidebarApp> sidebar, Vx::Ref<GitSidebarApp::EntryList> entries, int32_t generation,
                     Vx::Ref<Vx::Lang::String> failure = nullptr, GitOperation operation = {})
        : sidebar(std::move(sidebar)), entries(std::move(entries)), generation(generation),
          failure(std::move(failure)), operation(std::move(operation)) {}
    void run() override;

    Vx::Ref<GitSidebarApp> sidebar;
    Vx::Ref<GitSidebarApp::EntryList> entries;
    int32_t generation;
    Vx::Ref<Vx::Lang::String> failure;
    GitOperation operation;
};

}  // namespace RiDir
