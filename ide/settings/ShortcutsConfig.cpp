/*
 * Keeps the editing key bindings as text and answers which editing action a key stroke stands for.
 * Platform defaults are built first and the JSON file is laid over them; the result is published
 * in a shared slot, and its selection style is pushed into the toolkit's text fields. A stroke is
 * a control code plus a Shift flag, and both are derived from the combination text again at each
 * lookup, so no parsed form has to be kept in step. Saving writes the file but publishes nothing:
 * the current instance changes only through a later reload.
 */
#include "ide/settings/ShortcutsConfig.h"

#include <string_view>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonValue.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/json/JsonFileReading.h"
#include "toolkit/text/TextField.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// The actions an editor key can stand for, in the order they are tried: redo before undo, so
// that a stroke bound to both is a redo.
const char* const editorActions[] = {"copy", "cut", "paste", "selectAll", "redo", "undo"};

struct CanonicalKey {
    const char* action;
    int32_t code;
};
// Undo and redo share code 26, so the code alone does not identify the action; canonicalShift
// supplies the difference.
const CanonicalKey canonicalKeys[] = {{"copy", 3}, {"cut", 24}, {"paste", 22}, {"selectAll", 1}, {"undo", 26},
                                      {"redo", 26}};

}  // namespace

SnapshotSlot<ShortcutsConfig> ShortcutsConfig::current;

// The map exists from the start but holds no bindings, so every action of a bare instance has code
// 0. Usable bindings come from defaults or load.
ShortcutsConfig::ShortcutsConfig() : combos(Vx::make<ComboMap>()), selectionStyle(VX_STR("toggle")) {}

Ref<String> ShortcutsConfig::commandLabel() {
    Ref<String> platform = Vx::Lang::Runtime::getPlatform();
    // A null platform name becomes an empty view, matches nothing below and ends as "Ctrl". The
    // searches are case-sensitive.
    std::string_view name = platform ? platform->view() : std::string_view();
    if (name.find("mac") != std::string_view::npos || name.find("macos") != std::string_view::npos) return VX_STR("Cmd");
    if (name.find("amiga") != std::string_view::npos || name.find("morphos") != std::string_view::npos)
        return VX_STR("Amiga");
    return VX_STR("Ctrl");
}

Ref<String> ShortcutsConfig::configPath() { return String::concat({configDir.get(), VX_STR("/").get(), fileName.get()}); }

// Both load and toJsonText walk this list, so an action left out of it would be neither read nor
// written.
Ref<Vx::Collections::List<Ref<String>>> ShortcutsConfig::actionOrder() {
    auto order = Vx::make<Vx::Collections::List<Ref<String>>>();
    for (const char* name : {"copy", "cut", "paste", "selectAll", "undo", "redo", "save"}) order->add(String::fromUtf8(name));
    return order;
}

Ref<ShortcutsConfig> ShortcutsConfig::defaults() {
    VX_FRAME();
    auto config = Vx::make<ShortcutsConfig>();
    Ref<String> label = commandLabel();
    const std::pair<const char*, const char*> keys[] = {{"copy", "+C"},      {"cut", "+X"},  {"paste", "+V"},
                                                        {"selectAll", "+A"}, {"undo", "+Z"}, {"redo", "+Shift+Z"},
                                                        {"save", "+S"}};
    // Label and suffix join to the full text: "Ctrl" and "+Shift+Z" give "Ctrl+Shift+Z".
    for (const auto& [action, suffix] : keys)
        config->combos->set(String::fromUtf8(action), String::concat({label.get(), String::fromUtf8(suffix).get()}));
    bool amiga = label->view() == "Amiga";
    config->selectionStyle = amiga ? VX_STR("toggle") : VX_STR("shift");
    config->shiftArrowsPage = amiga;
    return config;
}

Ref<ShortcutsConfig> ShortcutsConfig::load() {
    VX_FRAME();
    Ref<ShortcutsConfig> config = defaults();
    // Each key on its own: a value of another kind keeps its default and is told.
    Vx::Json::JsonFileReading file(configPath(), Vx::Json::JsonFileReading::Written::Back);
    Vx::Json::JsonFields fields = file.root();
    Ref<Vx::Collections::List<Ref<String>>> actions = actionOrder();
    for (const Ref<String>& action : *actions) {
        Ref<String> combo;
        // An empty combination in the file counts as absent and the default stays. So an action
        // saved as "" has its platform default again after the next load.
        if (fields.readString(action, combo) && !combo->isEmpty()) config->combos->set(action, combo);
    }
    Ref<String> style;
    if (fields.readString(VX_STR("selectionStyle"), style) && !style->isEmpty()) config->selectionStyle = style;
    fields.readBool(VX_STR("shiftArrowsPage"), config->shiftArrowsPage);
    fields.readBool(VX_STR("cacheLineBitmaps"), config->cacheLineBitmaps);
    file.finish();
    return config;
}

