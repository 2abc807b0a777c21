// The workspace file operations of RiDir::Program behind the file tree's context menus: the
// file clipboard (a path and a cut flag, separate from the text clipboard), paste into a
// folder, delete after a confirmation, creating a Git repository, and the refresh of the tree
// that other areas call after they changed files.
//
// Nothing is ever replaced. A paste goes to the entry's own name in the folder or, when that
// is taken, to the first free copy name ("a.txt copy", "a.txt copy 2" ...); the copy itself
// creates its entries exclusively and a move renames exclusively, so an entry that appears
// between the look and the act is not overwritten either: the paste fails instead. A folder
// is never pasted into itself, by its path or through a link that leads into it.
//
// Every problem ends in one alert; no operation raises to the menu that called it. All of it
// runs on the main thread except git, which runs on the git worker and comes back through the
// task scheduler's main-thread queue.
#include <utility>

#include "foundation/io/File.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/apps/IdeTasks.h"
#include "ide/git/GitHelper.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::IO::File;
using Vx::Lang::String;

namespace {

using StringRef = Program::StringRef;

// The last copy name tried ("name copy 99").
constexpr int32_t lastCopyNumber = 99;

// Anything at the path, a dangling link included: a copy must not be made over one either.
bool entryExists(const StringRef& path) {
    File file(path);
    return file.exists() || file.isSymbolicLink();
}

bool isFolderEntry(const StringRef& path) {
    try {
        File file(path);
        return file.exists() && file.isDirectory();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

void emptyClipboard() {
    Program::clipboardPath = String::empty();
    Program::clipboardIsCut = false;
}

// The last resort of an operation that must not raise: the failure's text in an alert.
void reportUnexpected(Vx::Raised<Vx::Lang::Exception>& raised) {
    try {
        const StringRef& message = raised.message();
        Program::showAlert(Vx::Lang::String::isNullOrEmpty(message) ? VX_STR("The file operation failed.") : message);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // Not even an alert can be shown; the menu must still not see the failure.
    }
}

StringRef workspaceFolder() {
    Ref<Settings> settings = Settings::current;
    return settings && settings->workspaceFolder ? settings->workspaceFolder : String::empty();
}

// Whether pasting the folder source into folder would copy it into itself, by the path as
// written or through links: the real paths decide, so a link inside the source that leads
// back to it is no way round. A source that is itself a link is copied as a link, which
// cannot recurse.
bool pastesIntoItself(const StringRef& folder, const StringRef& source) {
    if (Program::isInsideFolder(folder, source)) return true;
    if (File(source).isSymbolicLink()) return false;
    return Program::isInsideFolder(Vx::Lang::Process::canonicalPath(folder),
                                   Vx::Lang::Process::canonicalPath(source));
}

bool copyEntry(const StringRef& source, const StringRef& destination, bool folder) {
    try {
        File file(source);
        return folder ? file.copyRecursiveNoReplace(destination) : file.copyNoReplace(destination);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

bool removeEntry(const StringRef& path, bool folder) {
    try {
        File file(path);
        return folder ? file.deleteRecursive() : file.deleteFile();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

bool moveEntry(const StringRef& source, const StringRef& destination) {
    try {
        return File(source).moveNoReplace(destination);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

void refreshTreeAt(const Ref<FolderTreeView>& tree, const StringRef& folder) {
    if (tree && !Vx::Lang::String::isNullOrEmpty(folder)) tree->refreshAtPath(folder);
}

void showGitInitResult(const StringRef& folder, const Ref<FolderTreeView>& tree, bool created,
                       const StringRef& output) {
    VX_FRAME();
    StringRef where = Program::describeFolder(folder);
    if (created) {
        Program::showAlert(VX_STR("Created a git repository in ") + where + ".");
        if (tree) tree->refreshAtPath(folder);
        Program::followWorkspaceInSideBars();
        return;
    }
    StringRef detail = output ? output->trim() : String::empty();
    StringRef message = VX_STR("Could not create a git repository in ") + where + ".";
    if (!detail->isEmpty()) message = message + "\n\n" + detail;
    Program::showAlert(message);
}

// On the git worker: git gets an argument vector, no shell, and "--" ends its options, so
// the folder reaches it as one literal path whatever characters it holds. Whether a ".git"
// folder now exists decides, not git's exit status. The tree only passes through, on to the
// main thread, so that the worker never holds a view.
void runGitInit(const StringRef& git, const StringRef& folder, Ref<FolderTreeView> tree) {
    StringRef output = String::empty();
    try {
        auto argv = Vx::Lang::Array<StringRef>::create(4);
        argv->set(0, git);
        argv->set(1, VX_STR("init"));
        argv->set(2, VX_STR("--"));
        argv->set(3, folder);
        // As every run of the IDE's git: no prompt, a time limit, a PATH of trusted places.
        Ref<Vx::Lang::ProgramRun> run = GitHelper::prepareRun(argv, folder, GitHelper::localTimeoutMillis);
        run->run();
        output = run->outputText();
    } catch (Vx::Raised<Vx::Lang::Exception>& raised) {
        if (raised.message()) output = raised.message();
    }
    bool created = false;
    try {
        created = FolderTreeView::isRepoFolder(folder);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        created = false;
    }
    // An escape from a main-thread task would end the main loop, so it ends as an alert too.
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                           [folder, tree = std::move(tree), created, output]() {
                                               try {
                                                   showGitInitResult(folder, tree, created, output);
                                               } catch (Vx::Raised<Vx::Lang::Exception>& raised) {
                                                   reportUnexpected(raised);
                                               }
                                           });
}

}  // namespace

void Program::copyToClipboard(const StringRef& path, bool cut) {
    if (Vx::Lang::String::isNullOrEmpty(path)) return;
    clipboardPath = path;
    clipboardIsCut = cut;
}

bool Program::clipboardHasEntry() { return !Vx::Lang::String::isNullOrEmpty(clipboardPath); }

Program::StringRef Program::pasteLabel() {
    if (!clipboardHasEntry()) return VX_STR("Paste");
    StringRef name = File(clipboardPath).getName();
    return (clipboardIsCut ? VX_STR("Move '") : VX_STR("Paste '")) + name + "' here";
}

bool Program::isInsideFolder(const StringRef& folder, const StringRef& source) {
    return folder && source && File::isWithin(folder->view(), source->view());
}

Program::StringRef Program::freeCopyName(const StringRef& folder, const StringRef& name) {
    VX_FRAME();
    StringRef base = (name ? name : String::empty()) + " copy";
    for (int32_t n = 1; n <= lastCopyNumber; n++) {
        StringRef candidate = n == 1 ? base : base + " " + String::fromUtf8(std::to_string(n));
        StringRef path = FolderTreeView::childPath(folder, candidate);
        if (!entryExists(path)) return path;
    }
    return nullptr;
}

void Program::pasteInto(const StringRef& folder, const Ref<FolderTreeView>& tree) {
    VX_FRAME();
    try {
        if (!clipboardHasEntry() || Vx::Lang::String::isNullOrEmpty(folder)) return;
        StringRef source = clipboardPath;
        bool cut = clipboardIsCut;
        if (!File(source).exists()) {
            showAlert(VX_STR("'") + source + "' is not there any more.");
            emptyClipboard();
            return;
        }
        StringRef name = File(source).getName();
        bool folderSource = isFolderEntry(source);
        if (folderSource && pastesIntoItself(folder, source)) {
            showAlert(VX_STR("'") + name + "' cannot be pasted into itself or into a folder inside it.");
            return;
        }
        StringRef destination = FolderTreeView::childPath(folder, name);
        if (destination->equals(source.get())) {
            // Moving an entry to where it is changes nothing.
            if (cut) return;
            destination = freeCopyName(folder, name);
        } else if (entryExists(destination)) {
            destination = freeCopyName(folder, name);
        }
        // Every copy name up to the last number is taken: nothing is replaced, so no paste.
        if (!destination) {
            showAlert(VX_STR("Could not copy '") + name + "' here.");
            return;
        }
        // A move is one exclusive rename where the file system allows it; across file systems
        // (or where the rename fails otherwise) it is a copy followed by removing the source.
        bool moved = cut && moveEntry(source, destination);
        if (!moved) {
            if (!copyEntry(source, destination, folderSource)) {
                showAlert(VX_STR("Could not copy '") + name + "' here.");
                return;
            }
            if (cut && !removeEntry(source, folderSource))
                showAlert(VX_STR("Copied '") + name + "' here, but could not remove the original at " + source +
                          ".");
        }
        if (cut) {
            refreshTreeAt(tree, FolderTreeView::parentPathOf(source));
            emptyClipboard();
            // Tabs of the moved entry follow it, also when the original could not be removed:
            // the next save belongs in the copy the user moved, not in the leftover.
            if (tree && tree->onEntryRenamed) {
                FolderTreeView::RenameCallback moved = tree->onEntryRenamed;
                moved(source, destination);
            }
        }
        if (tree) tree->refreshAtPath(folder);
    } catch (Vx::Raised<Vx::Lang::Exception>& raised) {
        reportUnexpected(raised);
    }
}

void Program::confirmDeleteEntry(const StringRef& path, const Ref<FolderTreeView>& tree) {
    VX_FRAME();
    try {
        if (Vx::Lang::String::isNullOrEmpty(path) || !tree) return;
        if (!entryExists(path)) {
            showAlert(VX_STR("'") + path + "' is not there any more.");
            tree->refreshAtPath(FolderTreeView::parentPathOf(path));
            return;
        }
        StringRef name = File(path).getName();
        bool isFolder = isFolderEntry(path);
        StringRef question = isFolder ? VX_STR("Delete the folder '") + name + "' and everything inside it?"
                                      : VX_STR("Delete the file '") + name + "'?";
        StringRef target = path;
        Ref<FolderTreeView> shown = tree;
        showConfirm(VX_STR("Delete"), question + "\n\nThis cannot be undone.", VX_STR("Delete"), VX_STR("Cancel"),
                    [target, isFolder, shown]() {
                        deleteEntryNow(target, isFolder, shown);
                        return true;
                    },
                    []() { return true; });
    } catch (Vx::Raised<Vx::Lang::Exception>& raised) {
        reportUnexpected(raised);
    }
}

void Program::deleteEntryNow(const StringRef& path, bool isFolder, const Ref<FolderTreeView>& tree) {
    VX_FRAME();
    try {
        if (Vx::Lang::String::isNullOrEmpty(path)) return;
        bool removed = removeEntry(path, isFolder);
        if (tree) tree->refreshAtPath(FolderTreeView::parentPathOf(path));
        // Also after a failure: a folder may have lost some of its files.
        if (tree && tree->onEntryDeleted) {
            FolderTreeView::PathCallback deleted = tree->onEntryDeleted;
            deleted(path);
        }
        if (!removed)
            showAlert(VX_STR("Could not delete '") + File(path).getName() +
                      "'. It may be open, read-only, or in use.");
        if (clipboardPath && clipboardPath->equals(path.get())) emptyClipboard();
    } catch (Vx::Raised<Vx::Lang::Exception>& raised) {
        reportUnexpected(raised);
    }
}

Program::StringRef Program::describeFolder(const StringRef& folder) {
    if (Vx::Lang::String::isNullOrEmpty(folder)) return VX_STR("the workspace root");
    StringRef workspace = workspaceFolder();
    if (!workspace->isEmpty() && folder->equals(workspace.get())) return VX_STR("the workspace root");
    return folder;
}

void Program::createGitRepoAt(const StringRef& folder, const Ref<FolderTreeView>& tree) {
    VX_FRAME();
    try {
        StringRef target = folder ? folder : String::empty();
        if (target->isEmpty()) target = workspaceFolder();
        if (target->isEmpty()) {
            showAlert(VX_STR("No folder to create a repository in -- open a workspace first."));
            return;
        }
        if (!GitHelper::isConfigured()) {
            showAlert(VX_STR("No git executable is configured.\n\n"
                             "Set one under Settings > Git, or install the vx-git extension."));
            return;
        }
        // Found here, on the main thread, so the worker never looks at the settings: by the path
        // that no agent may have written, or refused with the reason.
        StringRef git;
        try {
            git = GitHelper::gitProgram(target);
        } catch (Vx::Raised<Vx::Lang::Exception>& refused) {
            showAlert(VX_STR("Could not create a git repository in ") + describeFolder(target) + ".\n\n" + refused.message());
            return;
        }
        Ref<FolderTreeView> shown = tree;
        Vx::Threading::TaskScheduler::schedule(IdeTasks::GIT, [git, target, shown]() mutable {
            runGitInit(git, target, std::move(shown));
        });
    } catch (Vx::Raised<Vx::Lang::Exception>& raised) {
        reportUnexpected(raised);
    }
}

void Program::refreshWorkspaceTree() {
    VX_FRAME();
    Ref<FolderTreeView> tree = folderTree;
    StringRef workspace = workspaceFolder();
    if (!tree || workspace->isEmpty()) return;
    tree->refreshAtPath(workspace);
    followWorkspaceInSideBars();
    if (Vx::Uix::Window* window = tree->getWindow()) {
        window->layout();
        window->requestFullRepaint();
    }
}

}  // namespace RiDir
