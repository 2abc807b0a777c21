/*
 * Shows the settings dialog, a column of page names beside one scrolled page with a Save button
 * below, and turns the edited controls into config files and published settings. The constructor
 * builds the pages up front, so at Save the controls of pages that were not opened are read too; a
 * control member that is null leaves its value as it was. save() calls applyAndSave(), which
 * checks the number fields, fills copies of the configs, writes them through one ConfigSaveSet and
 * then publishes them. An exception raised on the way ends in save(), which shows its message and,
 * for a refused number, brings up the page of that field. Program::openSettingsWindow() creates
 * the view and gives it the callbacks to run after a Save.
 */
#include "ide/settings/SettingsWindowView.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/ConfigSaveSet.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "ide/settings/ShortcutsConfig.h"
#include "ide/settings/WholeNumber.h"
#include "ide/settings/WindowSizesConfig.h"
#include "ide/drives/VirtualDrive.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/RadioButton.h"
#include "toolkit/controls/RadioGroup.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/ScrollConfig.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Button;
using Vx::Uix::CheckBox;
using Vx::Uix::HStack;
using Vx::Uix::Label;
using Vx::Uix::Panel;
using Vx::Uix::TextEditor;
using Vx::Uix::TextField;
using Vx::Uix::View;
using Vx::Uix::VStack;

namespace {

void pad(View& view, double left, double top, double right, double bottom) {
    view.padding->left = left;
    view.padding->top = top;
    view.padding->right = right;
    view.padding->bottom = bottom;
}

// The same pen on all four sides, for the borders that are drawn in a single colour.
Ref<Vx::Uix::BorderPens> allEdges(uint8_t pen) { return Vx::make<Vx::Uix::BorderPens>(pen, pen, pen, pen); }

// Null means there is no such control, which callers take as "leave the value alone". An empty
// string is different: the control exists and was emptied, and for some settings that clears the
// value.
Ref<String> textOf(const Ref<TextField>& field) { return field ? field->getText() : nullptr; }
Ref<String> textOf(const Ref<TextEditor>& editor) { return editor ? editor->getText() : nullptr; }

}  // namespace

