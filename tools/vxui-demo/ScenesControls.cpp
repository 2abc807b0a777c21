// The controls' scenes, one per class, named after it in lower case. Every scene stands in a
// layered pane (so popups and drop-down lists have a host) with a column of content 20 pixels
// in; callbacks print "[demo] " lines:
// - "panel", "vstack", "hstack", "flowview", "listview": containers with framed boxes;
// - "button", "imagebutton", "checkbox", "radiobutton": clicks print what they did;
// - "scrollview": 60 rows in a scroll view ("[demo] scroll Y" per painted offset);
// - "tabbar": twelve tabs that overflow ("[demo] activated ID", "[demo] closed ID");
// - "popupmenu": a right click opens a menu with a submenu ("[demo] menu ENTRY");
// - "dropdown": a picker over a button ("[demo] select INDEX", "[demo] click below");
// - "recyclinglistview": 200,000 rows ("[demo] bound FIRST COUNT" after each binding run);
// - "treeview": 200 folders of 100 files, loaded when expanded ("[demo] expand ID",
//   "[demo] select ID");
// - "tableview": 1,000 striped rows ("[demo] row N");
// - "splitterview", "separator": a draggable divider ("[demo] drag STEP") and rules;
// - "imageview", "bitmapview", "progressbar", "spinner", "gradientview", "pixelbufferview".
#include <cstdio>
#include <initializer_list>
#include <string>

#include "foundation/imaging/Image.h"
#include "toolkit/controls/BitmapView.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/FlowView.h"
#include "toolkit/controls/GradientView.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/controls/ImageView.h"
#include "toolkit/controls/ListView.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/PixelBufferView.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/controls/ProgressBar.h"
#include "toolkit/controls/RadioButton.h"
#include "toolkit/controls/RadioGroup.h"
#include "toolkit/controls/RecyclingListView.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/Separator.h"
#include "toolkit/controls/SeparatorOrientation.h"
#include "toolkit/controls/Spinner.h"
#include "toolkit/controls/SplitterView.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/TableView.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"
#include "tools/vxui-demo/Scene.h"

