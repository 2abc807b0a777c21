// Press-then-release rules of the push button, image button, check box and radio button, their
// looks, the radio raster and the radio group.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/imaging/Image.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/controls/RadioButton.h"
#include "toolkit/controls/RadioGroup.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

using namespace Vx;
using namespace Vx::Uix;
using Lang::String;

namespace {

// Feeds scripted mouse and key events to push buttons, image buttons, check boxes and radio
// buttons, then compares click counts, state flags and recorded drawing calls with expected
// values. The controls are built without a window: a test lays one out at a known size, calls its
// event or paint methods directly, and reads public fields such as pressed and checked. One shared
// table of pointer sequences drives the four kinds of control, so their rules can be compared row
// by row. Paint tests go through RecordingGraphics, whose list of calls grows until clear() is
// called.
constexpr int32_t Down = MouseEventType::ButtonDown;
constexpr int32_t Up = MouseEventType::ButtonUp;
constexpr int32_t Move = MouseEventType::Move;
constexpr int32_t L = MouseButton::Left;
constexpr int32_t R = MouseButton::Right;

// One pointer event. The position is only inside or outside; run turns that into coordinates, so a
// sequence does not depend on the size of the control.
struct Step {
    int32_t type;
    int32_t button;
    bool inside;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    int buttonClicks;  // push and image button: any button clicks
    int boxClicks;     // check box and radio button: only the primary button
};

// A click needs a press inside followed by a release inside. Leaving in between does not cancel it
// as long as the pointer is back before the release, hence 1 for "out and back in" and 0 for
// "release outside". The right button row is where the two counts differ: 1 for the buttons, 0 for
// the boxes.
const std::vector<Sequence> sequences = {
    {"press and release inside", {{Down, L, true}, {Up, L, true}}, 1, 1},
    {"release outside", {{Down, L, true}, {Move, 0, false}, {Up, L, false}}, 0, 0},
    {"out and back in", {{Down, L, true}, {Move, 0, false}, {Move, 0, true}, {Up, L, true}}, 1, 1},
    {"press outside, release inside", {{Down, L, false}, {Up, L, true}}, 0, 0},
    {"right button", {{Down, R, true}, {Up, R, true}}, 1, 0},
    {"release without press", {{Up, L, true}}, 0, 0},
    {"two clicks", {{Down, L, true}, {Up, L, true}, {Down, L, true}, {Up, L, true}}, 2, 2},
};

// Runs a sequence against a 40 by 20 view; `inside` points are (10, 10), outside (100, 10).
void run(View& view, const Sequence& seq) {
    // The layout must come first, since the 40-pixel width is what makes x = 10 a hit and x = 100
    // a miss.
    view.layout(0, 0, 40, 20);
    for (const Step& step : seq.steps)
        view.onMouseEvent(step.type, step.button, step.inside ? 10 : 100, 10);
}

}  // namespace

TEST(ClickRules, PressThenReleaseForEveryControl) {
    // Fresh controls are made for each sequence, so a press left pending by one row cannot leak
    // into the next.
    for (const Sequence& seq : sequences) {
        SCOPED_TRACE(seq.name);
        int clicks = 0;
        auto button = make<Button>(String::fromUtf8("OK"), [&](const Ref<View>&) {
            clicks++;
            return true;
        });
        run(*button, seq);
        EXPECT_EQ(clicks, seq.buttonClicks) << "button";
        // Checked after every sequence, including the ones that end outside: no press may stay
        // pending once the button is up.
        EXPECT_FALSE(button->pressed);

        // The image button's action counts into the same variable, so it has to start again from
        // zero.
        clicks = 0;
        auto image = make<ImageButton>(Imaging::Image::createARGB(4, 4), [&](const Ref<View>&) {
            clicks++;
            return true;
        });
        run(*image, seq);
        EXPECT_EQ(clicks, seq.buttonClicks) << "image button";

        int changes = 0;
        auto box = make<CheckBox>(String::fromUtf8("box"), false,
                                  [&](const Ref<CheckBox>&) { changes++; });
        run(*box, seq);
        EXPECT_EQ(changes, seq.boxClicks) << "check box";
        // Each click toggles the box, so an odd count leaves it checked: one click gives true, two
        // clicks give false again.
        EXPECT_EQ(box->checked, seq.boxClicks % 2 == 1);

        auto radio = make<RadioButton>(String::fromUtf8("radio"), false);
        int radioChanges = 0;
        radio->onChange = [&](const Ref<RadioButton>&) { radioChanges++; };
        run(*radio, seq);
        // A radio button is only ever switched on by clicks. In "two clicks" the second one finds
        // it selected already, so checked stays true and onChange has run once, not twice.
        EXPECT_EQ(radio->checked, seq.boxClicks > 0) << "radio";
        EXPECT_EQ(radioChanges, seq.boxClicks > 0 ? 1 : 0) << "a selected radio stays selected";
    }
}

