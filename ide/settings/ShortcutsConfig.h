// RiDir::ShortcutsConfig: the editing key combinations and editing habits of the IDE, from
// "config/shortcuts.json".
//
// A combination is free text whose last character names the letter and which holds the word
// SHIFT (in any case) when Shift belongs to it ("Ctrl+C", "Cmd+Shift+Z"); the modifier word
// itself is not interpreted, because the host turns Ctrl or Cmd with a letter into the
// control characters 1 to 26. The editors ask which action a control character stands for and
// replay a rebound action as its built-in key, so "Alt+K" for copy behaves like Ctrl+C.
//
// The platform defaults apply where the file is missing, empty or broken, and for each value
// of the wrong kind, which is told (Vx::Json::JsonFileReading); every other key is read. One
// instance is current for the whole run, loaded on first use.
//
// Main thread only. The current instance is published whole (a snapshot slot) and never
// changed afterwards: the Settings window edits a freshly loaded instance, saves it and reloads.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/settings/SnapshotSlot.h"

namespace RiDir {

class ShortcutsConfig : public Vx::Lang::Object {
    VX_OBJECT(ShortcutsConfig, "RiDir.ShortcutsConfig", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using ComboMap = Vx::Collections::HashMap<StringRef, StringRef>;

    ShortcutsConfig();

    // Action name to combination text.
    Vx::Ref<ComboMap> combos;
    // "shift": a selection grows while Shift is held; anything else: selection is a mode.
    StringRef selectionStyle;
    // Shift with Up or Down pages even where Shift would extend the selection.
    bool shiftArrowsPage = true;
    // Editors keep a rendered bitmap per line.
    bool cacheLineBitmaps = false;

    // "Cmd" on macOS, "Amiga" on AmigaOS and MorphOS, "Ctrl" elsewhere.
    static StringRef commandLabel();
    static StringRef configPath();
    // "copy", "cut", "paste", "selectAll", "undo", "redo", "save" (a new list each call).
    static Vx::Ref<Vx::Collections::List<StringRef>> actionOrder();
    static Vx::Ref<ShortcutsConfig> defaults();
    // The defaults overlaid with the file.
    static Vx::Ref<ShortcutsConfig> load();
    // The current instance; the first call loads it and pushes its selection style into the
    // text fields.
    static Vx::Ref<ShortcutsConfig> active();
    // The control character of the action's built-in key (copy 3, cut 24, paste 22,
    // selectAll 1, undo and redo 26), 0 for any other name.
    static int32_t canonicalCode(const StringRef& action);
    // True only for "redo".
    static bool canonicalShift(const StringRef& action);
    static void applySelectionStyleToInputs(const Vx::Ref<ShortcutsConfig>& config);
    // Loads again, publishes the result as the current instance and pushes its selection
    // style into the text fields; a failed load keeps the previous instance.
    static void reload();

    // "" when the action has none.
    StringRef comboFor(const StringRef& action) const;
    // The control character the combination's letter gives (A 1 to Z 26), 0 for none.
    int32_t codeFor(const StringRef& action) const;
    bool shiftFor(const StringRef& action) const;
    bool matches(const StringRef& action, bool shiftHeld, int32_t code) const;
    // The first of copy, cut, paste, selectAll, redo, undo whose combination is the stroke;
    // "" for none and for code 0.
    StringRef editorActionForCode(bool shiftHeld, int32_t code) const;
    bool selectionShiftHold() const;
    // Stores the combination as given (no checks; "" is stored as such).
    void setCombo(const StringRef& action, const StringRef& combo);
    // Writes all ten keys to "config/shortcuts.json" through the replace-file path, making
    // "config" when missing; a failure raises and leaves the old file as it was.
    void save() const;
    // The text save writes.
    StringRef toJsonText() const;

    static inline StringRef configDir = VX_STR("config");
    static inline StringRef fileName = VX_STR("shortcuts.json");
    static SnapshotSlot<ShortcutsConfig> current;
};

}  // namespace RiDir