// The pens are resolved in the initializer list because the section builders and style helpers
// called from the body already use them. The three collections must exist by then as well, since
// the body fills them.
SettingsWindowView::SettingsWindowView(const Ref<Settings>& settings)
    : VStack(0.0),
      settings(settings),
      panelPen(Pens::resolvePen(AppPen::sidebarBg)),
      textPen(Pens::resolvePen(AppPen::text)),
      brightPen(Pens::resolvePen(AppPen::textBright)),
      mutedPen(Pens::resolvePen(AppPen::muted)),
      fieldPen(Pens::resolvePen(AppPen::statusBg)),
      navPen(Pens::resolvePen(AppPen::statusBg)),
      accentPen(Pens::resolvePen(AppPen::accent)),
      shortcutFields(Vx::make<Vx::Collections::HashMap<StringRef, FieldRef>>()),
      navLabels(Vx::make<Vx::Collections::List<Ref<Label>>>()),
      sections(Vx::make<Vx::Collections::List<Ref<View>>>()) {
    VX_FRAME();
    // Pairs the name shown in the navigation column with the member function that builds the page.
    struct Section {
        const char* name;
        Ref<VStack> (SettingsWindowView::*build)();
    };
    // The order here is the order of the pages and of the names beside them; the first entry is
    // the page shown when the window opens.
    const Section table[] = {{"File tree", &SettingsWindowView::buildFileTreeSection},
                             {"Git", &SettingsWindowView::buildGitSection},
                             {"Shortcuts", &SettingsWindowView::buildShortcutsSection},
                             {"Editor", &SettingsWindowView::buildEditorSection},
                             {"Input", &SettingsWindowView::buildInputSection},
                             {"CLI", &SettingsWindowView::buildCliSection},
                             {"Downloads", &SettingsWindowView::buildDownloadsSection},
                             {"Paths", &SettingsWindowView::buildPathsSection},
                             {"AI Agent", &SettingsWindowView::buildAiAgentSection},
                             {"File search", &SettingsWindowView::buildFindSection},
                             {"Window sizes", &SettingsWindowView::buildWindowSizesSection},
                             {"PFS3 drive", &SettingsWindowView::buildDriveSection}};
    // Runs parallel to sections: a page that is skipped is left out of both, so a position in one
    // is the same position in the other. Indexing the table instead would shift the names after a
    // skipped page.
    std::vector<const char*> shownNames;
    for (const Section& section : table) {
        // The drive page is recognised by its builder, not by its title, so renaming the title
        // does not affect the test.
        if (section.build == &SettingsWindowView::buildDriveSection && !VirtualDrive::available()) continue;
        sections->add((this->*section.build)());
        shownNames.push_back(section.name);
    }

    panel = Vx::make<Panel>();
    panel->backgroundPen = panelPen;
    panel->drawBorder = false;
    panel->setPadding(12.0);
    panel->growX = 1;
    panel->growY = 1;
    scroller = Vx::make<Vx::Uix::ScrollView>();
    scroller->backgroundPen = panelPen;
    scroller->fillBackground = true;
    scroller->thumbPen = mutedPen;
    scroller->trackPen = fieldPen;
    scroller->thumbActivePen = accentPen;
    scroller->growX = 1;
    scroller->growY = 1;
    // The panel holds the scroller for good; selectSection() changes the scroller's child, not the
    // panel's.
    panel->setChild(scroller);

    auto nav = Vx::make<VStack>(2.0);
    nav->setPadding(6.0);
    // The names column does not grow sideways while the panel beside it does, so extra width goes
    // to the page.
    nav->growX = 0;
    nav->growY = 1;
    for (size_t i = 0; i < shownNames.size(); ++i) {
        Ref<Label> name = makeNavLabel(String::fromUtf8(shownNames[i]));
        // Captured by value, so each label keeps its own page number after the loop has moved on.
        int32_t index = static_cast<int32_t>(i);
        name->onClick = [this, index](const Ref<View>&) {
            selectSection(index);
            return true;
        };
        navLabels->add(name);
        nav->addChild(name);
    }
    auto mainRow = Vx::make<HStack>(0.0);
    mainRow->growX = 1;
    mainRow->growY = 1;
    mainRow->addChild(nav);
    mainRow->addChild(panel);
    addChild(mainRow);

    saveButton = Vx::make<Button>(VX_STR("Save"), [this](const Ref<View>&) { return save(); });
    saveButton->backgroundPen = accentPen;
    saveButton->pressedBackgroundPen = accentPen;
    saveButton->textPen = brightPen;
    saveButton->drawBorder = false;
    saveButton->setBorderWidths(0.0);
    saveButton->hoverFill = false;
    saveButton->hoverFrame = true;
    saveButton->hoverFramePen = brightPen;
    saveButton->pressedOffset = 1.0;
    saveButton->setPadding(14.0, 6.0);
    saveButton->growX = 0;
    saveButton->growY = 0;
    auto bottom = Vx::make<HStack>(0.0);
    bottom->setPadding(10.0, 8.0);
    bottom->growX = 1;
    bottom->growY = 0;
    // Where a failed Save says why; it takes the room left of the button.
    saveStatus = Vx::make<Label>(String::empty());
    saveStatus->textPen = Pens::resolvePen(AppPen::errorRed);
    saveStatus->backgroundPen = panelPen;
    saveStatus->truncate = true;
    saveStatus->growX = 1;
    bottom->addChild(saveStatus);
    bottom->addChild(saveButton);
    addChild(bottom);

    // Must come last: it needs the scroller, the finished list of pages and one label for each
    // page to highlight.
    selectSection(0);
}

int32_t SettingsWindowView::sectionCount() const { return sections->getSize(); }

// Puts one page into the scroller and marks its name in the column. An index outside the list is
// ignored, so the current page stays.
void SettingsWindowView::selectSection(int32_t index) {
    VX_FRAME();
    if (index < 0 || index >= sections->getSize()) return;
    Ref<View> page = sections->get(index);
    if (panel) {
        // The page being left is told so before it is replaced. Choosing the page that is already
        // open skips this, because that page stays in use.
        if (currentSection && currentSection.get() != page.get()) currentSection->onDetach();
        if (scroller) {
            scroller->setChild(page);
            // Scrolling back by the present offset puts the new page at its top; otherwise it
            // would open at the offset the previous page was left at.
            scroller->scrollByPixels(-scroller->scrollY);
        } else {
            panel->setChild(page);
        }
        currentSection = page;
        panel->requestRepaintTree();
    }
    // Goes over all the labels rather than just the old and the new one, so no record of the
    // previously marked name is needed.
    for (int32_t i = 0; i < navLabels->getSize(); ++i) {
        const Ref<Label>& name = navLabels->get(i);
        name->backgroundPen = i == index ? accentPen : navPen;
        name->textPen = i == index ? brightPen : textPen;
        name->requestRepaint();
    }
    relayoutWindow();
}

// Finds the page by climbing from the field through its parents until one of them is a section,
// then selects that page and puts the keyboard focus in the field. A field that is null or lies
// under no section changes nothing.
void SettingsWindowView::showField(const Ref<View>& field) {
    VX_FRAME();
    for (int32_t i = 0; i < sections->getSize(); ++i) {
        const View* section = sections->get(i).get();
        for (const View* v = field.get(); v; v = v->parentView) {
            // Compares addresses, so the match is this very page object and not one that merely
            // looks alike.
            if (v != section) continue;
            selectSection(i);
            if (Vx::Uix::Window* window = getWindow()) {
                window->layout();
                window->setKeyboardFocus(field.get());
            }
            return;
        }
    }
}

