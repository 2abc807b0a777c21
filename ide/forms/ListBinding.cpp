/*
 * Moves a JSON array between memory and its file. append adds an entry, has save write the whole
 * array, and takes the entry out again if that fails; reload goes the other way through readFile
 * and swaps in a new array only when one was parsed. loadError ties the two together: when reload
 * finds a file it cannot read, it sets the reason, and append then refuses until a later reload
 * succeeds. Reading and saving each choose their route at the moment of access: beneath
 * extensionFolder, or by name after a permission check where extensionName is set.
 */
#include "ide/forms/ListBinding.h"

#include <string>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/forms/FormBuilder.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionPermissionChecker.h"

namespace RiDir::Forms {

using Vx::Ref;
using Vx::Lang::String;

ListBinding::ListBinding() : link(Vx::make<Backlink<ListBinding>>(this)), sourcePath(String::empty()) {}

// The rows hold link rather than the binding, so clearing target leaves a row that outlives the
// binding with null instead of a dangling pointer.
ListBinding::~ListBinding() { link->target = nullptr; }

Ref<Vx::Json::JsonObject> ListBinding::append(const Ref<Vx::Json::JsonObject>& entry) {
    VX_FRAME();
    if (loadError) {
        // Writing now would replace the entries that could not be read with this one alone.
        lastSaveError = String::concat({VX_STR("the list's file could not be read: ").get(), loadError.get()});
        Vx::Lang::LogLine::print(
            String::concat({VX_STR("ListBinding.save: write failed: ").get(), lastSaveError.get()}));
        return nullptr;
    }
    if (!data) data = Vx::make<Vx::Json::JsonArray>();
    data->addObject(entry);
    if (!save()) {
        // The entry just added is the last one, so this undoes that add alone: 3 entries become 4,
        // and index 3 goes. onChanged has not run yet, so the rows need no second render.
        data->remove(data->size() - 1);
        return nullptr;
    }
    if (onChanged) onChanged();
    return entry;
}

bool ListBinding::save() {
    VX_FRAME();
    // Cleared before the early returns, so a skipped save leaves no older reason behind.
    lastSaveError = nullptr;
    if (String::isNullOrEmpty(sourcePath)) {
        VX_STR("ListBinding.save: skip (no sourcePath)")->println();
        return true;
    }
    if (!data) {
        VX_STR("ListBinding.save: skip (no data)")->println();
        return true;
    }
    Ref<String> text = data->toJsonString();
    Vx::Lang::LogLine::print(String::concat({VX_STR("ListBinding.save: writing ").get(),
                                             String::fromUtf8(std::to_string(text->byteLength())).get(),
                                             VX_STR(" bytes to ").get(), sourcePath.get()}));
    try {
        // Decided now, as the file is opened: what the path leads to may have changed since the
        // form was built.
        bool beneath = extensionFolder && pathInFolder;
        // Only the result outside switches to the route by name; any other result of locate keeps
        // the write beneath the folder.
        if (beneath) {
            Vx::IO::ConfinedFolder::Place place;
            beneath = extensionFolder->locate(pathInFolder->view(), place) != Vx::IO::ConfinedFolder::outside;
        }
        // This stands inside the try, so a refusal raised as an Exception turns into false with
        // lastSaveError, whereas readFile lets it through to its caller.
        if (extensionName && !beneath)
            Modules::Extensions::ExtensionPermissionChecker::require(extensionName, VX_STR("system.write"));
        if (beneath)
            Vx::IO::AtomicFileWriter::replaceContents(extensionFolder, pathInFolder, text);
        else
            Vx::IO::AtomicFileWriter::replaceContents(sourcePath, text);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // A missing or empty message gets a general text, so lastSaveError is set whenever this
        // path answers false.
        Ref<String> reason = e.exception() ? e.exception()->getMessage() : nullptr;
        lastSaveError = String::isNullOrEmpty(reason) ? VX_STR("the file could not be written") : reason;
        Vx::Lang::LogLine::print(
            String::concat({VX_STR("ListBinding.save: write failed: ").get(), lastSaveError.get()}));
        return false;
    }
    VX_STR("ListBinding.save: wrote ok")->println();
    return true;
}

Ref<Vx::Json::JsonArray> ListBinding::readFile(int& failure, Ref<String>* error) const {
    VX_FRAME();
    // The list of an extension's form, read within the bound of an extension's files wherever
    // it lies: a file past it is not read, and nothing is appended over what it holds.
    const int64_t maxBytes = Modules::Extensions::Extension::maxFileBytes;
    if (extensionFolder && pathInFolder) {
        std::string bytes;
        // Success and ordinary errors both end here. Only outside goes on to the open by name, so
        // a file missing beneath the folder is not looked for elsewhere.
        failure = extensionFolder->readBytes(pathInFolder->view(), bytes, maxBytes);
        if (failure != Vx::IO::ConfinedFolder::outside) return FormBuilder::jsonArrayOf(failure, bytes, sourcePath, error);
    }
    if (extensionName) Modules::Extensions::ExtensionPermissionChecker::require(extensionName, VX_STR("system.read"));
    std::string bytes;
    Vx::IO::ConfinedFolder::Descriptor file;
    failure = Vx::IO::ConfinedFolder::openFileAnywhere(String::orEmpty(sourcePath)->toStdString(), file);
    // Skipped when the open failed, so failure still holds the open's own error for jsonArrayOf.
    if (failure == 0) failure = Vx::IO::ConfinedFolder::readAll(file.get(), bytes, maxBytes);
    return FormBuilder::jsonArrayOf(failure, bytes, sourcePath, error);
}

bool ListBinding::reload() {
    VX_FRAME();
    if (String::isNullOrEmpty(sourcePath)) return false;
    Ref<String> error;
    int failure = 0;
    Ref<Vx::Json::JsonArray> read = readFile(failure, &error);
    // With no file there, the rows, data and loadError stay as they were and onChanged does not
    // run.
    if (failure == ENOENT || failure == ENOTDIR) return false;
    if (failure == EISDIR || failure == EINVAL) {
        if (onChanged) onChanged();
        return false;
    }
    const bool ok = read != nullptr;
    if (ok) {
        data = read;
        loadError = nullptr;
    } else {
        // As at the build: what the file now holds was not read, so no append may replace it.
        loadError = String::isNullOrEmpty(error) ? VX_STR("unreadable data") : error;
    }
    // Runs after a failed read too, so the form can show loadError; data still holds the earlier
    // array then.
    if (onChanged) onChanged();
    return ok;
}

}  // namespace RiDir::Forms
