/*
 * Reads, writes, lists and removes files by path, confined to the one folder held in folder_. Each
 * path is first turned into a name relative to that folder, and the file work is then done with
 * that relative name. Reading, writing, listing and making folders report problems by raising
 * through fail or from the writer. The yes-or-no questions and remove answer false instead, for a
 * null path or one not beneath the folder as well as for a failed call.
 */
#include "ide/workspace/WorkspaceFiles.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/lang/Exception.h"

namespace RiDir {

using Vx::Ref;
using Vx::IO::ConfinedFolder;
using Vx::Lang::String;
using StringRef = WorkspaceFiles::StringRef;

WorkspaceFiles::WorkspaceFiles(const StringRef& folder) : folder_(Vx::make<ConfinedFolder>(folder)) {}

// Turns an error number into a raised failure that names the caller's path.
// ConfinedFolder::outside is not a system error, so it gets its own text here; every other number
// goes to ConfinedFolder::fail. A null path is shown as empty text.
void WorkspaceFiles::fail(const StringRef& path, int error) const {
    VX_FRAME();
    StringRef shown = path ? path : String::empty();
    if (error != ConfinedFolder::outside) ConfinedFolder::fail(shown, error);
    VX_FAIL(String::fromUtf8(shown->toStdString() + " leads outside " + folder_->getGivenPath() + ": it was not followed"));
}

void WorkspaceFiles::checkPlace(const StringRef& path, const std::string& relative) const {
    ConfinedFolder::Place place;
    if (int error = folder_->locate(relative, place)) fail(path, error);
}

std::string WorkspaceFiles::beneath(const StringRef& path) const {
    std::string relative;
    if (!path || !folder_->relativeOfNamed(path->view(), relative)) fail(path, ConfinedFolder::outside);
    return relative;
}

bool WorkspaceFiles::isFile(const StringRef& path) const {
    std::string relative;
    struct stat st {};
    return path && folder_->relativeOfNamed(path->view(), relative) && folder_->status(relative, st) == 0 &&
           S_ISREG(st.st_mode);
}

bool WorkspaceFiles::isFolder(const StringRef& path) const {
    std::string relative;
    struct stat st {};
    return path && folder_->relativeOfNamed(path->view(), relative) && folder_->status(relative, st) == 0 &&
           S_ISDIR(st.st_mode);
}

// Keep asks about a link itself rather than its target, so a dangling link exists here while
// isFile and isFolder both answer false for it.
bool WorkspaceFiles::exists(const StringRef& path) const {
    std::string relative;
    struct stat st {};
    return path && folder_->relativeOfNamed(path->view(), relative) &&
           folder_->status(relative, st, ConfinedFolder::LastLink::Keep) == 0;
}

std::string WorkspaceFiles::readBytes(const StringRef& path, struct stat* opened) const {
    VX_FRAME();
    std::string bytes;
    if (!opened) {
        if (int error = folder_->readBytes(beneath(path), bytes)) fail(path, error);
        return bytes;
    }
    // When the caller wants the status too, it and the bytes come from one open descriptor, so
    // both belong to the same file even if the path is replaced in between. The status is taken
    // first, so a write during the read can leave it older than the bytes.
    ConfinedFolder::Descriptor file;
    if (int error = folder_->openFile(beneath(path), file)) fail(path, error);
    if (::fstat(file.get(), opened) != 0) fail(path, errno);
    if (int error = ConfinedFolder::readAll(file.get(), bytes)) fail(path, error);
    return bytes;
}

StringRef WorkspaceFiles::readText(const StringRef& path, struct stat* opened) const {
    VX_FRAME();
    return String::fromUtf8(readBytes(path, opened));
}

// Makes each missing folder from the top down, as a parent must exist before its child: "a/b/c"
// tries "a", "a/b" and "a/b/c". Empty components are skipped, and folders made before a failure
// stay.
void WorkspaceFiles::makeFolders(const StringRef& path) const {
    VX_FRAME();
    std::string relative = beneath(path);
    size_t at = 0;
    while (at <= relative.size()) {
        size_t slash = relative.find('/', at);
        if (slash == std::string::npos) slash = relative.size();
        if (slash > at) {
            std::string part = relative.substr(0, slash);
            int error = folder_->makeFolder(part);
            if (error == EEXIST) {
                // What is there already must be a folder beneath this one (a link inside is one).
                struct stat st {};
                error = folder_->status(part, st);
                if (error == 0 && !S_ISDIR(st.st_mode)) error = ENOTDIR;
            }
            // For a part that leads outside, the message names that part, since it may be a parent
            // well above the path asked for.
            if (error != 0) fail(error == ConfinedFolder::outside ? String::fromUtf8(part) : path, error);
        }
        at = slash + 1;
    }
}

void WorkspaceFiles::replaceBytes(const StringRef& path, const std::string& bytes) const {
    VX_FRAME();
    std::string relative = beneath(path);
    checkPlace(path, relative);
    auto writer = Vx::make<Vx::IO::AtomicFileWriter>(folder_, String::fromUtf8(relative));
    Vx::Ref<Vx::Lang::Array<uint8_t>> block = Vx::Lang::Array<uint8_t>::copyOf(bytes);
    writer->write(*block, 0, block->length());
    // Nothing after a failed write runs, so the commit is reached only once the whole block has
    // been handed over.
    writer->commit();
}

// A null text is written as an empty one, so the file ends up with no content.
void WorkspaceFiles::replaceText(const StringRef& path, const StringRef& text) const {
    VX_FRAME();
    std::string relative = beneath(path);
    // The writer resolves the place again, beneath the folder, whatever changed meanwhile; this
    // first look is for the reason a user is shown.
    checkPlace(path, relative);
    Vx::IO::AtomicFileWriter::replaceContents(folder_, String::fromUtf8(relative), text ? text : String::empty());
}

// False covers a null path, a path outside and a failed removal alike; the reason is not passed
// on.
bool WorkspaceFiles::remove(const StringRef& path) const {
    std::string relative;
    return path && folder_->relativeOfNamed(path->view(), relative) && folder_->remove(relative) == 0;
}

void WorkspaceFiles::removeLeftovers(const StringRef& path) const {
    std::string relative;
    if (path && folder_->relativeOfNamed(path->view(), relative))
        Vx::IO::AtomicFileWriter::removeLeftovers(folder_, String::fromUtf8(relative));
}

// Failure raises, so an empty answer means that the folder listed no names.
std::vector<std::string> WorkspaceFiles::list(const StringRef& path) const {
    VX_FRAME();
    std::vector<std::string> names;
    if (int error = folder_->list(beneath(path), names)) fail(path, error);
    return names;
}

}  // namespace RiDir