void SettingsWindowView::relayoutWindow() {
    // Without a window there is nothing to lay out, so selectSection() can be called before the
    // view is placed in one.
    if (Vx::Uix::Window* window = getWindow()) {
        window->layout();
        window->repaint();
    }
}

// Runs the whole Save and closes the dialog through onClose if it worked. On failure it returns
// true without calling onClose, which is what keeps the dialog open.
bool SettingsWindowView::save() {
    VX_FRAME();
    try {
        applyAndSave();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // Nothing was changed; the dialog stays open with every edit in place, and a refused
        // field is shown with the cursor in it.
        const Ref<String>& message = e.exception()->getMessage();
        saveStatus->setText(String::concat({VX_STR("Not saved: ").get(), message ? message.get() : String::empty().get()}));
        saveStatus->requestRepaint();
        // Set only when a number field was refused. After another failure, such as one raised
        // while writing, it is null and the page in view stays as it is.
        if (refusedField) showField(refusedField);
        relayoutWindow();
        return true;
    }
    // Clears the message of an earlier failed attempt, which would otherwise still be there if no
    // onClose is set and the window remains.
    if (saveStatus) saveStatus->setText(String::empty());
    if (onClose) return onClose();
    return true;
}

// --- Helpers ---------------------------------------------------------------------------------

Ref<Label> SettingsWindowView::makeNavLabel(const StringRef& name) {
    auto label = Vx::make<Label>(name);
    label->textPen = textPen;
    label->backgroundPen = navPen;
    label->hoverEnabled = true;
    label->hoverBackgroundPen = accentPen;
    label->setPadding(12.0, 6.0);
    label->growX = 1;
    label->growY = 0;
    return label;
}

Ref<Label> SettingsWindowView::sectionHeading(const StringRef& title) {
    auto label = Vx::make<Label>(title);
    label->textPen = brightPen;
    label->backgroundPen = panelPen;
    pad(*label, 0.0, 0.0, 0.0, 10.0);
    label->growX = 1;
    return label;
}

Ref<Vx::Uix::WrappedTextView> SettingsWindowView::makeHintText(const StringRef& text) {
    auto hint = Vx::make<Vx::Uix::WrappedTextView>();
    hint->setText(text);
    hint->textPen = mutedPen;
    hint->backgroundPen = panelPen;
    hint->setPadding(0.0);
    hint->growX = 1;
    hint->growY = 0;
    return hint;
}

// Colours a check box and hands back the same object, so that a caller can create, style and store
// it in one expression.
SettingsWindowView::CheckRef SettingsWindowView::styleCheckbox(const CheckRef& box) {
    box->textPen = textPen;
    if (box->label) box->label->textPen = textPen;
    box->backgroundPen = fieldPen;
    box->checkedFillPen = fieldPen;
    box->checkPen = textPen;
    box->uncheckedBorderPens = allEdges(mutedPen);
    box->checkedBorderPens = allEdges(mutedPen);
    box->growX = 1;
    box->growY = 0;
    return box;
}

// The focused and unfocused pens are the same here, so these settings do not mark the field that
// has the focus; the accent-coloured cursor does. Returns the field it was given.
SettingsWindowView::FieldRef SettingsWindowView::styleField(const FieldRef& field, const StringRef& placeholder) {
    VX_FRAME();
    field->textPen = textPen;
    field->backgroundPen = fieldPen;
    field->focusedBackgroundPen = fieldPen;
    field->setPlaceholder(placeholder ? placeholder : String::empty());
    field->placeholderPen = mutedPen;
    field->borderPens = allEdges(mutedPen);
    field->focusedBorderPens = allEdges(mutedPen);
    field->innerBorderPens = allEdges(mutedPen);
    field->focusedInnerBorderPens = allEdges(mutedPen);
    field->cursorPen = Pens::resolvePen(AppPen::accent);
    field->cursorTextPen = Pens::resolvePen(AppPen::textBright);
    field->growX = 1;
    field->growY = 0;
    AppStyler().oneLiner(field);
    return field;
}

void SettingsWindowView::styleRadio(const Ref<Vx::Uix::RadioButton>& button) {
    button->textPen = textPen;
    if (button->label) button->label->textPen = textPen;
    button->backgroundPen = fieldPen;
    button->ringPen = mutedPen;
    button->dotPen = textPen;
    button->fillBackground = true;
    button->fillPen = panelPen;
    button->growX = 1;
    button->growY = 0;
}

Ref<Label> SettingsWindowView::label(const char* text, uint8_t pen) {
    auto label = Vx::make<Label>(String::fromUtf8(text));
    label->textPen = pen;
    label->backgroundPen = panelPen;
    return label;
}

Ref<VStack> SettingsWindowView::page(const char* title) {
    auto page = Vx::make<VStack>(6.0);
    page->growX = 1;
    page->growY = 1;
    page->addChild(sectionHeading(String::fromUtf8(title)));
    return page;
}

