// The styler's pens for every control kind, as the names of the IDE's logical colours, against
// a golden text (tests/ide/settings/golden/styler-pens.txt; VX_UPDATE_GOLDEN=1 rewrites it).
// Every pen field of each kind is listed, so a pen the styler stops setting shows as the
// widget's own default ("pen N").
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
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

// Subtracts the IDE's pen base to get the logical colour number and uses that as the index into
// the table. The order here must therefore follow the numbering in AppPen, and a colour added
// there needs its name at the same index: the array is sized by AppPen::count, so a missing name
// would be a null pointer, from which no std::string can be built.
std::string penName(uint8_t pen) {
    static const char* const names[RiDir::AppPen::count] = {
        "editorBg", "text",      "textBright", "selection",  "sidebarBg", "accent",  "statusBg", "muted",   "border",
        "textDim",  "gitGreen",  "linkOrange", "paleYellow", "orchid",    "skyBlue", "hoverBg",  "errorRed",
    };
    // Both sides are widened to signed numbers first, so a pen below the base gives a negative
    // result and falls through to "pen N". With a base of 16, pen 21 gives 5, which is "accent",
    // while pen 3 gives -13 and prints as "pen 3".
    int32_t logical = int32_t(pen) - int32_t(RiDir::Pens::penBase());
    if (logical >= 0 && logical < RiDir::AppPen::count) return names[logical];
    return "pen " + std::to_string(pen);
}

// Lists the four edges in the order top, left, bottom, right. A control without a bevel has a null
// reference, which prints as "none" and is not an error.
std::string bevelName(const Ref<BorderPens>& pens) {
    if (!pens) return "none";
    return penName(pens->top) + "/" + penName(pens->left) + "/" + penName(pens->bottom) + "/" + penName(pens->right);
}

// Collects one line per field, such as "Label.textPen text". The kind is sticky: pens() sets it,
// and later pen() and bevel() calls reuse it, so a control's extra lines must come after its own
// pens() call and before that of the next control.
struct Dump {
    std::string out;
    std::string kind;
    void pen(const std::string& field, uint8_t value) { out += kind + "." + field + " " + penName(value) + "\n"; }
    void bevel(const std::string& field, const Ref<BorderPens>& value) {
        out += kind + "." + field + " " + bevelName(value) + "\n";
    }
    // The fields named in `names` (separated by spaces), in that order.
    template <class W, class... Fields>
    void pens(const std::string& of, const W& widget, const char* names, Fields... fields) {
        kind = of;
        // Names and member pointers are matched by position only: the fold over the comma operator
        // runs from left to right, and each step takes one more word. With too few names the last
        // fields print with an empty name, and surplus names are dropped without a sign, so both
        // lists must be edited together.
        std::istringstream words(names);
        auto next = [&words] {
            std::string name;
            words >> name;
            return name;
        };
        ((pen(next(), widget.*fields)), ...);
    }
};

