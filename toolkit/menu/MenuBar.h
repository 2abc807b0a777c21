// Vx::Uix::MenuBar: the window's menu strip drawn by the toolkit along the top of the window.
//
// Plugged into a window with Window::setMenuBar (or MenuBar::install), the bar reserves a row
// above the content, shows the strip's menu titles in it and opens a menu as a popup layer of
// a layered pane (the window's root view when it is one, or `popupHost`). A submenu opens
// beside its row when the pointer rests on it. A picked item runs through the window, which
// writes the pick diagnostics and drops an exception of the action.
//
// Key equivalents follow what a Linux user expects: Ctrl+letter runs the first enabled item
// whose shortcut is that letter in either case, before the focused view sees the key; only
// where the strip holds both cases of a letter ("z" Undo, "Z" Redo) does the upper-case one
// take Ctrl+Shift. A Ctrl+letter that no enabled item claims goes on to the focused view.
//
// The bar sees mouse events before the views while no view holds the pointer. While a menu is
// open it takes every event: a press outside the menus closes them and, with its release, goes
// nowhere else, so no view beneath is left with half a click.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "toolkit/menu/MenuEntry.h"
#include "toolkit/menu/MenuPopup.h"
#include "toolkit/window/WindowMenuBar.h"

namespace Vx::Uix {

class Font;
class LayeredPane;
class MenuStrip;
class Window;

class MenuBar : public Lang::Object, public WindowMenuBar {
    VX_OBJECT(MenuBar, "Vx.Uix.MenuBar", Lang::Object)
    VX_IMPLEMENTS()
public:
    // Above dialogs and the tooltip; a submenu goes one above its parent.
    static constexpr int32_t defaultPopupLayerZ = 950;
    static constexpr double titlePaddingX = 8.0;
    static constexpr double paddingY = 3.0;
    // The line height without any font.
    static constexpr double fallbackLineHeight = 14.0;

    MenuBar();

    // Makes a bar and plugs it into the window.
    static Ref<MenuBar> install(const Ref<Window>& window);

    // Null: the window's font.
    Ref<Font> font;
    // Null: the window's root view when it is a layered pane.
    Ref<LayeredPane> popupHost;
    int32_t popupLayerZ = defaultPopupLayerZ;
    uint8_t barPen = 0;
    uint8_t textPen = 1;
    uint8_t disabledTextPen = 2;
    uint8_t highlightPen = 3;
    uint8_t highlightTextPen = 2;
    uint8_t framePen = 1;

    // WindowMenuBar.
    void attachToWindow(Window* window) override;
    double getReservedHeight() override;
    void rebuild(const Ref<MenuStrip>& strip) override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseEvent(int32_t type, int32_t button, double x, double y) override;
    void paintBar(Graphics& g, double x, double y, double width, double height) override;

    // The menus as last rebuilt.
    const Ref<MenuEntry::EntryList>& getMenus() const noexcept { return menus_; }
    // The left edge and width of a menu's title, relative to the bar's left edge.
    double titleX(int32_t menu);
    double titleWidth(int32_t menu);
    // The menu whose title lies under a point of the bar (relative to its left edge), or -1.
    int32_t titleAt(double barX);
    // The item Ctrl+letter (with Shift or not) would run now, or null. `letter` is the letter
    // in either case.
    Ref<MenuItem> itemForKey(uint16_t letter, bool shift) const;

    // The menu that is open, or -1; the open popups, the menu's own first.
    int32_t getOpenMenu() const noexcept { return openMenu_; }
    const std::vector<Ref<MenuPopup>>& getOpenPopups() const noexcept { return popups_; }
    // Opens a menu of the strip below its title (closing any other); false when there is no
    // such menu or no pane to open it in.
    bool openMenu(int32_t menu);
    void closeMenus();

private:
    Ref<Font> usedFont() const;
    double lineHeight() const;
    double measure(const Ref<Lang::String>& text) const;
    void layoutTitles();
    Ref<LayeredPane> hostPane() const;
    // Opens the submenu of `row` in popup `level` beside its row.
    void openSubmenu(int32_t level, int32_t row);
    void closePopupsFrom(int32_t level);
    Ref<MenuPopup> makePopup(const Ref<MenuEntry>& entry, int32_t level);
    // Places a popup in pane coordinates, kept inside the pane where it fits.
    void placePopup(const Ref<LayeredPane>& pane, const Ref<MenuPopup>& popup, double px,
                    double py);
    // The popup level and row under a window point, from the deepest popup up.
    bool popupAt(double wx, double wy, int32_t& level, int32_t& row) const;
    bool inBar(double wx, double wy);
    void pick(const Ref<MenuEntry>& entry);
    void requestBarRepaint();
    void assignKeyTexts();

    Window* window_ = nullptr;
    Ref<MenuEntry::EntryList> menus_;
    std::vector<double> titleLefts_;
    std::vector<double> titleWidths_;
    bool titlesMeasured_ = false;
    int32_t openMenu_ = -1;
    std::vector<Ref<MenuPopup>> popups_;
    // The pane the open popups are layered in.
    Ref<LayeredPane> openHost_;
    // Every entry that has a key letter, in strip order.
    std::vector<Ref<MenuEntry>> keyed_;
    // The bar took a press; its release goes nowhere else.
    bool swallowRelease_ = false;
    // The key whose press the bar took; its release goes nowhere else either.
    int32_t swallowKeyCode_ = -1;
    int32_t swallowKeyCharacter_ = -1;
    bool barDirty_ = true;
};

}  // namespace Vx::Uix