// onChange may be empty. Such a box just holds its state until applyAndSave() reads it, while a
// box with a callback can act on the click at once.
SettingsWindowView::CheckRef SettingsWindowView::checkBox(const char* text, bool checked,
                                                          Vx::Lang::Function<void(bool)> onChange) {
    auto box = Vx::make<CheckBox>(String::fromUtf8(text), checked, [onChange](const Ref<CheckBox>& changed) {
        if (onChange) onChange(changed->checked);
    });
    return styleCheckbox(box);
}

SettingsWindowView::FieldRef SettingsWindowView::textField(const StringRef& text, const StringRef& placeholder) {
    auto field = Vx::make<TextField>();
    field->setText(text ? text : String::empty());
    return styleField(field, placeholder);
}

Ref<HStack> SettingsWindowView::row() {
    auto row = Vx::make<HStack>(6.0);
    row->growX = 1;
    row->growY = 0;
    return row;
}

// --- Parsing ----------------------------------------------------------------------------------

int32_t SettingsWindowView::digitVal(const StringRef& character) {
    // The whole string is compared with each digit, so null, an empty string, a sign, a letter or
    // more than one character all give -1.
    if (!character) return -1;
    static const char digits[] = "0123456789";
    for (int32_t i = 0; i < 10; ++i)
        if (character->view() == std::string_view(&digits[i], 1)) return i;
    return -1;
}

// Takes the digits at the start of the trimmed text and ignores what follows, so "12abc" reads as
// 12 before the clamp. Null, blank text and text that starts with something else, such as "-3",
// return current. A number that was read is moved into the allowed range, not refused.
int32_t SettingsWindowView::parseDepth(const StringRef& text, int32_t current) {
    VX_FRAME();
    if (!text) return current;
    Ref<String> trimmed = text->trim();
    if (trimmed->isEmpty()) return current;
    int64_t value = 0;
    bool any = false;
    for (uint32_t i = 0; i < static_cast<uint32_t>(trimmed->length()); ++i) {
        int32_t digit = digitVal(trimmed->substring(i, 1));
        // Stops at the first character that is no digit; what was read up to there counts.
        if (digit < 0) break;
        any = true;
        // Once the value reaches 1000, further digits are dropped, so it cannot pass 9999 however
        // long the text is: "12345" stops at 1234. The clamp below still gives the right answer as
        // long as maxGitRepoScanDepth is at most 1000.
        if (value < 1000) value = value * 10 + digit;
    }
    if (!any) return current;
    if (value < Settings::minGitRepoScanDepth) return Settings::minGitRepoScanDepth;
    if (value > Settings::maxGitRepoScanDepth) return Settings::maxGitRepoScanDepth;
    return static_cast<int32_t>(value);
}

// Turns the one-per-line form of the editor into the comma-separated form that is stored: the
// lines "*.o", an empty one and " build " become "*.o,build". A line that itself holds a comma
// comes back from commasToLines() as two entries.
SettingsWindowView::StringRef SettingsWindowView::linesToCommas(const StringRef& text) {
    VX_FRAME();
    Vx::Lang::StringBuilder out;
    if (!text) return String::empty();
    auto lines = text->split('\n');
    for (uint32_t i = 0; i < lines->length(); ++i) {
        Ref<String> line = lines->get(i)->trim();
        if (line->isEmpty()) continue;
        // Blank lines were skipped above, so a non-empty buffer means that an entry precedes this
        // one. That gives no comma at the start, at the end or doubled.
        if (out.getLength() > 0) out.add(VX_STR(","));
        out.add(line);
    }
    return out.toString();
}

// The way back from linesToCommas(): "a,, b" becomes the lines "a" and "b". Empty pieces are
// dropped and spaces around a piece are trimmed.
SettingsWindowView::StringRef SettingsWindowView::commasToLines(const StringRef& text) {
    VX_FRAME();
    Vx::Lang::StringBuilder out;
    if (!text) return String::empty();
    auto pieces = text->split(',');
    bool first = true;
    for (uint32_t i = 0; i < pieces->length(); ++i) {
        Ref<String> piece = pieces->get(i)->trim();
        if (piece->isEmpty()) continue;
        if (!first) out.add(VX_STR("\n"));
        out.add(piece);
        first = false;
    }
    return out.toString();
}

