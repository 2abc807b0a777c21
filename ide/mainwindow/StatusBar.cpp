// The status bar: the footer text of the active editor tab, the app bar, a spacer label and
// the cursor position, in one row at the bottom of the main window.
//
// Only the footer label grows, and it cuts its text to the room it gets, so a long file name
// never pushes the app bar or the cursor position out of the window; the cursor label claims
// the width of the widest position it expects, so it keeps one width as the numbers change.
#include "foundation/lang/Long.h"
#include "foundation/lang/String.h"
#include "ide/git/GitHelper.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/text/Label.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::HStack;
using Vx::Uix::Label;
using Vx::Uix::Panel;

Ref<Label> Program::makeLabel(const StringRef& text, uint8_t backgroundPen, uint8_t textPen) {
    VX_FRAME();
    auto label = make<Label>(text);
    label->backgroundPen = backgroundPen;
    label->textPen = textPen;
    return label;
}

Ref<Label> Program::makeCursorStatusLabel() {
    VX_FRAME();
    return makeLabel(VX_STR("Ln 1, Col 1"), Pens::resolvePen(AppPen::statusBg),
                     Pens::resolvePen(AppPen::muted));
}

Ref<Label> Program::makeMouseStatusLabel() {
    VX_FRAME();
    return makeLabel(VX_STR("x: 0, y: 0"), Pens::resolvePen(AppPen::statusBg),
                     Pens::resolvePen(AppPen::muted));
}

Ref<Panel> Program::buildStatusBar(const Ref<HStack>& row, const Ref<Label>& fileLabel,
                                   const Ref<Label>& lnColLabel, const Ref<Label>& mouseLabel,
                                   const Ref<HStack>& appBar) {
    VX_FRAME();
    auto bar = make<Panel>();
    bar->backgroundPen = Pens::resolvePen(AppPen::statusBg);
    bar->drawBorder = false;
    bar->setPadding(6.0, 1.0);
    fileLabel->growX = 1;
    fileLabel->truncate = true;
    row->addChild(fileLabel);
    appBar->growX = 0;
    appBar->growY = 0;
    row->addChild(appBar);
    mouseLabel->growX = 0;
    mouseLabel->setPadding(8.0, 0.0);
    row->addChild(mouseLabel);
    lnColLabel->growX = 0;
    row->addChild(lnColLabel);
    bar->setChild(row);
    return bar;
}

Program::StringRef Program::formatFooterLeft(const StringRef& path) {
    VX_FRAME();
    if (!path || path->isEmpty()) return String::empty();
    if (path->equals(welcomeTabId.get())) return String::empty();
    int32_t slash = path->lastIndexOf(VX_STR("/"));
    int32_t colon = path->lastIndexOf(VX_STR(":"));
    int32_t i = slash > colon ? slash : colon;
    StringRef name = i >= 0 && i + 1 < path->length() ? path->substringToEnd(i + 1) : path;
    StringRef root = GitHelper::findRepoRoot(path);
    if (!root) return name;
    StringRef branch = GitHelper::currentBranch(root);
    if (!branch || branch->isEmpty()) return name;
    return String::concat({branch.get(), VX_STR(" - ").get(), name.get()});
}

Program::StringRef Program::formatLnCol(int32_t line, int32_t column) {
    VX_FRAME();
    // Counted from 1 in 64 bits, so that the largest position does not wrap.
    auto oneBased = [](int32_t v) { return Vx::Lang::Long::toString(static_cast<int64_t>(v) + 1); };
    return String::concat({VX_STR("Ln ").get(), oneBased(line).get(), VX_STR(", Col ").get(),
                           oneBased(column).get()});
}

void Program::clearLnCol(const Ref<Label>& label) {
    if (!label) return;
    if (!label->text || !label->text->isEmpty()) label->text = String::empty();
}

void Program::refreshStatusBar(const Ref<HStack>& row) {
    VX_FRAME();
    if (!row) return;
    row->layoutChildren();
    if (Vx::Uix::View* parent = row->parentView) {
        parent->requestRepaint(0.0, 0.0, parent->width, parent->height);
        parent->requestRepaintTree();
    } else {
        row->requestRepaintTree();
    }
}

}  // namespace RiDir
