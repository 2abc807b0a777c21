// RiDir::Forms::ListBinding: one form list tied to its JSON array file.
//
// The binding keeps the parsed array, appends entries and writes the whole array back through
// the replace-file path, re-reads the file on request, and after each change runs onChanged,
// which the form builder set to re-render the rows. A save that fails takes the new entry back
// out again, so the list never shows a row that is not in the file; the reason is kept for the
// caller to show.
#pragma once

#include "foundation/io/ConfinedFolder.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "foundation/xml/XmlElement.h"
#include "ide/apps/Backlink.h"
#include "toolkit/view/ViewGroup.h"

namespace RiDir::Forms {

class FormBuildResult;

class ListBinding : public Vx::Lang::Object {
    VX_OBJECT(ListBinding, "RiDir.Forms.ListBinding", Vx::Lang::Object)
public:
    using CommandRunner = Vx::Lang::Function<bool(const Vx::Ref<Vx::Lang::String>&, bool)>;
    using Changed = Vx::Lang::Function<bool()>;

    ListBinding();
    ~ListBinding() override;

    // What the list's rows reach the binding through: the binding holds its rows.
    Vx::Ref<Backlink<ListBinding>> link;

    Vx::Ref<Vx::Lang::String> sourcePath;
    Vx::Ref<Vx::Json::JsonArray> data;
    Vx::Ref<Vx::Xml::XmlElement> rowTemplate;
    Vx::Ref<Vx::Uix::ViewGroup> rowContainer;
    CommandRunner commandRunner;
    // Plain link: the result holds the binding, and the binding lives no longer than its form.
    FormBuildResult* formResult = nullptr;
    Changed onChanged;
    // Why the data file could not be read when the list was built or last reloaded (null when
    // it was, or when there is none yet); the list shows it instead of rows, and no append
    // replaces the file meanwhile.
    Vx::Ref<Vx::Lang::String> loadError;
    // The extension whose form this is (null for a form of no extension) and its folder, held
    // open. Each read and save opens the file beneath the folder; where the file leads outside
    // it at that moment (a link, also one put there after the form opened), the read needs the
    // extension's grant of "system.read" and the save its "system.write".
    Vx::Ref<Vx::Lang::String> extensionName;
    Vx::Ref<Vx::IO::ConfinedFolder> extensionFolder;
    // sourcePath as the path beneath extensionFolder; null when it is not written beneath it.
    Vx::Ref<Vx::Lang::String> pathInFolder;
    // Why the last save failed; null after a save that worked.
    Vx::Ref<Vx::Lang::String> lastSaveError;

    // Adds the entry and saves; answers the entry, or null when the file could not be written
    // (the entry is then taken out again and lastSaveError says why).
    Vx::Ref<Vx::Json::JsonObject> append(const Vx::Ref<Vx::Json::JsonObject>& entry);
    // Writes data to sourcePath; false (with lastSaveError) when the file could not be written.
    // A list without a file or data has nothing to write and answers true.
    bool save();
    // Re-reads the file; true when it was read and is an array.
    bool reload();
    // Reads the file: beneath extensionFolder while the path leads there at this moment, else
    // by name, which an extension's form may do only with its "system.read" (the refusal is
    // raised). The entries, or null with the errno of reading in `failure` (0 when the file was
    // read but holds no JSON array) and, for a file that exists, the reason in *error.
    Vx::Ref<Vx::Json::JsonArray> readFile(int& failure, Vx::Ref<Vx::Lang::String>* error) const;
};

}  // namespace RiDir::Forms
