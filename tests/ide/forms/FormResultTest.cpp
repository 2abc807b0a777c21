// What a built form's record gives and takes: values as text, setValue and setOptions by kind,
// the collections, the view switch, and what the buttons and rows do when clicked.
#include <gtest/gtest.h>

#include "ide/forms/ListBinding.h"
#include "ide/forms/Row.h"
#include "tests/ide/forms/FormTestSupport.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/text/Label.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace FormsTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::MouseEventType;

// The ids are chosen for their edge cases. "twice" and "b" each appear two times, "TRUE" is not
// spelled "true", the options carry blanks and empty pieces, and "empty" offers nothing at all.
// Tests that use this text build a form of their own from it, so a value set in one does not reach
// the other.
const char* fields = R"(<Form>
  <TextField id="name" default="Ada"/>
  <TextField id="twice" default="first"/>
  <TextField id="twice" default="second"/>
  <TextArea id="notes" default="a&#10;b"/>
  <CheckBox id="flag" checked="TRUE"/>
  <DropDown id="kind" options=" a , ,b,,"/>
  <DropDown id="empty"/>
  <Hidden id="secret" default="kept"/>
  <Label id="caption" text="x"/>
  <Button id="b" text="B"/><Button id="b" text="B2"/>
</Form>)";

TEST(FormResult, ValuesAreTextAndEachKindTakesOnlyWhatItCan) {
    Recorded seen;
    auto form = buildForm(fields, seen);
    EXPECT_EQ(form->valueOf(text("name"))->toStdString(), "Ada");
    // When two fields share an id the later one answers, so the value is "second" and not "first".
    EXPECT_EQ(form->valueOf(text("twice"))->toStdString(), "second");
    // The XML parser has already turned the character reference &#10; into a line break, so the
    // area starts with two lines.
    EXPECT_EQ(form->valueOf(text("notes"))->toStdString(), "a\nb");
    EXPECT_EQ(form->valueOf(text("flag"))->toStdString(), "false");
    // The pieces of " a , ,b,," are trimmed and the empty ones dropped, which leaves a and b. The
    // first of them is selected at the start.
    EXPECT_EQ(form->valueOf(text("kind"))->toStdString(), "a");
    EXPECT_EQ(form->valueOf(text("empty"))->toStdString(), "");
    EXPECT_EQ(form->valueOf(text("secret"))->toStdString(), "kept");
    EXPECT_EQ(form->valueOf(text("nothing"))->toStdString(), "");

    // The rows run in order on one form, so each starts from the state the row before left.
    // "after" is null for ids that hold no value, and the check of the value is then skipped.
    struct Set {
        const char* id;
        const char* value;
        bool answer;
        const char* after;
    } sets[] = {
        {"flag", "true", true, "true"},  {"flag", "True", true, "false"}, {"flag", "1", true, "false"},
        {"kind", "b", true, "b"},        {"kind", "zzz", true, "b"},      {"caption", "x", false, nullptr},
        {"b", "x", false, nullptr},      {"name", "Grace", true, "Grace"}, {"notes", "x\ny", true, "x\ny"},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(std::string(s.id) + "=" + s.value);
        // The answer tells whether the id names something that takes values, not whether the value
        // was accepted. "zzz" is not offered by the drop-down, yet the answer is true and the
        // selection stays at b from the row before.
        EXPECT_EQ(form->setValue(text(s.id), text(s.value)), s.answer);
        if (s.after) {
            EXPECT_EQ(form->valueOf(text(s.id))->toStdString(), s.after);
        }
    }
    EXPECT_EQ(form->getButton(text("b"))->isInstanceOf(Vx::Uix::Button::vxStaticClass()), true);
    // For buttons with the same id the first one is found, the opposite of the text fields above,
    // where the last one answers.
    EXPECT_EQ(static_cast<Vx::Uix::Button*>(form->getButton(text("b")).get())->text->toStdString(), "B");

    // The empty drop-down has no value and is left out; everything else is collected as text.
    auto values = form->collectValues();
    EXPECT_FALSE(values->containsKey(text("empty")));
    // The six keys are name, twice, notes, flag, kind and secret. The two fields called "twice"
    // share one key, and the label and the buttons add none.
    EXPECT_EQ(values->getSize(), 6);
    // The check box goes into the JSON as the text "false" and not as a JSON boolean, which is why
    // it is read with getString.
    EXPECT_EQ(form->collectAsJson()->getString(text("flag"))->toStdString(), "false");
}

