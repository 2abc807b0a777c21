#include "ide/extensions/ExtensionManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/Runtime.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/util/Sha256.h"
#include "ide/extensions/AminetToolDownloader.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermission.h"
#include "ide/extensions/LhaHeaders.h"
#include "ide/extensions/registry/RegistryAddress.h"
#include "ide/extensions/registry/RegistryClient.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::IO::File;
using Vx::Lang::String;

namespace {

bool hasLocalName(const Ref<Extension>& ext) { return ext && !String::isNullOrEmpty(ext->localName); }

// The queries ask about a folder that an install could have made: a local name that would
// leave the extensions folder never was installed, and asking must not fail the caller (the
// menu rebuild, the tool search path) for one bad catalog entry.
bool hasSafeLocalName(const Ref<Extension>& ext) {
    return hasLocalName(ext) && ExtensionManager::isSafeRelativePath(ext->localName, true);
}
Ref<String> number(int64_t value) { return String::fromUtf8(std::to_string(value)); }

Ref<String> hexOf(const uint8_t (&digest)[Vx::Util::Sha256::digestSize]) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return String::fromUtf8(out);
}

bool isFolder(const Ref<String>& path) {
    File file(path);
    return file.exists() && file.isDirectory();
}

// Runs a command line through the shell and gives its status; a failure to run is ignored
// as the commands of the install steps ignore their outcome.
int32_t runQuietly(const Ref<String>& command,
                   Vx::Lang::ChildEnvironment environment = Vx::Lang::ChildEnvironment::Whole) {
    try {
        return Vx::Lang::Process::run(command, environment);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return -1;
    }
}

void writeQuietly(const Ref<String>& text, const Ref<String>& path) {
    try {
        Vx::IO::writeToFile(text, path);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // The Part's quiet writes: the install goes on.
    }
}

// A member name leaves the folder it is unpacked into when it is absolute (on the Amiga
// family also a volume name) or has a ".." segment.
bool memberEscapes(std::string_view name, bool amiga) {
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return true;
    if (amiga && name.find(':') != std::string_view::npos) return true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// Whether a link at `linkDir` (relative to the root, "" for the root) pointing at `target`
// stays inside the root, by the path's own segments.
bool linkStaysInside(const std::string& linkDir, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    std::vector<std::string> parts;
    auto push = [&parts](const std::string& path) {
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            std::string part = path.substr(start, end - start);
            if (part == "..") {
                if (parts.empty()) return false;
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = end + 1;
        }
        return true;
    };
    return push(linkDir) && push(target);
}

// The first entry below the folder that an install must not take, with why, or "" when
// there is none: a link leading out of the extension folder, or something that is neither a
// file, a folder nor a link (a named pipe in a manifest's place holds its reader for good).
// `under` is where the root lands below the extension folder ("" for its top, "docs" for a
// resource's folder), so each link is judged from where it will be.
std::string refusedEntry(const Ref<String>& root, const std::string& relative, const std::string& under = "") {
    Ref<String> folder = relative.empty() ? root : root + "/" + String::fromUtf8(relative);
    Ref<Vx::Lang::Array<Ref<File>>> children = File(folder).listFiles();
    for (uint32_t i = 0; children && i < children->length(); i++) {
        const Ref<File>& child = children->data()[i];
        std::string name = relative.empty() ? child->getName()->toStdString()
                                            : relative + "/" + child->getName()->toStdString();
        if (child->isSymbolicLink()) {
            Ref<String> target = child->readLink();
            std::string at = under.empty() ? relative : relative.empty() ? under : under + "/" + relative;
            if (!target || !linkStaysInside(at, target->toStdString()))
                return "archive link leads out of the extension folder: " + name;
            continue;
        }
        File::Kind kind = child->getKind();
        if (kind == File::Kind::Directory) {
            std::string found = refusedEntry(root, name, under);
            if (!found.empty()) return found;
        } else if (kind != File::Kind::RegularFile) {
            return "archive member is not a file or folder: " + name;
        }
    }
    return "";
}

// The names in a folder, "." and ".." left out, read before anything in it is changed; false
// when the folder cannot be opened.
bool namesIn(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return true;
}

// Removes every entry named like the install marker below the folder, at any depth (links are
// removed, never followed): only the commit writes a marker.
void dropMarkers(const std::string& folder, const std::string& shownFrom) {
    std::vector<std::string> names;
    if (!namesIn(folder, names)) return;
    const std::string marker = ExtensionManager::markerName()->toStdString();
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        std::string shown = shownFrom.empty() ? name : shownFrom + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        if (name == marker) {
            File(String::fromUtf8(path)).deleteRecursive();
            Vx::Lang::LogLine::print(String::fromUtf8("[ext-inst]   left out " + shown +
                                                      ": only the installer writes the install marker"));
        } else if (S_ISDIR(st.st_mode)) {
            dropMarkers(path, shown);
        }
    }
}

// Moves every entry of `from` into `to`, merging folders that exist on both sides and
// replacing files, so unpacking over an installed extension updates it in place.
void mergeInto(const Ref<String>& from, const Ref<String>& to) {
    VX_FRAME();
    Ref<Vx::Lang::Array<Ref<File>>> children = File(from).listFiles();
    for (uint32_t i = 0; children && i < children->length(); i++) {
        const Ref<File>& child = children->data()[i];
        Ref<String> target = to + "/" + child->getName();
        bool childIsFolder = !child->isSymbolicLink() && child->isDirectory();
        File existing(target);
        if (childIsFolder && !existing.isSymbolicLink() && existing.exists() && existing.isDirectory()) {
            mergeInto(child->toString(), target);
            continue;
        }
        if (existing.isSymbolicLink() || (existing.exists() && existing.isDirectory())) existing.deleteRecursive();
        if (!child->move(target)) VX_FAIL(VX_STR("extension install: could not move ") + child->getName() + " into " + to);
    }
}

// "version.json" for the record: its version, path entries and permissions.
Ref<String> versionJson(const Ref<Extension>& ext) {
    auto object = Vx::make<Vx::Json::JsonObject>();
    object->putString(VX_STR("version"), ExtensionCatalog::safeString(ext->version));
    auto paths = Vx::make<Vx::Json::JsonArray>();
    for (int32_t i = 0; i < ext->path->getSize(); i++) paths->addString(ExtensionCatalog::safeString(ext->path->get(i)));
    auto permissions = Vx::make<Vx::Json::JsonArray>();
    for (int32_t i = 0; i < ext->permissions->getSize(); i++) permissions->addString(ExtensionCatalog::safeString(ext->permissions->get(i)));
    object->putArray(VX_STR("path"), paths);
    object->putArray(VX_STR("permissions"), permissions);
    return object->toJsonString();
}

Ref<String> makePrivateFolder(const Ref<String>& inside) {
    VX_FRAME();
    std::string pattern = inside->toStdString() + "/.ostrel-unpack-XXXXXX";
    if (!mkdtemp(pattern.data())) VX_FAIL(VX_STR("extension install: cannot make an unpacking folder in ") + inside);
    return String::fromUtf8(pattern);
}