// Reads one command per line with an optional description after a bar: "git status | show changes"
// gives the command "git status" and the description "show changes". Null or empty text gives an
// empty list, so emptying the editor removes the commands.
Ref<SettingsWindowView::AllowedList> SettingsWindowView::parseAllowedCommands(const StringRef& text) {
    VX_FRAME();
    auto list = Vx::make<AllowedList>();
    if (!text || text->isEmpty()) return list;
    auto lines = text->split('\n');
    for (uint32_t i = 0; i < lines->length(); ++i) {
        Ref<String> line = lines->get(i)->trim();
        if (line->isEmpty()) continue;
        // The first bar divides the line and later ones stay in the description: "a | b | c" gives
        // "a" and "b | c". A command therefore cannot contain a bar itself.
        int32_t bar = line->indexOf(VX_STR("|"));
        Ref<String> command = line;
        Ref<String> description = String::empty();
        if (bar >= 0) {
            command = line->substring(0, static_cast<uint32_t>(bar))->trim();
            description = line->substringToEnd(static_cast<uint32_t>(bar + 1))->trim();
        }
        // A line that starts with the bar has a description but no command and is dropped.
        if (!command->isEmpty()) list->add(Vx::make<AllowedCommand>(command, description));
    }
    return list;
}

// Writes the list in the form that parseAllowedCommands() reads. The bar is left out when there is
// no description, so a plain command stays a plain line.
SettingsWindowView::StringRef SettingsWindowView::formatAllowedCommands(const Ref<AiAgentsConfig>& config) {
    VX_FRAME();
    Vx::Lang::StringBuilder out;
    if (!config || !config->allowedCommands) return String::empty();
    for (int32_t i = 0; i < config->allowedCommands->getSize(); ++i) {
        const Ref<AllowedCommand>& entry = config->allowedCommands->get(i);
        if (i > 0) out.add(VX_STR("\n"));
        out.add(entry->command ? entry->command : String::empty());
        if (entry->description && !entry->description->isEmpty()) {
            out.add(VX_STR(" | "));
            out.add(entry->description);
        }
    }
    return out.toString();
}

// Reads a window size in pixels. A missing or empty field keeps current, and a number outside the
// bounds is moved to the nearest one. Text that is no whole number would count as 0 and be clamped
// like any other value, but during a Save checkNumberFields() has already refused it.
int32_t SettingsWindowView::wszPx(const FieldRef& field, int32_t current) {
    if (!field) return current;
    Ref<String> text = field->getText();
    if (!text || text->isEmpty()) return current;
    int64_t value = 0;
    if (!WholeNumber::read(text, value)) value = 0;
    return WholeNumber::clamp(value, WindowSizesConfig::lowerBound, WindowSizesConfig::upperBound);
}

// Unlike wszPx(), this does not clamp: text that is empty, no number or out of range keeps
// current. During a Save that last case does not come up, since checkNumberFields() refuses such a
// number first.
int32_t SettingsWindowView::boundedInt(const StringRef& text, int32_t low, int32_t high, int32_t current) {
    if (!text || text->isEmpty()) return current;
    int32_t value = current;
    return WholeNumber::readWithin(text, low, high, value) ? value : current;
}

// Raises an exception whose message names the field, its bounds and the text typed, for example:
// Compaction threshold must be 10 to 95, not "abc". Returns quietly if accepted is true.
void SettingsWindowView::refuseUnless(bool accepted, const FieldRef& field, const char* name, int32_t low,
                                      int32_t high) {
    VX_FRAME();
    if (accepted) return;
    // Must be set before the raise below, because save() reads it in its handler to find the field
    // to show.
    refusedField = field;
    Ref<String> text = textOf(field);
    // Short enough for the status line beside Save: the field, its bounds, then what was typed.
    VX_FAIL(String::fromUtf8(std::string(name) + " must be " + std::to_string(low) + " to " + std::to_string(high) +
                             ", not \"" + (text ? text->toStdString() : std::string()) + "\""));
}