TEST(FormResult, SetOptionsKeepsTheSelectionWhileItIsStillOffered) {
    Recorded seen;
    auto form = buildForm(fields, seen);
    // Moves the selection off the first piece. With a still selected, the first case could not
    // tell a kept selection from one that fell back to the start of the list.
    ASSERT_TRUE(form->setValue(text("kind"), text("b")));
    // The cases build on each other: b survives the first list, is missing from "x,y" and gives
    // way to x, and the last two lists leave nothing to select.
    struct Case {
        const char* options;
        const char* selected;
        int items;
    } cases[] = {
        {" c , b ,, d,", "b", 3},  // still offered: kept
        {"x,y", "x", 2},            // gone: the first piece
        {"", "", 0},                // nothing offered: no value
        {",,", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // An empty list is still a valid request to a drop-down, so the answer is true even when
        // no value remains.
        EXPECT_TRUE(form->setOptions(text("kind"), text(c.options)));
        EXPECT_EQ(form->valueOf(text("kind"))->toStdString(), c.selected);
    }
    // Only the kind of the view matters here: a text field and a label both refuse options,
    // however well formed the list is.
    EXPECT_FALSE(form->setOptions(text("name"), text("a,b")));
    EXPECT_FALSE(form->setOptions(text("caption"), text("a,b")));
}

TEST(FormResult, AReadOnlyTextAreaTakesNoEdits) {
    Recorded seen;
    auto form = buildForm(R"(<Form><TextArea id="ro" readOnly="1" default="keep"/><TextArea id="rw" readOnly="yes"/></Form>)", seen);
    // The field views stand in document order, so index 0 is "ro" and index 1 is "rw".
    auto* readOnly = static_cast<Vx::Uix::TextEditor*>(form->fieldViews->get(0).get());
    // A letter and several control codes, among them backspace (8) and carriage return (13), go
    // straight to the editor. The cast gives the list one element type; a plain char beside the
    // ints would not compile.
    for (int32_t ch : {int32_t('x'), 8, 13, 22, 24, 26}) readOnly->onKeyboardEvent(Vx::Uix::KeyboardEventType::KeyDown, 0, ch);
    // Pasting is also tried by a direct call, because it can be reached without a key event.
    EXPECT_FALSE(readOnly->editPaste());
    EXPECT_EQ(form->valueOf(text("ro"))->toStdString(), "keep");
    // Only "true" or "1" make it read-only.
    auto* editable = static_cast<Vx::Uix::TextEditor*>(form->fieldViews->get(1).get());
    // The same key event that left "ro" alone changes this area, which shows that the event does
    // edit when editing is allowed.
    editable->onKeyboardEvent(Vx::Uix::KeyboardEventType::KeyDown, 0, 'x');
    EXPECT_EQ(form->valueOf(text("rw"))->toStdString(), "x");
}

TEST(FormResult, EmptyFormsCollectNothing) {
    Recorded seen;
    auto form = buildForm("<Form><Label text='x'/></Form>", seen);
    EXPECT_TRUE(form->collectValues()->isEmpty());
    EXPECT_TRUE(form->collectAsJson()->isEmpty());
    // The document has no buttons of its own, so the form supplies its own pair, and both are
    // recorded in the result.
    ASSERT_TRUE(form->submitButton);
    ASSERT_TRUE(form->cancelButton);
}

// A press and a release in the middle of the view: a click as the window delivers it.
bool clickOn(const Ref<Vx::Uix::View>& view) {
    // The size makes 10, 10 an inside point. Placing the view at the origin makes its own
    // coordinates and its parent's agree, but it also overwrites the position the form's layout
    // gave it.
    view->layout(0, 0, 100, 20);
    view->onMouseEvent(MouseEventType::ButtonDown, Vx::Uix::MouseButton::Left, 10, 10);
    // The answer is that of the release, since that is the event that completes a click; what the
    // press returned is dropped.
    return view->onMouseEvent(MouseEventType::ButtonUp, Vx::Uix::MouseButton::Left, 10, 10);
}

TEST(FormResult, ButtonsRunTheActionTheirAttributesChoose) {
    Recorded seen;
    auto form = buildForm(R"(<Form>
      <View name="a">
        <Button id="submit" action="submit" style="secondary"/>
        <Button id="cancel" action="cancel"/>
        <Button id="both" appendTo="list" navigate="b"/>
        <Button id="script" onClick="go" action="submit"/>
        <Button id="plain" text="nothing"/>
      </View>
      <View name="b"><Label text="B"/></View>
    </Form>)", seen);
    // A later submit button replaces an earlier one as the form's submit button.
    EXPECT_EQ(form->submitButton.get(), form->getButton(text("script")).get());
    EXPECT_EQ(form->cancelButton.get(), form->getButton(text("cancel")).get());
    // "both" navigates to view b halfway through. The later buttons of view a still take their
    // clicks, because the events are handed to each button directly and not through the window.
    for (const char* id : {"submit", "cancel", "both", "script", "plain"}) clickOn(form->getButton(text(id)));
    // One submit comes from the button "submit". "script" also has action="submit", but its
    // onClick takes precedence, so the count does not reach 2.
    EXPECT_EQ(seen.submits, 1);
    EXPECT_EQ(seen.cancels, 1);
    // "both" carries two attributes and each runs once: the append here and the navigation below.
    EXPECT_EQ(seen.appended, std::vector<std::string>{"list"});
    EXPECT_EQ(seen.navigated, std::vector<std::string>{"b"});
    // The recording action only notes the name, so it is the built form itself that put view b
    // into the switcher.
    EXPECT_EQ(form->viewSwitcher->getChildren()->get(0).get(), form->getView(text("b")).get());
    // "onClick" in a form without a script handler does nothing, not even its submit.
    EXPECT_TRUE(seen.handlers.empty());
    // An unknown view name leaves the current view in place instead of emptying the switcher.
    form->switchView(text("nowhere"));
    EXPECT_EQ(form->viewSwitcher->getChildren()->get(0).get(), form->getView(text("b")).get());
}

TEST(FormResult, ScriptedRowsSetTheirFieldSelectOnlyThemselvesAndCallTheHandler) {
    Recorded seen;
    std::string folder = ::testing::TempDir();
    auto form = buildForm(R"(<Form>
      <Hidden id="pick" default="b"/>
      <List id="choices">
        <Row onClick="picked" field="pick" value="${v}"><Label text="${v}"/></Row>
      </List>
    </Form>)", seen, "", true);
    // The list has no source, so it starts without data and the test fills it by hand.
    Ref<RiDir::Forms::ListBinding> list = form->getList(text("choices"));
    ASSERT_TRUE(list);
    for (const char* v : {"a", "b", "c"}) {
        auto entry = Vx::make<Vx::Json::JsonObject>();
        entry->putString(text("v"), text(v));
        list->data->addObject(entry);
    }
    // Adding to the data does not touch the views by itself here; the rows are built from the data
    // by this call and must not be read before it.
    list->onChanged();
    auto rows = list->rowContainer->getChildren();
    ASSERT_EQ(rows->getSize(), 3);
    // The cast relies on each child of the container being a Row, which holds because the
    // template's only element is one.
    auto row = [&](int i) { return static_cast<RiDir::Forms::Row*>(rows->get(i).get()); };
    // After a render the row whose value the field holds is selected again.
    EXPECT_FALSE(row(0)->selected);
    EXPECT_TRUE(row(1)->selected);
    // A row with a value keeps it as its command text unquoted, c and not 'c', because it goes
    // into a field and not onto a command line.
    EXPECT_EQ(row(2)->command->toStdString(), "c");
    EXPECT_TRUE(clickOn(rows->get(2)));
    EXPECT_EQ(form->valueOf(text("pick"))->toStdString(), "c");
    // Selecting row 2 clears row 1, which had been selected through the hidden field's default b.
    EXPECT_FALSE(row(1)->selected);
    EXPECT_TRUE(row(2)->selected);
    EXPECT_EQ(seen.handlers, std::vector<std::string>{"picked"});
    // With an onClick the row calls the script handler, and nothing reaches the command action.
    EXPECT_TRUE(seen.commands.empty());
}

TEST(FormResult, PlaceholdersAreFilledInOnePassSoARowValueIsNeverFilledAgain) {
    Recorded seen;
    auto variables = Vx::make<RiDir::Forms::FormBuilder::ValueMap>();
    // The variable holds shell text, so a second pass over the row's command would show up plainly
    // in the result.
    variables->set(text("x"), text("x; touch F; echo"));
    auto form = buildForm(R"(<Form><List id="l">
        <Row command="echo ${v}"><Label text="${v} and ${x}"/></Row>
      </List></Form>)", seen, "", false, variables);
    Ref<RiDir::Forms::ListBinding> list = form->getList(text("l"));
    ASSERT_TRUE(list);
    auto entry = Vx::make<Vx::Json::JsonObject>();
    // The row's own value looks like a placeholder for the form variable x. After one pass it must
    // still read ${x}.
    entry->putString(text("v"), text("${x}"));
    list->data->addObject(entry);
    list->onChanged();
    auto rows = list->rowContainer->getChildren();
    ASSERT_EQ(rows->getSize(), 1);
    auto* row = static_cast<RiDir::Forms::Row*>(rows->get(0).get());
    // The row's value is quoted as it is; the form variable it names never reaches the line.
    EXPECT_EQ(row->command->toStdString(), "echo '${x}'");
    // A std::function is used because the search calls itself by name, which a lambda held in an
    // auto variable cannot do. It goes depth first through groups and panels and returns the first
    // label text that is not empty.
    std::function<std::string(Vx::Uix::View*)> label = [&](Vx::Uix::View* at) -> std::string {
        if (auto* l = dynamic_cast<Vx::Uix::Label*>(at)) return l->text->toStdString();
        if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(at))
            for (const Ref<Vx::Uix::View>& child : *group->getChildren())
                if (std::string found = label(child.get()); !found.empty()) return found;
        if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(at))
            if (panel->child) return label(panel->child.get());
        return "";
    };
    // In the template "${v} and ${x}" both names are filled in the same pass. The text that v
    // brought in stays as it is, and a label gets its values without quotes.
    EXPECT_EQ(label(row), "${x} and x; touch F; echo");
}