// Two names of one folder's entries as the platform's file system compares them; folding
// touches ASCII letters only, as the system's own case changes do.
bool sameEntryName(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    if (!ignoreCase) return a == b;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string joined(const std::string& folder, const std::string& name) { return folder.empty() ? name : folder + "/" + name; }

// The folders directly inside `path`, by their names on disk; links to folders only with
// `followLinks`.
std::vector<std::string> subfolders(const std::string& path, bool followLinks) {
    std::vector<std::string> out;
    DIR* dir = opendir(path.c_str());
    if (!dir) return out;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string at = path + "/" + name;
        struct stat st {};
        if ((followLinks ? ::stat(at.c_str(), &st) : lstat(at.c_str(), &st)) == 0 && S_ISDIR(st.st_mode))
            out.push_back(name);
    }
    closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

// Whether the folder (relative to the extensions folder) holds the marker, as isInstalled
// reads it.
bool holdsMarker(const std::string& relative) {
    std::string path = ExtensionManager::extensionsDir()->toStdString() + "/" + relative + "/" +
                       ExtensionManager::markerName()->toStdString();
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The installed extensions' folders strictly below `relative` (relative names), links not
// followed; with `firstOnly`, the walk ends at the first.
void installedBelow(const std::string& relative, std::vector<std::string>& found, bool firstOnly) {
    for (const std::string& name : subfolders(ExtensionManager::extensionsDir()->toStdString() + "/" + relative, false)) {
        std::string child = joined(relative, name);
        if (holdsMarker(child)) found.push_back(child);
        if (firstOnly && !found.empty()) return;
        installedBelow(child, found, firstOnly);
        if (firstOnly && !found.empty()) return;
    }
}

// How a local name's folder meets the installed extensions' folders.
struct FolderOverlap {
    // Alias: the name leads, through a link, to another place of the extensions folder.
    enum class Kind { None, Inside, Same, Holds, Alias } kind = Kind::None;
    // The other extension's folder (for Alias, the place the name leads to; "" for the
    // extensions folder itself), relative to the extensions folder.
    std::string other;
};

// Where the local name's folder really lies when a link on its way leads to another place of
// the extensions folder: that place relative to the extensions folder, through the longest part
// of the name that exists. False when no link does (or one leads out, to a folder the user
// keeps elsewhere, which is the extension's own).
bool aliasPlaceOf(const std::string& root, const std::vector<std::string>& segments, std::string& place) {
    std::string realRoot = File::realPathOf(root);
    if (realRoot.empty()) return false;
    for (size_t k = segments.size(); k > 0; k--) {
        std::string named;
        for (size_t i = 0; i < k; i++) named += (i ? "/" : "") + segments[i];
        std::string real = File::realPathOf(root + "/" + named);
        if (real.empty()) continue;
        if (real == realRoot + "/" + named) return false;
        std::string_view below;
        if (!File::isWithin(real, realRoot, &below)) return false;
        place = std::string(below);
        for (size_t i = k; i < segments.size(); i++) place += (place.empty() ? "" : "/") + segments[i];
        return true;
    }
    return false;
}

FolderOverlap overlapOf(std::string_view localName) {
    std::vector<std::string> segments;
    for (size_t start = 0; start <= localName.size();) {
        size_t end = localName.find('/', start);
        if (end == std::string_view::npos) end = localName.size();
        segments.emplace_back(localName.substr(start, end - start));
        start = end + 1;
    }
    bool fold = ExtensionManager::namesIgnoreCase();
    std::string root = ExtensionManager::extensionsDir()->toStdString();
    // The folders are compared, not the names: "alias -> trusted" is trusted's folder.
    std::string place;
    if (aliasPlaceOf(root, segments, place)) return {FolderOverlap::Kind::Alias, place};
    // The folders on disk that the first k segments name (several where case is folded and
    // the disk keeps names apart). A link to a folder counts as the folder: the marker is read,
    // and the install and uninstall go, through it.
    std::vector<std::string> level{""};
    for (size_t k = 0; k < segments.size(); k++) {
        if (k > 0)
            for (const std::string& folder : level)
                if (holdsMarker(folder)) return {FolderOverlap::Kind::Inside, folder};
        std::vector<std::string> next;
        for (const std::string& folder : level)
            for (const std::string& name : subfolders(folder.empty() ? root : root + "/" + folder, true))
                if (sameEntryName(name, segments[k], fold)) next.push_back(joined(folder, name));
        level = std::move(next);
        if (level.empty()) return {};
    }
    for (const std::string& folder : level) {
        if (folder != localName && holdsMarker(folder)) return {FolderOverlap::Kind::Same, folder};
        std::vector<std::string> below;
        installedBelow(folder, below, true);
        if (!below.empty()) return {FolderOverlap::Kind::Holds, below.front()};
    }
    return {};
}

// Removes a file or a whole folder as uninstall does: AmigaDOS's Delete on the Amiga family,
// the file layer (which removes links and never follows them) elsewhere.
void removeEntry(const Ref<String>& path) {
    if (ExtensionManager::isAmigaFamily())
        runQuietly(VX_STR("Delete ") + ExtensionManager::shellQuote(ExtensionManager::literalPattern(path)) +
                   " ALL QUIET FORCE");
    else
        File(path).deleteRecursive();
}

// Removes everything inside `folder` but the folders named in `kept` (relative to it) and the
// folders on the way to them.
void removeAllBut(const std::string& folder, const std::vector<std::string>& kept) {
    std::vector<std::string> names;
    if (!namesIn(folder, names)) return;
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        std::vector<std::string> inside;
        bool keep = false;
        for (const std::string& k : kept) {
            std::string_view below;
            if (k == name) keep = true;
            else if (File::isWithin(k, name, &below) && !below.empty()) inside.push_back(std::string(below));
        }
        if (keep) continue;
        struct stat st {};
        if (!inside.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeAllBut(path, inside);
        else removeEntry(String::fromUtf8(path));
    }
}

}  // namespace

ExtensionInstallRun::ExtensionInstallRun(int32_t limitSeconds)
    : limitSeconds(limitSeconds), deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds)) {}

int64_t ExtensionInstallRun::millisLeft() const noexcept {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
    return left > 0 ? left : 0;
}

Ref<String> ExtensionInstallRun::limitReason() const {
    return VX_STR("extension install: the install did not finish within ") + number(limitSeconds) + " s";
}

Ref<String> ExtensionInstallRun::stopReason() const {
    if (isCancelled()) return VX_STR("extension install: the install was cancelled");
    if (isPastLimit()) return limitReason();
    return nullptr;
}

void ExtensionInstallRun::check() const {
    VX_FRAME();
    if (Ref<String> reason = stopReason()) VX_FAIL(reason);
}

Ref<String> ExtensionManager::extensionsDir() { return VX_STR("extensions"); }
Ref<String> ExtensionManager::bootScriptsDir() { return VX_STR("S:ostrelExtensions"); }
Ref<String> ExtensionManager::markerName() { return VX_STR(".installed"); }

Ref<String> ExtensionManager::platform() { return forcedPlatform ? forcedPlatform : Vx::Lang::Runtime::getPlatform(); }

bool ExtensionManager::isAmigaFamily() {
    Ref<String> name = platform();
    return name && (name->startsWith(VX_STR("amigaos")) || name->startsWith(VX_STR("morphos")));
}

Ref<String> ExtensionManager::shellQuote(const Ref<String>& text) {
    if (!isAmigaFamily()) return Vx::Lang::Process::shellQuote(ExtensionCatalog::safeString(text));
    std::string out = "\"";
    for (char c : ExtensionCatalog::safeString(text)->view()) {
        if (c == '*') out += "**";
        else if (c == '"') out += "*\"";
        else if (c == '\n') out += "*N";
        else out += c;
    }
    return String::fromUtf8(out + "\"");
}

Ref<String> ExtensionManager::ownPrefix() { return VX_STR(".ostrel-"); }

namespace {

// A value as a reason shows it: whole when it is short, otherwise its start and its length, so
// the reason itself is read whole.
Ref<String> shownValue(const Ref<String>& value) {
    std::string_view text = value->view();
    if (text.size() <= 80) return value;
    size_t cut = 60;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut--;
    return String::fromUtf8(std::string(text.substr(0, cut)) + "\xE2\x80\xA6 (" + std::to_string(text.size()) + " bytes)");
}

}  // namespace