// Styles a newly made widget of each kind and writes down the pens it ends up with. The golden
// text is compared as a whole, so the order of the blocks and of the fields within them is part of
// the expected result.
std::string dumpAll() {
    RiDir::AppStyler styler;
    Dump d;
    // The four button styles all work on the same Button class, so a pointer to the styler's
    // method tells them apart and the same five fields are listed under four kinds.
    struct ButtonKind {
        const char* kind;
        Ref<Button> (RiDir::AppStyler::*style)(const Ref<Button>&) const;
    };
    for (ButtonKind k : {ButtonKind{"Button", &RiDir::AppStyler::styleButton},
                         ButtonKind{"SecondaryButton", &RiDir::AppStyler::styleSecondaryButton},
                         ButtonKind{"PrimaryButton", &RiDir::AppStyler::stylePrimaryButton},
                         ButtonKind{"FlatButton", &RiDir::AppStyler::styleFlatButton}}) {
        Ref<Button> b = (styler.*k.style)(make<Button>(VX_STR("b"), nullptr));
        d.pens(k.kind, *b, "backgroundPen pressedBackgroundPen hoverBackgroundPen hoverFramePen textPen",
               &Button::backgroundPen, &Button::pressedBackgroundPen, &Button::hoverBackgroundPen,
               &Button::hoverFramePen, &Button::textPen);
    }
    d.pens("ImageButton", *styler.styleImageButton(make<ImageButton>(nullptr, nullptr)),
           "backgroundPen pressedBackgroundPen hoverBackgroundPen hoverFramePen", &ImageButton::backgroundPen,
           &ImageButton::pressedBackgroundPen, &ImageButton::hoverBackgroundPen, &ImageButton::hoverFramePen);
    d.pens("Label", *styler.styleLabel(make<Label>(VX_STR("l"))), "textPen backgroundPen", &Label::textPen,
           &Label::backgroundPen);
    d.pens("TextEditor", *styler.styleTextArea(make<TextEditor>()),
           "textPen cursorPen backgroundPen selectionPen selectedTextPen thumbPen scrollbarTrackPen thumbActivePen",
           &TextEditor::textPen, &TextEditor::cursorPen, &TextEditor::backgroundPen, &TextEditor::selectionPen,
           &TextEditor::selectedTextPen, &TextEditor::thumbPen, &TextEditor::scrollbarTrackPen,
           &TextEditor::thumbActivePen);
    d.pens("TableView", *styler.styleTable(make<TableView>()),
           "textPen headerTextPen headerBackgroundPen rowBackgroundPen alternateRowBackgroundPen "
           "selectedBackgroundPen selectedTextPen",
           &TableView::textPen, &TableView::headerTextPen, &TableView::headerBackgroundPen,
           &TableView::rowBackgroundPen, &TableView::alternateRowBackgroundPen, &TableView::selectedBackgroundPen,
           &TableView::selectedTextPen);
    // Kept in a variable, unlike the widgets styled inside the call, because more of its fields
    // are read after pens() returns.
    Ref<TreeView> tree = styler.styleTree(make<TreeView>());
    d.pens("TreeView", *tree, "textPen backgroundPen selectedBackgroundPen selectedTextPen hoverPen",
           &TreeView::textPen, &TreeView::backgroundPen, &TreeView::selectedBackgroundPen,
           &TreeView::selectedTextPen, &TreeView::hoverPen);
    // Read through the base class and listed under its own name, so that the list's background is
    // checked apart from the TreeView.backgroundPen line above.
    d.pen("listBackgroundPen", tree->RecyclingListView::backgroundPen);
    d.pen("thumbPen", tree->thumbPen);
    d.pen("trackPen", tree->trackPen);
    d.pen("thumbActivePen", tree->thumbActivePen);
    Ref<TextField> field = styler.styleTextField(make<TextField>());
    d.pens("TextField", *field,
           "textPen backgroundPen focusedBackgroundPen placeholderPen selectionPen selectedTextPen",
           &TextField::textPen, &TextField::backgroundPen, &TextField::focusedBackgroundPen,
           &TextField::placeholderPen, &TextField::selectionPen, &TextField::selectedTextPen);
    // The borders are references to sets of four pens rather than single pen numbers, so they go
    // through bevel() and not through the member list of pens().
    d.bevel("borderPens", field->borderPens);
    d.bevel("focusedBorderPens", field->focusedBorderPens);
    d.bevel("innerBorderPens", field->innerBorderPens);
    d.bevel("focusedInnerBorderPens", field->focusedInnerBorderPens);
    Ref<CheckBox> box = styler.styleCheckBox(make<CheckBox>(VX_STR("c"), false, nullptr));
    d.pens("CheckBox", *box, "textPen backgroundPen checkedFillPen checkPen", &CheckBox::textPen,
           &CheckBox::backgroundPen, &CheckBox::checkedFillPen, &CheckBox::checkPen);
    d.bevel("uncheckedBorderPens", box->uncheckedBorderPens);
    d.bevel("checkedBorderPens", box->checkedBorderPens);
    // A null label leaves this line out of the dump instead of being dereferenced.
    if (box->label) d.pen("label.textPen", box->label->textPen);
    Ref<RadioButton> radio = styler.styleRadioButton(make<RadioButton>(VX_STR("r"), false));
    d.pens("RadioButton", *radio, "textPen backgroundPen ringPen dotPen", &RadioButton::textPen,
           &RadioButton::backgroundPen, &RadioButton::ringPen, &RadioButton::dotPen);
    if (radio->label) d.pen("label.textPen", radio->label->textPen);
    d.pens("DropDown", *styler.styleDropDown(make<DropDown>()),
           "textPen backgroundPen borderPen focusBorderPen hoverBackgroundPen listBackgroundPen listTextPen "
           "listHoverBackgroundPen listHoverTextPen listBorderPen",
           &DropDown::textPen, &DropDown::backgroundPen, &DropDown::borderPen, &DropDown::focusBorderPen,
           &DropDown::hoverBackgroundPen, &DropDown::listBackgroundPen, &DropDown::listTextPen,
           &DropDown::listHoverBackgroundPen, &DropDown::listHoverTextPen, &DropDown::listBorderPen);
    d.pens("MenuBar", *styler.styleMenuBar(make<MenuBar>()),
           "barPen framePen textPen disabledTextPen highlightPen highlightTextPen", &MenuBar::barPen,
           &MenuBar::framePen, &MenuBar::textPen, &MenuBar::disabledTextPen, &MenuBar::highlightPen,
           &MenuBar::highlightTextPen);
    d.pens("PopupMenu", *styler.stylePopupMenu(make<PopupMenu>()),
           "backgroundPen borderPen textPen hoverBackgroundPen hoverTextPen", &PopupMenu::backgroundPen,
           &PopupMenu::borderPen, &PopupMenu::textPen, &PopupMenu::hoverBackgroundPen, &PopupMenu::hoverTextPen);
    return d.out;
}

}  // namespace

TEST(AppStylerPens, EveryKindTakesTheColoursOfTheGoldenList) {
    std::string text = dumpAll();
    std::string path = std::string(VX_SOURCE_DIR) + "/tests/ide/settings/golden/styler-pens.txt";
    // The variable only has to be set; its value is not looked at, so even 0 rewrites the file.
    // The stream is a temporary that is closed at the end of this statement, so the read below
    // sees the complete new text and an updating run compares the dump with itself.
    if (std::getenv("VX_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
    // Binary mode here and in the write keeps line ends as they are, so the comparison is byte for
    // byte. A golden file that cannot be opened reads as an empty string and fails the test, since
    // the dump is never empty.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(text, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}
