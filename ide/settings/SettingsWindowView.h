// RiDir::SettingsWindowView: the body of the sectioned "Settings" dialog: a column of section
// names on the left, the chosen section's page on the right, and "Save" at the bottom.
//
// Every page is built once, from the settings and the configuration files of the moment the
// window opens; choosing a name only swaps the page shown. The window edits its own copy of
// the published settings (`settings`). Edits stay in the widgets until Save, with three
// exceptions that act at once on the copy and on the published settings: the File tree check
// boxes, the Git and Downloads "Browse..." buttons and the PFS3 drive page's actions.
//
// Save (`applyAndSave`) first checks the number fields: one that holds no number, or a number
// its setting does not take, stops the Save with a message that names the field, and the
// field is shown. Then it reads every page into fresh copies of the four models and only then
// writes the files, shortcuts.json, ai-agents.json, window-sizes.json and settings.json, each
// through the replace-file path. When one of them cannot be written, the ones already written
// are put back as they were, nothing is published, the error is raised and the dialog stays
// open: a failed Save changes no file and no model. After a successful write the new models
// are published (settings, shortcuts, window sizes), the input settings applied and
// `onSaved` run, which brings the rest of the IDE in step (tool search path, file tree).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class Button;
class HStack;
class CheckBox;
class Label;
class Panel;
class RadioButton;
class RadioGroup;
class ScrollView;
class TextEditor;
class TextField;
class View;
class WrappedTextView;
}  // namespace Vx::Uix

