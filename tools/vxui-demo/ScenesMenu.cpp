// The menu bar's scene: "menubar" shows a window with a menu strip drawn inside it (File,
// Edit, Help, with key equivalents, a separator, a disabled item and a submenu) over a
// content area that takes the keys the menus leave and shows a tooltip while hovered. Every
// item prints "[demo] picked " and its title when it runs; "Quit" also closes the window.
#include <cstdio>

#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/layers/SharedTooltip.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"
#include "tools/vxui-demo/Scene.h"

namespace {

using Vx::Ref;
using namespace Vx::Uix;

// The content: a light panel that takes the focus, prints the keys that reach it and shows
// its tooltip while the pointer is over it.
class Notepad : public ViewGroup {
    VX_OBJECT(Notepad, "VxUiDemo.Notepad", ViewGroup)
public:
    bool isFocusable() override { return true; }
    void paint(Graphics& g) override {
        g.setForegroundPen(8);
        g.fillRect(0, 0, width - 1, height - 1);
    }
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override {
        if (type == KeyboardEventType::KeyDown)
            std::printf("[demo] key code=0x%x char=%d\n", code, character);
        return true;
    }
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override {
        if (type == MouseEventType::ButtonDown && contains(px, py)) {
            std::printf("[demo] press content at %.0f,%.0f\n", px, py);
            if (Window* window = getWindow()) window->setKeyboardFocus(this);
        }
        if (type == MouseEventType::Move) updateTooltipHover(contains(px, py), px + 12, py + 16);
        return ViewGroup::onMouseEvent(type, button, px, py);
    }
    void onMouseExit() override { hideOwnTooltip(); }
};

Ref<MenuItem> demoItem(Window* window, const char* title, const char* shortcut) {
    auto item = Vx::make<MenuItem>(Vx::Lang::String::fromUtf8(title),
                                   [window](const Ref<MenuItem>& picked) {
                                       std::printf("[demo] picked %s\n", picked->title->cString());
                                       if (picked->title->view() == "Quit") window->close();
                                       return true;
                                   });
    if (shortcut) item->shortcut = Vx::Lang::String::fromUtf8(shortcut);
    return item;
}

}  // namespace

VXUI_SCENE("menubar") {
    Window* w = window.get();
    if (!window->font) window->font = Font::loadFont(Vx::Lang::String::empty(), 14);

    auto pane = Vx::make<LayeredPane>();
    auto notepad = Vx::make<Notepad>();
    notepad->tooltip = Vx::Lang::String::fromUtf8("The content: keys the menus leave come here");
    auto hint = Vx::make<Label>(Vx::Lang::String::fromUtf8(
        "Click a menu, or press Ctrl+O, Ctrl+S, Ctrl+Shift+S, Ctrl+Z, Ctrl+Shift+Z"));
    hint->backgroundPen = 8;
    notepad->addChild(hint);
    pane->addLayer(notepad, 0);
    window->setRootView(pane);
    hint->layout(20, 20, hint->minWidth(), hint->minHeight());
    window->setKeyboardFocus(notepad.get());
    SharedTooltip::tooltipTextPen = 1;
    SharedTooltip::tooltipBackgroundPen = 6;
    SharedTooltip::setHost(pane);

    auto file = Vx::make<Menu>(VX_STR("File"));
    file->addItem(demoItem(w, "New", "n"));
    file->addItem(demoItem(w, "Open...", "o"));
    file->addItem(demoItem(w, "Save", "s"));
    file->addItem(demoItem(w, "Save As...", "S"));
    file->addItem(MenuItem::separatorItem());
    auto recent = demoItem(w, "Recent", nullptr);
    recent->addSubItem(demoItem(w, "notes.txt", nullptr));
    recent->addSubItem(demoItem(w, "todo.md", nullptr));
    file->addItem(recent);
    file->addItem(MenuItem::separatorItem());
    file->addItem(demoItem(w, "Quit", "q"));
    auto edit = Vx::make<Menu>(VX_STR("Edit"));
    edit->addItem(demoItem(w, "Undo", "z"));
    edit->addItem(demoItem(w, "Redo", "Z"));
    edit->addItem(MenuItem::separatorItem());
    edit->addItem(demoItem(w, "Cut", "x"));
    edit->addItem(demoItem(w, "Copy", "c"));
    auto paste = demoItem(w, "Paste", "v");
    paste->enabled = false;
    edit->addItem(paste);
    auto help = Vx::make<Menu>(VX_STR("Help"));
    help->addItem(demoItem(w, "About", nullptr));
    auto strip = Vx::make<MenuStrip>();
    strip->addMenu(file);
    strip->addMenu(edit);
    strip->addMenu(help);

    Ref<MenuBar> bar = MenuBar::install(window);
    bar->barPen = 8;
    bar->highlightPen = 3;
    bar->highlightTextPen = 2;
    bar->disabledTextPen = 7;
    window->setMenuStrip(strip);
}
