#include "foundation/io/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/io/FileNativeHelper.h"
#include "foundation/lang/Exception.h"

namespace Vx::IO {

using Lang::Array;
using Lang::String;

namespace {

Ref<String> text(std::string_view bytes) { return String::fromUtf8(bytes); }

// Reads a directory's entries other than "." and ".."; raises when it cannot be opened.
template <class Visit>
void readDirectory(const std::string& path, const char* routine, Visit&& visit) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        char message[1024];
        std::snprintf(message, sizeof message, "Failed to open directory '%s': %s", path.c_str(),
                      std::strerror(errno));
        Lang::raiseNative(message, routine);
    }
    try {
        while (dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            visit(*entry);
        }
    } catch (...) {
        closedir(dir);
        throw;
    }
    closedir(dir);
}

}  // namespace

File::File(Ref<String> path) : path_(path ? std::move(path) : String::empty()) {}

File::~File() {
    if (!temporary_) return;
    // An abandoned temporary file goes with its object; one moved to its place is not found.
    std::string p = pathText();
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode))
        rmdir(p.c_str());
    else
        unlink(p.c_str());
}

bool File::endsInSeparator(std::string_view p) noexcept {
    if (p.empty()) return false;
    if (p.back() == '/') return true;
    return p.back() == ':' && p.find('/') == std::string_view::npos;
}

Ref<String> File::joinPath(const Ref<String>& a, const Ref<String>& b) {
    VX_FRAME();
    if (!a || a->isEmpty()) return b ? b : String::empty();
    if (endsInSeparator(a->view())) return String::concat({a.get(), b.get()});
    return String::concat({a.get(), VX_STR("/").get(), b.get()});
}

Ref<String> File::getName() const {
    VX_FRAME();
    // "/" and ":" are single bytes that never occur inside a multi-byte character, so cutting
    // at their byte position is cutting at their unit position.
    std::string_view p = path_->view();
    size_t cut = p.rfind('/');
    if (cut == std::string_view::npos) cut = p.rfind(':');
    if (cut == std::string_view::npos) return path_;
    return text(p.substr(cut + 1));
}

bool File::exists() const {
    struct stat st;
    return stat(pathText().c_str(), &st) == 0;
}

bool File::isDirectory() const {
    VX_FRAME();
    struct stat st;
    if (stat(pathText().c_str(), &st) != 0)
        Lang::raiseNative("Failed to check if file is directory", "in Vx_IO_File_isDirectory_0");
    return S_ISDIR(st.st_mode);
}

