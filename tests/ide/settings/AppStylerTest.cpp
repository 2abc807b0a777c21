// The styler's pens for every control kind, as the names of the IDE's logical colours, against
// a golden text (tests/ide/settings/golden/styler-pens.txt; VX_UPDATE_GOLDEN=1 rewrites it).
// Every pen field of each kind is listed, so a pen the styler stops setting shows as the
// widget's own default ("pen N").
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "tests/support/BuildPaths.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/controls/RadioButton.h"
#include "toolkit/controls/TableView.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"

namespace {

using Vx::make;
using Vx::Ref;
using namespace Vx::Uix;

std::string penName(uint8_t pen) {
    static const char* const names[RiDir::AppPen::count] = {
        "editorBg", "text",      "textBright", "selection",  "sidebarBg", "accent",  "statusBg", "muted",   "border",
        "textDim",  "gitGreen",  "linkOrange", "paleYellow", "orchid",    "skyBlue", "hoverBg",  "errorRed",
    };
    int32_t logical = int32_t(pen) - int32_t(RiDir::Pens::penBase());
    if (logical >= 0 && logical < RiDir::AppPen::count) return names[logical];
    return "pen " + std::to_string(pen);
}

std::string bevelName(const Ref<BorderPens>& pens) {
    if (!pens) return "none";
    return penName(pens->top) + "/" + penName(pens->left) + "/" + penName(pens->bottom) + "/" + penName(pens->right);
}

struct Dump {
    std::string out;
    std::string kind;
    void pen(const char* field, uint8_t value) { out += kind + "." + field + " " + penName(value) + "\n"; }
    void bevel(const char* field, const Ref<BorderPens>& value) { out += kind + "." + field + " " + bevelName(value) + "\n"; }
};

#define PEN(w, f) d.pen(#f, (w)->f)
#define BEVEL(w, f) d.bevel(#f, (w)->f)

template <class B>
void buttonPens(Dump& d, const B& b) {
    PEN(b, backgroundPen);
    PEN(b, pressedBackgroundPen);
    PEN(b, hoverBackgroundPen);
    PEN(b, hoverFramePen);
}

std::string dumpAll() {
    RiDir::AppStyler styler;
    Dump d;
    struct ButtonKind {
        const char* kind;
        Ref<Button> (RiDir::AppStyler::*style)(const Ref<Button>&) const;
    };
    for (ButtonKind k : {ButtonKind{"Button", &RiDir::AppStyler::styleButton},
                         ButtonKind{"SecondaryButton", &RiDir::AppStyler::styleSecondaryButton},
                         ButtonKind{"PrimaryButton", &RiDir::AppStyler::stylePrimaryButton},
                         ButtonKind{"FlatButton", &RiDir::AppStyler::styleFlatButton}}) {
        d.kind = k.kind;
        Ref<Button> b = (styler.*k.style)(make<Button>(VX_STR("b"), nullptr));
        buttonPens(d, b);
        PEN(b, textPen);
    }
    d.kind = "ImageButton";
    buttonPens(d, styler.styleImageButton(make<ImageButton>(nullptr, nullptr)));

    d.kind = "Label";
    Ref<Label> label = styler.styleLabel(make<Label>(VX_STR("l")));
    PEN(label, textPen);
    PEN(label, backgroundPen);

    d.kind = "TextEditor";
    Ref<TextEditor> editor = styler.styleTextArea(make<TextEditor>());
    PEN(editor, textPen);
    PEN(editor, cursorPen);
    PEN(editor, backgroundPen);
    PEN(editor, selectionPen);
    PEN(editor, selectedTextPen);
    PEN(editor, thumbPen);
    PEN(editor, scrollbarTrackPen);
    PEN(editor, thumbActivePen);

    d.kind = "TableView";
    Ref<TableView> table = styler.styleTable(make<TableView>());
    PEN(table, textPen);
    PEN(table, headerTextPen);
    PEN(table, headerBackgroundPen);
    PEN(table, rowBackgroundPen);
    PEN(table, alternateRowBackgroundPen);
    PEN(table, selectedBackgroundPen);
    PEN(table, selectedTextPen);

    d.kind = "TreeView";
    Ref<TreeView> tree = styler.styleTree(make<TreeView>());
    PEN(tree, textPen);
    PEN(tree, backgroundPen);
    PEN(tree, selectedBackgroundPen);
    PEN(tree, selectedTextPen);
    PEN(tree, hoverPen);
    d.pen("listBackgroundPen", tree->RecyclingListView::backgroundPen);
    PEN(tree, thumbPen);
    PEN(tree, trackPen);
    PEN(tree, thumbActivePen);

    d.kind = "TextField";
    Ref<TextField> field = styler.styleTextField(make<TextField>());
    PEN(field, textPen);
    PEN(field, backgroundPen);
    PEN(field, focusedBackgroundPen);
    PEN(field, placeholderPen);
    PEN(field, selectionPen);
    PEN(field, selectedTextPen);
    BEVEL(field, borderPens);
    BEVEL(field, focusedBorderPens);
    BEVEL(field, innerBorderPens);
    BEVEL(field, focusedInnerBorderPens);

    d.kind = "CheckBox";
    Ref<CheckBox> box = styler.styleCheckBox(make<CheckBox>(VX_STR("c"), false, nullptr));
    PEN(box, textPen);
    PEN(box, backgroundPen);
    PEN(box, checkedFillPen);
    PEN(box, checkPen);
    BEVEL(box, uncheckedBorderPens);
    BEVEL(box, checkedBorderPens);
    if (box->label) d.pen("label.textPen", box->label->textPen);

    d.kind = "RadioButton";
    Ref<RadioButton> radio = styler.styleRadioButton(make<RadioButton>(VX_STR("r"), false));
    PEN(radio, textPen);
    PEN(radio, backgroundPen);
    PEN(radio, ringPen);
    PEN(radio, dotPen);
    if (radio->label) d.pen("label.textPen", radio->label->textPen);

    d.kind = "DropDown";
    Ref<DropDown> drop = styler.styleDropDown(make<DropDown>());
    PEN(drop, textPen);
    PEN(drop, backgroundPen);
    PEN(drop, borderPen);
    PEN(drop, focusBorderPen);
    PEN(drop, hoverBackgroundPen);
    PEN(drop, listBackgroundPen);
    PEN(drop, listTextPen);
    PEN(drop, listHoverBackgroundPen);
    PEN(drop, listHoverTextPen);
    PEN(drop, listBorderPen);

    d.kind = "MenuBar";
    Ref<MenuBar> bar = styler.styleMenuBar(make<MenuBar>());
    PEN(bar, barPen);
    PEN(bar, framePen);
    PEN(bar, textPen);
    PEN(bar, disabledTextPen);
    PEN(bar, highlightPen);
    PEN(bar, highlightTextPen);

    d.kind = "PopupMenu";
    Ref<PopupMenu> menu = styler.stylePopupMenu(make<PopupMenu>());
    PEN(menu, backgroundPen);
    PEN(menu, borderPen);
    PEN(menu, textPen);
    PEN(menu, hoverBackgroundPen);
    PEN(menu, hoverTextPen);
    return d.out;
}

}  // namespace

TEST(AppStylerPens, EveryKindTakesTheColoursOfTheGoldenList) {
    std::string text = dumpAll();
    std::string path = std::string(VX_SOURCE_DIR) + "/tests/ide/settings/golden/styler-pens.txt";
    if (std::getenv("VX_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(text, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}