// Checks the number fields in a fixed order and stops at the first bad one, so one problem is
// reported at a time. It changes no setting; applyAndSave() reads the same fields again
// afterwards.
void SettingsWindowView::checkNumberFields() {
    VX_FRAME();
    // False for a missing or empty field, which is then not checked; the readers in applyAndSave()
    // keep the present value for it. A field with just spaces in it does count as typed.
    auto typed = [](const FieldRef& field) {
        Ref<String> text = textOf(field);
        return text && !text->isEmpty();
    };
    // Both only receive the parsed numbers, which the readers need a place for; the checks use the
    // returned bool.
    int32_t unused = 0;
    int64_t any = 0;
    // The scan depth and the sizes clamp any number into their bounds; the others take only
    // a number within them. A number field with no number in it is refused either way.
    if (typed(gitScanDepthField)) {
        Ref<String> text = textOf(gitScanDepthField)->trim();
        // Looks at the first character alone because parseDepth() reads leading digits: "3x"
        // passes and is taken as 3, while "x3" or just spaces is refused.
        bool digitFirst = !text->isEmpty() && digitVal(text->substring(0, 1)) >= 0;
        refuseUnless(digitFirst, gitScanDepthField, "Repo scan depth", Settings::minGitRepoScanDepth,
                     Settings::maxGitRepoScanDepth);
    }
    // Refers to the field members without copying them. A member that is null fails typed() and is
    // skipped.
    struct Bounded {
        const FieldRef& field;
        const char* name;
        int32_t low, high;
    };
    // These bounds must agree with the ones applyAndSave() passes to boundedInt(), including the
    // plain numbers 10 to 95 and 1 to 200. If this table allowed more, a number could pass here
    // and then be dropped there without a message.
    const Bounded bounded[] = {
        {cliStackField, "Stack size", Settings::minCliStackSize, Settings::maxCliStackSize},
        {scriptTimeLimitField, "Script time limit", Settings::minScriptTimeLimitSeconds, Settings::maxScriptTimeLimitSeconds},
        {unpackMaxBytesField, "Unpack limit (bytes)", Settings::minExtensionUnpackMaxBytes, Settings::maxExtensionUnpackMaxBytes},
        {unpackMaxEntriesField, "Unpack limit (files)", Settings::minExtensionUnpackMaxEntries,
         Settings::maxExtensionUnpackMaxEntries},
        {wheelSpeedField, "Scroll speed", Vx::Uix::ScrollConfig::minWheelSpeed, Vx::Uix::ScrollConfig::maxWheelSpeed},
        {compactAtField, "Compaction threshold", 10, 95},
        {maxRoundTripsField, "Max tool roundtrips", 1, 200},
    };
    for (const Bounded& b : bounded)
        if (typed(b.field))
            refuseUnless(WholeNumber::readWithin(textOf(b.field), b.low, b.high, unused), b.field, b.name, b.low, b.high);
    struct Size {
        const FieldRef& field;
        const char* name;
    };
    // For these fields any whole number is accepted, also one outside the bounds, because wszPx()
    // moves it inside. The bounds appear in the message just as guidance.
    const Size sizes[] = {
        {aboutWidthField, "About width"},          {aboutHeightField, "About height"},
        {settingsWidthField, "Settings width"},    {settingsHeightField, "Settings height"},
        {extensionsWidthField, "Extensions width"}, {extensionsHeightField, "Extensions height"},
        {fileTreeWidthField, "File tree width"},   {chatWidthField, "AI chat width"},
        {helpWidthField, "Help width"},            {aminetWidthField, "Aminet width"},
        {newProjectWidthField, "New project width"},
    };
    for (const Size& size : sizes)
        if (typed(size.field))
            refuseUnless(WholeNumber::read(textOf(size.field), any), size.field, size.name, WindowSizesConfig::lowerBound,
                         WindowSizesConfig::upperBound);
}

// Gives the text to show for a shortcut action. An action that is not in the table is shown under
// its own id, so a new one still gets a label; null gives an empty string.
SettingsWindowView::StringRef SettingsWindowView::actionTitle(const StringRef& action) {
    static const std::pair<const char*, const char*> titles[] = {{"copy", "Copy"}, {"cut", "Cut"},   {"paste", "Paste"},
                                                                 {"undo", "Undo"}, {"redo", "Redo"}, {"save", "Save"}};
    if (!action) return String::empty();
    for (const auto& [id, title] : titles)
        if (action->view() == id) return String::fromUtf8(title);
    return action;
}

// --- Apply and save ---------------------------------------------------------------------------