namespace {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using namespace Vx::Uix;

Ref<String> str(const std::string& utf8) { return String::fromUtf8(utf8); }

// The scene's frame: a layered pane with a padded content column as its bottom layer.
struct Stage {
    // Frame and popups share this pane: the frame goes in at depth 0, while the scenes open menus
    // and lists at depth 200, above it.
    Ref<LayeredPane> pane = make<LayeredPane>();
    Ref<Panel> frame = make<Panel>();
    Ref<VStack> column = make<VStack>(10);
    // The steps run in a fixed order: the font is loaded before the measuring call that uses it,
    // and the root view is set last. Whatever a scene adds afterwards goes into a tree that
    // already hangs in the window.
    explicit Stage(const Ref<Window>& window) {
        window->font = Font::loadFont(str("DejaVu Sans"), 14);
        // The window's drawing context keeps the font it last measured with; controls that
        // size themselves by the current font size (the drop-down) then measure with it.
        window->calculateStringWidth(window->font, String::empty());
        // Pen 8 is also the ground of caption() labels, so they blend into the frame. Change both
        // together.
        frame->backgroundPen = 8;
        frame->drawBorder = false;
        frame->setPadding(20);
        frame->setChild(column);
        pane->addLayer(frame, 0);
        window->setRootView(pane);
    }
    // A child at its natural height.
    template <class T>
    const Ref<T>& add(const Ref<T>& view) {
        // The argument itself is returned, so a caller can go on in one expression, as in
        // add(caption("..."))->growY = 0. When the argument is a temporary, the returned reference
        // ends with that expression; keep a Ref of your own to use the view later.
        column->addChild(view);
        return view;
    }
};

Ref<Label> caption(const std::string& text) {
    auto label = make<Label>(str(text));
    label->backgroundPen = 8;
    return label;
}

// Panel and label get the same pen, otherwise the text would stand on a patch of another colour
// inside the box.
Ref<Panel> box(const std::string& text, uint8_t pen) {
    auto panel = make<Panel>();
    panel->backgroundPen = pen;
    panel->setPadding(6, 4);
    panel->setBorderWidths(2, 1);
    auto label = make<Label>(str(text));
    label->backgroundPen = pen;
    panel->setChild(label);
    return panel;
}

Ref<Vx::Imaging::Image> checkerImage(uint16_t w, uint16_t h) {
    auto image = Vx::Imaging::Image::createARGB(w, h);
    uint32_t* p = image->getPixelColors()->data();
    // Pixels lie row by row, alpha in the top byte. The squares are 8 pixels wide: at (12, 0) the
    // sum 1 + 0 is odd and gives blue. At (4, 0) the sum is 0 and x % 8 is 4, which gives 0, a
    // fully transparent pixel. So each yellow square has a clear vertical line, and the blue ones
    // have none.
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            p[y * w + x] = ((x / 8 + y / 8) % 2) ? 0xFF3060C0u : (x % 8 == 4 ? 0u : 0xFFE0C020u);
    return image;
}

Ref<Button> demoButton(const std::string& text, const std::string& name) {
    // The name is captured as a copy, because the click comes long after the reference parameter
    // has gone.
    auto button = make<Button>(str(text), [name](const Ref<View>&) {
        std::printf("[demo] click %s\n", name.c_str());
        return true;
    });
    button->setDefaultPadding();
    button->setDefaultBorder();
    button->backgroundPen = 0;
    button->hoverFill = true;
    button->hoverBackgroundPen = 15;
    return button;
}

// A popup menu of the entries; picking one prints "[demo] menu ENTRY".
Ref<PopupMenu> demoMenu(std::initializer_list<const char*> labels) {
    auto menu = make<PopupMenu>();
    for (const char* label : labels) {
        auto item = make<PopupMenuItem>(str(label));
        // A string of its own for each action, so that the callback does not depend on the pointer
        // handed in through the list.
        std::string name = label;
        item->action = [name] { std::printf("[demo] menu %s\n", name.c_str()); };
        menu->addItem(item);
    }
    return menu;
}

// A list of plain rows numbered from 0; it reports every binding run.
class NumberList : public RecyclingListView {
    VX_OBJECT(NumberList, "VxUiDemo.NumberList", RecyclingListView)
public:
    // The text is only a placeholder: bindRow() replaces it when the row is given an index.
    // Settings that are the same for every row, such as the padding, belong here.
    Ref<View> createRow() override {
        auto label = make<Label>(str("row"));
        label->setPadding(6, 2);
        label->backgroundPen = 2;
        return label;
    }
    void bindRow(const Ref<View>& row, int32_t index) override {
        // The cast relies on createRow() making nothing but labels, and the result is used
        // unchecked. If createRow() returns another type of view, this has to change with it.
        auto* label = dynamic_cast<Label*>(row.get());
        // A row may have shown another index before, so everything that depends on the index is
        // set on each binding. A property set for some indexes only would linger when the row is
        // reused.
        label->text = str("Row " + std::to_string(index));
        label->backgroundPen = index % 2 ? 2 : 15;
        // Only the row that is the first child prints, which gives one line for a run instead of
        // one per row. The count is capped by the list's length: with 30 visible rows and 5 items
        // it prints 5.
        if (row == children->get(0))
            std::printf("[demo] bound %d %d\n", index, std::min(visibleRowCount(), itemCount));
    }
};

}  // namespace

VXUI_SCENE("panel") {
    Stage stage(window);
    stage.add(box("A panel with a frame and padding", 2));
    auto fixed = box("preferredWidth 150", 15);
    fixed->preferredWidth = 150;
    // No growth in width, so that the preferred width of 150 decides and not the room in the row.
    fixed->growX = 0;
    auto row = make<HStack>(8);
    row->addChild(fixed);
    stage.add(row);
    auto flat = box("drawBorder false", 6);
    flat->drawBorder = false;
    stage.add(flat);
}