Ref<String> ExtensionManager::unsafePathReason(const Ref<String>& value, bool asName, const char* folderWords) {
    if (String::isNullOrEmpty(value)) return VX_STR("is empty");
    std::string_view text = value->view();
    auto escapes = [&] { return String::fromUtf8(std::string("escapes ") + folderWords + ": ") + shownValue(value); };
    if (text.front() == '/') return escapes();
    // AmigaDOS reads an empty segment as the parent folder, and ":" names a volume.
    if (text.find("//") != std::string_view::npos || text.find("..") != std::string_view::npos ||
        text.find(':') != std::string_view::npos)
        return escapes();
    if (asName && text.back() == '/') return escapes();
    // A NUL or line break inside a name would cut or split the command lines it is put into.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return escapes();
    // Longer than the file system takes, the name would be refused only once the release is
    // fetched and half put in place; a long name is refused before anything is.
    if (text.size() > static_cast<size_t>(maxNameBytes))
        return String::fromUtf8("is " + std::to_string(text.size()) + " bytes long, more than the limit of " +
                                std::to_string(maxNameBytes) + ": ") +
               shownValue(value);
    std::string_view own = ownPrefix()->view();
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        // A name with a "." segment is another folder's alias: "." is the extensions folder
        // itself, "a/." and "./a" are extension a's, and uninstalling it would remove that.
        if (asName && part == ".") return escapes();
        if (part.size() > static_cast<size_t>(maxNamePartBytes))
            return String::fromUtf8("has a part of " + std::to_string(part.size()) +
                                    " bytes, more than the " + std::to_string(maxNamePartBytes) +
                                    " a file name may have: ") +
                   shownValue(value);
        // The installer's own folders and downloads begin so, and the start-up sweep removes
        // what it finds of them.
        if (part.substr(0, own.size()) == own)
            return VX_STR("begins a part with \"") + ownPrefix() +
                   "\", which the installer keeps for its own folders: " + shownValue(value);
        start = end + 1;
    }
    return nullptr;
}

bool ExtensionManager::isSafeRelativePath(const Ref<String>& value, bool asName) {
    return !unsafePathReason(value, asName);
}

void ExtensionManager::requireSafeName(const Ref<String>& value, const Ref<String>& label) {
    VX_FRAME();
    if (String::isNullOrEmpty(value))
        VX_FAIL(VX_STR("extension install: ") + label +
                " is empty \xE2\x80\x94 refusing, an empty path segment resolves to the filesystem root");
    if (Ref<String> reason = unsafePathReason(value, true)) VX_FAIL(VX_STR("extension install: ") + label + " " + reason);
}

void ExtensionManager::requireSafeDir(const Ref<String>& folder, const Ref<String>& label) {
    VX_FRAME();
    if (String::isNullOrEmpty(folder))
        VX_FAIL(VX_STR("extension install: ") + label +
                " is empty \xE2\x80\x94 refusing, an empty directory resolves to the filesystem root");
    std::string_view text = folder->view();
    if (text == "/" || text == "." || text == "..")
        VX_FAIL(VX_STR("extension install: ") + label + " resolves outside the extensions folder: " + folder);
}

Ref<String> ExtensionManager::installFolder(const Ref<Extension>& ext) {
    VX_FRAME();
    Ref<String> name = ext ? ext->localName : nullptr;
    requireSafeName(name, VX_STR("localName"));
    return extensionsDir() + "/" + name;
}

Ref<String> ExtensionManager::markerPath(const Ref<Extension>& ext) { return installFolder(ext) + "/" + markerName(); }

bool ExtensionManager::namesIgnoreCase() {
    Ref<String> name = platform();
    if (!name) return false;
    for (const char* start : {"amigaos", "morphos", "aros", "macos", "mac-"})
        if (name->view().rfind(start, 0) == 0) return true;
    return false;
}

Ref<String> ExtensionManager::sharedFolderReason(const Ref<String>& localName) {
    if (!isSafeRelativePath(localName, true)) return nullptr;
    FolderOverlap overlap = overlapOf(localName->view());
    if (overlap.kind == FolderOverlap::Kind::None) return nullptr;
    Ref<String> mine = extensionsDir() + "/" + localName;
    Ref<String> other = String::fromUtf8(overlap.other);
    Ref<String> theirs = extensionsDir() + "/" + other;
    if (overlap.kind == FolderOverlap::Kind::Alias) {
        if (overlap.other.empty()) return mine + " leads, through a link, to the extensions folder itself";
        if (holdsMarker(overlap.other))
            return String::concat({mine.get(), VX_STR(" leads, through a link, to ").get(), theirs.get(),
                                   VX_STR(", the folder of the installed extension ").get(), other.get()});
        return String::concat({mine.get(), VX_STR(" leads, through a link, to ").get(), theirs.get(),
                               VX_STR(": an extension's folder has no other name").get()});
    }
    const char* how = overlap.kind == FolderOverlap::Kind::Inside ? " lies inside "
                      : overlap.kind == FolderOverlap::Kind::Holds ? " holds "
                                                                   : " is, in another spelling, ";
    return String::concat({mine.get(), String::fromUtf8(how).get(), theirs.get(),
                           VX_STR(", the folder of the installed extension ").get(), other.get()});
}

void ExtensionManager::requireOwnFolder(const Ref<String>& localName) {
    VX_FRAME();
    requireSafeName(localName, VX_STR("localName"));
    if (Ref<String> reason = sharedFolderReason(localName)) VX_FAIL(VX_STR("extension install: ") + reason);
}

Ref<String> ExtensionManager::literalPattern(const Ref<String>& path) {
    std::string out;
    for (char c : ExtensionCatalog::safeString(path)->view()) {
        if (std::strchr("#?()|~[]%'*", c) && c != '\0') out += '\'';
        out += c;
    }
    return String::fromUtf8(out);
}

bool ExtensionManager::isInstalled(const Ref<Extension>& ext) {
    if (!hasSafeLocalName(ext)) return false;
    File marker(markerPath(ext));
    return marker.exists() && !marker.isDirectory();
}

bool ExtensionManager::isStagedOnDisk(const Ref<Extension>& ext) {
    if (!hasSafeLocalName(ext)) return false;
    Ref<String> folder = installFolder(ext);
    if (!isFolder(folder)) return false;
    try {
        Ref<Vx::Lang::Array<Ref<String>>> names = File(folder).list();
        return names && names->length() > 0;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

Ref<String> ExtensionManager::installedVersion(const Ref<Extension>& ext) {
    try {
        if (!isInstalled(ext)) return String::empty();
        Ref<String> text = Vx::IO::readBoundedText(markerPath(ext), Extension::maxManifestBytes);
        if (!text) return String::empty();
        text = text->trim();
        return text->view() == "installed" ? String::empty() : text;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return String::empty();
    }
}

void ExtensionManager::markInstalled(const Ref<Extension>& ext) {
    VX_FRAME();
    Ref<String> folder = installFolder(ext);
    if (!File(folder).exists()) File::createDirectory(folder);
    writeQuietly(String::isNullOrEmpty(ext->version) ? VX_STR("installed") : ext->version, markerPath(ext));
    persistManifest(ext);
}

void ExtensionManager::persistManifest(const Ref<Extension>& ext) {
    VX_FRAME();
    Ref<String> path = installFolder(ext) + "/version.json";
    if (File(path).exists()) return;
    if (ext->path->isEmpty() && ext->permissions->isEmpty()) return;
    writeQuietly(versionJson(ext), path);
}

namespace {

// Whether the process is to end at this step of a commit (the tests' stand-in for a kill).
void stepReached(const char* step) {
    const char* wanted = ExtensionManager::exitAtStep;
    if (wanted && std::strcmp(wanted, step) == 0) _exit(86);
}

// Copies into `staged` every entry of `installed` that the release does not hold, merging
// folders both hold, so what the extension wrote into its folder (its data, form lists)
// survives the update. The install marker is the commit's own to write.
void copyLeftovers(const Ref<String>& installed, const Ref<String>& staged, bool top) {
    VX_FRAME();
    Ref<Vx::Lang::Array<Ref<File>>> children = File(installed).listFiles();
    for (uint32_t i = 0; children && i < children->length(); i++) {
        const Ref<File>& child = children->data()[i];
        Ref<String> name = child->getName();
        if (top && name->equals(ExtensionManager::markerName().get())) continue;
        Ref<String> target = staged + "/" + name;
        File there(target);
        bool childIsFolder = !child->isSymbolicLink() && child->isDirectory();
        if (there.isSymbolicLink() || there.exists()) {
            if (childIsFolder && !there.isSymbolicLink() && there.isDirectory()) copyLeftovers(child->toString(), target, false);
            continue;
        }
        if (!child->copyRecursiveNoReplace(target))
            VX_FAIL(VX_STR("extension install: could not keep ") + child->toString() + " for the update");
    }
}

// The size and number of the entries below a folder (links counted, never followed), leaving
// out the downloads at its top.
void measure(const std::string& folder, bool top, int64_t& bytes, int64_t& entries) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (top && name.rfind(".ostrel-dl-", 0) == 0) continue;
        std::string path = folder + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        entries++;
        if (S_ISDIR(st.st_mode)) measure(path, false, bytes, entries);
        else bytes += st.st_size;
    }
    closedir(dir);
}

}  // namespace

