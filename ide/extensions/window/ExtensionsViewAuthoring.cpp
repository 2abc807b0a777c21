// Authoring: a new extension folder from the built-in template, and the open workspace
// installed as an extension (its top-level regular files copied into a staging folder that is
// then moved into place, within the bounds of an install from an archive; its manifest added
// to the local catalog). Main thread; failures raise with the text the caller shows.
#include "ide/extensions/window/ExtensionsView.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonParser.h"
#include "foundation/json/JsonValue.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/TextParser.h"
#include "ide/agent/AgentConfinement.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/extensions/StagedRelease.h"

namespace RiDir::Extensions {

using Modules::Extensions::ExtensionCatalog;
using Modules::Extensions::ExtensionManager;
using Modules::Extensions::StagedRelease;
using Vx::Ref;
using Vx::IO::File;
using Vx::Lang::String;

namespace {

Ref<String> trimmed(const Ref<String>& text) { return text ? text->trim() : String::empty(); }

bool endsInSeparator(const Ref<String>& path) {
    return path->endsWith(VX_STR("/")) || path->endsWith(VX_STR(":"));
}

Ref<Vx::Json::JsonValue> parseJson(const Ref<String>& text) {
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
    return parser.parse();
}

bool isFolderPath(const Ref<String>& path) {
    File file(path);
    return file.exists() && file.isDirectory();
}

}  // namespace

Ref<String> ExtensionsView::templateDir() { return VX_STR("extension-templates/simple-extension"); }

Ref<String> ExtensionsView::joinPath(const Ref<String>& a, const Ref<String>& b) {
    return endsInSeparator(a) ? a + b : a + "/" + b;
}

bool ExtensionsView::isSafeLocalName(const Ref<String>& name) {
    if (String::isNullOrEmpty(name)) return false;
    for (char c : name->view()) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

Ref<String> ExtensionsView::replaceAll(const Ref<String>& text, const Ref<String>& token, const Ref<String>& replacement) {
    if (String::isNullOrEmpty(text) || String::isNullOrEmpty(token)) return text;
    return String::join(*text->splitByString(token), replacement ? replacement : String::empty());
}

Ref<String> ExtensionsView::substitutePlaceholders(const Ref<String>& text, const Ref<String>& displayName,
                                                   const Ref<String>& localName) {
    return replaceAll(replaceAll(text, VX_STR("${displayName}"), displayName), VX_STR("${localName}"), localName);
}

Ref<String> ExtensionsView::createFromTemplate(const Ref<String>& displayNameIn, const Ref<String>& localNameIn,
                                               const Ref<String>& parentDirIn) {
    VX_FRAME();
    Ref<String> displayName = trimmed(displayNameIn);
    Ref<String> localName = trimmed(localNameIn);
    Ref<String> parentDir = trimmed(parentDirIn);
    if (displayName->isEmpty()) VX_FAIL("Please enter a display name.");
    if (localName->isEmpty()) VX_FAIL("Please enter a folder name.");
    // Letters, digits, "-" and "_" only: the new folder stays a direct child of the parent.
    if (!isSafeLocalName(localName)) VX_FAIL("Folder name: letters, digits, '-' or '_' only.");
    if (parentDir->isEmpty()) VX_FAIL("Please pick a parent location.");
    Ref<String> folder = joinPath(parentDir, localName);
    if (File(folder).exists() || File(folder).isSymbolicLink()) VX_FAIL(VX_STR("Folder already exists: ") + folder);
    copyTemplate(templateDir(), folder, displayName, localName);
    return folder;
}

void ExtensionsView::copyTemplate(const Ref<String>& templateFolder, const Ref<String>& destination,
                                  const Ref<String>& displayName, const Ref<String>& localName) {
    VX_FRAME();
    File::createDirectory(destination);
    if (!isFolderPath(templateFolder)) VX_FAIL(VX_STR("Template directory not found: ") + templateFolder);
    Ref<Vx::Lang::Array<Ref<File>>> entries = File(templateFolder).listFiles();
    for (uint32_t i = 0; entries && i < entries->length(); i++) {
        const Ref<File>& entry = entries->data()[i];
        if (entry->isDirectory()) continue;
        Ref<String> text = Vx::IO::readFromFile(entry->toString());
        Ref<String> name = entry->getName();
        if (name->view() == "extension.json") {
            // The names go in as JSON string content, so a quote or backslash in a display
            // name stays text; the result must still be a manifest.
            text = substitutePlaceholders(text, Vx::Json::JsonValue::escapeJsonString(displayName),
                                          Vx::Json::JsonValue::escapeJsonString(localName));
            parseJson(text)->asObject();
        } else {
            text = substitutePlaceholders(text, displayName, localName);
        }
        Vx::IO::writeToFile(text, destination + "/" + name);
    }
}

bool ExtensionsView::isExtensionFolder(const Ref<String>& folder) {
    if (String::isNullOrEmpty(folder)) return false;
    // A regular file only: a named pipe of that name would hold its reader.
    return File(joinPath(folder, VX_STR("extension.json"))).getKind() == File::Kind::RegularFile;
}

Ref<String> ExtensionsView::readManifest(const Ref<String>& folder) {
    VX_FRAME();
    // Opened without waiting and read from what was opened: a pipe swapped in after the look
    // by name is refused, not waited on.
    Ref<String> path = joinPath(folder, VX_STR("extension.json"));
    std::string bytes;
    int error = Vx::IO::ConfinedFolder::readFileAnywhere(path->toStdString(), bytes, maxManifestBytes);
    if (error != 0) VX_FAIL(Vx::IO::readFailure(path, error, maxManifestBytes));
    return String::fromUtf8(bytes);
}

Ref<String> ExtensionsView::installFromWorkspace(const Ref<String>& workspace, const Ref<TextList>& skipped) {
    VX_FRAME();
    if (String::isNullOrEmpty(workspace)) VX_FAIL("No workspace open.");
    if (!isExtensionFolder(workspace)) VX_FAIL("This workspace has no extension.json -- not an extension folder.");
    Ref<String> text = readManifest(workspace);
    if (String::isNullOrEmpty(text)) VX_FAIL("extension.json is empty.");
    // Parsed before anything is written: a manifest that is not JSON never reaches the catalog.
    Ref<Vx::Json::JsonObject> manifest = parseJson(text)->asObject();
    Ref<String> localName = manifest->has(VX_STR("localName")) ? manifest->getString(VX_STR("localName")) : String::empty();
    if (String::isNullOrEmpty(localName)) VX_FAIL("extension.json: missing or empty localName.");
    ExtensionManager::requireOwnFolder(localName);
    Ref<String> folder = ExtensionManager::extensionsDir() + "/" + localName;
    if (File(folder).exists() || File(folder).isSymbolicLink())
        VX_FAIL(VX_STR("Already installed at ") + folder + " -- uninstall first.");

    // What goes in: the top-level regular files, measured before anything is made. A link and a
    // folder are left out as always; anything else that is no regular file (a named pipe, a
    // socket, a device) is named as left out, and so is another name of a file the agent is kept
    // from (a hard link to a key or to the IDE's account). Each entry is opened beneath the
    // workspace's descriptor without following a link and judged by what was opened, and the copy
    // reads that same open file, so an entry swapped for a link after the look is never followed.
    Vx::IO::ConfinedFolder folderHeld(workspace);
    std::optional<AgentConfinement> kept;
    // The entry opened, or why it is left out ("" for a link or a folder, which go unnamed).
    auto openEntry = [&](const std::string& name, Vx::IO::ConfinedFolder::Descriptor& file, struct stat& st,
                         std::string& leftOut) {
        leftOut.clear();
        Vx::IO::ConfinedFolder::Place place;
        if (folderHeld.locate(name, place, Vx::IO::ConfinedFolder::LastLink::Keep) != 0) return false;
        // What is no regular file is never opened (a device may act on being opened); a link or a
        // folder goes unnamed.
        if (fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
            if (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) leftOut = File::notRegularReason(File::kindOfMode(st.st_mode));
            return false;
        }
        file = Vx::IO::ConfinedFolder::Descriptor(
            openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file) {
            // A socket cannot be opened at all; a link answers ELOOP.
            if (errno == ENXIO && fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISLNK(st.st_mode))
                leftOut = File::notRegularReason(File::kindOfMode(st.st_mode));
            return false;
        }
        if (fstat(file.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
        if (!S_ISREG(st.st_mode)) {
            leftOut = File::notRegularReason(File::kindOfMode(st.st_mode));
            return false;
        }
        if (st.st_nlink > 1) {
            if (!kept) kept.emplace(folderHeld.getRealPath());
            bool unsearched = false;
            if (const AgentConfinement::Place* place = kept->keptNameOf(st, unsearched)) {
                leftOut = unsearched ? "it has other names, and " + place->what +
                                           " could not be searched for them, so it is not copied"
                                     : "it is another name of a file that lies in " + place->what + ", which is never copied";
                return false;
            }
        }
        return true;
    };
    struct Entry {
        std::string name;
        struct stat st;
    };
    std::vector<Entry> copied;
    int64_t total = 0;
    std::vector<std::string> names;
    if (int error = folderHeld.list(".", names)) Vx::IO::ConfinedFolder::fail(workspace, error);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == "extension.json" || name == "README.md" || name == "EXTENSIONS.md") continue;
        Vx::IO::ConfinedFolder::Descriptor file;
        struct stat st {};
        std::string leftOut;
        if (!openEntry(name, file, st, leftOut)) {
            if (skipped && !leftOut.empty()) skipped->add(String::fromUtf8(name + ": " + leftOut));
            continue;
        }
        copied.push_back({name, st});
        total += st.st_size;
    }
    // The bounds of an install from an archive hold here too: a sparse file of a terabyte
    // would otherwise fill the disk, and the copy would hold the window meanwhile.
    ExtensionManager::UnpackLimits limits = unpackLimits();
    if (static_cast<int64_t>(copied.size()) > limits.maxEntries)
        VX_FAIL(VX_STR("extension install: ") + workspace + " holds more than the limit of " +
                String::fromUtf8(std::to_string(limits.maxEntries)) + " files (setting extensionUnpackMaxEntries)");
    if (total > limits.maxBytes)
        VX_FAIL(VX_STR("extension install: ") + workspace + " holds more than the limit of " +
                String::fromUtf8(std::to_string(limits.maxBytes)) + " bytes (setting extensionUnpackMaxBytes)");

    // Put together in a private staging folder and moved into place in one rename, as an install
    // from an archive is: an install cut short (a failed copy, a killed IDE) leaves no half-made
    // install folder that would refuse the next try.
    auto staged = Vx::make<StagedRelease>(nullptr, ExtensionManager::extensionsDir());
    int64_t left = limits.maxBytes;
    for (const Entry& entry : copied) {
        Ref<String> name = String::fromUtf8(entry.name);
        Ref<String> reason;
        Vx::IO::ConfinedFolder::Descriptor file;
        struct stat st {};
        std::string leftOut;
        // Opened and judged again: only the file measured above, still as it was judged, is read.
        if (!openEntry(entry.name, file, st, leftOut) || st.st_dev != entry.st.st_dev || st.st_ino != entry.st.st_ino)
            VX_FAIL(VX_STR("Failed to copy ") + joinPath(workspace, name) + " to " + folder +
                    ": it was replaced while the extension was installed");
        // Bytes, not text: images and archives arrive unchanged; holes stay holes. The copy reads
        // the open file itself (its descriptor's name in /proc), never the entry's name again.
        Ref<String> opened = String::fromUtf8("/proc/self/fd/" + std::to_string(file.get()));
        if (!File(opened).copyNoReplace(staged->folder + "/" + name, left, &reason))
            VX_FAIL(VX_STR("Failed to copy ") + joinPath(workspace, name) + " to " + folder + ": " + reason);
        left -= st.st_size;
    }
    Ref<String> moved;
    if (!File(staged->folder).moveNoReplace(folder, &moved))
        VX_FAIL(VX_STR("extension install: cannot put the extension in place at ") + folder + ": " + moved);
    staged->discard();
    appendCatalogStanza(text->trim());
    return localName;
}

void ExtensionsView::appendCatalogStanza(const Ref<String>& stanza) {
    VX_FRAME();
    Ref<String> path = ExtensionCatalog::localCatalogPath();
    // A catalog not made yet starts empty rather than failing every first install.
    Ref<String> current =
        File(path).exists() ? Vx::IO::readBoundedText(path, Modules::Extensions::Extension::maxFileBytes)->trim()
                            : String::empty();
    Ref<String> next;
    if (current->isEmpty() || current->view() == "[]") {
        next = VX_STR("[\n  ") + stanza + "\n]\n";
    } else {
        int32_t close = current->lastIndexOf(VX_STR("]"));
        if (close < 0) VX_FAIL(VX_STR("Catalog has no closing ']': ") + path);
        Ref<String> head = current->substring(0, static_cast<uint32_t>(close))->trim();
        next = head + (head->endsWith(VX_STR("[")) ? "\n  " : ",\n  ") + stanza + "\n]\n";
    }
    // The catalog the IDE reads at every start must stay a JSON array.
    parseJson(next)->asArray();
    File::createDirectories(ExtensionCatalog::dirNameOf(path));
    Vx::IO::AtomicFileWriter::replaceContents(path, next);
}

}  // namespace RiDir::Extensions