VXUI_SCENE("vstack") {
    Stage stage(window);
    stage.add(caption("Three boxes; the middle one has growY 1 and takes the rest"));
    auto stack = make<VStack>(6);
    stack->addChild(box("top", 2));
    auto middle = box("growY 1", 15);
    middle->growY = 1;
    stack->addChild(middle);
    stack->addChild(box("bottom", 2));
    // The middle box can only grow into height that the stack itself has, so the stack must take
    // the column's spare height first.
    stack->growY = 1;
    stage.add(stack);
    stage.add(caption("below the stack"))->growY = 0;
    // Child 1 is the stack, as the caption went in first as child 0. Adding a view ahead of the
    // stack would make this index hit the wrong one.
    stage.column->children->get(1)->growY = 1;
}

VXUI_SCENE("hstack") {
    Stage stage(window);
    auto row = make<HStack>(6);
    auto a = box("grow 1", 2);
    a->growX = 1;
    auto b = box("grow 3", 15);
    b->growX = 3;
    row->addChild(box("fixed", 6));
    row->addChild(a);
    row->addChild(b);
    stage.add(row);
}

VXUI_SCENE("flowview") {
    Stage stage(window);
    auto flow = make<FlowView>(8, 8);
    // The texts run from "Template 0" to "Template 23", one character longer from the eleventh box
    // on, so the flow has to place boxes of unequal text length.
    for (int i = 0; i < 24; i++) flow->addChild(box("Template " + std::to_string(i), i % 2 ? 2 : 15));
    stage.add(flow);
}

VXUI_SCENE("listview") {
    Stage stage(window);
    auto list = make<ListView>();
    list->setDefaultPadding();
    list->setDefaultBorder();
    auto rows = make<VStack>(2);
    for (int i = 0; i < 5; i++) rows->addChild(box("entry " + std::to_string(i), 2));
    list->child = rows;
    stage.add(list);
}

VXUI_SCENE("button") {
    Stage stage(window);
    auto row = make<HStack>(10);
    row->addChild(demoButton("OK", "ok"));
    auto colour = demoButton("Coloured", "coloured");
    // Button colours are written as 0xRRGGBB, without the alpha byte that the pixels of
    // checkerImage() carry.
    colour->backgroundColor = 0x30A040;
    colour->hoverBackgroundColor = 0x60D070;
    colour->pressedOffset = 1;
    row->addChild(colour);
    auto off = demoButton("Disabled", "disabled");
    // The click callback stays attached, so a line "[demo] click disabled" would show that a
    // disabled button still took a click.
    off->enabled = false;
    off->disabledTextPen = 7;
    row->addChild(off);
    auto outlined = demoButton("Outline", "outline");
    outlined->borderColor = 0xC03030;
    outlined->hoverFrame = true;
    outlined->hoverFramePen = 4;
    row->addChild(outlined);
    stage.add(row);
}

VXUI_SCENE("imagebutton") {
    Stage stage(window);
    auto row = make<HStack>(10);
    auto plain = make<ImageButton>(checkerImage(32, 32), [](const Ref<View>&) {
        std::printf("[demo] click image\n");
        return true;
    });
    plain->setDefaultPadding();
    plain->setDefaultBorder();
    auto tinted = make<ImageButton>(checkerImage(32, 32), [](const Ref<View>&) {
        std::printf("[demo] click tinted\n");
        return true;
    });
    tinted->setDefaultPadding();
    tinted->setDefaultBorder();
    // Half the image's 32 by 32 size, so the 8-pixel squares come out 4 pixels wide.
    tinted->setIconSize(16, 16);
    tinted->setTintColor(0xC03030);
    tinted->hoverFill = true;
    tinted->hoverBackgroundPen = 15;
    row->addChild(plain);
    row->addChild(tinted);
    stage.add(row);
}

VXUI_SCENE("checkbox") {
    Stage stage(window);
    for (int i = 0; i < 3; i++) {
        // Only the second option starts checked. Inside this loop the name box means the check box
        // and hides the box() helper. The callback reads the state from the check box it is
        // handed, so it needs no pointer to it.
        auto box = make<CheckBox>(str("Option " + std::to_string(i + 1)), i == 1,
                                  [i](const Ref<CheckBox>& b) {
                                      std::printf("[demo] check %d %s\n", i + 1, b->checked ? "on" : "off");
                                  });
        box->backgroundPen = 2;
        box->fillBackground = true;
        box->fillPen = 8;
        stage.add(box);
    }
}

