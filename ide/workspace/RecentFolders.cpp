/*
 * Holds folder paths in order of last use and carries them to and from a JSON file. Construction
 * only notes the path and starts with an empty list, so load has to come before the first save, or
 * the stored entries are replaced by those in memory. The size limit is applied while a list is
 * built, in add and load; save writes the list as it stands.
 */
#include "ide/workspace/RecentFolders.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonFileReading.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

int32_t RecentFolders::maxFolders = 20;

RecentFolders::RecentFolders(const Ref<String>& path)
    : filePath(path), folders(Vx::make<FolderList>()) {}

int32_t RecentFolders::getSize() const { return folders->getSize(); }

int32_t RecentFolders::indexOf(const Ref<String>& folder) const {
    for (int32_t i = 0; i < folders->getSize(); i++)
        if (folders->get(i)->equals(folder.get())) return i;
    return -1;
}

// With [a, b, c], adding b first removes it and then builds [b, a, c]. With 20 entries and a limit
// of 20, a new folder is followed by the first 19 and the last one drops out.
void RecentFolders::add(const Ref<String>& folder) {
    VX_FRAME();
    if (!folder || folder->isEmpty()) return;
    int32_t at = indexOf(folder);
    if (at >= 0) folders->removeAt(at);
    auto next = Vx::make<FolderList>();
    next->add(folder);
    for (int32_t i = 0; i < folders->getSize() && next->getSize() < maxFolders; i++)
        next->add(folders->get(i));
    folders = next;
}

void RecentFolders::load() {
    // Each entry on its own: one that is no text is left out (and told), the others stay.
    Vx::Json::JsonFileReading file(filePath, Vx::Json::JsonFileReading::Written::Back);
    Vx::Json::JsonItems list = file.root().items(VX_STR("folders"));
    // Without a "folders" list the method returns before the swap, so entries already in memory
    // stay.
    if (!list.present()) return;
    auto next = Vx::make<FolderList>();
    for (int32_t i = 0; i < list.size() && next->getSize() < maxFolders; i++) {
        Ref<String> folder;
        // Skipped entries do not use up the limit, since the loop tests the size of the new list
        // and not i.
        if (list.readString(i, folder) && !folder->isEmpty()) next->add(folder);
    }
    folders = next;
}

void RecentFolders::save() {
    VX_FRAME();
    auto list = Vx::make<Vx::Json::JsonArray>();
    for (int32_t i = 0; i < folders->getSize(); i++) list->addString(folders->get(i));
    auto root = Vx::make<Vx::Json::JsonObject>();
    root->putArray(VX_STR("folders"), list);
    int32_t slash = filePath->lastIndexOf(VX_STR("/"));
    // For "conf/recent.json" the slash is at 4 and the parent is "conf". A slash at 0 means the
    // root folder, and no slash means no parent in the path, so neither needs a folder made.
    if (slash > 0) {
        Ref<String> parent = filePath->substring(0, static_cast<uint32_t>(slash));
        if (!Vx::IO::File(parent).exists()) Vx::IO::File::createDirectory(parent);
    }
    Vx::IO::AtomicFileWriter::replaceContents(filePath, root->toJsonString());
}

}  // namespace RiDir