TEST(ClickRules, ButtonResultsAndDisabledButtons) {
    auto button = make<Button>(String::fromUtf8("OK"), nullptr);
    button->layout(0, 0, 40, 20);
    button->onMouseEvent(Down, L, 5, 5);
    EXPECT_FALSE(button->onMouseEvent(Up, L, 5, 5));  // no action: not consumed
    bool answer = false;
    // The action receives the button itself and runs after pressed has been cleared, so code
    // inside it already sees the released state. Its result becomes the result of the release
    // event, which is why the same click is tried with answer false and then true.
    button->action = [&](const Ref<View>& v) {
        EXPECT_EQ(v.get(), button.get());
        EXPECT_FALSE(button->pressed);
        return answer;
    };
    button->onMouseEvent(Down, L, 5, 5);
    EXPECT_FALSE(button->onMouseEvent(Up, L, 5, 5));
    answer = true;
    button->onMouseEvent(Down, L, 5, 5);
    EXPECT_TRUE(button->onMouseEvent(Up, L, 5, 5));

    // Hover is switched on while the button is still enabled, so that the later move has something
    // to clear.
    button->onMouseEvent(Move, 0, 5, 5);
    EXPECT_TRUE(button->hovered);
    button->enabled = false;
    int clicks = 0;
    button->action = [&](const Ref<View>&) { return ++clicks > 0; };
    // A disabled button still consumes moves, presses and releases within its bounds, which keeps
    // them from being treated as unhandled, but it drops the hover state and never runs the
    // action. A release at x = 50, beyond the 40-pixel width, is not consumed.
    EXPECT_TRUE(button->onMouseEvent(Move, 0, 5, 5));
    EXPECT_FALSE(button->hovered);
    EXPECT_TRUE(button->onMouseEvent(Down, L, 5, 5));
    EXPECT_TRUE(button->onMouseEvent(Up, L, 5, 5));
    EXPECT_FALSE(button->onMouseEvent(Up, L, 50, 5));
    EXPECT_EQ(clicks, 0);
}