VXUI_SCENE("radiobutton") {
    Stage stage(window);
    // The group is no view and no layout holds it; the static keeps it alive after the scene
    // function returns. It is assigned separately from its declaration, so building the scene
    // again starts with a new group.
    static Ref<RadioGroup> group;
    group = make<RadioGroup>();
    // The printed index counts from 0 while the captions count from 1: "Choice 3" is reported as
    // 2.
    group->onChange = [](int32_t i) { std::printf("[demo] radio %d\n", i); };
    for (int i = 0; i < 3; i++) {
        auto radio = make<RadioButton>(str("Choice " + std::to_string(i + 1)), false);
        radio->backgroundPen = 2;
        radio->dotPen = 3;
        radio->fillBackground = true;
        radio->fillPen = 8;
        group->add(radio);
        stage.add(radio);
    }
    // All buttons were made unselected; the first one is chosen through the group, which must
    // already contain it.
    group->setSelectedIndex(0);
}

VXUI_SCENE("scrollview") {
    Stage stage(window);
    auto scroll = make<ScrollView>();
    scroll->fillBackground = true;
    scroll->backgroundPen = 2;
    scroll->thumbPen = 7;
    scroll->thumbActivePen = 3;
    scroll->trackPen = 8;
    auto rows = make<VStack>(2);
    for (int i = 0; i < 60; i++) rows->addChild(box("Scrolled row " + std::to_string(i), i % 2 ? 2 : 15));
    scroll->setChild(rows);
    // The callback is stored in the scroll view itself, so it takes a plain pointer. A Ref there
    // would make the view hold itself.
    ScrollView* shown = scroll.get();
    // The cast cuts the fraction off: an offset of 12.9 prints as 12.
    scroll->onScroll = [shown] { std::printf("[demo] scroll %d\n", static_cast<int>(shown->getScrollY())); };
    scroll->onTopReached = [] { std::printf("[demo] top reached\n"); };
    // The view takes the column's spare height instead of the height of its 60 rows, which is what
    // leaves something to scroll.
    scroll->growY = 1;
    stage.add(scroll);
}

VXUI_SCENE("tabbar") {
    Stage stage(window);
    auto bar = make<TabBar>();
    bar->backgroundPen = 7;
    bar->inactiveBackgroundPen = 8;
    bar->activeBackgroundPen = 2;
    bar->hoverBackgroundPen = 15;
    bar->activeIndicatorPen = 3;
    bar->closePen = 4;
    bar->arrowPen = 2;
    bar->arrowDisabledPen = 0;
    bar->arrowHoverPen = 3;
    Ref<Window> win = window;
    // Both callbacks are set before the first tab opens, so whatever the bar reports during the
    // setup below is printed as well.
    bar->onTabActivated = [](const Ref<String>& id) { std::printf("[demo] activated %s\n", id->cString()); };
    bar->onTabClosed = [win](const Ref<String>& id) {
        std::printf("[demo] closed %s\n", id->cString());
        // Layout comes before the repaint, so that the window is drawn with the positions that
        // hold after the tab has gone.
        win->layout();
        win->requestFullRepaint();
    };
    stage.add(bar);
    // The ids "tab0" to "tab11" are what the callbacks print and what the calls below look tabs up
    // by; the titles are for show. Tab 3 gets the long one.
    for (int i = 0; i < 12; i++)
        bar->openTab(str("tab" + std::to_string(i)), str(i == 3 ? "A rather long title that is cut" : "File " + std::to_string(i)));
    bar->setDirty(str("tab2"), true);
    // Done last, so that the scene starts on the first tab whichever one was active after opening
    // the twelve.
    bar->setActive(str("tab0"));
}