Ref<StagedRelease> ExtensionManager::stageFromResources(const Ref<Extension>& ext, const UnpackLimits& limits,
                                                        const Ref<ExtensionInstallRun>& given) {
    VX_FRAME();
    Ref<ExtensionInstallRun> run = given ? given : Vx::make<ExtensionInstallRun>(installTimeLimitSeconds);
    if (!hasLocalName(ext)) VX_FAIL("installFromResources: ext.localName is empty");
    if (ext->resources->isEmpty()) VX_FAIL(VX_STR("installFromResources: ") + ext->localName + " declares no resources");
    Ref<String> registryBase = ExtensionCatalog::safeString(ext->registryBaseUrl);
    // The safe-name test and the other extensions' folders before anything is made.
    requireOwnFolder(ext->localName);
    auto staged = Vx::make<StagedRelease>(ext, extensionsDir());
    if (isAmigaFamily() && !File(bootScriptsDir()).exists()) File::createDirectory(bootScriptsDir());
    Ref<String> name = platform();
    auto web = Vx::make<Vx::Web::Client::WebClient>();
    int32_t count = 0;
    for (int32_t i = 0; i < ext->resources->getSize(); i++) {
        const Ref<ExtensionResource>& res = ext->resources->get(i);
        if (!res->appliesToPlatform(name)) continue;
        run->check();
        installResource(ext, res, registryBase, staged->folder, web, limits, run);
        count++;
    }
    if (count == 0) VX_FAIL(VX_STR("no resource for platform ") + name);
    ExtensionCatalog::mergeManifestOf(ext, staged->folder);
    (VX_STR("[ext-inst] installFromResources: staged, ") + number(count) + " resource(s)")->println();
    return staged;
}

void ExtensionManager::commitStaged(const Ref<StagedRelease>& staged) {
    VX_FRAME();
    if (!staged || !staged->isOpen()) VX_FAIL("extension install: the staged release is gone");
    const Ref<Extension>& ext = staged->extension;
    Ref<String> folder = installFolder(ext);
    // Asked again: another extension may have been installed while this one was staged.
    requireOwnFolder(ext->localName);
    File installed(folder);
    bool update = installed.isSymbolicLink() || installed.exists();
    if (update && (installed.isSymbolicLink() || !installed.isDirectory()))
        VX_FAIL(VX_STR("extension install: ") + folder + " is not a folder");
    if (update) copyLeftovers(folder, staged->folder, true);
    stepReached("copied");
    Ref<String> marker = staged->folder + "/" + markerName();
    Vx::IO::writeToFile(String::isNullOrEmpty(ext->version) ? VX_STR("installed") : ext->version, marker);
    Ref<String> versionFile = staged->folder + "/version.json";
    if (!File(versionFile).exists() && (!ext->path->isEmpty() || !ext->permissions->isEmpty()))
        Vx::IO::writeToFile(versionJson(ext), versionFile);
    stepReached("marked");
    Ref<String> reason;
    if (update) {
        if (!File(staged->folder).exchange(folder, &reason))
            VX_FAIL(VX_STR("extension install: cannot swap in the new release of ") + folder + ": " + reason);
    } else {
        File::createDirectories(ExtensionCatalog::dirNameOf(folder));
        if (!File(staged->folder).moveNoReplace(folder, &reason))
            VX_FAIL(VX_STR("extension install: cannot put the release in place at ") + folder + ": " + reason);
    }
    stepReached("swapped");
    // The staging folder's name now holds the version that was replaced (or nothing).
    staged->discard();
    stepReached("removed");
    applyPathEntries(ext);
}

void ExtensionManager::installFromResources(const Ref<Extension>& ext, const UnpackLimits& limits) {
    VX_FRAME();
    Ref<StagedRelease> staged = stageFromResources(ext, limits);
    commitStaged(staged);
}

void ExtensionManager::sweepLeftovers() {
    VX_FRAME();
    auto sweep = [](const Ref<String>& dir, const char* start, const char* inside) {
        Ref<Vx::Lang::Array<Ref<String>>> names;
        try {
            names = File(dir).list();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            return;
        }
        for (uint32_t i = 0; names && i < names->length(); i++) {
            std::string name = baseNameOf(names->data()[i])->toStdString();
            bool match = start ? name.rfind(start, 0) == 0 : name.find(inside) != std::string::npos;
            if (!match) continue;
            Ref<String> path = dir->view() == "." ? String::fromUtf8(name) : dir + "/" + String::fromUtf8(name);
            // A download is a file; a folder of that name is somebody's own.
            if (!start && File(path).isDirectory()) continue;
            if (StagedRelease::removeIfUnheld(path))
                Vx::Lang::LogLine::print(VX_STR("[ext-inst] removed the leftover ") + path);
        }
    };
    sweep(VX_STR("."), nullptr, ".dl.");
    Ref<String> root = extensionsDir();
    if (!isFolder(root)) return;
    sweep(root, StagedRelease::prefix()->cString(), nullptr);
    Ref<Vx::Lang::Array<Ref<String>>> folders;
    try {
        folders = File(root).listDirectoryNames();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return;
    }
    for (uint32_t i = 0; folders && i < folders->length(); i++) {
        Ref<String> folder = root + "/" + baseNameOf(folders->data()[i]);
        if (!File(folder).isSymbolicLink()) sweep(folder, ".ostrel-unpack-", nullptr);
    }
}

void ExtensionManager::installLocal(const Ref<Extension>& ext) {
    VX_FRAME();
    if (!hasLocalName(ext)) VX_FAIL("installLocal: ext.localName is empty");
    requireOwnFolder(ext->localName);
    registerBoot(ext);
    markInstalled(ext);
}

Ref<String> ExtensionManager::resourceDestDir(const Ref<String>& folder, const Ref<String>& resourceFolder) {
    VX_FRAME();
    if (String::isNullOrEmpty(resourceFolder)) return folder;
    if (Ref<String> reason = unsafePathReason(resourceFolder, false, "the extension folder"))
        VX_FAIL(VX_STR("resource folder ") + reason);
    return folder + "/" + resourceFolder;
}

Ref<String> ExtensionManager::tempResourcePath(const Ref<String>& stagingFolder, const Ref<ExtensionResource>& res) {
    // The archive tools read wildcards in an archive's path (unzip takes "a[1].zip" for
    // a1.zip, lha on the Amiga family a pattern), so the download's name keeps only letters,
    // digits, ".", "-" and "_" of the resource's; the prefix keeps it from reading as an option.
    std::string name;
    for (char c : ExtensionCatalog::safeString(res->name)->view()) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == '_';
        name += plain ? c : '_';
    }
    // A file name holds at most 255 bytes; the end of a long one tells its format.
    const size_t room = static_cast<size_t>(maxNamePartBytes) - 11;
    if (name.size() > room) name = name.substr(name.size() - room);
    if (isAmigaFamily()) return VX_STR("T:") + String::fromUtf8(name);
    return stagingFolder + "/.ostrel-dl-" + String::fromUtf8(name);
}

