// Vx::IO::File: a path and the file-system operations on it.
//
// The path is kept exactly as given and never normalised; constructing a File touches nothing
// on disk and every query asks the operating system afresh. Two rules shape paths, for the
// host's POSIX form and for the Amiga form alike: joining (a "/" goes between the parts unless
// the left part already ends in one or names a volume such as "RAM:") and naming (the text
// after the last "/", or failing that after the last ":"). A ":" names a volume only when no
// "/" comes before it, so a Linux name such as "/home/u/a:" stays an ordinary folder name.
//
// Failures are results (false, -1, 0, null); only isDirectory of a path that cannot be
// inspected, listing a folder that cannot be opened and createTempFile raise. A File made by
// createTempFile removes its path from disk when its last reference goes, unless the path has
// been moved away meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::IO {

class FolderEntry;

class File : public Lang::Object {
    VX_OBJECT(File, "Vx.IO.File", Lang::Object)
public:
    // A null path is taken as the empty path, which no file-system call accepts.
    explicit File(Ref<Lang::String> path);
    ~File() override;

    Ref<Lang::String> toString() const override { return path_; }

    static Ref<Lang::String> joinPath(const Ref<Lang::String>& a, const Ref<Lang::String>& b);
    Ref<Lang::String> getName() const;

    bool exists() const;
    bool isDirectory() const;
    bool isSymbolicLink() const;
    // What the path names, its symbolic links followed; never raises and never opens it (a
    // named pipe would block the opener).
    enum class Kind { Missing, RegularFile, Directory, NamedPipe, Socket, Device, Other };
    Kind getKind() const;
    // The kind a file's mode (st_mode) names.
    static Kind kindOfMode(unsigned mode) noexcept;
    // What a kind is called in a reason: "a folder", "a named pipe", "a socket", "a device",
    // "not a regular file" for the rest.
    static const char* describeKind(Kind kind) noexcept;
    // Why what is of this kind is refused where only a regular file will do, with `subject`
    // for what is named: "it is a named pipe, not a regular file", "it is missing", and "it is
    // not a regular file" for anything else (a link met where none was followed, say).
    static std::string notRegularReason(Kind kind, std::string_view subject = "it");
    Ref<Lang::String> readLink() const;
    int64_t getSize() const;
    int64_t getLastModified() const;
    bool canRead() const;
    bool canWrite() const;

    Ref<Lang::Array<Ref<Lang::String>>> list() const;
    Ref<Lang::Array<Ref<File>>> listFiles() const;
    // The entries as list gives them, each with the type the listing reports; raises as list.
    Ref<Lang::Array<Ref<FolderEntry>>> listEntries() const;
    Ref<Lang::Array<Ref<Lang::String>>> listDirectoryNames() const;

    static bool createDirectory(const Ref<Lang::String>& path);
    static bool createDirectories(const Ref<Lang::String>& path);
    // The system's `delete` (a reserved word in C++).
    bool deleteFile() const;
    static bool deleteFile(const Ref<Lang::String>& path);
    bool deleteRecursive() const;

    // A regular file (a link to one followed) over whatever regular file is at destPath; as with
    // copyNoReplace nothing that is no regular file is read or written, nothing waits, and holes
    // stay holes.
    bool copy(const Ref<Lang::String>& destPath) const;
    bool copyLinkTo(const Ref<Lang::String>& destPath) const;
    bool copyRecursive(const Ref<Lang::String>& destPath) const;
    bool copyRecursiveIfNewer(const Ref<Lang::String>& destPath) const;

    // --- Copying without replacing ---------------------------------------------------------
    // The destination must not exist, and the file system enforces it: a file is created with
    // O_CREAT | O_EXCL, a folder with mkdir and a link with symlink, each of which fails on an
    // entry that is there, also one that appeared a moment ago or a dangling link.
    //
    // One regular file (a link to one is followed), its permission bits kept; a half-written
    // copy is removed again. The file is opened without waiting and its descriptor looked at, so
    // a named pipe, a device or a socket is never read, also one swapped in after a look by name.
    // Holes stay holes.
    bool copyNoReplace(const Ref<Lang::String>& destPath) const;
    // The same for a file of at most maxBytes (noBound: none; its size, holes included); on
    // failure `reason`, when given, says why ("it is a named pipe, not a regular file", "it
    // holds more than N bytes", the system's text).
    bool copyNoReplace(const Ref<Lang::String>& destPath, int64_t maxBytes, Ref<Lang::String>* reason) const;
    static constexpr int64_t noBound = -1;
    // A regular file, a symbolic link as a link, or a folder tree (each folder gets its
    // permission bits once its entries are in). Goes on after a failed entry, leaves what was
    // copied in place and answers whether everything was copied. The copy's own folder is
    // skipped when the tree meets it, so a destination inside the source cannot recurse.
    bool copyRecursiveNoReplace(const Ref<Lang::String>& destPath) const;
    // --- end of copying without replacing --------------------------------------------------
    // rename only: the File keeps its old path, and a move across file systems fails.
    bool move(const Ref<Lang::String>& newPath) const;