VXUI_SCENE("popupmenu") {
    Stage stage(window);
    stage.add(caption("Right-click anywhere for a context menu"));
    // Being static, the menu outlives this function, and both callbacks use it without capturing
    // it. They see whatever menu the variable holds when they run, not the one from when they were
    // made.
    static Ref<PopupMenu> menu;
    menu = demoMenu({"Open", "Rename", "Delete"});
    auto sub = demoMenu({"As text", "As JSON"});
    auto more = make<PopupMenuItem>(str("Copy"));
    // This entry gets a submenu and no action; only the entries of the submenu print.
    more->submenu = sub;
    menu->addItem(more);
    LayeredPane* host = stage.pane.get();
    menu->onClose = [host] {
        std::printf("[demo] menu closed\n");
        // Taking the layer out here is what lets the next right click open the menu again, since
        // that handler stops while the layer is present.
        host->removeLayer(menu);
    };
    stage.frame->onSecondaryClick = [host](const Ref<View>&) {
        // The menu is already open: the click counts as handled, and the same menu is not added as
        // a layer twice.
        if (host->containsLayer(menu.get())) return true;
        Window* w = host->getWindow();
        // The callback receives only the view, so the position comes from the window's last known
        // mouse position. It is set before the layout below.
        menu->menuX = w->getLastMouseX();
        menu->menuY = w->getLastMouseY();
        menu->host = host;
        // Keep this equal to the depth given to addLayer() below.
        menu->layerDepth = 200;
        // One menu object serves every opening, so the entry highlighted last time has to be
        // cleared.
        menu->hoverIndex = -1;
        host->addLayer(menu, 200);
        // The menu is laid out over the pane's whole inner area, not at a size of its own; menuX
        // and menuY carry the place of the click.
        menu->layout(0, 0, host->innerWidth(), host->innerHeight());
        return true;
    };
}

VXUI_SCENE("dropdown") {
    Stage stage(window);
    auto drop = make<DropDown>();
    // The drop-down sits deep in the column, so it is told which pane takes its list and at what
    // depth.
    drop->layerHost = stage.pane.get();
    drop->layerDepth = 200;
    drop->backgroundPen = 2;
    drop->hoverBackgroundPen = 15;
    drop->listBackgroundPen = 2;
    drop->listHoverBackgroundPen = 3;
    drop->listHoverTextPen = 2;
    for (const char* label : {"gpt-4o", "claude-sonnet", "local model", "another choice"}) drop->addItem(str(label));
    // Indexes count from 0 in the order of addItem(): picking the second label prints 1.
    drop->onSelect = [](int32_t i) { std::printf("[demo] select %d\n", i); };
    auto row = make<HStack>(0);
    drop->growX = 0;
    row->addChild(drop);
    stage.add(row);
    // This one has no items and no layer host; it is here to show the placeholder.
    auto empty = make<DropDown>();
    empty->placeholder = str("No releases");
    empty->backgroundPen = 2;
    auto row2 = make<HStack>(0);
    row2->addChild(empty);
    stage.add(row2);
    auto row3 = make<HStack>(0);
    // The button tells whether a click meant for the open list falls through: it would print
    // "[demo] click below".
    row3->addChild(demoButton("A button below", "below"));
    stage.add(row3);
}

VXUI_SCENE("recyclinglistview") {
    Stage stage(window);
    auto list = make<NumberList>();
    // The list is given a count and no data. Each text is worked out from the index in bindRow(),
    // so 200,000 rows need no storage here.
    list->itemCount = 200000;
    list->backgroundPen = 2;
    list->thumbPen = 7;
    list->thumbActivePen = 3;
    list->trackPen = 8;
    list->growY = 1;
    stage.add(list);
}