namespace RiDir {

class AiAgentsConfig;
class AllowedCommand;
class ModalDialog;
class Settings;

class SettingsWindowView : public Vx::Uix::VStack {
    VX_OBJECT(SettingsWindowView, "RiDir.SettingsWindowView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using FieldRef = Vx::Ref<Vx::Uix::TextField>;
    using CheckRef = Vx::Ref<Vx::Uix::CheckBox>;
    using EditorRef = Vx::Ref<Vx::Uix::TextEditor>;
    using AllowedList = Vx::Collections::List<Vx::Ref<AllowedCommand>>;

    static constexpr double sizeLabelWidth = 110.0;
    static constexpr double sizeFieldWidth = 64.0;

    // `settings` is the window's own copy of the published settings.
    explicit SettingsWindowView(const Vx::Ref<Settings>& settings);

    // Shows section `index` and marks its name; an index out of range does nothing.
    void selectSection(int32_t index);
    // Reads every page, writes the four files (all or none) and publishes the new models;
    // raises when a file cannot be written or read, changing nothing.
    void applyAndSave();
    // The Save button: applyAndSave, then onClose; an error leaves the dialog open and shows
    // its message on the status line beside the button. A refused number field is shown,
    // with the keyboard focus in it.
    bool save();
    int32_t sectionCount() const;

    Vx::Ref<Vx::Uix::Label> makeNavLabel(const StringRef& name);
    Vx::Ref<Vx::Uix::Label> sectionHeading(const StringRef& title);
    Vx::Ref<Vx::Uix::WrappedTextView> makeHintText(const StringRef& text);
    CheckRef styleCheckbox(const CheckRef& box);
    FieldRef styleField(const FieldRef& field, const StringRef& placeholder);
    void styleRadio(const Vx::Ref<Vx::Uix::RadioButton>& button);

    // --- Parsing helpers of the apply step. ---
    // The leading digits of the trimmed text clamped to 0..16; `current` without digits.
    static int32_t parseDepth(const StringRef& text, int32_t current);
    static int32_t digitVal(const StringRef& character);
    static StringRef linesToCommas(const StringRef& text);
    static StringRef commasToLines(const StringRef& text);
    static Vx::Ref<AllowedList> parseAllowedCommands(const StringRef& text);
    static StringRef formatAllowedCommands(const Vx::Ref<AiAgentsConfig>& config);
    // The trimmed integer clamped to 80..4000; `current` for an empty or missing field.
    static int32_t wszPx(const FieldRef& field, int32_t current);
    // A trimmed decimal integer of a non-empty text within low..high, else `current`.
    static int32_t boundedInt(const StringRef& text, int32_t low, int32_t high, int32_t current);
    // The first step of Save: raises, naming the field, for a number field whose text holds no
    // number, or a number outside the bounds of a setting that does not clamp (stack size,
    // scroll speed, compaction, round trips); the field goes to refusedField.
    void checkNumberFields();
    static StringRef actionTitle(const StringRef& action);

    // --- Section pages. ---
    Vx::Ref<Vx::Uix::VStack> buildFileTreeSection();
    Vx::Ref<Vx::Uix::VStack> buildGitSection();
    Vx::Ref<Vx::Uix::VStack> buildShortcutsSection();
    Vx::Ref<Vx::Uix::VStack> buildEditorSection();
    Vx::Ref<Vx::Uix::VStack> buildInputSection();
    Vx::Ref<Vx::Uix::VStack> buildCliSection();
    Vx::Ref<Vx::Uix::VStack> buildDownloadsSection();
    Vx::Ref<Vx::Uix::VStack> buildPathsSection();
    Vx::Ref<Vx::Uix::VStack> buildAiAgentSection();
    Vx::Ref<Vx::Uix::VStack> buildFindSection();
    Vx::Ref<Vx::Uix::VStack> buildWindowSizesSection();
    Vx::Ref<Vx::Uix::VStack> buildDriveSection();

    // The buttons that act at once.
    bool browseGit();
    bool browseDownloads();
    bool addPathFolder();

    // --- PFS3 drive page (AmigaOS only). ---
    void refreshDriveList();
    void setDriveStatus(const StringRef& text);
    void openCreateDriveWindow();
    void openMountFromFileWindow();
    void confirmRemoveDrive(const StringRef& name);

    Vx::Ref<Settings> settings;
    Vx::Lang::Function<void()> onSaved;
    Vx::Lang::Function<bool()> onClose;

    uint8_t panelPen;
    uint8_t textPen;
    uint8_t brightPen;
    uint8_t mutedPen;
    uint8_t fieldPen;
    uint8_t navPen;
    uint8_t accentPen;

    FieldRef aminetPathField;
    FieldRef registryUrlField;
    FieldRef unpackMaxBytesField;
    FieldRef unpackMaxEntriesField;
    FieldRef gitPathField;
    FieldRef gitScanDepthField;
    CheckRef hideInfoCheck;
    CheckRef hideGitCheck;
    CheckRef hideDovraCheck;
    Vx::Ref<Vx::Collections::HashMap<StringRef, FieldRef>> shortcutFields;
    Vx::Ref<Vx::Uix::RadioGroup> selectionModeGroup;
    CheckRef cacheLineBitmapsCheck;
    FieldRef cliStackField;
    FieldRef scriptTimeLimitField;
    EditorRef findExcludeEditor;
    EditorRef commandPathsEditor;
    FieldRef wheelSpeedField;
    CheckRef wheelInvertCheck;
    EditorRef aiInstructionsEditor;
    CheckRef providerWebSearchCheck;
    CheckRef allowAllCommandsCheck;
    FieldRef compactAtField;
    // Where the built-in AI providers send their requests.
    FieldRef openaiBaseUrlField;
    FieldRef anthropicBaseUrlField;
    FieldRef maxRoundTripsField;
    FieldRef aboutWidthField;
    FieldRef aboutHeightField;
    FieldRef settingsWidthField;
    FieldRef settingsHeightField;
    FieldRef extensionsWidthField;
    FieldRef extensionsHeightField;
    FieldRef fileTreeWidthField;
    FieldRef chatWidthField;
    FieldRef helpWidthField;
    FieldRef aminetWidthField;
    FieldRef newProjectWidthField;
    CheckRef providerCodeExecCheck;
    EditorRef allowedCommandsEditor;
    Vx::Ref<Vx::Uix::Panel> panel;
    Vx::Ref<Vx::Uix::ScrollView> scroller;
    Vx::Ref<Vx::Collections::List<Vx::Ref<Vx::Uix::Label>>> navLabels;
    Vx::Ref<Vx::Collections::List<Vx::Ref<Vx::Uix::View>>> sections;
    Vx::Ref<Vx::Uix::View> currentSection;
    Vx::Ref<Vx::Uix::VStack> driveList;
    Vx::Ref<Vx::Uix::Label> driveStatus;
    Vx::Ref<Vx::Uix::Label> saveStatus;
    Vx::Ref<Vx::Uix::Button> saveButton;
    // The number field that the last Save refused, null when it refused none.
    FieldRef refusedField;

private:
    EditorRef makeEmbeddedEditor();
    Vx::Ref<Vx::Uix::Panel> makeFieldBox(const Vx::Ref<Vx::Uix::View>& child);
    FieldRef makeSizeField(int32_t size);
    Vx::Ref<Vx::Uix::HStack> sizeRowWH(const StringRef& name, const FieldRef& width, const FieldRef& height);
    Vx::Ref<Vx::Uix::HStack> sizeRowW(const StringRef& name, const FieldRef& width);
    Vx::Ref<Vx::Uix::Panel> fixedBox(const Vx::Ref<Vx::Uix::View>& child, double width);
    Vx::Ref<Vx::Uix::Label> rowLabel(const StringRef& text);
    Vx::Ref<Vx::Uix::Label> label(const char* text, uint8_t pen);
    Vx::Ref<Vx::Uix::VStack> page(const char* title);
    CheckRef checkBox(const char* text, bool checked, Vx::Lang::Function<void(bool)> onChange);
    FieldRef textField(const StringRef& text, const StringRef& placeholder);
    Vx::Ref<Vx::Uix::HStack> row();
    void relayoutWindow();
    void refuseUnless(bool accepted, const FieldRef& field, const char* name, int32_t low, int32_t high);
    // Shows the page that holds the field and puts the keyboard focus in it.
    void showField(const Vx::Ref<Vx::Uix::View>& field);
};

}  // namespace RiDir