bool File::isSymbolicLink() const {
    struct stat st;
    return lstat(pathText().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Ref<String> File::readLink() const {
    VX_FRAME();
    char target[1024];
    ssize_t n = readlink(pathText().c_str(), target, sizeof target);
    if (n < 0) return nullptr;
    return text(std::string_view(target, static_cast<size_t>(n)));
}

int64_t File::getSize() const {
    struct stat st;
    if (stat(pathText().c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t File::getLastModified() const {
    struct stat st;
    if (stat(pathText().c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_mtime) * 1000;
}

bool File::canRead() const { return access(pathText().c_str(), R_OK) == 0; }

bool File::canWrite() const { return access(pathText().c_str(), W_OK) == 0; }

Ref<Array<Ref<String>>> File::list() const {
    VX_FRAME();
    std::string p = pathText();
    bool direct = endsInSeparator(p);
    std::vector<std::string> names;
    readDirectory(p, "in Vx_IO_File_listNative_0", [&](const dirent& entry) {
        names.push_back(direct ? p + entry.d_name : p + "/" + entry.d_name);
    });
    auto result = make<Array<Ref<String>>>(static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); i++) result->set(static_cast<uint32_t>(i), text(names[i]));
    return result;
}

Ref<Array<Ref<File>>> File::listFiles() const {
    VX_FRAME();
    Ref<Array<Ref<String>>> paths = list();
    auto result = make<Array<Ref<File>>>(paths->length());
    for (uint32_t i = 0; i < paths->length(); i++) result->set(i, make<File>(paths->get(i)));
    return result;
}

Ref<Array<Ref<String>>> File::listDirectoryNames() const {
    VX_FRAME();
    std::string p = pathText();
    std::vector<std::string> names;
    readDirectory(p, "in Vx_IO_File_listDirsNative_0", [&](const dirent& entry) {
        if (entry.d_type == DT_DIR) {
            names.emplace_back(entry.d_name);
        } else if (entry.d_type == DT_UNKNOWN) {
            char joined[1024];
            int n = std::snprintf(joined, sizeof joined, "%s/%s", p.c_str(), entry.d_name);
            struct stat st;
            if (n > 0 && n < static_cast<int>(sizeof joined) && stat(joined, &st) == 0 && S_ISDIR(st.st_mode))
                names.emplace_back(entry.d_name);
        }
    });
    auto result = make<Array<Ref<String>>>(static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); i++) result->set(static_cast<uint32_t>(i), text(names[i]));
    return result;
}

bool File::createDirectory(const Ref<String>& path) {
    std::string p = path ? path->toStdString() : std::string();
    return mkdir(p.c_str(), 0755) == 0;
}

bool File::createDirectories(const Ref<String>& path) {
    VX_FRAME();
    auto file = make<File>(path);
    if (file->exists()) {
        try {
            return file->isDirectory();
        } catch (Raised<Lang::Exception>&) {
            return false;
        }
    }
    std::string_view p = file->path_->view();
    size_t slash = p.rfind('/');
    if (slash != std::string_view::npos && slash > 0) {
        std::string_view parent = p.substr(0, slash);
        // A volume ("RAM:") is never created.
        if (!(parent.back() == ':' && endsInSeparator(parent))) createDirectories(text(parent));
    }
    if (createDirectory(file->path_)) return true;
    return file->exists();
}

bool File::deleteFile() const {
    std::string p = pathText();
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return rmdir(p.c_str()) == 0;
    return unlink(p.c_str()) == 0;
}

bool File::deleteFile(const Ref<String>& path) { return make<File>(path)->deleteFile(); }

bool File::deleteRecursive() const {
    VX_FRAME();
    if (isSymbolicLink()) return deleteFile();
    if (!exists()) return true;
    bool directory;
    try {
        directory = isDirectory();
    } catch (Raised<Lang::Exception>&) {
        directory = false;
    }
    if (directory) {
        Ref<Array<Ref<File>>> children = listFiles();
        for (const Ref<File>& child : *children) {
            try {
                if (!child->deleteRecursive()) return false;
            } catch (Raised<Lang::Exception>&) {
                return false;
            }
        }
    }
    return deleteFile();
}

bool File::copy(const Ref<String>& destPath) const {
    std::string from = pathText();
    std::string to = destPath ? destPath->toStdString() : std::string();
    FILE* source = std::fopen(from.c_str(), "rb");
    if (!source) return false;
    // Copying a file onto itself would truncate it before the first read.
    struct stat sourceStat, destStat;
    if (fstat(fileno(source), &sourceStat) == 0 && stat(to.c_str(), &destStat) == 0 &&
        sourceStat.st_dev == destStat.st_dev && sourceStat.st_ino == destStat.st_ino) {
        std::fclose(source);
        return false;
    }
    FILE* dest = std::fopen(to.c_str(), "wb");
    if (!dest) {
        std::fclose(source);
        return false;
    }
    bool complete = false;
    char buffer[8192];
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, source);
        if (n == 0) {
            // A read error (a folder, a failing device) is no end of the file.
            complete = !std::ferror(source);
            break;
        }
        if (std::fwrite(buffer, 1, n, dest) < n) break;
    }
    std::fclose(source);
    // The last buffered bytes reach the disk at fclose; a full disk shows there.
    if (std::fclose(dest) != 0) complete = false;
    return complete;
}

bool File::copyLinkTo(const Ref<String>& destPath) const {
    VX_FRAME();
    if (!isSymbolicLink()) return false;
    Ref<String> target = readLink();
    if (!target) return false;
    make<File>(destPath)->deleteRecursive();
    return createSymbolicLink(destPath, target);
}

bool File::copyRecursive(const Ref<String>& destPath) const {
    VX_FRAME();
    return copyTree(destPath, false);
}

bool File::copyRecursiveIfNewer(const Ref<String>& destPath) const {
    VX_FRAME();
    return copyTree(destPath, true);
}

bool File::copyIsCurrent(const Ref<String>& destPath) const {
    try {
        auto dest = make<File>(destPath);
        return dest->exists() && !dest->isDirectory() && dest->getSize() == getSize() &&
               dest->getLastModified() >= getLastModified();
    } catch (Raised<Lang::Exception>&) {
        return false;
    }
}

bool File::copyTree(const Ref<String>& destPath, bool onlyIfNewer) const {
    VX_FRAME();
    if (copyLinkTo(destPath)) return true;
    bool directory;
    try {
        directory = isDirectory();
    } catch (Raised<Lang::Exception>&) {
        return false;
    }
    if (!directory) {
        if (onlyIfNewer && copyIsCurrent(destPath)) return true;
        return copy(destPath);
    }
    if (!createDirectories(destPath)) return false;
    bool all = true;
    Ref<Array<Ref<File>>> children = listFiles();
    for (const Ref<File>& child : *children) {
        Ref<String> childDest = joinPath(destPath, child->getName());
        try {
            if (!child->copyTree(childDest, onlyIfNewer)) all = false;
        } catch (Raised<Lang::Exception>&) {
            all = false;
        }
    }
    return all;
}

bool File::move(const Ref<String>& newPath) const {
    std::string to = newPath ? newPath->toStdString() : std::string();
    return std::rename(pathText().c_str(), to.c_str()) == 0;
}

bool File::createSymbolicLink(const Ref<String>& linkPath, const Ref<String>& target) {
    std::string link = linkPath ? linkPath->toStdString() : std::string();
    std::string held = target ? target->toStdString() : std::string();
    return symlink(held.c_str(), link.c_str()) == 0;
}

Ref<String> File::getCurrentDirectory() {
    char buffer[1024];
    if (!getcwd(buffer, sizeof buffer)) return nullptr;
    return String::fromUtf8(buffer);
}

Ref<File> File::getCurrentDirectoryFile() {
    VX_FRAME();
    return make<File>(getCurrentDirectory());
}

Ref<String> File::getSystemTempFolder() {
    VX_FRAME();
    return FileNativeHelper::getSystemTempFolder();
}

Ref<File> File::getSystemTempFolderFile() {
    VX_FRAME();
    return make<File>(getSystemTempFolder());
}

Ref<File> File::createTempFile(const Ref<File>& dir, const Ref<String>& prefix, const Ref<String>& suffix) {
    VX_FRAME();
    Ref<String> folder = dir ? dir->toString() : String::empty();
    if (folder->isEmpty() || folder->view() == ".") folder = getSystemTempFolder();
    Ref<String> created = createTempFileInternal(joinPath(folder, prefix), suffix);
    if (!created) VX_FAIL("Failed to create temporary file");
    auto file = make<File>(created);
    file->temporary_ = true;
    return file;
}

Ref<String> File::createTempFileInternal(const Ref<String>& pathPrefix, const Ref<String>& suffix) {
    // The file is made under its final name at once (mkstemps), so no existing file of that
    // name can be renamed over; a name that does not fit the buffer fails.
    std::string head = pathPrefix ? pathPrefix->toStdString() : std::string();
    std::string tail = suffix ? suffix->toStdString() : std::string();
    char name[512];
    int n = std::snprintf(name, sizeof name, "%s_XXXXXX%s", head.c_str(), tail.c_str());
    if (n < 0 || n >= static_cast<int>(sizeof name)) return nullptr;
    int fd = mkstemps(name, static_cast<int>(tail.size()));
    if (fd < 0) return nullptr;
    close(fd);
    return String::fromUtf8(name);
}

}  // namespace Vx::IO