VXUI_SCENE("treeview") {
    Stage stage(window);
    auto tree = make<TreeView>();
    tree->backgroundPen = 2;
    tree->hoverPen = 15;
    tree->selectedBackgroundPen = 3;
    tree->selectedTextPen = 2;
    tree->thumbPen = 7;
    tree->trackPen = 8;
    // A null parent puts the folders at the top level. The last argument is true for folders and
    // false for the files added later.
    for (int i = 0; i < 200; i++) tree->addItem(nullptr, str("dir" + std::to_string(i)), str("Folder " + std::to_string(i)), true);
    TreeView* shown = tree.get();
    tree->onExpand = [shown](const Ref<String>& id) {
        std::printf("[demo] expand %s\n", id->cString());
        Ref<TreeItem> item = shown->findItem(id);
        // Children are added on the first expansion only. Without the check on loaded, closing and
        // reopening a folder would add its 100 files again under the same ids.
        if (!item || item->loaded) return;
        item->loaded = true;
        // A file's id starts with its folder's, as in "dir7/f3", which keeps ids unique although
        // every folder has a "file 3.txt".
        for (int j = 0; j < 100; j++)
            shown->addItem(id, str(id->toStdString() + "/f" + std::to_string(j)), str("file " + std::to_string(j) + ".txt"), false);
    };
    tree->onSelect = [](const Ref<String>& id) { std::printf("[demo] select %s\n", id->cString()); };
    tree->growY = 1;
    stage.add(tree);
    tree->reloadTree();
}

VXUI_SCENE("tableview") {
    Stage stage(window);
    auto table = make<TableView>();
    table->addColumn(str("Name"), 200);
    table->addColumn(str("Size"), 80);
    table->addColumn(str("Kind"), 120);
    table->headerBackgroundPen = 7;
    table->headerTextPen = 2;
    table->rowBackgroundPen = 2;
    table->stripedRows = true;
    table->alternateRowBackgroundPen = 15;
    table->selectedBackgroundPen = 3;
    table->selectedTextPen = 2;
    // Called after the row, stripe and selection pens are set; put further pen settings ahead of
    // it.
    table->applyBodyPens();
    // Cells follow the order of the columns. Row 3 reads "archive-3.lha", 1000 + 3 * 37 = 1111 and
    // "dev/c", as 3 divides by 3; row 4 gets "util/misc".
    for (int i = 0; i < 1000; i++) {
        auto cells = make<TableView::StringList>();
        cells->add(str("archive-" + std::to_string(i) + ".lha"));
        cells->add(str(std::to_string(1000 + i * 37)));
        cells->add(str(i % 3 ? "util/misc" : "dev/c"));
        table->addRow(cells);
    }
    table->onSelect = [](int32_t row) { std::printf("[demo] row %d\n", row); };
    stage.add(table);
    // Attached now, so the header cells measure with the window's font.
    table->reload();
}

VXUI_SCENE("splitterview") {
    Stage stage(window);
    auto row = make<HStack>(0);
    auto left = box("side bar", 2);
    left->preferredWidth = 200;
    auto splitter = make<SplitterView>();
    splitter->growY = 1;
    auto right = box("content", 15);
    right->growX = 1;
    Ref<Window> win = window;
    Panel* side = left.get();
    splitter->onDrag = [side, win](double step) {
        std::printf("[demo] drag %d\n", static_cast<int>(step));
        // The step is added to the width and the result kept within 60 and 600: from 200, a step
        // of -150 gives 60, not 50. The overshoot is not remembered, so a following step of 10
        // leads to 70. The full fraction counts here, though the printed step is cut to a whole
        // number.
        side->preferredWidth = std::max(60.0, std::min(600.0, side->preferredWidth + step));
        // The new width shows only after a layout, and the repaint must follow it to draw the
        // moved views.
        win->layout();
        win->requestFullRepaint();
        return true;
    };
    row->addChild(left);
    row->addChild(splitter);
    row->addChild(right);
    // The splitter and its neighbours can be no taller than this row, so the row takes the
    // column's spare height.
    row->growY = 1;
    stage.add(row);
}