void SettingsWindowView::applyAndSave() {
    // Works in four steps that must keep their order: check, collect into copies, write, publish.
    // An exception raised before the publishing at the end leaves both this window's settings and
    // Settings::current pointing to the objects they had.
    VX_FRAME();
    // Everything is read into fresh copies first; nothing is published before every file is
    // written. The copy starts from the settings published now, which already hold what this
    // window changed at once (file-tree boxes, Browse, drives) and whatever changed elsewhere
    // meanwhile (the open workspace, values no page shows).
    // A number field that cannot be taken stops the Save before anything is read or written.
    refusedField = nullptr;
    checkNumberFields();
    Ref<Settings> published = Settings::current.get();
    // Falls back to the settings this window was opened with if none are published.
    Ref<Settings> draft = (published ? published : settings)->copy();
    // An editor that was emptied gives an empty list and so removes all the paths; one that does
    // not exist leaves them as they are.
    if (Ref<String> text = textOf(commandPathsEditor)) {
        auto paths = Vx::make<Settings::PathList>();
        auto lines = text->split('\n');
        for (uint32_t i = 0; i < lines->length(); ++i) {
            Ref<String> line = lines->get(i)->trim();
            if (!line->isEmpty()) paths->add(line);
        }
        draft->commandPaths = paths;
    }
    // Emptying this field keeps the old path, whereas the two fields below store an empty value.
    if (Ref<String> text = textOf(aminetPathField); text && !text->isEmpty()) draft->aminetDownloadPath = text;
    if (Ref<String> text = textOf(gitPathField)) draft->gitPath = text;
    if (Ref<String> text = textOf(registryUrlField)) draft->registryBaseUrl = text->trim();
    // An emptied address field means the service's public address.
    if (Ref<String> text = textOf(openaiBaseUrlField))
        draft->openaiBaseUrl = text->trim()->isEmpty() ? Settings::defaultOpenaiBaseUrl : text->trim();
    if (Ref<String> text = textOf(anthropicBaseUrlField))
        draft->anthropicBaseUrl = text->trim()->isEmpty() ? Settings::defaultAnthropicBaseUrl : text->trim();
    // An empty field makes parseDepth() return the depth passed as current, so the draft keeps its
    // own.
    if (gitScanDepthField) draft->gitRepoScanDepth = parseDepth(textOf(gitScanDepthField), draft->gitRepoScanDepth);

    // Starting from the loaded config keeps the combos and other values that the controls below do
    // not set.
    Ref<ShortcutsConfig> shortcuts = ShortcutsConfig::load();
    Ref<Vx::Collections::List<Ref<String>>> actions = ShortcutsConfig::actionOrder();
    for (const Ref<String>& action : *actions) {
        // An action without a field keeps the combo that was loaded. So does one whose field is
        // empty, which means a shortcut cannot be removed by clearing its text.
        if (!shortcutFields->containsKey(action)) continue;
        Ref<String> text = textOf(shortcutFields->get(action));
        if (text && !text->isEmpty()) shortcuts->setCombo(action, text);
    }
    if (selectionModeGroup) {
        // Button 1 is the shift style; any other result, also no selection, counts as toggle. The
        // two settings move together: shift turns shiftArrowsPage off and toggle turns it on.
        bool shift = selectionModeGroup->selectedIndex() == 1;
        shortcuts->selectionStyle = shift ? VX_STR("shift") : VX_STR("toggle");
        shortcuts->shiftArrowsPage = !shift;
    }
    if (cacheLineBitmapsCheck) shortcuts->cacheLineBitmaps = cacheLineBitmapsCheck->checked;

    // Shown one pattern per line but stored with commas. An emptied editor stores an empty string.
    if (Ref<String> text = textOf(findExcludeEditor)) draft->findExcludePatterns = linesToCommas(text);
    if (cliStackField)
        draft->cliStackSize =
            boundedInt(textOf(cliStackField), Settings::minCliStackSize, Settings::maxCliStackSize, draft->cliStackSize);
    if (scriptTimeLimitField)
        draft->scriptTimeLimitSeconds = boundedInt(textOf(scriptTimeLimitField), Settings::minScriptTimeLimitSeconds,
                                                   Settings::maxScriptTimeLimitSeconds, draft->scriptTimeLimitSeconds);
    if (unpackMaxBytesField)
        draft->extensionUnpackMaxBytes =
            boundedInt(textOf(unpackMaxBytesField), Settings::minExtensionUnpackMaxBytes,
                       Settings::maxExtensionUnpackMaxBytes, draft->extensionUnpackMaxBytes);
    if (unpackMaxEntriesField)
        draft->extensionUnpackMaxEntries =
            boundedInt(textOf(unpackMaxEntriesField), Settings::minExtensionUnpackMaxEntries,
                       Settings::maxExtensionUnpackMaxEntries, draft->extensionUnpackMaxEntries);
    if (wheelSpeedField)
        draft->mouseWheelSpeed = boundedInt(textOf(wheelSpeedField), Vx::Uix::ScrollConfig::minWheelSpeed,
                                            Vx::Uix::ScrollConfig::maxWheelSpeed, draft->mouseWheelSpeed);
    if (wheelInvertCheck) draft->mouseWheelInvert = wheelInvertCheck->checked;

    // Stays null when none of the three controls tested below exists, and the AI config is then
    // left out of the files written.
    Ref<AiAgentsConfig> ai;
    // Held from the load to the write, so that the agent's tools cannot change the file between.
    std::unique_lock<std::recursive_mutex> aiLock(AiAgentsConfig::fileLock(), std::defer_lock);
    if (aiInstructionsEditor || allowedCommandsEditor || providerWebSearchCheck) {
        // The lock object was declared outside this block, so it is not released at the closing
        // brace but when the function ends, by return or by exception. Moving its declaration in
        // here would let go of the file before commit().
        aiLock.lock();
        ai = AiAgentsConfig::load();
        if (Ref<String> text = textOf(aiInstructionsEditor)) ai->instructions = text;
        // Replaces the whole list with what the editor holds; entries are not merged with the
        // loaded ones.
        if (Ref<String> text = textOf(allowedCommandsEditor)) ai->allowedCommands = parseAllowedCommands(text);
        if (allowAllCommandsCheck) ai->allowAllCommands = allowAllCommandsCheck->checked;
        if (compactAtField) ai->compactAtPercent = boundedInt(textOf(compactAtField), 10, 95, ai->compactAtPercent);
        if (maxRoundTripsField)
            ai->maxToolRoundTrips = boundedInt(textOf(maxRoundTripsField), 1, 200, ai->maxToolRoundTrips);
        if (providerWebSearchCheck) ai->providerWebSearch = providerWebSearchCheck->checked;
        if (providerCodeExecCheck) ai->providerCodeExecution = providerCodeExecCheck->checked;
    }

    Ref<WindowSizesConfig> sizes;
    // This one field stands for the whole group of size fields. If one of the others were missing,
    // wszPx() would keep its loaded size.
    if (aboutWidthField) {
        sizes = WindowSizesConfig::load();
        sizes->aboutWidth = wszPx(aboutWidthField, sizes->aboutWidth);
        sizes->aboutHeight = wszPx(aboutHeightField, sizes->aboutHeight);
        sizes->settingsWidth = wszPx(settingsWidthField, sizes->settingsWidth);
        sizes->settingsHeight = wszPx(settingsHeightField, sizes->settingsHeight);
        sizes->extensionsWidth = wszPx(extensionsWidthField, sizes->extensionsWidth);
        sizes->extensionsHeight = wszPx(extensionsHeightField, sizes->extensionsHeight);
        sizes->fileTreeSidebarWidth = wszPx(fileTreeWidthField, sizes->fileTreeSidebarWidth);
        sizes->chatSidebarWidth = wszPx(chatWidthField, sizes->chatSidebarWidth);
        sizes->helpSidebarWidth = wszPx(helpWidthField, sizes->helpSidebarWidth);
        sizes->aminetWidth = wszPx(aminetWidthField, sizes->aminetWidth);
        sizes->newProjectSidebarWidth = wszPx(newProjectWidthField, sizes->newProjectSidebarWidth);
    }

    // The files change together, also across a crash.
    if (!Vx::IO::File(Settings::settingsDir()).exists()) Vx::IO::File::createDirectory(Settings::settingsDir());
    ConfigSaveSet writes;
    writes.add(ShortcutsConfig::configPath(), shortcuts->toJsonText());
    if (sizes) writes.add(WindowSizesConfig::configPath(), WindowSizesConfig::toJsonText(sizes));
    // The draft is turned into text before it is published, so a failure to do so still ends the
    // Save with the old settings in force.
    writes.add(Settings::settingsPath(), draft->toJsonText());
    // A service key an older file still holds makes the file a secret.
    if (ai)
        writes.add(AiAgentsConfig::configPath(), ai->toJsonText(),
                   ai->holdsKey() ? ConfigSaveSet::Holds::Secret : ConfigSaveSet::Holds::Ordinary);
    // If this raises, the lines below are skipped and the running program goes on with the
    // settings it had.
    writes.commit();

    // From here on the same object serves this window and the rest of the program, so a later
    // change made through either pointer is seen through both.
    settings = draft;
    Settings::current = draft;
    // The shortcuts were edited in a separate copy, so the config in use has to be read again to
    // pick up what was just written.
    ShortcutsConfig::reload();
    // Needed only if the sizes were written; otherwise what WindowSizesConfig holds is still
    // right.
    if (sizes) WindowSizesConfig::invalidate();
    draft->applyInputSettings();
    // Runs after publishing, so the callback sees the new settings. If the AI lock was taken it is
    // still held here; the mutex is recursive, so the callback can take it again on this thread,
    // but it must not wait for another thread that needs it.
    if (onSaved) onSaved();
}

