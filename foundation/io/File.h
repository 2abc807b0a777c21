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

#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::IO {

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
    Ref<Lang::String> readLink() const;
    int64_t getSize() const;
    int64_t getLastModified() const;
    bool canRead() const;
    bool canWrite() const;

    Ref<Lang::Array<Ref<Lang::String>>> list() const;
    Ref<Lang::Array<Ref<File>>> listFiles() const;
    Ref<Lang::Array<Ref<Lang::String>>> listDirectoryNames() const;

    static bool createDirectory(const Ref<Lang::String>& path);
    static bool createDirectories(const Ref<Lang::String>& path);
    // The system's `delete` (a reserved word in C++).
    bool deleteFile() const;
    static bool deleteFile(const Ref<Lang::String>& path);
    bool deleteRecursive() const;

    bool copy(const Ref<Lang::String>& destPath) const;
    bool copyLinkTo(const Ref<Lang::String>& destPath) const;
    bool copyRecursive(const Ref<Lang::String>& destPath) const;
    bool copyRecursiveIfNewer(const Ref<Lang::String>& destPath) const;
    // rename only: the File keeps its old path, and a move across file systems fails.
    bool move(const Ref<Lang::String>& newPath) const;
    static bool createSymbolicLink(const Ref<Lang::String>& linkPath, const Ref<Lang::String>& target);

    bool isTemporary() const noexcept { return temporary_; }

    static Ref<Lang::String> getCurrentDirectory();
    static Ref<File> getCurrentDirectoryFile();
    static Ref<Lang::String> getSystemTempFolder();
    static Ref<File> getSystemTempFolderFile();
    // A new empty file named folder/prefix_XXXXXX + suffix, owned by the returned object.
    static Ref<File> createTempFile(const Ref<File>& dir, const Ref<Lang::String>& prefix,
                                    const Ref<Lang::String>& suffix);
    static Ref<Lang::String> createTempFileInternal(const Ref<Lang::String>& pathPrefix,
                                                    const Ref<Lang::String>& suffix);

    // Whether a name may follow `path` directly: it ends in "/", or in the ":" of a volume.
    static bool endsInSeparator(std::string_view path) noexcept;

private:
    bool copyTree(const Ref<Lang::String>& destPath, bool onlyIfNewer) const;
    bool copyIsCurrent(const Ref<Lang::String>& destPath) const;
    std::string pathText() const { return path_->toStdString(); }

    Ref<Lang::String> path_;
    bool temporary_ = false;
};

}  // namespace Vx::IO