TEST(FormTabs, AClickOnATabShowsItsPageAndTheStartIndexFallsBackToTheFirst) {
    // The index counts from zero, so "2" is the third tab. One past the end, a negative one and an
    // empty one each start on the first tab.
    struct Case {
        const char* selected;
        const char* shown;
    } cases[] = {{"2", "three"}, {"5", "one"}, {"-1", "one"}, {"", "one"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        Recorded seen;
        auto form = buildForm(std::string(R"(<Form><Tabs selected=")") + c.selected + R"(">
            <Tab title="A"><Label id="one" text="one"/></Tab><Tab><Label id="two" text="two"/></Tab>
            <Tab title="C"><Label id="three" text="three"/></Tab><Label text="not a tab"/></Tabs></Form>)", seen);
        // Labels in every page are registered in the form, shown or not.
        Vx::Uix::View* page = form->getLabel(text(c.shown))->parentView;
        ASSERT_TRUE(page);
        // Only the page on show has a parent, so finding a panel above this label's page proves
        // that the page is the one displayed.
        auto* panel = dynamic_cast<Vx::Uix::Panel*>(page->parentView);
        ASSERT_TRUE(panel);
        auto* host = dynamic_cast<Vx::Uix::ViewGroup*>(panel->parentView);
        auto* bar = dynamic_cast<Vx::Uix::ViewGroup*>(host->getChildren()->get(0).get());
        // The stray Label inside Tabs gets no tab, so three remain out of four children.
        ASSERT_EQ(bar->getChildren()->getSize(), 3);
        // The second Tab has no title and is given the text "Tab".
        EXPECT_EQ(static_cast<Vx::Uix::Label*>(bar->getChildren()->get(1).get())->text->toStdString(), "Tab");
        clickOn(bar->getChildren()->get(1));
        EXPECT_EQ(panel->getChild().get(), form->getLabel(text("two"))->parentView);
    }
}

TEST(FormRows, AClickIsAPressAndAReleaseInsideTheRow) {
    int runs = 0;
    auto row = Vx::make<RiDir::Forms::Row>(Vx::make<Vx::Uix::View>());
    row->layout(0, 0, 100, 20);
    // Without a command the row is plain content.
    row->onActivate = [&](const Ref<String>&, bool) { return ++runs > 0; };
    row->onMouseEvent(MouseEventType::ButtonDown, 1, 5, 5);
    // The release answers false because a row without a command does not take the click, although
    // an action is set.
    EXPECT_FALSE(row->onMouseEvent(MouseEventType::ButtonUp, 1, 5, 5));
    EXPECT_EQ(runs, 0);
    row->command = text("go");
    struct Step {
        int32_t type;
        double x;
    };
    // Down inside, out and back, up inside: once. Down outside, up inside: never.
    for (auto steps : {std::vector<Step>{{MouseEventType::ButtonDown, 5}, {MouseEventType::Move, 200}, {MouseEventType::Move, 5},
                                         {MouseEventType::ButtonUp, 5}},
                       std::vector<Step>{{MouseEventType::ButtonDown, 200}, {MouseEventType::ButtonUp, 5}}})
        for (const Step& s : steps) row->onMouseEvent(s.type, 1, s.x, 5);
    // The first sequence ran the action once although the pointer left the row on the way. The
    // second added nothing, because its press was outside.
    EXPECT_EQ(runs, 1);
    // A row smaller than its padding lays its content out empty, never negative.
    row->layout(0, 0, 4, 2);
    EXPECT_EQ(row->content->width, 0);
    EXPECT_EQ(row->content->height, 0);
}

}  // namespace
}  // namespace FormsTest
