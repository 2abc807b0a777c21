/*
 * Lays out a context line above a fixed sentence and keeps the context line current. The static
 * notifications find the page through one process-wide link, set by the constructor, and do
 * nothing while no page exists. The text comes from two provider callbacks that the owner sets
 * after construction, so the line stays empty until the first refresh.
 */
#include "ide/ai/ChatGptView.h"

#include "foundation/lang/Exception.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {
// The chat view that exists now; the static notifications reach it through this link, which
// the view clears when it goes.
ChatGptView* liveView = nullptr;
}  // namespace

ChatGptView::ChatGptView() : VStack(6.0) {
    setPadding(10.0, 10.0);
    growX = 1;
    growY = 1;
    contextLabel = Vx::make<Vx::Uix::Label>(String::empty());
    contextLabel->truncate = true;
    addChild(contextLabel);
    // Wrapped: the chat panel can be narrower than the sentence.
    statusLabel = Vx::make<Vx::Uix::WrappedTextView>();
    statusLabel->selectable = false;
    statusLabel->opaque = false;
    statusLabel->setText(VX_STR("No AI assistant is available in this build."));
    addChild(statusLabel);
    liveView = this;
}

ChatGptView::~ChatGptView() {
    // A newer page may have taken the link already: if B is built before A goes, A's end must
    // leave B linked.
    if (liveView == this) liveView = nullptr;
}

ChatGptView* ChatGptView::current() noexcept { return liveView; }

bool ChatGptView::requestNewSession(const Ref<String>&, const Ref<String>&) { return false; }

void ChatGptView::notifyActiveFileChanged() {
    if (liveView) liveView->refreshContext();
}

void ChatGptView::notifyServicesChanged() {
    if (liveView && liveView->getWindow()) liveView->requestRepaintTree();
}

void ChatGptView::notifyWorkspaceChanged() {
    if (liveView) liveView->refreshContext();
}

void ChatGptView::refreshContext() {
    VX_FRAME();
    contextRefreshes++;
    // An unset provider counts as null, and null and "" both end as the placeholder, so the concat
    // below gets no null part.
    Ref<String> folder = workingDirProvider ? workingDirProvider() : nullptr;
    Ref<String> file = contextNameProvider ? contextNameProvider() : nullptr;
    if (!folder || folder->isEmpty()) folder = VX_STR("(no workspace)");
    if (!file || file->isEmpty()) file = VX_STR("(no file)");
    contextLabel->text = String::concat({folder.get(), VX_STR(" - ").get(), file.get()});
    contextLabel->requestRepaint();
}

void ChatGptView::applyPens(uint8_t background, uint8_t text, uint8_t muted) {
    contextLabel->backgroundPen = background;
    contextLabel->textPen = muted;
    statusLabel->backgroundPen = background;
    statusLabel->textPen = text;
    requestRepaintTree();
}

}  // namespace RiDir