TEST(ButtonPaint, LooksFollowThePointer) {
    // One look of the button: setup sets the state flags directly instead of sending events, and
    // the pens are those expected during the next paint.
    struct Case {
        const char* name;
        std::function<void(Button&)> setup;
        uint8_t fillPen;
        uint32_t fillColor;  // used when fillPen is 255
        uint8_t captionBackground;
    };
    // Hover alone changes nothing; it needs hoverFill or a hover colour. The pressed look needs
    // hovered as well as pressed, so dragging off a held button shows the normal look again.
    // Disabled overrides both.
    const std::vector<Case> cases = {
        {"normal", [](Button&) {}, 0, 0, 0},
        {"hover without fill", [](Button& b) { b.hovered = true; }, 0, 0, 0},
        {"hover fill", [](Button& b) { b.hovered = true; b.hoverFill = true; }, 12, 0, 12},
        {"hover colour", [](Button& b) { b.hovered = true; b.hoverBackgroundColor = 0x112233; }, 255,
         0x112233, 0},
        {"pressed", [](Button& b) { b.hovered = b.pressed = true; }, 3, 0, 3},
        {"pressed but left", [](Button& b) { b.pressed = true; }, 0, 0, 0},
        {"disabled hover", [](Button& b) { b.hovered = b.pressed = true; b.enabled = false; }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = make<Button>(String::fromUtf8("OK"), nullptr);
        button->layout(0, 0, 60, 20);
        c.setup(*button);
        Testing::RecordingGraphics g;
        button->paint(g);
        auto fill = g.callsOf("fillRect").front();
        // Rectangle corners are inclusive, so a 60 by 20 button fills from (0, 0) to (59, 19).
        EXPECT_EQ(fill.args, (std::vector<double>{0, 0, 59, 19}));
        EXPECT_EQ(fill.foregroundPen, c.fillPen);
        EXPECT_EQ(button->label->backgroundPen, c.captionBackground);
        // The caption gets an RGB background only when the fill itself is an RGB colour, which the
        // recorder shows as pen 255. In the other cases a pen is enough and the optional stays
        // empty.
        EXPECT_EQ(button->label->backgroundColor.has_value(), c.fillPen == 255);
    }
    // The pressed offset moves the caption and the outline's top edge, never past the last row.
    auto button = make<Button>(String::fromUtf8("OK"), nullptr);
    button->layout(0, 0, 60, 20);
    button->hovered = button->pressed = true;
    button->hoverFrame = true;
    button->pressedOffset = 2;
    Testing::RecordingGraphics g;
    button->paint(g);
    auto lines = g.callsOf("drawLine");
    ASSERT_GE(lines.size(), 4u);
    // The last line drawn is the right edge at x = 59. With an offset of 2 it starts at y = 2 and
    // still ends at the last row, 19.
    EXPECT_EQ(lines.back().args, (std::vector<double>{59, 2, 59, 19}));
    button->pressedOffset = 50;
    g.clear();
    button->paint(g);
    // An offset of 50 would start the edge below the button; it is limited to 19, so the edge
    // shrinks to a single point instead of running backwards.
    EXPECT_EQ(g.callsOf("drawLine").back().args, (std::vector<double>{59, 19, 59, 19}));
    // A plain frame colour replaces the bevel.
    button->borderColor = 0x00FF00;
    button->hoverFrame = false;
    g.clear();
    button->paint(g);
    EXPECT_EQ(g.count("drawLine"), 4u);
}

TEST(ImageButton, TintCacheIsKeptPerImageAndColour) {
    // The two pixels cover both tint cases: one half transparent, one with alpha 0 but white
    // colour bits.
    auto image = Imaging::Image::createARGB(2, 1);
    image->getPixelColors()->data()[0] = 0x80123456u;
    image->getPixelColors()->data()[1] = 0x00FFFFFFu;
    auto button = make<ImageButton>(image, nullptr);
    // With no tint colour set there is no tinted image to build, so the result is null.
    EXPECT_FALSE(button->ensureTintedImage());
    button->setTintColor(0x00FF00);
    Ref<Imaging::Image> tinted = button->ensureTintedImage();
    ASSERT_TRUE(tinted);
    // Tinting keeps the alpha byte and replaces the colour: 0x80123456 with tint 0x00FF00 becomes
    // 0x8000FF00. A pixel with alpha 0 becomes plain 0, without any tint colour left in it.
    EXPECT_EQ(tinted->getPixelColors()->data()[0], 0x8000FF00u);
    EXPECT_EQ(tinted->getPixelColors()->data()[1], 0u);
    // Clearing the tint does not throw the cached image away: setting the same colour again yields
    // the very same object. A new source image must produce a new one, even though its size and
    // the tint are unchanged. The test holds a reference to the old result, so its address cannot
    // be reused by the new one.
    button->clearTint();
    button->setTintColor(0x00FF00);
    EXPECT_EQ(button->ensureTintedImage(), tinted);
    button->setImage(Imaging::Image::createARGB(2, 1));
    EXPECT_NE(button->ensureTintedImage(), tinted);
    // An indexed image yields no tinted version even though a tint colour is still set, so callers
    // have to handle a null result.
    button->setImage(Imaging::Image::createIndexed(2, 2, 4));
    EXPECT_FALSE(button->ensureTintedImage());

    // Icon size: measured and drawn scaled, centred in the inner box.
    auto icon = make<ImageButton>(Imaging::Image::createARGB(32, 32), nullptr);
    EXPECT_DOUBLE_EQ(icon->minWidth(), 32);
    icon->setIconSize(16, 16);
    icon->setDefaultPadding();
    // The 16-pixel icon size replaces the image's own 32, and the default padding adds 10 across
    // both sides.
    EXPECT_DOUBLE_EQ(icon->minWidth(), 26);
    icon->layout(0, 0, 40, 30);
    Testing::RecordingGraphics g;
    icon->paint(g);
    // Centred in 40 by 30: (40 - 16) / 2 = 12 and (30 - 16) / 2 = 7.
    EXPECT_EQ(g.callsOf("drawImage").front().args, (std::vector<double>{12, 7, 16, 16}));
}

TEST(CheckBox, SpaceSetCheckedAndTheBoxGeometry) {
    int changes = 0;
    auto box = make<CheckBox>(nullptr, false, [&](const Ref<CheckBox>&) { changes++; });
    // Key code 32 is the space character. Event type 1 toggles the box and is consumed; type 2 for
    // the same key is not, and leaves the box checked.
    EXPECT_TRUE(box->onKeyboardEvent(1, 0, 32));
    EXPECT_FALSE(box->onKeyboardEvent(2, 0, 32));
    EXPECT_TRUE(box->checked);
    // Setting the value it already has is not a change, so the callback count stays at the one
    // from the key.
    box->setChecked(true);
    EXPECT_EQ(changes, 1);
    // A check box made with null text displays an empty string, not null.
    EXPECT_EQ(box->getDisplayedText()->toStdString(), "");
    box->text = String::fromUtf8("Now");
    EXPECT_EQ(box->getDisplayedText()->toStdString(), "Now");
    // Not attached: a 16-pixel box; checked shows the raised pens and the two strokes.
    EXPECT_DOUBLE_EQ(box->getCheckBoxSize(), 16);
    box->layout(0, 0, 100, 20);
    Testing::RecordingGraphics g;
    box->paint(g);
    auto lines = g.callsOf("drawLine");
    // Four frame edges come first, then the two strokes of the check mark, so index 4 is the first
    // stroke.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].foregroundPen, 2);  // top edge of the raised frame
    EXPECT_EQ(lines[4].args, (std::vector<double>{2, 8, 8, 13}));
    // Inside, other buttons are not consumed; outside, any release clears a pending press.
    EXPECT_FALSE(box->onMouseEvent(Down, R, 5, 5));
    EXPECT_TRUE(box->onMouseEvent(Down, L, 5, 5));
    // The release comes from the right button and far outside, yet it ends the press begun with
    // the left one. Without that, a later release inside could count as a click.
    EXPECT_FALSE(box->onMouseEvent(Up, R, 500, 5));
    EXPECT_FALSE(box->pressed);
}

TEST(RadioButton, RasterRowsAndIndicatorRadii) {
    // spanFor(dy, radius) gives the half width of a circle's row at distance dy from the centre,
    // in whole pixels: for dy 3 and radius 5 it is sqrt(25 - 9) = 4. At the top and bottom rows it
    // is 0, which still leaves one pixel.
    EXPECT_EQ(RadioButton::spanFor(0, 7), 7);
    EXPECT_EQ(RadioButton::spanFor(7, 7), 0);
    EXPECT_EQ(RadioButton::spanFor(-7, 7), 0);
    EXPECT_EQ(RadioButton::spanFor(3, 5), 4);
    Testing::RecordingGraphics g;
    RadioButton::drawRing(g, 3, 10, 10);
    std::vector<std::vector<double>> rows;
    for (auto& c : g.callsOf("fillRect")) rows.push_back(c.args);
    // Radius 3: single pixels at the top and bottom, inner gaps elsewhere.
    EXPECT_EQ(rows.front(), (std::vector<double>{10, 7, 10, 7}));
    EXPECT_EQ(rows.back(), (std::vector<double>{10, 13, 10, 13}));
    // A row with a gap is drawn as a left and a right piece, so rows 1 and 2 belong to y = 8 and
    // row 3 starts y = 9. Here the left piece runs from 10 - 2 = 8 to 10 - 0 - 1 = 9.
    EXPECT_EQ(rows[1], (std::vector<double>{8, 8, 9, 8}));   // dy -2: outer span 2, inner 0
    EXPECT_EQ(rows[3], (std::vector<double>{8, 9, 8, 9}));   // dy -1: outer span 2, inner 1

    auto radio = make<RadioButton>(String::fromUtf8("r"), true);
    radio->layout(0, 0, 100, 20);
    // Drops the rows of the separate ring drawn above, which would otherwise be taken for the
    // button's own.
    g.clear();
    radio->paint(g);
    // s = 16: raw 7, ring radius 7 centred at (8, 8), dot radius 4.
    auto fills = g.callsOf("fillRect");
    ASSERT_FALSE(fills.empty());
    // The topmost row of the ring is a single pixel at y = 8 - 7 = 1.
    EXPECT_EQ(fills.front().args, (std::vector<double>{8, 1, 8, 1}));
    // A dot of radius 4 around y = 8 covers rows 4 to 12, which makes nine. Only one-row fills in
    // the dot's pen within that range are counted.
    int dotRows = 0;
    for (auto& c : fills)
        if (c.foregroundPen == radio->dotPen && c.args[1] == c.args[3] && c.args[1] >= 4 && c.args[1] <= 12)
            dotRows++;
    EXPECT_GE(dotRows, 9);
}

TEST(RadioGroup, SelectingClearsTheOthersAndReportsChanges) {
    auto group = make<RadioGroup>();
    std::vector<Ref<RadioButton>> buttons;
    for (int i = 0; i < 3; i++) {
        // The middle button is already checked when it joins, and the group is expected to take it
        // over as its selection.
        buttons.push_back(make<RadioButton>(String::fromUtf8("b"), i == 1));
        group->add(buttons.back());
    }
    std::vector<int32_t> reports;
    group->onChange = [&](int32_t i) { reports.push_back(i); };
    int ownChanges = 0;
    buttons[0]->onChange = [&](const Ref<RadioButton>&) { ownChanges++; };
    EXPECT_EQ(group->selectedIndex(), 1);
    group->setSelectedIndex(0);
    EXPECT_TRUE(buttons[0]->checked);
    EXPECT_FALSE(buttons[1]->checked);
    EXPECT_EQ(reports, (std::vector<int32_t>{0}));
    // A selection made through the group is reported by the group only; the button's own onChange
    // stays silent.
    EXPECT_EQ(ownChanges, 0);
    // Selecting the current index again, an index past the end, or -1 changes nothing and reports
    // nothing. In particular, -1 does not clear the selection.
    group->setSelectedIndex(0);
    group->setSelectedIndex(3);
    group->setSelectedIndex(-1);
    EXPECT_EQ(reports.size(), 1u);
    // The selected button's own path reports to the button again, not to the group.
    buttons[0]->setChecked(true);
    // Unlike the check box, a radio button that is set to checked again does call its onChange.
    EXPECT_EQ(ownChanges, 1);
    EXPECT_EQ(reports.size(), 1u);
    buttons[0]->setChecked(false);
    // Unchecking the selected button directly leaves the group with no selection, reported as -1,
    // and the first button must still be able to take the focus.
    EXPECT_EQ(group->selectedIndex(), -1);
    EXPECT_TRUE(buttons[0]->isFocusable());
    // A group that goes first leaves its members without a dangling link.
    Ref<RadioButton> survivor = buttons[2];
    // Once the list is emptied, the group and this one reference are what is left, so dropping the
    // group runs its clean-up while the member lives on.
    buttons.clear();
    group = nullptr;
    EXPECT_EQ(survivor->group, nullptr);
    // Checking a button whose group is gone must work on its own, without reaching for the former
    // group.
    survivor->setChecked(true);
    EXPECT_TRUE(survivor->checked);
}
