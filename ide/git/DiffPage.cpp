// The diff page: the tab "name [diff]" that compares a file's HEAD text with its working copy,
// and the Git side bar's log action.
//
// Both texts are read as bytes and decoded the way an editor tab decodes a file
// (TextFileFormat), so the two sides compare like for like and a save of the working side
// writes the file back in the format it was read in. Both sides keep a tab's bounds: a side
// that looks binary or is larger than a tab holds is not read (of the committed version, git
// tells the size first and gives its first bytes alone), and its column header says why. A
// working file that is gone or cannot be read is shown as such, with the HEAD lines as
// removed, and cannot be edited or saved.
#include <algorithm>
#include <optional>
#include <string>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/process/Process.h"
#include "ide/cli/CliApp.h"
#include "ide/editing/Saving.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/git/DiffView.h"
#include "ide/git/GitHelper.h"
#include "ide/git/LineDiff.h"
#include "ide/git/RepositoryTurns.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using StringRef = Program::StringRef;

namespace {

uint8_t diffPen(AppPen logical) { return Pens::resolvePen(logical); }

// The committed side of a diff: its text, or why it is not shown.
struct HeadSide {
    StringRef text = String::empty();
    StringRef refusal;
};

// The committed version of relPath, with the bounds of a file opened in a tab: its size is
// asked first, so a version larger than a tab holds is refused with its size before a byte of
// it is read; then its first bytes, so a binary one is refused having read no more; then the
// rest, never more than the size told, decoded as a file on disk is.
HeadSide readHead(const StringRef& repoPath, const StringRef& relPath, bool& found) {
    HeadSide side;
    int64_t size = 0;
    found = GitHelper::headSize(repoPath, relPath, size);
    if (!found || size == 0) return side;
    if (size > TextFileFormat::maxFileBytes) {
        side.refusal = TextFileFormat::tooLargeReason(size);
        return side;
    }
    std::string bytes;
    bool whole = false;
    const int64_t head = std::min<int64_t>(size, TextFileFormat::defaultHeadBytes);
    if (!GitHelper::headBytes(repoPath, relPath, bytes, head, &whole)) return side;
    if (TextFileFormat::looksBinary(bytes)) {
        side.refusal = TextFileFormat::binaryReason();
        return side;
    }
    if (!whole && !GitHelper::headBytes(repoPath, relPath, bytes, size, &whole)) return side;
    if (!whole) {
        // More than git said it holds: HEAD moved meanwhile.
        side.refusal = VX_STR("it changed while it was read");
        return side;
    }
    try {
        TextFileFormat::decode(*Vx::Lang::Array<uint8_t>::copyOf(bytes), side.text);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        side.text = String::empty();
        side.refusal = e.message();
    }
    return side;
}

StringRef diffTitle(const StringRef& relPath) {
    std::string_view p = relPath->view();
    size_t slash = p.rfind('/');
    StringRef name = slash == std::string_view::npos || slash + 1 == p.size() ? relPath : String::fromUtf8(p.substr(slash + 1));
    return String::concat({name.get(), VX_STR(" [diff]").get()});
}

DiffHeaderView* headerOf(const Ref<Vx::Uix::Panel>& page) {
    auto* stack = static_cast<Vx::Uix::VStack*>(page->getChild().get());
    return static_cast<DiffHeaderView*>(stack->getChildren()->get(0).get());
}

DiffView* viewOf(const Ref<Vx::Uix::Panel>& page) {
    auto* stack = static_cast<Vx::Uix::VStack*>(page->getChild().get());
    return static_cast<DiffView*>(stack->getChildren()->get(1).get());
}

// A diff view with the theme's pens, growing both ways, and no rows yet.
Ref<DiffView> styledDiffView() {
    auto view = make<DiffView>();
    view->textPen = diffPen(AppPen::text);
    view->dividerPen = diffPen(AppPen::border);
    view->backgroundPen = diffPen(AppPen::editorBg);
    view->thumbPen = diffPen(AppPen::muted);
    view->trackPen = diffPen(AppPen::statusBg);
    view->thumbHoverPen = diffPen(AppPen::accent);
    view->lineNumberPen = diffPen(AppPen::muted);
    view->growX = 1;
    view->growY = 1;
    return view;
}

// The committed side of the file, read under the name it had at HEAD: a file that was renamed
// or copied (and so has no HEAD version of its own) compares with the path git's status names
// as its origin. Empty when HEAD has neither.
HeadSide headSideOf(const StringRef& repoPath, const StringRef& relPath) {
    bool found = false;
    HeadSide side = readHead(repoPath, relPath, found);
    if (found) return side;
    Ref<GitHelper::EntryList> entries = GitHelper::status(repoPath);
    for (int32_t i = 0; entries && i < entries->getSize(); i++) {
        const auto& entry = entries->get(i);
        if (entry->origPath && entry->path->equals(relPath.get())) {
            side = readHead(repoPath, entry->origPath, found);
            if (found) return side;
        }
    }
    return HeadSide{};
}

}  // namespace

Ref<DiffView> Program::newDiffView(const StringRef& headText, const StringRef& workText) {
    VX_FRAME();
    Ref<DiffView> view = styledDiffView();
    view->setRows(LineDiff::computeRows(headText, workText));
    return view;
}

