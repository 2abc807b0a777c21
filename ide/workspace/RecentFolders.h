// RiDir::RecentFolders: the recent workspace folders, most recent first, kept in one small JSON
// file ({"folders":[...]}) that is read at start-up and written after every change.
//
// Entries are the strings callers hand over, compared byte for byte, so "/a/b" and "/a/b/" are
// two entries. A missing or damaged file reads as an empty list without a message. The file is
// replaced whole (a temporary file moved over it), so a crash while saving leaves the old list.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir {

class RecentFolders : public Vx::Lang::Object {
    VX_OBJECT(RecentFolders, "RiDir.RecentFolders", Vx::Lang::Object)
public:
    using FolderList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    // The list never holds more entries than this after add or load.
    static int32_t maxFolders;

    explicit RecentFolders(const Vx::Ref<Vx::Lang::String>& path);

    // The list itself, not a copy; callers only read it.
    const Vx::Ref<FolderList>& getAll() const noexcept { return folders; }
    int32_t getSize() const;
    int32_t indexOf(const Vx::Ref<Vx::Lang::String>& folder) const;
    // Puts the folder first (moving it when already listed); null or empty is ignored. Does not
    // save.
    void add(const Vx::Ref<Vx::Lang::String>& folder);
    // Replaces the list from the file; never reports an error.
    void load();
    // Writes the list, making the parent folder (one level) when missing. Failures raise.
    void save();

    Vx::Ref<Vx::Lang::String> filePath;
    Vx::Ref<FolderList> folders;
};

}  // namespace RiDir