VXUI_SCENE("separator") {
    Stage stage(window);
    stage.add(caption("Above a one-pixel rule"));
    // Thickness and pen are left alone, so this rule shows the control's defaults beside the thick
    // one below.
    auto rule = make<Separator>(SeparatorOrientation::Horizontal);
    rule->setPadding(0, 5);
    stage.add(rule);
    stage.add(caption("Above a three-pixel rule"));
    auto thick = make<Separator>(SeparatorOrientation::Horizontal);
    thick->thickness = 3;
    thick->pen = 4;
    stage.add(thick);
    auto row = make<HStack>(10);
    row->addChild(caption("left"));
    auto upright = make<Separator>(SeparatorOrientation::Vertical);
    upright->pen = 3;
    row->addChild(upright);
    row->addChild(caption("right"));
    stage.add(row);
}

VXUI_SCENE("imageview") {
    Stage stage(window);
    auto row = make<HStack>(10);
    auto own = make<ImageView>(checkerImage(40, 20));
    own->preferredWidth = 100;
    own->preferredHeight = 100;
    // The image is 2 to 1, so with its proportions kept it can fill at most 100 by 50 of this
    // square.
    auto fit = make<ImageView>(checkerImage(40, 20));
    fit->scaleToFit = true;
    fit->preferredWidth = 100;
    fit->preferredHeight = 100;
    auto stretch = make<ImageView>(checkerImage(40, 20));
    stretch->scaleToFit = true;
    // With the proportions given up, 40 by 20 becomes 100 by 60: 2.5 times as wide and 3 times as
    // high, a visible distortion.
    stretch->maintainAspectRatio = false;
    stretch->preferredWidth = 100;
    stretch->preferredHeight = 60;
    row->addChild(own);
    row->addChild(fit);
    row->addChild(stretch);
    stage.add(row);
}

VXUI_SCENE("bitmapview") {
    Stage stage(window);
    auto view = make<BitmapView>(Bitmap::fromImage(checkerImage(64, 32), nullptr));
    // The view is 2.5 to 1 and the bitmap 2 to 1, so the way the view fits or places it can be
    // seen.
    view->preferredWidth = 300;
    view->preferredHeight = 120;
    stage.add(view);
}

VXUI_SCENE("progressbar") {
    Stage stage(window);
    // The values cover an empty bar, the smallest step, the half and the full range of 0 to 10.
    for (int v : {0, 1, 5, 10}) {
        auto bar = make<ProgressBar>(0, 10);
        bar->setDefaultPadding();
        bar->setDefaultBorder();
        bar->barPen = 3;
        bar->backgroundPen = 2;
        bar->setValue(v);
        stage.add(bar);
    }
}

VXUI_SCENE("spinner") {
    Stage stage(window);
    auto row = make<HStack>(10);
    row->addChild(caption("Working"));
    auto spinner = make<Spinner>();
    spinner->backgroundPen = 8;
    spinner->barPen = 3;
    row->addChild(spinner);
    stage.add(row);
}

VXUI_SCENE("gradientview") {
    Stage stage(window);
    auto gradient = make<GradientView>();
    gradient->setColors(0x203060, 0x90C0F0);
    // The 12 is the number the label's text names; change them together.
    gradient->setRamp(16, 12);
    gradient->setPadding(20);
    gradient->drawBorder = false;
    auto label = make<Label>(str("Over a ramp of twelve pens"));
    // A pen of its own gives the text a flat ground on top of the gradient.
    label->backgroundPen = 2;
    gradient->setChild(label);
    gradient->growY = 1;
    stage.add(gradient);
}

VXUI_SCENE("pixelbufferview") {
    Stage stage(window);
    auto view = PixelBufferView::create(256, 128);
    // Red is x, green is y * 2 and blue is the low byte of x + y. At (200, 100) that is 200, 200
    // and 300 & 0xFF = 44, or 0xC8C82C. Green ends at 254 for the last row; a buffer higher than
    // 128 would spill into red. The 256 in the index is the row length and must match create().
    for (uint32_t y = 0; y < 128; y++)
        for (uint32_t x = 0; x < 256; x++)
            view->pixels->data()[y * 256 + x] = (x << 16) | ((y * 2) << 8) | ((x + y) & 0xFF);
    view->horizontalAlignment = 1;
    // Comes after the last pixel is written, as the loop changes the buffer directly.
    view->flush();
    stage.add(view);
}
