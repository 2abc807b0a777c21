/*
 * Sends close and quit requests through the tab bar's unsaved marks: with nothing unsaved the tab
 * or window closes at once, otherwise Saving holds a question whose button callbacks carry the
 * work on. closeTab and quit return once the question is handed over, so their true does not mean
 * that anything was closed. One question at a time is shared by both, through
 * Saving::questionOpen.
 */
#include "ide/editing/UnsavedWork.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/chat/ChatAgentRound.h"
#include "ide/editing/Saving.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/dialogs/ModalDialog.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

void closeWindow(StartupContext* c) {
    // An agent round still at work is cancelled first, as its Cancel button would, and what it
    // runs has ended before the window goes: nothing it started writes on after the Quit.
    ChatAgentRound::stopAll();
    if (c->mainWindow) c->mainWindow->close();
}

}  // namespace

void UnsavedWork::install(StartupContext* c) {
    VX_FRAME();
    c->quitAction = [c]() { return quit(c); };
    if (c->tabBar) c->tabBar->onTabCloseRequested = [c](const StringRef& id) { closeTab(c, id); };
    if (c->mainWindow) c->mainWindow->onCloseRequested = [c]() { quit(c); };
}

// Without a tab bar the list is empty, which quit takes as nothing to save and closes the window
// at once.
Ref<UnsavedWork::IdList> UnsavedWork::unsavedTabs(StartupContext* c) {
    auto ids = Vx::make<IdList>();
    if (!c->tabBar) return ids;
    for (const auto& tab : *c->tabBar->tabs)
        if (tab->dirty) ids->add(tab->id);
    return ids;
}

bool UnsavedWork::closeTab(StartupContext* c, const StringRef& argument) {
    VX_FRAME();
    // Own reference, so the id stays alive even if the caller's string goes away with the tab.
    Ref<String> id = argument;
    if (!c->tabBar || c->tabBar->indexOf(id) < 0) return true;
    if (!c->tabBar->isDirty(id)) {
        c->tabBar->closeTab(id);
        return true;
    }
    // Comes after the unsaved check, so a tab without changes still closes while a question is
    // open.
    if (Saving::questionOpen()) return true;
    Ref<String> name = c->tabBar->findTab(id)->title;
    Ref<String> question = String::concat(
        {VX_STR("'").get(), name.get(), VX_STR("' has unsaved changes. Save them before the tab closes?").get()});
    Saving::holdQuestion(Program::showSaveQuestion(
        VX_STR("Unsaved changes"), question,
        [c, id]() {
            Saving::saveTab(c, id, [c, id](bool written) {
                if (written && c->tabBar) c->tabBar->closeTab(id);
            });
            return true;
        },
        [c, id]() {
            if (c->tabBar) c->tabBar->closeTab(id);
            return true;
        },
        []() { return true; }));
    return true;
}

bool UnsavedWork::quit(StartupContext* c) {
    VX_FRAME();
    Ref<IdList> ids = unsavedTabs(c);
    if (ids->isEmpty()) {
        closeWindow(c);
        return true;
    }
    if (Saving::questionOpen()) return true;
    Ref<String> text = ids->getSize() == 1 ? VX_STR("This file has unsaved changes:\n")
                                           : VX_STR("These files have unsaved changes:\n");
    for (const StringRef& id : *ids) text = text + "\n" + id;
    text = text + "\n\nSave before quitting?";
    Saving::holdQuestion(Program::showSaveQuestion(
        VX_STR("Quit"), text,
        [c, ids]() {
            saveInTurn(c, ids, 0, [c]() { closeWindow(c); });
            return true;
        },
        [c]() {
            closeWindow(c);
            return true;
        },
        []() { return true; }));
    return true;
}

// Each save's callback starts the next save, so no two run at once. With two ids, from goes 0, 1,
// 2, and at 2 allSaved runs. A save that reports false ends the chain there: tabs written earlier
// stay written, later ones are not tried and allSaved is not called.
void UnsavedWork::saveInTurn(StartupContext* c, const Ref<IdList>& ids, int32_t from,
                             Vx::Lang::Function<void()> allSaved) {
    VX_FRAME();
    if (from >= ids->getSize()) {
        if (allSaved) allSaved();
        return;
    }
    Saving::saveTab(c, ids->get(from), [c, ids, from, allSaved](bool written) {
        if (written) saveInTurn(c, ids, from + 1, allSaved);
    });
}

}  // namespace RiDir
