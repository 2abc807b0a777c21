/*
 * Builds a panel as a header row over a content slot and keeps one program-wide highlight in step
 * with mouse presses and keyboard focus. The header icons and the window listeners reach the panel
 * through the same backlink, so a late call finds a null target. Presses, focus changes and
 * attaching all lead to setActivePanel, which switches the shared pointer and has applyFocusState
 * recolour the old and the new header. The placement decides which edge carries the border strip
 * and which dimension is fixed to preferredSize.
 */
#include "ide/apps/AppPanel.h"

#include <cstdint>

#include "foundation/lang/Double.h"
#include "ide/apps/AppPlacement.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/IconSet.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::HStack;
using Vx::Uix::Label;
using Vx::Uix::Panel;
using Vx::Uix::View;
using Vx::Uix::Window;

AppPanel* AppPanel::activePanel = nullptr;

// The pens are resolved before the body runs because the header, title, icons and slot copy them
// while they are built. A header or title pen field changed later shows only when applyFocusState
// next recolours the header.
AppPanel::AppPanel(const Ref<String>& title, int32_t placement)
    : Vx::Uix::VStack(0.0),
      title(title),
      placement(placement),
      headerBgPen(Pens::resolvePen(AppPen::statusBg)),
      titlePen(Pens::resolvePen(AppPen::text)),
      activeHeaderBgPen(Pens::resolvePen(AppPen::border)),
      activeTitlePen(Pens::resolvePen(AppPen::textBright)),
      contentBgPen(Pens::resolvePen(AppPen::editorBg)),
      iconPen(Pens::resolvePen(AppPen::textBright)),
      iconHoverPen(Pens::resolvePen(AppPen::accent)),
      placementBorderPen(Pens::resolvePen(AppPen::muted)),
      link_(make<Backlink<AppPanel>>(this)) {
    VX_FRAME();
    headerPanel = make<Panel>();
    headerPanel->backgroundPen = headerBgPen;
    headerPanel->drawBorder = false;
    headerPanel->setPadding(0.0);
    headerPanel->growX = 1;
    headerPanel->growY = 0;

    auto row = make<HStack>(0.0);
    row->growX = 1;
    row->growY = 0;

    titleLabel = make<Label>(title);
    titleLabel->textPen = titlePen;
    titleLabel->backgroundPen = headerBgPen;
    titleLabel->hoverEnabled = false;
    titleLabel->padding->left = 4.0;
    titleLabel->padding->top = 3.0;
    titleLabel->padding->right = 4.0;
    titleLabel->padding->bottom = 1.0;
    // The title takes the row's spare width, which leaves the two icons at its right end.
    titleLabel->growX = 1;
    row->addChild(titleLabel);

    // The icons reach the panel through its link, so the header does not own its panel.
    Ref<Backlink<AppPanel>> link = link_;
    row->addChild(makeIconButton(VX_STR("_"), iconPen, headerBgPen, iconHoverPen,
                                 [link](const Ref<View>&) {
                                     return link->target ? link->target->runMinimize() : true;
                                 }));
    row->addChild(makeIconButton(VX_STR("X"), iconPen, headerBgPen, iconHoverPen,
                                 [link](const Ref<View>&) {
                                     return link->target ? link->target->runClose() : true;
                                 }));
    headerPanel->setChild(row);
    addChild(headerPanel);

    contentSlot = make<Panel>();
    contentSlot->backgroundPen = contentBgPen;
    contentSlot->drawBorder = false;
    contentSlot->setPadding(0.0);
    contentSlot->growX = 1;
    contentSlot->growY = 1;
    addChild(contentSlot);

    applyPlacementBorder();
}

AppPanel::~AppPanel() {
    // Closures that outlive the panel, such as the window's focus listener, test this pointer
    // before each call.
    link_->target = nullptr;
    // The app keeps its content after the panel goes (a closed app can be opened again), so
    // the content must not keep a link to the slot that goes with the panel.
    if (contentSlot && contentSlot->child && contentSlot->child->parentView == contentSlot.get())
        contentSlot->child->parentView = nullptr;
    // Cleared directly rather than through setActivePanel, which would recolour and repaint a
    // panel that is being destroyed.
    if (activePanel == this) activePanel = nullptr;
}

bool AppPanel::runMinimize() {
    VX_FRAME();
    // The callback may take the panel out of the last tree that holds it.
    Ref<AppPanel> keep(this);
    // Runs a copy, so the callback may replace or clear onMinimize while it is still executing.
    Callback callback = onMinimize;
    return callback ? callback() : true;
}

bool AppPanel::runClose() {
    VX_FRAME();
    // As in runMinimize, the panel and a copy of the callback must both last until the call
    // returns.
    Ref<AppPanel> keep(this);
    Callback callback = onClose;
    return callback ? callback() : true;
}

void AppPanel::setContentView(const Ref<View>& view) {
    VX_FRAME();
    if (!contentSlot) return;
    // The slot's panel keeps a replaced child attached; take the old one off the window first.
    Ref<View> old = contentSlot->getChild();
    // Setting the view that is already in the slot skips the detach, and so does an old view with
    // no context, which has no window to leave.
    if (old && old != view && old->getViewContext()) old->onDetach();
    contentSlot->setChild(view);
}