// --- Opening ----------------------------------------------------------------------------------

void Program::openSettingsWindow(const Ref<Settings>& current, Vx::Lang::Function<void()> onSaved) {
    VX_FRAME();
    // Without a root layer pane there is nowhere to show a dialog, and the call does nothing.
    Ref<Vx::Uix::LayeredPane> pane = getRootLayerPane();
    if (!pane) return;
    // Uses the settings passed in, else the published ones, else a new object, so the view does
    // not get null.
    Ref<Settings> base = current ? current : Settings::current.get();
    if (!base) base = Vx::make<Settings>(String::empty());
    // The view gets its own copy, so edits to it do not reach the caller's object before a Save.
    auto view = Vx::make<SettingsWindowView>(base->copy());
    view->onSaved = std::move(onSaved);
    view->growY = 1;
    Ref<WindowSizesConfig> sizes = WindowSizesConfig::current();
    Ref<ModalDialog> dialog = openModalWindow(VX_STR("Settings"), view, sizes->settingsWidth, sizes->settingsHeight);
    // The dialog did not open, so there is nothing for onClose to close.
    if (!dialog) return;
    // The function stored in the view captures a plain pointer. A Ref captured there would let the
    // view keep alive the dialog that shows it.
    ModalDialog* host = dialog.get();
    // Can be set only now, because it needs the dialog, which in turn needed the view. save()
    // calls it after a successful Save and passes on its result.
    view->onClose = [host]() {
        closeModalWindow(Ref<ModalDialog>(host));
        return true;
    };
}

}  // namespace RiDir