namespace {

// The size and SHA-256 (lower-case hex) of a file the installer did not write itself, read in
// blocks; raises when it is no regular file or larger than `bound`.
void digestOfFile(const Ref<String>& path, int64_t bound, const Ref<String>& shown, int64_t& length, Ref<String>& digest) {
    VX_FRAME();
    Vx::IO::ConfinedFolder::Descriptor file;
    if (int error = Vx::IO::ConfinedFolder::openFileAnywhere(path->toStdString(), file))
        Vx::IO::ConfinedFolder::fail(VX_STR("download ") + shown, error);
    Vx::Util::Sha256 hash;
    std::vector<uint8_t> block(1 << 16);
    length = 0;
    for (;;) {
        ssize_t got = ::read(file.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Vx::IO::ConfinedFolder::fail(VX_STR("download ") + shown, errno);
        if (got == 0) break;
        length += got;
        if (length > bound) VX_FAIL(VX_STR("download ") + shown + ": larger than " + number(bound) + " bytes");
        hash.update(block.data(), static_cast<size_t>(got));
    }
    uint8_t bytes[Vx::Util::Sha256::digestSize];
    hash.finish(bytes);
    digest = hexOf(bytes);
}

}  // namespace

void ExtensionManager::installResource(const Ref<Extension>& ext, const Ref<ExtensionResource>& res,
                                       const Ref<String>& registryBase, const Ref<String>& folder,
                                       const Ref<Vx::Web::Client::WebClient>& web, const UnpackLimits& limits,
                                       const Ref<ExtensionInstallRun>& given) {
    VX_FRAME();
    Ref<ExtensionInstallRun> run = given ? given : Vx::make<ExtensionInstallRun>(installTimeLimitSeconds);
    requireSafeName(res->name, VX_STR("name"));
    // The marker says the user agreed to this install; only the commit writes it, never
    // what a release brings, at any depth (a release could otherwise install itself before it
    // is granted, name the version that is installed, or hold a folder that counts as another
    // installed extension, which every later update and uninstall would have to leave).
    Ref<String> ownName = baseNameOf(res->name);
    if (res->isRaw() && ownName->equals(markerName().get()))
        VX_FAIL(VX_STR("extension install: resource ") + res->name + " would bring a file named like the install marker");
    Ref<String> dest = resourceDestDir(folder, res->folder);
    File::createDirectories(dest);
    Vx::Lang::LogLine::print(String::concat({VX_STR("[ext-inst] resource ").get(), res->name.get(),
                                             VX_STR(" source=").get(), res->source.get(), VX_STR(" format=").get(),
                                             res->format.get(), VX_STR(" -> ").get(), dest.get()}));
    Ref<String> target = res->isRaw() ? dest + "/" + res->name : tempResourcePath(folder, res);
    // No download may be much larger than it was published (a little room is left, so the
    // integrity check or the status can say what is wrong), or than an install may unpack.
    int64_t bound = res->size > 0 ? std::max<int64_t>(res->size, 65536) : limits.maxBytes;
    if (res->isAminet()) {
        if (String::isNullOrEmpty(res->remoteIdentifier))
            VX_FAIL(VX_STR("resource ") + res->name + " is aminet but has no remoteIdentifier");
        try {
            int64_t limit = std::min<int64_t>(int64_t(aminetTimeLimitSeconds) * 1000, std::max<int64_t>(run->millisLeft(), 1));
            try {
                AminetToolDownloader::downloadBlocking(res->remoteIdentifier, target, [run] { return run->shouldStop(); },
                                                       limit);
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
                run->check();
                throw;
            }
            int64_t length = 0;
            Ref<String> digest;
            digestOfFile(target, bound, res->name, length, digest);
            checkIntegrity(res, length, digest);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            File::deleteFile(target);
            throw;
        }
    } else {
        Ref<String> address = res->isRegistry() ? res->registryUrl(registryBase, ext->localName, ext->version) : res->url;
        if (String::isNullOrEmpty(address)) VX_FAIL(VX_STR("resource ") + res->name + " has no download URL");
        Vx::Lang::LogLine::print(VX_STR("[ext-inst]   GET ") + address);
        RegistryAddress::requireDownloadable(address);
        web->maxBodyBytes = bound;
        // The registry client's wait for each receive, and what is left of the install for the
        // whole request; a Cancel ends it within a fraction of a second.
        web->timeoutSeconds = RegistryClient::receiveTimeoutSeconds;
        web->deadlineSeconds = static_cast<int32_t>(std::max<int64_t>((run->millisLeft() + 999) / 1000, 1));
        web->stopRequested = [run] { return run->shouldStop(); };
        // The body goes to its file as it arrives, counted and digested on the way.
        Ref<Vx::IO::FileStream> out;
        Vx::Util::Sha256 hash;
        int64_t length = 0;
        web->bodySinkFor = [&](int32_t status, const Ref<Vx::Web::Client::WebClient::Headers>&) {
            Vx::Web::Client::WebClient::BodySink sink;
            if (status < 200 || status > 299) return sink;
            out = Vx::make<Vx::IO::FileStream>(Vx::make<File>(target), 5);
            sink = [&](const Vx::Web::Client::WebClient::Bytes& block, int32_t count) {
                out->write(block, 0, static_cast<uint32_t>(count));
                hash.update(block.data(), static_cast<size_t>(count));
                length += count;
            };
            return sink;
        };
        Ref<Vx::Web::Client::HttpResponse> response;
        try {
            try {
                response = web->getBytes(address);
                if (out) out->close();
            } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
                if (out) {
                    try {
                        out->close();
                    } catch (Vx::Raised<Vx::Lang::Exception>&) {
                    }
                }
                run->check();
                VX_FAIL(VX_STR("download ") + res->name + ": " + failure.message());
            }
            web->bodySinkFor = nullptr;
            web->stopRequested = nullptr;
            int32_t status = response->getStatusCode();
            if (status < 200 || status > 299) VX_FAIL(VX_STR("download ") + res->name + " -> HTTP " + number(status));
            uint8_t digest[Vx::Util::Sha256::digestSize];
            hash.finish(digest);
            // A reply the sink was never asked about leaves an empty file.
            if (!out) writeBytesTo(target, Vx::make<Bytes>(0u));
            checkIntegrity(res, length, hexOf(digest));
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            web->bodySinkFor = nullptr;
            web->stopRequested = nullptr;
            File::deleteFile(target);
            throw;
        }
        Vx::Lang::LogLine::print(String::concat({VX_STR("[ext-inst]   wrote ").get(), target.get(), VX_STR(" (").get(),
                                                 number(length).get(), VX_STR(" bytes)").get()}));
    }
    if (!res->isRaw()) {
        // Unpacked and flattened apart from what the folder holds already, then merged over it.
        Ref<String> unpacked = makePrivateFolder(dest);
        try {
            extractArchive(target, unpacked, res->format, limits, folder, run);
            File::deleteFile(target);
            flattenWrapperDir(unpacked, ext->localName);
            dropMarkers(unpacked->toStdString(), "");
            // The links are judged where they end up: a wrapper's "up -> .." leads out once
            // the wrapper is lifted.
            std::string under = String::isNullOrEmpty(res->folder) ? std::string() : res->folder->toStdString();
            std::string refused = refusedEntry(unpacked, "", under);
            if (!refused.empty()) VX_FAIL(VX_STR("extension install: ") + String::fromUtf8(refused));
            mergeInto(unpacked, dest);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            File(unpacked).deleteRecursive();
            File::deleteFile(target);
            throw;
        }
        File(unpacked).deleteRecursive();
    } else if (isAmigaFamily()) {
        runQuietly(VX_STR("Protect ") + shellQuote(literalPattern(target)) + " +rwed QUIET");
    }
}

Ref<String> ExtensionManager::sha256Hex(const Ref<Bytes>& bytes) {
    uint8_t digest[Vx::Util::Sha256::digestSize];
    Vx::Util::Sha256::of(bytes ? bytes->data() : nullptr, bytes ? bytes->length() : 0, digest);
    return hexOf(digest);
}

void ExtensionManager::checkIntegrity(const Ref<ExtensionResource>& res, const Ref<Bytes>& bytes) {
    VX_FRAME();
    checkIntegrity(res, bytes ? bytes->length() : 0, String::isNullOrEmpty(res->sha256) ? nullptr : sha256Hex(bytes));
}