Ref<Vx::Uix::Panel> Program::buildDiffPage(const StringRef& headText, const StringRef& workText,
                                           const StringRef& filePath) {
    VX_FRAME();
    // The rows come from setDiffSource alone: the texts are diffed once.
    Ref<DiffView> view = styledDiffView();
    view->editable = true;
    view->filePath = filePath;
    view->caretPen = diffPen(AppPen::accent);
    view->setDiffSource(headText, workText);
    auto header = make<DiffHeaderView>(VX_STR("HEAD"), VX_STR("YOUR CHANGES"));
    header->titlePen = diffPen(AppPen::muted);
    header->backgroundPen = diffPen(AppPen::statusBg);
    header->dividerPen = diffPen(AppPen::border);
    header->growX = 1;
    header->growY = 0;
    auto stack = make<Vx::Uix::VStack>(0.0);
    stack->growX = 1;
    stack->growY = 1;
    stack->addChild(header);
    stack->addChild(view);
    auto page = make<Vx::Uix::Panel>();
    page->backgroundPen = diffPen(AppPen::editorBg);
    page->drawBorder = false;
    page->setPadding(0.0);
    page->growX = 1;
    page->growY = 1;
    page->setChild(stack);
    return page;
}

Vx::Lang::Function<bool(const StringRef&, const StringRef&)> Program::makeOpenDiffAction(
    const Ref<StartupContext>& context) {
    StartupContext* c = context.get();
    return [c](const StringRef& repoPath, const StringRef& relPath) {
        VX_FRAME();
        if (!repoPath || String::isNullOrEmpty(relPath)) return true;
        StringRef full = repoPath->endsWith(VX_STR("/")) || repoPath->endsWith(VX_STR(":"))
                             ? String::concat({repoPath.get(), relPath.get()})
                             : String::concat({repoPath.get(), VX_STR("/").get(), relPath.get()});
        StringRef tabId = String::concat({VX_STR("gitdiff:::").get(), full.get()});
        // The committed side comes from git, which does not run while an agent command that can
        // write the repository runs: the user is told why, rather than shown every line as new.
        std::optional<RepositoryTurns::Git> turn;
        try {
            turn.emplace(repoPath->toStdString());
        } catch (Vx::Raised<Vx::Lang::Exception>& refused) {
            showAlert(refused.message());
            return true;
        }
        try {
            HeadSide head = headSideOf(repoPath, relPath);
            const StringRef& headText = head.text;
            StringRef workText = String::empty();
            Ref<TextFileFormat> format;
            StringRef missing;
            if (!Vx::IO::File(full).exists()) {
                missing = VX_STR("YOUR CHANGES (deleted)");
            } else {
                try {
                    format = TextFileFormat::read(full, workText, TextFileFormat::Binary::Refuse);
                } catch (Vx::Raised<Vx::Lang::Exception>& e) {
                    missing = String::concat({VX_STR("YOUR CHANGES (cannot be read: ").get(), e.message().get(),
                                              VX_STR(")").get()});
                    workText = String::empty();
                }
            }
            Ref<Vx::Uix::Panel> page = buildDiffPage(headText, workText, full);
            DiffView* view = viewOf(page);
            view->format = format;
            if (missing) {
                // Nothing on disk to edit: the working side is an empty column, not a new file.
                view->editable = false;
                view->filePath = nullptr;
                view->workLines->clear();
                view->workLineCr.clear();
                view->recompute();
                headerOf(page)->rightTitle = missing;
            }
            // A committed version that is not shown says why, as a working file does.
            if (head.refusal)
                headerOf(page)->leftTitle =
                    String::concat({VX_STR("HEAD (cannot be read: ").get(), head.refusal.get(), VX_STR(")").get()});
            // Unsaved edits mark the tab, so that closing it or quitting asks first.
            view->onModified = [c, tabId](bool modified) {
                if (c->tabBar) c->tabBar->setDirty(tabId, modified);
            };
            // Ctrl+S saves as File > Save does: the file on disk is looked at first.
            view->onSaveKey = [c, tabId]() { Saving::saveTab(c, tabId, nullptr); };
            c->pagesByTab->set(tabId, page);
            c->tabBar->openTab(tabId, diffTitle(relPath));
            if (c->mainWindow) {
                c->mainWindow->layout();
                if (view->editable) c->mainWindow->setKeyboardFocus(view);
                c->mainWindow->requestFullRepaint();
            }
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            Vx::Lang::LogLine::print(String::concat({VX_STR("[git] diff build failed: ").get(), e.message().get()}));
        }
        return true;
    };
}

bool Program::isDiffTab(const StringRef& id) { return id && id->startsWith(VX_STR("gitdiff:::")); }

Ref<DiffView> Program::diffViewOf(StartupContext* c, const StringRef& id) {
    if (!isDiffTab(id) || !c->pagesByTab || !c->pagesByTab->containsKey(id)) return nullptr;
    Ref<Vx::Uix::View> page = c->pagesByTab->get(id);
    if (!page->isInstanceOf(Vx::Uix::Panel::vxStaticClass())) return nullptr;
    return Ref<DiffView>(viewOf(Ref<Vx::Uix::Panel>(static_cast<Vx::Uix::Panel*>(page.get()))));
}

Vx::Lang::Function<bool(const StringRef&)> Program::makeShowLogAction(const Ref<StartupContext>& context) {
    StartupContext* c = context.get();
    return [c](const StringRef& repoDir) {
        VX_FRAME();
        if (String::isNullOrEmpty(repoDir)) return true;
        // The terminal runs a shell line: the program and its safety options go in as quoted
        // words, so the log runs nothing the repository's configuration names either.
        Ref<String> gitBin;
        if (GitHelper::isConfigured()) {
            try {
                gitBin = GitHelper::shellLinePrefix(repoDir);
            } catch (Vx::Raised<Vx::Lang::Exception>& refused) {
                showAlert(refused.message());
                return true;
            }
        }
        showGitLog(repoDir, gitBin, c->mainWindow, c->leftSlot, c->rightSlot, c->topSlot, c->bottomSlot, c->appBar);
        return true;
    };
}

}  // namespace RiDir
