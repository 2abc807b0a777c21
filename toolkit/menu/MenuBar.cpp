/*
 * Shows the window's menus as a row of titles and turns mouse and key events into open popups and
 * picked items. rebuild copies the strip into entries and gathers those with a key letter, and
 * layoutTitles caches where each title sits until the strip or the window changes. Input then goes
 * through openMenu and openSubmenu, which stack popups so that the index in popups_ equals the
 * popup's level, and ends in pick, which closes everything before the action runs. While openMenu_
 * is not -1, openHost_ holds the pane those popups were added to.
 */
#include "toolkit/menu/MenuBar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/view/Insets.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::String;

namespace {

constexpr const char* prefix = "[vx-ui/linux-x64] ";

// Only ASCII letters change; any other unit comes back as it went in.
uint16_t lowerLetter(uint16_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
uint16_t upperLetter(uint16_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Walks depth first, so letters are gathered in strip order, and itemForKey relies on that order
// to let the earliest entry win. An entry with a submenu contributes its descendants but not its
// own letter, because it cannot be run.
void collectKeyed(const Ref<MenuEntry>& entry, std::vector<Ref<MenuEntry>>& out) {
    for (const Ref<MenuEntry>& child : *entry->children) {
        if (child->hasChildren())
            collectKeyed(child, out);
        else if (child->keyLetter && !child->separator)
            out.push_back(child);
    }
}

}  // namespace

// An empty list rather than null, so painting and layout can loop over the menus before the first
// rebuild.
MenuBar::MenuBar() : menus_(make<MenuEntry::EntryList>()) {}

Ref<MenuBar> MenuBar::install(const Ref<Window>& window) {
    VX_FRAME();
    auto bar = make<MenuBar>();
    if (window) window->setMenuBar(bar);
    return bar;
}

// --- Geometry ---

Ref<Font> MenuBar::usedFont() const {
    if (font) return font;
    return window_ ? window_->font : Ref<Font>();
}

double MenuBar::lineHeight() const {
    Ref<Font> f = usedFont();
    double size = f ? f->getSize() : 0.0;
    // Stands in both when there is no font and when the font reports a size of zero, so the bar
    // never shrinks to its padding alone.
    return size > 0 ? size : fallbackLineHeight;
}

double MenuBar::measure(const Ref<String>& text) const {
    if (!text || text->isEmpty()) return 0.0;
    Ref<Font> f = usedFont();
    if (f && f->getHandle()) return f->calculateStringWidth(text);
    // Without a font nothing is drawn, but titles and rows still need room to be pointed at.
    return text->length() * lineHeight() * 0.6;
}

// With the fallback line height this is 14 + 2 * 3 = 20.
double MenuBar::getReservedHeight() { return lineHeight() + 2 * paddingY; }

// Titles sit side by side without gaps, each as wide as its text plus 8 of padding on both sides.
// Texts of 30 and 40 give widths 46 and 56 and left edges 0 and 46. The result is kept until
// attachToWindow or rebuild clears titlesMeasured_.
void MenuBar::layoutTitles() {
    if (titlesMeasured_) return;
    titleLefts_.clear();
    titleWidths_.clear();
    double left = 0.0;
    for (const Ref<MenuEntry>& menu : *menus_) {
        double w = measure(menu->title) + 2 * titlePaddingX;
        titleLefts_.push_back(left);
        titleWidths_.push_back(w);
        left += w;
    }
    titlesMeasured_ = true;
}

// An index out of range gives 0, which is also the left edge of the first title, so the result
// does not tell whether the menu exists.
double MenuBar::titleX(int32_t menu) {
    layoutTitles();
    return menu >= 0 && menu < static_cast<int32_t>(titleLefts_.size()) ? titleLefts_[menu] : 0.0;
}

double MenuBar::titleWidth(int32_t menu) {
    layoutTitles();
    return menu >= 0 && menu < static_cast<int32_t>(titleWidths_.size()) ? titleWidths_[menu]
                                                                          : 0.0;
}

int32_t MenuBar::titleAt(double barX) {
    layoutTitles();
    // The right edge is exclusive, so a point on the border between two titles belongs to the
    // right one alone.
    for (size_t i = 0; i < titleLefts_.size(); i++)
        if (barX >= titleLefts_[i] && barX < titleLefts_[i] + titleWidths_[i])
            return static_cast<int32_t>(i);
    return -1;
}

// Takes window coordinates, border included. The bar spans the width between the side borders and
// starts right under the top one.
bool MenuBar::inBar(double wx, double wy) {
    if (!window_) return false;
    const Ref<Insets>& border = window_->getBorder();
    double left = border ? border->left : 0.0;
    double top = border ? border->top : 0.0;
    double right = window_->width - (border ? border->right : 0.0);
    return wx >= left && wx < right && wy >= top && wy < top + getReservedHeight();
}

// --- Building ---

void MenuBar::attachToWindow(Window* window) {
    VX_FRAME();
    if (window == window_) return;
    // Has to run before window_ changes, so that the repaint of the closing menu is asked of the
    // window that showed it.
    closeMenus();
    window_ = window;
    // The new window may bring another font, and with it other title widths.
    titlesMeasured_ = false;
    barDirty_ = true;
}

void MenuBar::rebuild(const Ref<MenuStrip>& strip) {
    VX_FRAME();
    // Open popups and openMenu_ refer to the entries about to be replaced.
    closeMenus();
    auto menus = make<MenuEntry::EntryList>();
    if (strip) {
        for (const Ref<Menu>& menu : *strip->menus) {
            // Null menus take no index: a strip of File, null, Edit makes Edit menu 1 here, not 2.
            if (!menu) continue;
            auto entry = make<MenuEntry>();
            entry->title = menu->title ? menu->title : String::empty();
            for (const Ref<MenuItem>& item : *menu->items)
                if (item) entry->children->add(MenuEntry::fromItem(item));
            menus->add(entry);
        }
    }
    menus_ = menus;
    keyed_.clear();
    // The whole strip has to be gathered before assignKeyTexts, which looks for the other case of
    // a letter among all menus.
    for (const Ref<MenuEntry>& menu : *menus_) collectKeyed(menu, keyed_);
    assignKeyTexts();
    titlesMeasured_ = false;
    requestBarRepaint();
}

// Compares each keyed entry with all the others to see whether the strip holds its letter in both
// cases. With "z" and "Z" present the texts are "Ctrl+Z" and "Ctrl+Shift+Z"; a lone "S" or "s"
// gives "Ctrl+S".
void MenuBar::assignKeyTexts() {
    for (const Ref<MenuEntry>& entry : keyed_) {
        uint16_t letter = entry->keyLetter;
        uint16_t lower = lowerLetter(letter);
        uint16_t upper = upperLetter(letter);
        bool both = false;
        bool hasLower = false;
        bool hasUpper = false;
        for (const Ref<MenuEntry>& other : keyed_) {
            hasLower = hasLower || other->keyLetter == lower;
            hasUpper = hasUpper || other->keyLetter == upper;
        }
        both = hasLower && hasUpper;
        std::string text = both && letter == upper ? "Ctrl+Shift+" : "Ctrl+";
        // Fits in a char, since fromItem stores nothing but ASCII letters as key letters.
        text += static_cast<char>(upper);
        entry->keyText = String::fromUtf8(text);
    }
}

Ref<MenuItem> MenuBar::itemForKey(uint16_t letter, bool shift) const {
    uint16_t lower = lowerLetter(letter);
    uint16_t upper = upperLetter(letter);
    bool hasLower = false;
    bool hasUpper = false;
    // Disabled entries count here just as they do in assignKeyTexts, so that the key a row shows
    // is the key that runs it. Disabling "Z" therefore does not hand Ctrl+Shift+Z over to "z".
    for (const Ref<MenuEntry>& entry : keyed_) {
        hasLower = hasLower || entry->keyLetter == lower;
        hasUpper = hasUpper || entry->keyLetter == upper;
    }
    bool both = hasLower && hasUpper;
    for (const Ref<MenuEntry>& entry : keyed_) {
        // With one case only, Shift must be up: a lone "S" answers Ctrl+S but not Ctrl+Shift+S.
        bool matches = both ? entry->keyLetter == (shift ? upper : lower)
                            : !shift && (entry->keyLetter == lower || entry->keyLetter == upper);
        // An entry that cannot run does not end the search; a later one with the same letter may
        // still take the key. The enabled state is the copy from the last rebuild, while the
        // action is read from the item itself.
        if (matches && entry->isRunnable() && entry->item->action) return entry->item;
    }
    return nullptr;
}

// --- Opening and closing ---

Ref<LayeredPane> MenuBar::hostPane() const {
    if (popupHost) return popupHost;
    return window_ ? refCast<LayeredPane>(window_->getRootView()) : Ref<LayeredPane>();
}

// Copies the bar's font and pens, so changing them on the bar later affects only popups made
// afterwards.
Ref<MenuPopup> MenuBar::makePopup(const Ref<MenuEntry>& entry, int32_t level) {
    VX_FRAME();
    auto popup = make<MenuPopup>(entry, level);
    popup->font = usedFont();
    popup->lineHeight = lineHeight();
    popup->backgroundPen = barPen;
    popup->framePen = framePen;
    popup->textPen = textPen;
    popup->disabledTextPen = disabledTextPen;
    popup->highlightPen = highlightPen;
    popup->highlightTextPen = highlightTextPen;
    // Needs lineHeight set first, because row heights are built from it, and must run before
    // placePopup asks for the popup's size. The popup does not keep the function, so capturing
    // this lasts only for the call.
    popup->measure([this](const Ref<String>& text) { return measure(text); });
    return popup;
}

void MenuBar::placePopup(const Ref<LayeredPane>& pane, const Ref<MenuPopup>& popup, double px,
                         double py) {
    VX_FRAME();
    double w = popup->minWidth();
    double h = popup->minHeight();
    double paneWidth = pane->innerWidth();
    double paneHeight = pane->innerHeight();
    // Pulled back from the right and bottom first, then held at 0, so a popup larger than the pane
    // keeps its top left corner in view. In a pane 400 wide, a popup of 150 wanted at 300 lands at
    // 250; one of 500 lands at 0.
    if (px + w > paneWidth) px = paneWidth - w;
    if (py + h > paneHeight) py = paneHeight - h;
    popup->x = std::max(px, 0.0);
    popup->y = std::max(py, 0.0);
    popup->width = w;
    popup->height = h;
    // The menu gets popupLayerZ itself and each deeper level one more, 950 and 951 by default, so
    // a submenu lies above its parent.
    pane->addLayer(popup, popupLayerZ + popup->level);
}

bool MenuBar::openMenu(int32_t menu) {
    VX_FRAME();
    if (menu < 0 || menu >= menus_->getSize() || !window_) return false;
    // Asking for the open menu again leaves its submenus and highlight as they are.
    if (menu == openMenu_) return true;
    closeMenus();
    Ref<LayeredPane> pane = hostPane();
    if (!pane) {
        // Shared by all bars, so the message appears once per process.
        static bool reported = false;
        if (!reported) {
            reported = true;
            std::fprintf(stderr, "%smenu bar: no layered pane to open menus in\n", prefix);
            std::fflush(stderr);
        }
        return false;
    }
    Ref<MenuPopup> popup = makePopup(menus_->get(menu), 0);
    // Title positions count from the content's left edge, so the pane's own offset has to come
    // off. With the pane at 20, 30 and a title at 50 the popup is wanted at 30, -30, and
    // placePopup raises the -30 to 0.
    Ref<Rectangle> paneRect = pane->computeWindowRect();
    openMenu_ = menu;
    openHost_ = pane;
    popups_.push_back(popup);
    // The bar's left edge is the content's, and the menu hangs just below the bar.
    placePopup(pane, popup, titleX(menu) - paneRect->x, -paneRect->y);
    requestBarRepaint();
    return true;
}

void MenuBar::openSubmenu(int32_t level, int32_t row) {
    VX_FRAME();
    if (level < 0 || level >= static_cast<int32_t>(popups_.size()) || !openHost_) return;
    Ref<MenuPopup> parent = popups_[level];
    if (row < 0 || row >= parent->rowCount()) return;
    Ref<MenuEntry> entry = parent->rowEntry(row);
    if (!entry->hasChildren() || !entry->enabled) return;
    // Pointer moves keep arriving while it rests on one row; without this test each would tear
    // down and reopen the submenu, along with anything open below it.
    if (level + 1 < static_cast<int32_t>(popups_.size()) && popups_[level + 1]->entry == entry)
        return;
    // Leaves exactly level + 1 popups, so the push below puts the new one at the index that
    // matches its level.
    closePopupsFrom(level + 1);
    Ref<MenuPopup> popup = makePopup(entry, level + 1);
    // Overlaps the parent by its frame, and starts a frame higher so that the first row lines up
    // with the parent's row. A parent at 150, 150 wide, gives 297; if a submenu of 120 passes a
    // pane width of 400 there, it goes to 150 - 120 + 3 = 33 instead.
    double px = parent->x + parent->width - MenuPopup::frame;
    double py = parent->y + parent->rowTop(row) - MenuPopup::frame;
    // Where there is no room to the right, the submenu opens to the left of its parent.
    if (px + popup->minWidth() > openHost_->innerWidth())
        px = std::max(parent->x - popup->minWidth() + MenuPopup::frame, 0.0);
    popups_.push_back(popup);
    placePopup(openHost_, popup, px, py);
}

void MenuBar::closePopupsFrom(int32_t level) {
    VX_FRAME();
    // Removes the deepest popup first; a negative level closes all of them.
    while (static_cast<int32_t>(popups_.size()) > std::max(level, 0)) {
        Ref<MenuPopup> popup = popups_.back();
        popups_.pop_back();
        if (openHost_) openHost_->removeLayer(popup);
    }
}

void MenuBar::closeMenus() {
    VX_FRAME();
    bool wasOpen = openMenu_ >= 0;
    // Has to come before openHost_ is cleared, since the popups are removed from that pane.
    closePopupsFrom(0);
    openMenu_ = -1;
    openHost_ = nullptr;
    if (wasOpen) requestBarRepaint();
}

void MenuBar::requestBarRepaint() {
    // Both steps are needed: without the flag, paintBar would skip the bar in a partial repaint.
    barDirty_ = true;
    if (window_) window_->requestRepaint();
}

void MenuBar::pick(const Ref<MenuEntry>& entry) {
    VX_FRAME();
    // Held on its own because the action may rebuild the strip, and that empties keyed_, where the
    // caller's entry may live.
    Ref<MenuItem> item = entry->item;
    closeMenus();
    if (window_) {
        window_->menuPicked(item);
        return;
    }
    // Reached only by a key equivalent on a bar without a window, as the mouse path stops early
    // there.
    try {
        item->invokeClick();
    } catch (RaisedBase&) {
        std::fprintf(stderr, "%smenu click handler threw\n", prefix);
        std::fflush(stderr);
    }
}

// --- Input ---

bool MenuBar::onKeyboardEvent(int32_t type, int32_t code, int32_t character) {
    VX_FRAME();
    // A new press means that the release still waited for is no longer of interest.
    if (type == KeyboardEventType::KeyDown) {
        swallowKeyCode_ = -1;
        swallowKeyCharacter_ = -1;
    } else if (type == KeyboardEventType::KeyUp && code == swallowKeyCode_ &&
               character == swallowKeyCharacter_) {
        swallowKeyCode_ = -1;
        swallowKeyCharacter_ = -1;
        return true;
    }
    if (openMenu_ >= 0 && type == KeyboardEventType::KeyDown && code == KeyboardEvent::Escape) {
        closeMenus();
        // By the time Escape is released the menu is closed, so without this note the release
        // would reach the focused view.
        swallowKeyCode_ = code;
        swallowKeyCharacter_ = character;
        return true;
    }
    // Ctrl with a letter arrives as a control character from 1 to 26: Ctrl+S is 19, and 'a' + 19 -
    // 1 gives 's'.
    bool ctrlLetter = (code == KeyboardEvent::Text || code == KeyboardEvent::CtrlShift) &&
                      character >= 1 && character <= 26;
    if (!ctrlLetter) return false;
    Ref<MenuItem> item =
        itemForKey(static_cast<uint16_t>('a' + character - 1), code == KeyboardEvent::CtrlShift);
    if (!item) return false;
    // The release of a key equivalent belongs to it as well.
    if (type != KeyboardEventType::KeyDown) return true;
    for (const Ref<MenuEntry>& entry : keyed_) {
        if (entry->item == item) {
            pick(entry);
            break;
        }
    }
    return true;
}

// Leaves level and row untouched when no popup is hit. When one is, row can still be -1, over its
// frame.
bool MenuBar::popupAt(double wx, double wy, int32_t& level, int32_t& row) const {
    if (!openHost_ || !window_) return false;
    Ref<Rectangle> paneRect = openHost_->computeWindowRect();
    double px = wx - window_->contentLeft() - paneRect->x;
    double py = wy - window_->contentTop() - paneRect->y;
    // Deepest first, because a submenu overlaps its parent and lies on top of it.
    for (int32_t i = static_cast<int32_t>(popups_.size()) - 1; i >= 0; i--) {
        const Ref<MenuPopup>& popup = popups_[i];
        double lx = px - popup->x;
        double ly = py - popup->y;
        if (popup->contains(lx, ly)) {
            level = i;
            row = popup->rowAt(lx, ly);
            return true;
        }
    }
    return false;
}

bool MenuBar::onMouseEvent(int32_t type, int32_t button, double wx, double wy) {
    VX_FRAME();
    if (!window_) return false;
    // Taken wherever the pointer has gone since the press, and only once.
    if (type == MouseEventType::ButtonUp && swallowRelease_) {
        swallowRelease_ = false;
        return true;
    }
    if (type == MouseEventType::ButtonDown) swallowRelease_ = false;
    const Ref<Insets>& border = window_->getBorder();
    double barX = wx - (border ? border->left : 0.0);
    bool overBar = inBar(wx, wy);

    // With no menu open, moves pass on to the views even over the bar, while presses and releases
    // there stay with it.
    if (openMenu_ < 0) {
        if (!overBar || type == MouseEventType::Move) return false;
        if (type == MouseEventType::ButtonDown) {
            int32_t menu = titleAt(barX);
            // A press on a title opens its menu; its release (still over the bar) leaves the
            // menu open. Any other press on the bar is the bar's alone.
            if (button != MouseButton::Left || menu < 0 || !openMenu(menu)) swallowRelease_ = true;
        }
        return true;
    }

    int32_t level = -1;
    int32_t row = -1;
    bool overPopup = popupAt(wx, wy, level, row);
    if (type == MouseEventType::Move) {
        if (overBar) {
            int32_t menu = titleAt(barX);
            // Once a menu is open, sliding along the titles switches menus without a click.
            if (menu >= 0 && menu != openMenu_) openMenu(menu);
        } else if (overPopup) {
            Ref<MenuPopup> popup = popups_[level];
            // Answers -1 for a separator, a disabled row or the frame, and then the deeper popups
            // close. Moving off all popups changes nothing, so the pointer can cut a corner on its
            // way to a submenu.
            int32_t lit = popup->setHighlighted(row);
            if (lit >= 0 && popup->rowEntry(lit)->hasChildren())
                openSubmenu(level, lit);
            else
                closePopupsFrom(level + 1);
        }
        return true;
    }
    if (type == MouseEventType::ButtonDown) {
        if (overPopup) {
            // A press only highlights; the pick waits for the release, so a title can be pressed,
            // dragged to a row and let go there.
            popups_[level]->setHighlighted(row);
        } else if (overBar) {
            int32_t menu = titleAt(barX);
            if (menu < 0 || menu == openMenu_ || button != MouseButton::Left) {
                closeMenus();
                swallowRelease_ = true;
            } else {
                openMenu(menu);
            }
        } else {
            closeMenus();
            swallowRelease_ = true;
        }
        return true;
    }
    if (type == MouseEventType::ButtonUp) {
        if (overPopup) {
            if (row >= 0) {
                Ref<MenuEntry> entry = popups_[level]->rowEntry(row);
                // A separator or disabled row does neither, and the menu stays open.
                if (entry->isRunnable())
                    pick(entry);
                else if (entry->hasChildren())
                    openSubmenu(level, row);
            }
        } else if (!overBar) {
            // A press in the menus dragged out and let go: nothing is picked.
            closeMenus();
        }
        return true;
    }
    return true;
}

// --- Painting ---

void MenuBar::paintBar(Graphics& g, double x, double y, double width, double height) {
    VX_FRAME();
    if (!g.shouldRepaintAll() && !barDirty_) return;
    barDirty_ = false;
    // The loop below indexes the cached positions directly, so they must match menus_ by then.
    layoutTitles();
    g.setForegroundPen(barPen);
    // End coordinates are inclusive, hence the -1. The open title's fill stops one unit higher to
    // spare the frame line along the bottom.
    g.fillRect(x, y, x + width - 1, y + height - 1);
    g.setForegroundPen(framePen);
    g.drawLine(x, y + height - 1, x + width - 1, y + height - 1);
    if (Ref<Font> f = usedFont()) g.setFont(f);
    for (int32_t i = 0; i < menus_->getSize(); i++) {
        double left = x + titleLefts_[i];
        bool open = i == openMenu_;
        if (open) {
            g.setForegroundPen(highlightPen);
            g.fillRect(left, y, left + titleWidths_[i] - 1, y + height - 2);
        }
        g.setForegroundPen(open ? highlightTextPen : textPen);
        g.drawString(menus_->get(i)->title, left + titlePaddingX, y + paddingY);
    }
    if (window_) window_->expandDirtyBounds(x, y, width, height);
}

}  // namespace Vx::Uix