void ExtensionManager::checkIntegrity(const Ref<ExtensionResource>& res, int64_t length, const Ref<String>& actual) {
    VX_FRAME();
    if (res->size > 0 && length != res->size)
        VX_FAIL(VX_STR("download ") + res->name + ": " + number(length) + " bytes, but the published size is " +
                number(res->size));
    if (String::isNullOrEmpty(res->sha256)) return;
    if (!actual || !res->sha256->trim()->toLowerCase()->equals(actual.get()))
        VX_FAIL(VX_STR("download ") + res->name + ": SHA-256 " + ExtensionCatalog::safeString(actual) +
                " does not match the published " + res->sha256);
}

void ExtensionManager::writeBytesTo(const Ref<String>& path, const Ref<Bytes>& bytes) {
    VX_FRAME();
    auto stream = Vx::make<Vx::IO::FileStream>(Vx::make<File>(path), 5);
    try {
        if (bytes && bytes->length()) stream->write(*bytes, 0, bytes->length());
        stream->close();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        try {
            stream->close();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
        }
        throw;
    }
}

bool ExtensionManager::hasCommand(const Ref<Extension>& ext, const Ref<String>& line) {
    for (int32_t i = 0; i < ext->onInstall->getSize(); i++)
        if (ext->onInstall->get(i) && ext->onInstall->get(i)->equals(line.get())) return true;
    return false;
}

void ExtensionManager::applyPathEntries(const Ref<Extension>& ext) {
    VX_FRAME();
    if (!isAmigaFamily()) return;
    // The release's own install lines are command lines run for it, now and at every boot:
    // only with the user's grant of running commands. The tool folders go on the path anyway.
    bool ownLines = false;
    for (int32_t i = 0; i < ext->onInstall->getSize(); i++) ownLines = ownLines || !String::isNullOrEmpty(ext->onInstall->get(i));
    if (ownLines && !ExtensionGrants::isGranted(ext->localName, String::fromUtf8(ExtensionPermission::systemExecute))) {
        Vx::Lang::LogLine::print(VX_STR("[ext-inst] ") + ext->localName +
                                 ": its install commands were not run: running commands (system.execute) was not granted");
        ext->onInstall = Vx::make<Extension::TextList>();
    }
    if (ext->path->isEmpty() && ext->onInstall->isEmpty()) return;
    Ref<String> base = VX_STR("ostrel:") + extensionsDir() + "/" + ext->localName;
    for (int32_t i = 0; i < ext->path->getSize(); i++) {
        Ref<String> entry = ext->path->get(i);
        Ref<String> folder;
        if (String::isNullOrEmpty(entry) || entry->view() == ".") {
            folder = base;
        } else {
            if (!isSafeRelativePath(entry, false)) VX_FAIL(VX_STR("path entry escapes the extension folder: ") + entry);
            folder = base + "/" + entry;
        }
        Ref<String> line = VX_STR("Path ") + shellQuote(folder) + " ADD";
        if (!hasCommand(ext, line)) ext->onInstall->add(line);
    }
    registerBoot(ext);
}

Ref<String> ExtensionManager::bootScriptPath(const Ref<Extension>& ext) { return bootScriptsDir() + "/" + ext->localName; }

Ref<String> ExtensionManager::formatBootScript(const Ref<Extension>& ext) {
    Vx::Lang::StringBuilder text;
    text.add(VX_STR("; Ostrel Dovra extension: ")).add(ExtensionCatalog::safeString(ext->name)).add(VX_STR("\n"));
    text.add(VX_STR("; managed by RiDir - do not edit\n"));
    for (int32_t i = 0; i < ext->onInstall->getSize(); i++) {
        const Ref<String>& line = ext->onInstall->get(i);
        if (!String::isNullOrEmpty(line)) text.add(line).add(VX_STR("\n"));
    }
    return text.toString();
}

void ExtensionManager::registerBoot(const Ref<Extension>& ext) {
    VX_FRAME();
    if (!isAmigaFamily() || !ext->onInstall || ext->onInstall->isEmpty()) return;
    // The script's name is the local name: one that would leave the scripts folder gets none.
    if (!isSafeRelativePath(ext->localName, true)) return;
    if (!File(bootScriptsDir()).exists()) File::createDirectory(bootScriptsDir());
    Ref<String> path = bootScriptPath(ext);
    try {
        Vx::IO::writeToFile(formatBootScript(ext), path);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return;
    }
    // The extension's own lines: they get no variable that may hold a secret.
    runQuietly(VX_STR("Execute ") + shellQuote(path), Vx::Lang::ChildEnvironment::WithoutSecrets);
}