// Asks for no repaint; the new pen shows when the slot is next painted.
void AppPanel::setContentBgPen(uint8_t pen) {
    contentBgPen = pen;
    if (contentSlot) contentSlot->backgroundPen = pen;
}

// Reserves room for the strip that paint fills. Placement is read once here but on every paint, so
// code that changes it later must call this again to keep the two on the same edge.
void AppPanel::applyPlacementBorder() {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    // The strip goes on the side opposite the docking edge: LEFT_SIDEBAR gives a right width of 2
    // and 0 elsewhere. Placements without a case get no border.
    switch (placement) {
        case AppPlacement::LEFT_SIDEBAR: right = borderWidth; break;
        case AppPlacement::RIGHT_SIDEBAR: left = borderWidth; break;
        case AppPlacement::TOP_BAR: bottom = borderWidth; break;
        case AppPlacement::BOTTOM_BAR: top = borderWidth; break;
        default: break;
    }
    borderWidths->left = left;
    borderWidths->top = top;
    borderWidths->right = right;
    borderWidths->bottom = bottom;
}

namespace {

// (basis x part) / 100 in integers, truncated; 64 bits hold the product of any screen side.
int32_t percentOf(int32_t basis, int32_t part) {
    // The cast must come before the product: 100,000,000 x 40 is 4,000,000,000, too big for
    // int32_t, although the result of 40,000,000 fits.
    int64_t value = static_cast<int64_t>(basis) * part / 100;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

double AppPanel::sizeAcrossEdge(double preferredSize, double percentOfScreen, int32_t basis) {
    double size = preferredSize;
    if (percentOfScreen > 0.0) size = percentOf(basis, Vx::Lang::Double::toInt(percentOfScreen));
    // On a side of 1920 the cap is 768, so 50 percent (960) comes out as 768, while 25 percent
    // gives 480 and stays.
    const int32_t cap = percentOf(basis, 40);
    if (Vx::Lang::Double::toInt(size) > cap) size = cap;
    return size;
}

Ref<Label> AppPanel::makeIconButton(const Ref<String>& text, uint8_t textPen,
                                    uint8_t backgroundPen, uint8_t hoverPen,
                                    View::ClickHandler action) {
    VX_FRAME();
    auto label = make<Label>(text);
    label->textPen = textPen;
    label->backgroundPen = backgroundPen;
    label->hoverEnabled = true;
    label->hoverBackgroundPen = hoverPen;
    label->setPadding(10.0, 3.0);
    label->onClick = std::move(action);
    // The caption also selects the icon: only "X" and "_" have one, and other or null text leaves
    // the label without a bitmap.
    Ref<Vx::Uix::Bitmap> icon;
    if (text && text->equals(VX_STR("X").get()))
        icon = IconSet::closeWhite();
    else if (text && text->equals(VX_STR("_").get()))
        icon = IconSet::minimizeWhite();
    // The caption is dropped only once a bitmap is there, so a button without one still shows its
    // text.
    if (icon) {
        label->text = String::empty();
        label->leadingBitmap = icon;
    }
    return label;
}

void AppPanel::setActivePanel(AppPanel* panel) {
    VX_FRAME();
    if (panel == activePanel) return;
    AppPanel* previous = activePanel;
    // The pointer changes before either header is recoloured, so isActivePanel already gives the
    // new answer during both calls. A null panel just turns the highlight off.
    activePanel = panel;
    if (previous) previous->applyFocusState(false);
    if (panel) panel->applyFocusState(true);
}

void AppPanel::applyFocusState(bool a) {
    VX_FRAME();
    if (a == active) return;
    active = a;
    if (!headerPanel || !titleLabel) return;
    uint8_t background = a ? activeHeaderBgPen : headerBgPen;
    uint8_t text = a ? activeTitlePen : titlePen;
    headerPanel->backgroundPen = background;
    titleLabel->backgroundPen = background;
    titleLabel->textPen = text;
    // The icon labels carry background pens of their own and would keep the old colour on the
    // recoloured header. Their text and hover pens stay the same in both states.
    if (auto* row = dynamic_cast<HStack*>(headerPanel->getChild().get())) {
        Ref<ViewList> kids = row->getChildren();
        for (int32_t i = 0; i < kids->getSize(); ++i) {
            auto* label = dynamic_cast<Label*>(kids->get(i).get());
            if (label && label != titleLabel.get()) label->backgroundPen = background;
        }
    }
    headerPanel->requestRepaintTree();
}

// Climbs the parent links from v, so the panel itself and its header count as well as the content.
// The step limit ends the walk on a looping chain, and a null v answers false.
bool AppPanel::contentContains(const View* v) const {
    for (int32_t steps = 0; v && steps < View::maxAncestorWalk; ++steps) {
        if (v == this) return true;
        v = v->parentView;
    }
    return false;
}

// focusView counts as part of the panel even when it sits outside the panel's tree.
bool AppPanel::focusIsOurs(const View* v) const {
    if (contentContains(v)) return true;
    return v && focusView && v == focusView.get();
}

// Every panel's listener may hear the same change, in either order. If focus goes from A to B and
// A hears first, A clears the highlight and B then takes it; if B hears first, A is no longer
// active and does nothing. A null v leaves the active panel as it is.
void AppPanel::onWindowFocusChanged(const View* v) {
    VX_FRAME();
    if (focusIsOurs(v))
        setActivePanel(this);
    else if (v && activePanel == this)
        setActivePanel(nullptr);
}

// Answers false on every path, because it only watches the press.
bool AppPanel::onWindowMouseEvent(const Ref<Vx::Uix::MouseEvent>& event) {
    VX_FRAME();
    if (!event || event->type != Vx::Uix::MouseEventType::ButtonDown) return false;
    if (activePanel != this) return false;
    Window* window = getWindow();
    if (!window) return false;
    double mx = window->getLastMouseX(), my = window->getLastMouseY();
    Ref<Vx::Uix::Rectangle> r = computeWindowRect();
    // The far edges are exclusive: with x 100 and width 300, a press at 399 is inside and one at
    // 400 is outside.
    bool inside = r->x <= mx && mx < r->x + r->width && r->y <= my && my < r->y + r->height;
    if (!inside) setActivePanel(nullptr);
    return false;
}

// Layout takes the width from here, so a change to preferredSize shows at the next layout.
double AppPanel::minWidth() {
    if (placement == AppPlacement::LEFT_SIDEBAR || placement == AppPlacement::RIGHT_SIDEBAR)
        return preferredSize;
    return VStack::minWidth();
}

double AppPanel::minHeight() {
    if (placement == AppPlacement::TOP_BAR || placement == AppPlacement::BOTTOM_BAR)
        return preferredSize;
    return VStack::minHeight();
}

void AppPanel::onAttach(const Ref<Vx::Uix::ViewContext>& context) {
    VX_FRAME();
    VStack::onAttach(context);
    Window* window = context ? context->getWindow() : nullptr;
    if (!window) return;
    Ref<Backlink<AppPanel>> link = link_;
    // The window keeps focus listeners for good; one per window is all the panel needs.
    if (focusListenerWindow_ != window) {
        focusListenerWindow_ = window;
        window->addFocusChangedListener([link](const Ref<View>&, const Ref<View>& gained) {
            if (link->target) link->target->onWindowFocusChanged(gained.get());
        });
    }
    // A second attach without a detach between them keeps the listener already registered.
    if (!windowMouseListener) {
        windowMouseListener = make<Vx::Uix::MouseEventListener>();
        windowMouseListener->handler = [link](const Ref<Vx::Uix::MouseEvent>& event) {
            return link->target ? link->target->onWindowMouseEvent(event) : false;
        };
        window->addMouseEventListener(windowMouseListener);
    }
    // Focus may already be inside the panel before its listener was added, and no change would
    // then be reported.
    if (focusIsOurs(window->getKeyboardFocus().get())) setActivePanel(this);
}

void AppPanel::onDetach() {
    VX_FRAME();
    if (windowMouseListener) {
        // Removed before the base class detaches, while the panel can still reach its window.
        if (Window* window = getWindow()) window->removeMouseEventListener(windowMouseListener);
    }
    // Null makes the next onAttach register a fresh listener.
    windowMouseListener = nullptr;
    VStack::onDetach();
}

void AppPanel::paint(Vx::Uix::Graphics& g) {
    VX_FRAME();
    VStack::paint(g);
    g.setForegroundPen(placementBorderPen);
    double w = width - margin->left - margin->right;
    double h = height - margin->top - margin->bottom;
    double b = borderWidth;
    // The far corner is inclusive, hence the - 1: a left side bar 300 wide without margins fills
    // columns 298 to 299. The strip is drawn after the base class has painted.
    switch (placement) {
        case AppPlacement::LEFT_SIDEBAR: g.fillRect(w - b, 0, w - 1, h - 1); break;
        case AppPlacement::RIGHT_SIDEBAR: g.fillRect(0, 0, b - 1, h - 1); break;
        case AppPlacement::TOP_BAR: g.fillRect(0, h - b, w - 1, h - 1); break;
        case AppPlacement::BOTTOM_BAR: g.fillRect(0, 0, w - 1, b - 1); break;
        default: break;
    }
}

bool AppPanel::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    // Children see the press first, so a child that takes the keyboard focus keeps it: the code
    // below moves focus only when it is still outside the panel.
    bool handled = VStack::onMouseEvent(type, button, px, py);
    if (type == Vx::Uix::MouseEventType::ButtonDown) {
        setActivePanel(this);
        if (Window* window = getWindow()) {
            if (!focusIsOurs(window->getKeyboardFocus().get()))
                window->setKeyboardFocus(focusView ? focusView.get() : this);
        }
    }
    return handled;
}

}  // namespace RiDir
