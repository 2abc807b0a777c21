// RiDir::WorkspaceFiles: the files the IDE keeps in a folder of the user's (the workspace's
// ".dovra" folder, a repository's ".gitignore"), read and written beneath that folder.
//
// The folder is opened once as a descriptor (Vx::IO::ConfinedFolder) and every path is resolved
// from it, one step at a time, so a ".dovra", a folder in it or a file that is a link leading out
// of the folder is refused ("outside the folder") instead of followed, also when it was swapped
// in just before; a link that stays inside is followed. Files are replaced through replace-file
// beneath the folder. Paths are given as the callers build them: beneath the folder as given
// (absolute, or relative to the working folder) or by its real path.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/String.h"

namespace RiDir {

class WorkspaceFiles : public Vx::Lang::Object {
    VX_OBJECT(WorkspaceFiles, "RiDir.WorkspaceFiles", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // Opens the folder; raises when it is no folder that can be opened.
    explicit WorkspaceFiles(const StringRef& folder);

    // Whether the path names a regular file (a folder) beneath the folder; false for anything
    // else and for a path that leads out.
    bool isFile(const StringRef& path) const;
    bool isFolder(const StringRef& path) const;
    // Whether anything is there (a dangling link too); a path that leads out is nothing.
    bool exists(const StringRef& path) const;
    // The file's text; raises "<path>: <reason>". `opened`, when given, gets the status of the
    // file that was read (not of what the name may name by the time the caller looks).
    StringRef readText(const StringRef& path, struct stat* opened = nullptr) const;
    std::string readBytes(const StringRef& path, struct stat* opened = nullptr) const;
    // Makes the folder and those above it that are missing; raises when one cannot be made,
    // is no folder or leads out.
    void makeFolders(const StringRef& path) const;
    // Replaces the file whole (replace-file); raises and leaves it as it was on failure.
    void replaceText(const StringRef& path, const StringRef& text) const;
    void replaceBytes(const StringRef& path, const std::string& bytes) const;
    // Removes the file (a link itself, never its target); false when nothing was removed.
    bool remove(const StringRef& path) const;
    // Removes the temporary files that saves of the file cut short left behind.
    void removeLeftovers(const StringRef& path) const;
    // The names in the folder; raises.
    std::vector<std::string> list(const StringRef& folder) const;

    const Vx::Ref<Vx::IO::ConfinedFolder>& getFolder() const noexcept { return folder_; }

private:
    // The path beneath the folder; raises for one that is not.
    std::string beneath(const StringRef& path) const;
    // Raises "<path> leads outside <folder>: ..." for a place outside, else "<path>: <reason>".
    [[noreturn]] void fail(const StringRef& path, int error) const;
    // Raises when the place of a file to write cannot be found beneath the folder.
    void checkPlace(const StringRef& path, const std::string& relative) const;

    Vx::Ref<Vx::IO::ConfinedFolder> folder_;
};

}  // namespace RiDir