void ExtensionManager::uninstall(const Ref<Extension>& ext) {
    VX_FRAME();
    if (!hasLocalName(ext)) return;
    FolderOverlap overlap;
    if (isSafeRelativePath(ext->localName, true)) overlap = overlapOf(ext->localName->view());
    // Another spelling of another extension's folder: its marker and boot script are that
    // extension's too on a file system that folds case.
    if (overlap.kind == FolderOverlap::Kind::Same) {
        Vx::Lang::LogLine::print(VX_STR("[ext-inst] uninstall: left ") + extensionsDir() + "/" + ext->localName +
                                 ", the folder of the installed extension " + String::fromUtf8(overlap.other));
        return;
    }
    // Another name of another place: the marker read through it is that place's, and so is
    // every file. The name's own boot script goes, and the name itself where it is the link.
    if (overlap.kind == FolderOverlap::Kind::Alias) {
        try {
            File script(bootScriptPath(ext));
            if (script.exists()) script.deleteFile();
            File named(installFolder(ext));
            if (named.isSymbolicLink()) named.deleteFile();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
        }
        Vx::Lang::LogLine::print(VX_STR("[ext-inst] uninstall: removed the name ") + extensionsDir() + "/" +
                                 ext->localName + " alone; it leads to " + extensionsDir() +
                                 (overlap.other.empty() ? VX_STR("") : VX_STR("/") + String::fromUtf8(overlap.other)));
        return;
    }
    try {
        File marker(markerPath(ext));
        if (marker.exists()) marker.deleteFile();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    try {
        if (isSafeRelativePath(ext->localName, true)) {
            File script(bootScriptPath(ext));
            if (script.exists()) script.deleteFile();
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    // A folder inside another extension's is that extension's.
    if (overlap.kind == FolderOverlap::Kind::Inside) return;
    try {
        Ref<String> folder = installFolder(ext);
        std::vector<std::string> nested;
        installedBelow(ext->localName->toStdString(), nested, false);
        std::string prefix = ext->localName->toStdString() + "/";
        for (std::string& each : nested) each = each.substr(prefix.size());
        // AmigaDOS's Delete removes the folder where the shell knows it; elsewhere the
        // folder goes through the file layer, which removes links and never follows them.
        if (nested.empty()) removeEntry(folder);
        else removeAllBut(folder->toStdString(), nested);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
}

Ref<String> ExtensionManager::formatWordOf(const Ref<String>& archive, const Ref<String>& format) {
    if (!String::isNullOrEmpty(format)) return format->toLowerCase();
    Ref<String> name = ExtensionCatalog::safeString(archive)->toLowerCase();
    if (name->endsWith(VX_STR(".zip"))) return VX_STR("zip");
    if (name->endsWith(VX_STR(".tgz")) || name->endsWith(VX_STR(".tar.gz"))) return VX_STR("tgz");
    if (name->endsWith(VX_STR(".tar"))) return VX_STR("tar");
    return VX_STR("lha");
}

Ref<Vx::Lang::Array<Ref<String>>> ExtensionManager::extractArgumentsFor(const Ref<String>& archive,
                                                                      const Ref<String>& destination,
                                                                      const Ref<String>& format) {
    Ref<String> word = formatWordOf(archive, format);
    std::string_view w = word->view();
    std::vector<Ref<String>> args;
    if (w == "zip") args = {VX_STR("unzip"), VX_STR("-q"), VX_STR("-o"), archive, VX_STR("-d"), destination};
    else if (w == "tgz" || w == "tar.gz") args = {VX_STR("tar"), VX_STR("-xzf"), archive, VX_STR("-C"), destination};
    else if (w == "tar") args = {VX_STR("tar"), VX_STR("-xf"), archive, VX_STR("-C"), destination};
    else if (isAmigaFamily()) args = {VX_STR("lha"), VX_STR("-q"), VX_STR("x"), archive, destination + "/"};
    else args = {VX_STR("lha"), VX_STR("xfw=") + destination, archive};
    auto out = Vx::make<Vx::Lang::Array<Ref<String>>>(static_cast<uint32_t>(args.size()));
    for (size_t i = 0; i < args.size(); i++) out->data()[i] = args[i];
    return out;
}

Ref<String> ExtensionManager::extractCommandFor(const Ref<String>& archive, const Ref<String>& destination,
                                                const Ref<String>& format) {
    Ref<Vx::Lang::Array<Ref<String>>> args = extractArgumentsFor(archive, destination, format);
    Vx::Lang::StringBuilder line;
    for (uint32_t i = 0; i < args->length(); i++) {
        if (i > 0) line.add(VX_STR(" "));
        line.add(i == 0 ? args->data()[i] : shellQuote(args->data()[i]));
    }
    return line.toString();
}

namespace {

// The resource's own name for a download's path, as the messages show it.
Ref<String> shownArchive(const Ref<String>& archive) {
    Ref<String> shown = ExtensionManager::baseNameOf(archive);
    return shown->startsWith(VX_STR(".ostrel-dl-")) ? shown->substringToEnd(11) : shown;
}

// How long a tool may run: its own limit, or what is left of the install when that is less
// (`installBound` then says so).
int64_t toolLimitMillis(const Ref<ExtensionInstallRun>& install, bool& installBound) {
    int64_t own = int64_t(ExtensionManager::unpackTimeLimitSeconds) * 1000;
    int64_t left = install ? std::max<int64_t>(install->millisLeft(), 1) : own;
    installBound = left < own;
    return installBound ? left : own;
}

// "unzip ... exit status 9 (the archive was not found)": the tool's name, its status and
// what that means, or the last line it wrote when the meaning is not known.
Ref<String> toolFailure(const Ref<String>& tool, const char* doing, const Ref<String>& shown, int32_t status,
                        const std::string& output) {
    Ref<String> name = ExtensionManager::baseNameOf(tool);
    Ref<String> meaning = ExtensionManager::toolStatusMeaning(name, status);
    Ref<String> text = String::concat({VX_STR("extension install: ").get(), name.get(), VX_STR(" ").get(),
                                       String::fromUtf8(doing).get(), VX_STR(" ").get(), shown.get(),
                                       VX_STR(": exit status ").get(), number(status).get()});
    if (!meaning->isEmpty()) return text + " (" + meaning + ")";
    // Its own words, a line of them, as printable text.
    std::string line;
    size_t end = output.find_last_not_of("\r\n \t");
    if (end != std::string::npos) {
        size_t start = output.find_last_of('\n', end);
        line = output.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
        if (line.size() > 200) line = line.substr(0, 200);
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return line.empty() ? text : text + ": " + String::fromUtf8(line);
}

// Runs an archive tool's listing under the unpacking time limit (and the install's); its
// output, or a failure.
std::string listingOf(const std::vector<std::string>& args, const Ref<String>& archive,
                      const Ref<ExtensionInstallRun>& install) {
    VX_FRAME();
    if (install) install->check();
    auto argv = Vx::make<Vx::Lang::Array<Ref<String>>>(static_cast<uint32_t>(args.size()));
    for (size_t i = 0; i < args.size(); i++) argv->data()[i] = String::fromUtf8(args[i]);
    auto run = Vx::make<Vx::Lang::ProgramRun>(argv);
    // The archive tools come from no place an agent could have written.
    run->search = Vx::Lang::ProgramSearch::Where::AtTrustedPlaces;
    run->discardStandardError = true;
    bool installBound = false;
    run->timeoutMillis = toolLimitMillis(install, installBound);
    if (install) run->stopRequested = [install] { return install->shouldStop(); };
    // Far more than the longest listing of an archive within the entry limit.
    run->maxOutputBytes = 64LL << 20;
    run->run();
    if (install && run->timedOut && installBound) VX_FAIL(install->limitReason());
    if (install && run->stopped) install->check();
    Ref<String> shown = shownArchive(archive);
    if (run->timedOut)
        VX_FAIL(VX_STR("extension install: listing ") + shown + " took longer than " +
                number(ExtensionManager::unpackTimeLimitSeconds) + " s");
    if (run->outputCapped) VX_FAIL(VX_STR("extension install: the listing of ") + shown + " is too long");
    if (run->exitStatus != 0) VX_RAISE(Vx::make<Vx::Lang::Exception>(toolFailure(argv->data()[0], "cannot list", shown, run->exitStatus, "")));
    return run->outputBytes;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The n-th (from 0) word of a line split at blanks, or "".
std::string_view wordOf(std::string_view line, int n) {
    size_t at = 0;
    for (int i = 0;; i++) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) return {};
        size_t end = line.find_first_of(" \t", at);
        if (end == std::string_view::npos) end = line.size();
        if (i == n) return line.substr(at, end - at);
        at = end;
    }
}

int64_t digitsOf(std::string_view word) {
    int64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return value;
        if (value > (INT64_MAX - 9) / 10) return INT64_MAX;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

Ref<Extension::TextList> ExtensionManager::archiveMembers(const Ref<String>& archive, const Ref<String>& format,
                                                          int64_t* declaredBytes, const Ref<ExtensionInstallRun>& install) {
    VX_FRAME();
    Ref<String> word = formatWordOf(archive, format);
    std::string_view w = word->view();
    auto names = Vx::make<Extension::TextList>();
    int64_t total = 0;
    if (w != "zip" && w != "tgz" && w != "tar.gz" && w != "tar") {
        // The headers are read from the file as the system maps it, so an archive of any size
        // costs the heap nothing.
        Vx::IO::ConfinedFolder::Descriptor file;
        if (int error = Vx::IO::ConfinedFolder::openFileAnywhere(archive->toStdString(), file))
            Vx::IO::ConfinedFolder::fail(VX_STR("extension install: cannot read ") + archive, error);
        struct stat st {};
        if (fstat(file.get(), &st) != 0) Vx::IO::ConfinedFolder::fail(VX_STR("extension install: cannot read ") + archive, errno);
        size_t size = static_cast<size_t>(st.st_size);
        void* mapped = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0) : nullptr;
        if (size && mapped == MAP_FAILED) Vx::IO::ConfinedFolder::fail(VX_STR("extension install: cannot read ") + archive, errno);
        std::vector<std::string> stored;
        std::vector<uint64_t> sizes;
        bool readable = LhaHeaders::memberNames(static_cast<const uint8_t*>(mapped), size, stored, &sizes);
        if (size) munmap(mapped, size);
        if (!readable)
            VX_FAIL(VX_STR("extension install: ") + archive + " is not a readable lha archive");
        for (const std::string& name : stored) names->add(String::fromUtf8(name));
        for (uint64_t size : sizes) total += static_cast<int64_t>(size);
        if (declaredBytes) *declaredBytes = total;
        return names;
    }
    std::string path = archive->toStdString();
    // Listed as stored: -P keeps a leading "/" that extraction would strip.
    std::vector<std::string> args = w == "zip" ? std::vector<std::string>{"unzip", "-Z1"}
                                    : w == "tar" ? std::vector<std::string>{"tar", "-tPf"}
                                                 : std::vector<std::string>{"tar", "-tzPf"};
    args.push_back(path);
    std::string listed = listingOf(args, archive, install);
    for (std::string_view line : linesOf(listed)) names->add(String::fromUtf8(line));
    if (!declaredBytes) return names;
    // The sizes the archive declares: zipinfo's long listing (the fourth column) and tar's
    // verbose one (the third).
    if (w == "zip") {
        std::string verbose = listingOf({"unzip", "-Zl", path}, archive, install);
        for (std::string_view line : linesOf(verbose)) {
            std::string_view mode = wordOf(line, 0);
            if (mode.size() != 10 || std::string_view("-dlpcbs").find(mode[0]) == std::string_view::npos) continue;
            total += digitsOf(wordOf(line, 3));
        }
    } else {
        std::string verbose =
            listingOf({"tar", "--numeric-owner", w == "tar" ? "-tvPf" : "-tvzPf", path}, archive, install);
        for (std::string_view line : linesOf(verbose)) total += digitsOf(wordOf(line, 2));
    }
    *declaredBytes = total;
    return names;
}

void ExtensionManager::extractArchive(const Ref<String>& archive, const Ref<String>& destination,
                                      const Ref<String>& format, const UnpackLimits& limits, const Ref<String>& watched,
                                      const Ref<ExtensionInstallRun>& install) {
    VX_FRAME();
    requireSafeDir(destination, VX_STR("extract destination"));
    Ref<String> root = String::isNullOrEmpty(watched) ? destination : watched;
    int64_t haveBytes = 0, haveEntries = 0;
    measure(root->toStdString(), true, haveBytes, haveEntries);
    int64_t declared = 0;
    Ref<Extension::TextList> members = archiveMembers(archive, format, &declared, install);
    // The resource's own name, not the download's.
    Ref<String> shown = shownArchive(archive);
    auto tooMany = [&]() {
        VX_FAIL(VX_STR("extension install: ") + shown + " holds more than the limit of " + number(limits.maxEntries) +
                " entries (setting extensionUnpackMaxEntries)");
    };
    auto tooLarge = [&]() {
        VX_FAIL(VX_STR("extension install: ") + shown + " unpacks to more than the limit of " + number(limits.maxBytes) +
                " bytes (setting extensionUnpackMaxBytes)");
    };
    if (haveEntries + members->getSize() > limits.maxEntries) tooMany();
    if (declared > limits.maxBytes - haveBytes) tooLarge();
    for (int32_t i = 0; i < members->getSize(); i++)
        if (memberEscapes(members->get(i)->view(), isAmigaFamily()))
            VX_FAIL(VX_STR("extension install: archive member escapes the extension folder: ") + members->get(i));
    if (install) install->check();
    Ref<String> staging = makePrivateFolder(destination);
    try {
        Vx::Lang::LogLine::print(VX_STR("[ext-inst]   extract: ") + extractCommandFor(archive, staging, format));
        Ref<Vx::Lang::Array<Ref<String>>> args = extractArgumentsFor(archive, staging, format);
        auto run = Vx::make<Vx::Lang::ProgramRun>(args);
        run->search = Vx::Lang::ProgramSearch::Where::AtTrustedPlaces;
        bool installBound = false;
        run->timeoutMillis = toolLimitMillis(install, installBound);
        // One byte more than the bound: a tool that meets the limit and carries on regardless
        // (unzip asks whether the disk is full) has passed the bound the measure below checks.
        run->maxFileBytes = limits.maxBytes + 1;
        run->mergeStandardError = true;
        run->maxOutputBytes = 1 << 20;
        // The declared sizes may lie: what the tool writes is measured while it runs.
        bool overBytes = false, overEntries = false;
        std::string watchedPath = root->toStdString();
        run->stopRequested = [&]() {
            if (install && install->shouldStop()) return true;
            int64_t bytes = 0, entries = 0;
            measure(watchedPath, true, bytes, entries);
            overBytes = bytes > limits.maxBytes;
            overEntries = entries > limits.maxEntries;
            return overBytes || overEntries;
        };
        run->run();
        if (install && run->timedOut && installBound) VX_FAIL(install->limitReason());
        if (install && install->isCancelled()) install->check();
        int64_t bytes = 0, entries = 0;
        measure(watchedPath, true, bytes, entries);
        if (overEntries || entries > limits.maxEntries) tooMany();
        if (overBytes || bytes > limits.maxBytes || run->exitStatus == 128 + SIGXFSZ) tooLarge();
        if (install) install->check();
        if (run->timedOut)
            VX_FAIL(VX_STR("extension install: unpacking ") + shown + " took longer than " +
                    number(unpackTimeLimitSeconds) + " s");
        if (run->exitStatus != 0) {
            Vx::Lang::LogLine::print(VX_STR("[ext-inst]   ") + run->outputText());
            VX_RAISE(Vx::make<Vx::Lang::Exception>(
                toolFailure(args->data()[0], "could not unpack", shown, run->exitStatus, run->outputBytes)));
        }
        std::string refused = refusedEntry(staging, "");
        if (!refused.empty()) VX_FAIL(VX_STR("extension install: ") + String::fromUtf8(refused));
        mergeInto(staging, destination);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        File(staging).deleteRecursive();
        throw;
    }
    File(staging).deleteRecursive();
}

Ref<String> ExtensionManager::toolStatusMeaning(const Ref<String>& tool, int32_t status) {
    if (status == 127) return VX_STR("the program could not be run");
    if (status > 128 && status < 128 + 65) return VX_STR("it was ended by signal ") + number(status - 128);
    if (!tool || tool->view() != "unzip") return String::empty();
    // unzip's own statuses.
    switch (status) {
        case 1: return VX_STR("it warned of an error and may have left members out");
        case 2: return VX_STR("the archive is damaged");
        case 3: return VX_STR("the archive is badly damaged");
        case 4: case 5: case 6: case 7: case 8: return VX_STR("it ran out of memory");
        case 9: return VX_STR("the archive was not found");
        case 11: return VX_STR("no member matched");
        case 50: return VX_STR("the disk is full");
        case 51: return VX_STR("the archive ended too soon");
        case 80: return VX_STR("it was interrupted");
        case 81: return VX_STR("a member is compressed or encrypted in a way it cannot unpack");
        case 82: return VX_STR("a member is encrypted and no password was given");
        default: return String::empty();
    }
}

Ref<String> ExtensionManager::baseNameOf(const Ref<String>& path) {
    if (!path) return String::empty();
    int32_t slash = path->lastIndexOf(VX_STR("/"));
    int32_t colon = path->lastIndexOf(VX_STR(":"));
    int32_t at = slash > colon ? slash : colon;
    return at < 0 ? path : path->substringToEnd(static_cast<uint32_t>(at + 1));
}

void ExtensionManager::flattenWrapperDir(const Ref<String>& folder, const Ref<String>& name) {
    VX_FRAME();
    if (String::isNullOrEmpty(name) || !isFolder(folder)) return;
    try {
        Ref<Vx::Lang::Array<Ref<String>>> entries = File(folder).list();
        if (!entries || entries->length() != 1) return;
        if (!baseNameOf(entries->data()[0])->equals(name.get())) return;
        Ref<String> wrapper = folder + "/" + name;
        if (!isFolder(wrapper)) return;
        // Moved aside first: a wrapper that holds a folder of its own name could not lift it
        // over itself.
        Ref<String> aside = makePrivateFolder(folder);
        if (!File(wrapper).move(aside)) {
            File(aside).deleteFile();
            return;
        }
        Vx::Lang::LogLine::print(VX_STR("[ext-inst] flattening wrapper dir ") + wrapper);
        wrapper = aside;
        Ref<Vx::Lang::Array<Ref<String>>> inside = File(wrapper).list();
        if (!inside) return;
        for (uint32_t i = 0; i < inside->length(); i++) {
            Ref<String> base = baseNameOf(inside->data()[i]);
            if (!File(wrapper + "/" + base).move(folder + "/" + base))
                Vx::Lang::LogLine::print(
                    String::concat({VX_STR("[ext-inst] flatten: could not move ").get(), base.get(), VX_STR(": ").get(),
                                    String::fromUtf8(std::strerror(errno)).get()}));
        }
        File(wrapper).deleteFile();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // An unexpected layout stays as the tool left it.
    }
}

}  // namespace RiDir::Modules::Extensions