    // --- Creating and moving without replacing ---------------------------------------------
    // The file system itself refuses a target that is already there, so an entry that appears
    // between a caller's look and the act is never overwritten. Both answer whether they
    // succeeded; on failure `reason`, when given, receives the system's text for the error
    // ("File exists" for a target that is there).
    //
    // An empty file at this path, made only when nothing (not even a dangling symbolic link)
    // is there yet; mode 0666 less the umask.
    bool createNewFile(Ref<Lang::String>* reason = nullptr) const;
    // Renames this entry to newPath unless something is there already. A newPath that names
    // this same entry (a change of letter case on a file system that ignores case) is no
    // other entry, so that rename goes ahead. Where the file system cannot rename without
    // replacing, a file is moved by a hard link and an unlink, a folder onto a placeholder
    // folder made exclusively for it; like move, it never crosses file systems.
    bool moveNoReplace(const Ref<Lang::String>& newPath, Ref<Lang::String>* reason = nullptr) const;
    // Swaps this entry and the one at otherPath in one step (RENAME_EXCHANGE): at every moment
    // each path names one of the two whole entries. Both must exist, on one file system; where
    // the file system cannot swap, nothing moves and the answer is false.
    bool exchange(const Ref<Lang::String>& otherPath, Ref<Lang::String>* reason = nullptr) const;
    // --- end of creating and moving without replacing -------------------------------------
    static bool createSymbolicLink(const Ref<Lang::String>& linkPath, const Ref<Lang::String>& target);

    bool isTemporary() const noexcept { return temporary_; }

    static Ref<Lang::String> getCurrentDirectory();
    static Ref<File> getCurrentDirectoryFile();
    // The path with every link, "." and ".." resolved (realpath); "" when it cannot be resolved
    // (it does not exist, or a folder on the way cannot be searched).
    static std::string realPathOf(const std::string& path);
    static Ref<Lang::String> getSystemTempFolder();
    static Ref<File> getSystemTempFolderFile();
    // A new empty file named folder/prefix_XXXXXX + suffix, owned by the returned object.
    static Ref<File> createTempFile(const Ref<File>& dir, const Ref<Lang::String>& prefix,
                                    const Ref<Lang::String>& suffix);
    static Ref<Lang::String> createTempFileInternal(const Ref<Lang::String>& pathPrefix,
                                                    const Ref<Lang::String>& suffix);

    // Whether a name may follow `path` directly: it ends in "/", or in the ":" of a volume.
    static bool endsInSeparator(std::string_view path) noexcept;
    // The length of the volume that starts `path`, its ":" included ("Work:" of "Work:a/b");
    // 0 when it names none, as when a "/" comes first ("sub/a:b").
    static size_t volumeLength(std::string_view path) noexcept;
    // Whether `path` stands on its own: it starts with "/" or with a volume.
    static bool isAbsolutePath(std::string_view path) noexcept;
    // Whether `path` is `folder` or lies beneath it, compared by their components: "/w/a" holds
    // "/w/a" and "/w/a/b", never "/w/a-copy" or "/w/ab". The one test of the system for
    // whether a folder holds a path. The texts are compared as written: no link is followed
    // and "." is a name like any other, so places on disk are compared by their real paths; a
    // doubled or trailing "/" counts for nothing, and a rest that holds ".." lies beneath
    // nothing (it may lead out). "/" holds every absolute path and a volume ("Work:") every
    // path on it; a relative folder holds only relative paths, and an empty text holds and
    // lies beneath nothing. With `rest`: what follows the folder's components in `path`, with
    // no "/" before it ("" for the folder itself).
    static bool isWithin(std::string_view path, std::string_view folder, std::string_view* rest = nullptr) noexcept;

private:
    bool copyTree(const Ref<Lang::String>& destPath, bool onlyIfNewer) const;
    bool copyIsCurrent(const Ref<Lang::String>& destPath) const;
    std::string pathText() const { return path_->toStdString(); }

    Ref<Lang::String> path_;
    bool temporary_ = false;
};

}  // namespace Vx::IO