Ref<ShortcutsConfig> ShortcutsConfig::active() {
    VX_FRAME();
    if (Ref<ShortcutsConfig> now = current.get()) return now;
    Ref<ShortcutsConfig> loaded = load();
    current = loaded;
    applySelectionStyleToInputs(loaded);
    return loaded;
}

void ShortcutsConfig::reload() {
    VX_FRAME();
    Ref<ShortcutsConfig> loaded = load();
    // Assigned only once load has returned, so an error raised there leaves the published instance
    // and the text fields untouched.
    current = loaded;
    applySelectionStyleToInputs(loaded);
}

void ShortcutsConfig::setCombo(const Ref<String>& action, const Ref<String>& combo) {
    // A null action is ignored; a null combination is stored as "", which unbinds the action in
    // this instance.
    if (action) combos->set(action, combo ? combo : String::empty());
}

Ref<String> ShortcutsConfig::toJsonText() const {
    VX_FRAME();
    auto object = Vx::make<Vx::Json::JsonObject>();
    Ref<Vx::Collections::List<Ref<String>>> actions = actionOrder();
    for (const Ref<String>& action : *actions) object->putString(action, comboFor(action));
    object->putString(VX_STR("selectionStyle"), selectionStyle ? selectionStyle : String::empty());
    object->putBool(VX_STR("shiftArrowsPage"), shiftArrowsPage);
    object->putBool(VX_STR("cacheLineBitmaps"), cacheLineBitmaps);
    return object->toJsonString();
}

void ShortcutsConfig::save() const {
    VX_FRAME();
    Vx::IO::File folder(configDir);
    if (!folder.exists()) Vx::IO::File::createDirectory(configDir);
    Vx::IO::AtomicFileWriter::replaceContents(configPath(), toJsonText());
}

int32_t ShortcutsConfig::canonicalCode(const Ref<String>& action) {
    if (!action) return 0;
    for (const CanonicalKey& key : canonicalKeys)
        if (action->view() == key.action) return key.code;
    return 0;
}

bool ShortcutsConfig::canonicalShift(const Ref<String>& action) { return action && action->view() == "redo"; }

void ShortcutsConfig::applySelectionStyleToInputs(const Ref<ShortcutsConfig>& config) {
    // The flag is static and thus shared by the text fields, so it must be pushed again whenever
    // another instance becomes current. A null config leaves it as it is.
    if (config) Vx::Uix::TextField::shiftSelects = config->selectionShiftHold();
}

// Never returns null, which lets codeFor and shiftFor use the result unchecked.
Ref<String> ShortcutsConfig::comboFor(const Ref<String>& action) const {
    if (!action || !combos->containsKey(action)) return String::empty();
    Ref<String> combo = combos->get(action);
    return combo ? combo : String::empty();
}

int32_t ShortcutsConfig::codeFor(const Ref<String>& action) const {
    Ref<String> combo = comboFor(action);
    // Without this check an empty text would ask for the character at length minus one, before its
    // start.
    if (combo->isEmpty()) return 0;
    uint16_t last = combo->toUpperCase()->characterAt(static_cast<uint32_t>(combo->length() - 1));
    // "Ctrl+c" is upper-cased, ends in 'C' and gives 67 - 65 + 1 = 3. A last character outside A
    // to Z, as in "Ctrl+1", gives 0.
    return last >= 'A' && last <= 'Z' ? last - 'A' + 1 : 0;
}

bool ShortcutsConfig::shiftFor(const Ref<String>& action) const {
    return comboFor(action)->toUpperCase()->indexOf(VX_STR("SHIFT")) >= 0;
}

// Shift must agree exactly: with "Ctrl+C" bound to copy, code 3 with Shift held is no match.
bool ShortcutsConfig::matches(const Ref<String>& action, bool shiftHeld, int32_t code) const {
    return codeFor(action) == code && shiftFor(action) == shiftHeld;
}

Ref<String> ShortcutsConfig::editorActionForCode(bool shiftHeld, int32_t code) const {
    // An unbound action also has code 0 and no Shift, so without this check a stroke of code 0
    // would match it.
    if (code == 0) return String::empty();
    for (const char* name : editorActions) {
        Ref<String> action = String::fromUtf8(name);
        if (matches(action, shiftHeld, code)) return action;
    }
    return String::empty();
}

// The comparison is exact, so "Shift" or a null style means selection is a mode.
bool ShortcutsConfig::selectionShiftHold() const { return selectionStyle && selectionStyle->view() == "shift"; }

}  // namespace RiDir
