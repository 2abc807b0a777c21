#include "ide/registry/ExtensionManager.h"

#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/io/File.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/process/Process.h"
#include "ide/registry/AminetToolDownloader.h"
#include "ide/registry/ExtensionCatalog.h"
#include "ide/registry/LhaHeaders.h"
#include "ide/registry/RegistryAddress.h"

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

bool isFolder(const Ref<String>& path) {
    File file(path);
    return file.exists() && file.isDirectory();
}

// Runs a command line through the shell and gives its status; a failure to run is ignored
// as the commands of the install steps ignore their outcome.
int32_t runQuietly(const Ref<String>& command) {
    try {
        return Vx::Lang::Process::run(command);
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
// there is none: a link leading out of the root, or something that is neither a file, a
// folder nor a link (a named pipe in a manifest's place holds its reader for good).
std::string refusedEntry(const Ref<String>& root, const std::string& relative) {
    Ref<String> folder = relative.empty() ? root : root + "/" + String::fromUtf8(relative);
    Ref<Vx::Lang::Array<Ref<File>>> children = File(folder).listFiles();
    for (uint32_t i = 0; children && i < children->length(); i++) {
        const Ref<File>& child = children->data()[i];
        std::string name = relative.empty() ? child->getName()->toStdString()
                                            : relative + "/" + child->getName()->toStdString();
        if (child->isSymbolicLink()) {
            Ref<String> target = child->readLink();
            if (!target || !linkStaysInside(relative, target->toStdString()))
                return "archive link leads out of the extension folder: " + name;
            continue;
        }
        File::Kind kind = child->getKind();
        if (kind == File::Kind::Directory) {
            std::string found = refusedEntry(root, name);
            if (!found.empty()) return found;
        } else if (kind != File::Kind::RegularFile) {
            return "archive member is not a file or folder: " + name;
        }
    }
    return "";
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

// Whether two existing folders are one (a resource folder such as "." names the install
// folder under another spelling).
bool sameFolder(const Ref<String>& a, const Ref<String>& b) {
    struct stat sa, sb;
    return ::stat(a->cString(), &sa) == 0 && ::stat(b->cString(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

Ref<String> makePrivateFolder(const Ref<String>& inside) {
    VX_FRAME();
    std::string pattern = inside->toStdString() + "/.ostrel-unpack-XXXXXX";
    if (!mkdtemp(pattern.data())) VX_FAIL(VX_STR("extension install: cannot make an unpacking folder in ") + inside);
    return String::fromUtf8(pattern);
}

}  // namespace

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

bool ExtensionManager::isSafeRelativePath(const Ref<String>& value, bool asName) {
    if (String::isNullOrEmpty(value)) return false;
    std::string_view text = value->view();
    if (text.front() == '/') return false;
    // AmigaDOS reads an empty segment as the parent folder, and ":" names a volume.
    if (text.find("//") != std::string_view::npos || text.find("..") != std::string_view::npos ||
        text.find(':') != std::string_view::npos)
        return false;
    if (asName && text.back() == '/') return false;
    // A name with a "." segment is another folder's alias: "." is the extensions folder
    // itself, "a/." and "./a" are extension a's, and uninstalling it would remove that.
    if (asName) {
        for (size_t start = 0; start <= text.size();) {
            size_t end = text.find('/', start);
            if (end == std::string_view::npos) end = text.size();
            if (text.substr(start, end - start) == ".") return false;
            start = end + 1;
        }
    }
    // A NUL or line break inside a name would cut or split the command lines it is put into.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

void ExtensionManager::requireSafeName(const Ref<String>& value, const Ref<String>& label) {
    VX_FRAME();
    if (String::isNullOrEmpty(value))
        VX_FAIL(VX_STR("extension install: ") + label +
                " is empty \xE2\x80\x94 refusing, an empty path segment resolves to the filesystem root");
    if (!isSafeRelativePath(value, true))
        VX_FAIL(VX_STR("extension install: ") + label + " escapes the extensions folder: " + value);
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
        Ref<String> text = Vx::IO::readFromFile(markerPath(ext));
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
    auto object = Vx::make<Vx::Json::JsonObject>();
    object->putString(VX_STR("version"), ExtensionCatalog::safeString(ext->version));
    auto paths = Vx::make<Vx::Json::JsonArray>();
    for (int32_t i = 0; i < ext->path->getSize(); i++) paths->addString(ExtensionCatalog::safeString(ext->path->get(i)));
    auto permissions = Vx::make<Vx::Json::JsonArray>();
    for (int32_t i = 0; i < ext->permissions->getSize(); i++) permissions->addString(ExtensionCatalog::safeString(ext->permissions->get(i)));
    object->putArray(VX_STR("path"), paths);
    object->putArray(VX_STR("permissions"), permissions);
    writeQuietly(object->toJsonString(), path);
}

bool ExtensionManager::installFromResources(const Ref<Extension>& ext, const Ref<Extension::TextList>& approved) {
    VX_FRAME();
    if (!hasLocalName(ext)) VX_FAIL("installFromResources: ext.localName is empty");
    if (ext->resources->isEmpty()) VX_FAIL(VX_STR("installFromResources: ") + ext->localName + " declares no resources");
    Ref<String> registryBase = ExtensionCatalog::safeString(ext->registryBaseUrl);
    Ref<String> folder = installFolder(ext);
    File::createDirectories(folder);
    if (isAmigaFamily() && !File(bootScriptsDir()).exists()) File::createDirectory(bootScriptsDir());
    Ref<String> name = platform();
    auto web = Vx::make<Vx::Web::Client::WebClient>();
    int32_t count = 0;
    for (int32_t i = 0; i < ext->resources->getSize(); i++) {
        const Ref<ExtensionResource>& res = ext->resources->get(i);
        if (!res->appliesToPlatform(name)) continue;
        installResource(ext, res, registryBase, folder, web);
        count++;
    }
    if (count == 0) VX_FAIL(VX_STR("no resource for platform ") + name);
    applyPathEntries(ext);
    ExtensionCatalog::mergeFolderManifest(ext, extensionsDir());
    (VX_STR("[ext-inst] installFromResources: done, ") + number(count) + " resource(s)")->println();
    if (approved) {
        for (int32_t i = 0; i < ext->permissions->getSize(); i++)
            if (!approved->contains(ext->permissions->get(i))) return false;
        return true;
    }
    markInstalled(ext);
    return true;
}

void ExtensionManager::installLocal(const Ref<Extension>& ext) {
    VX_FRAME();
    if (!hasLocalName(ext)) VX_FAIL("installLocal: ext.localName is empty");
    registerBoot(ext);
    markInstalled(ext);
}

Ref<String> ExtensionManager::resourceDestDir(const Ref<String>& folder, const Ref<String>& resourceFolder) {
    VX_FRAME();
    if (String::isNullOrEmpty(resourceFolder)) return folder;
    if (!isSafeRelativePath(resourceFolder, false))
        VX_FAIL(VX_STR("resource folder escapes the extension folder: ") + resourceFolder);
    return folder + "/" + resourceFolder;
}

Ref<String> ExtensionManager::tempResourcePath(const Ref<Extension>& ext, const Ref<ExtensionResource>& res) {
    if (isAmigaFamily()) return VX_STR("T:") + res->name;
    return ext->localName + ".dl." + res->name;
}

void ExtensionManager::installResource(const Ref<Extension>& ext, const Ref<ExtensionResource>& res,
                                       const Ref<String>& registryBase, const Ref<String>& folder,
                                       const Ref<Vx::Web::Client::WebClient>& web) {
    VX_FRAME();
    Ref<String> dest = resourceDestDir(folder, res->folder);
    File::createDirectories(dest);
    String::concat({VX_STR("[ext-inst] resource ").get(), res->name.get(), VX_STR(" source=").get(), res->source.get(),
                    VX_STR(" format=").get(), res->format.get(), VX_STR(" -> ").get(), dest.get()})
        ->println();
    requireSafeName(res->name, VX_STR("name"));
    // The marker says the user agreed to this install; only markInstalled writes it, never
    // what a release brings (a release could otherwise install itself before it is granted,
    // or name the version that is installed).
    bool intoInstallFolder = sameFolder(dest, folder);
    if (res->isRaw() && intoInstallFolder && res->name->equals(markerName().get()))
        VX_FAIL(VX_STR("extension install: resource ") + res->name + " would replace the install marker");
    Ref<String> target = res->isRaw() ? dest + "/" + res->name : tempResourcePath(ext, res);
    if (res->isAminet()) {
        if (String::isNullOrEmpty(res->remoteIdentifier))
            VX_FAIL(VX_STR("resource ") + res->name + " is aminet but has no remoteIdentifier");
        AminetToolDownloader::downloadBlocking(res->remoteIdentifier, target);
        Ref<Bytes> bytes = Vx::make<Vx::IO::FileStream>(Vx::make<File>(target), 1)->readAll();
        try {
            checkIntegrity(res, bytes);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            File::deleteFile(target);
            throw;
        }
    } else {
        Ref<String> address = res->isRegistry() ? res->registryUrl(registryBase, ext->localName, ext->version) : res->url;
        if (String::isNullOrEmpty(address)) VX_FAIL(VX_STR("resource ") + res->name + " has no download URL");
        (VX_STR("[ext-inst]   GET ") + address)->println();
        RegistryAddress::requireDownloadable(address);
        Ref<Vx::Web::Client::HttpResponse> response = web->getBytes(address);
        int32_t status = response->getStatusCode();
        if (status < 200 || status > 299) VX_FAIL(VX_STR("download ") + res->name + " -> HTTP " + number(status));
        Ref<Bytes> bytes = response->getBodyAsBytes() ? response->getBodyAsBytes() : Vx::make<Bytes>(0u);
        checkIntegrity(res, bytes);
        writeBytesTo(target, bytes);
        String::concat({VX_STR("[ext-inst]   wrote ").get(), target.get(), VX_STR(" (").get(), number(bytes->length()).get(),
                        VX_STR(" bytes)").get()})
            ->println();
    }
    if (!res->isRaw()) {
        // Unpacked and flattened apart from what the folder holds already, so the wrapper of an
        // update is lifted as well as that of a first install, then merged over the old files.
        Ref<String> unpacked = makePrivateFolder(dest);
        try {
            extractArchive(target, unpacked, res->format);
            flattenWrapperDir(unpacked, ext->localName);
            if (intoInstallFolder) {
                File marker(unpacked + "/" + markerName());
                if (marker.isSymbolicLink() || marker.exists()) marker.deleteRecursive();
            }
            mergeInto(unpacked, dest);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            File(unpacked).deleteRecursive();
            throw;
        }
        File(unpacked).deleteRecursive();
        File::deleteFile(target);
    } else if (isAmigaFamily()) {
        runQuietly(VX_STR("Protect ") + shellQuote(target) + " +rwed QUIET");
    }
}

Ref<String> ExtensionManager::sha256Hex(const Ref<Bytes>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes && bytes->length() ? bytes->data() : reinterpret_cast<const uint8_t*>(""),
               bytes ? bytes->length() : 0, digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; i++) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return String::fromUtf8(out);
}

void ExtensionManager::checkIntegrity(const Ref<ExtensionResource>& res, const Ref<Bytes>& bytes) {
    VX_FRAME();
    int64_t length = bytes ? bytes->length() : 0;
    if (res->size > 0 && length != res->size)
        VX_FAIL(VX_STR("download ") + res->name + ": " + number(length) + " bytes, but the published size is " +
                number(res->size));
    if (String::isNullOrEmpty(res->sha256)) return;
    Ref<String> actual = sha256Hex(bytes);
    if (!res->sha256->trim()->toLowerCase()->equals(actual.get()))
        VX_FAIL(VX_STR("download ") + res->name + ": SHA-256 " + actual + " does not match the published " + res->sha256);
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
    runQuietly(VX_STR("Execute ") + shellQuote(path));
}

void ExtensionManager::uninstall(const Ref<Extension>& ext) {
    VX_FRAME();
    if (!hasLocalName(ext)) return;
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
    try {
        Ref<String> folder = installFolder(ext);
        // AmigaDOS's Delete removes the folder where the shell knows it; elsewhere the
        // folder goes through the file layer, which removes links and never follows them.
        if (isAmigaFamily()) runQuietly(VX_STR("Delete ") + shellQuote(folder) + " ALL QUIET FORCE");
        else File(folder).deleteRecursive();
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

Ref<String> ExtensionManager::extractCommandFor(const Ref<String>& archive, const Ref<String>& destination,
                                                const Ref<String>& format) {
    Ref<String> word = formatWordOf(archive, format);
    std::string_view w = word->view();
    if (w == "zip") return VX_STR("unzip -q -o ") + shellQuote(archive) + " -d " + shellQuote(destination);
    if (w == "tgz" || w == "tar.gz") return VX_STR("tar -xzf ") + shellQuote(archive) + " -C " + shellQuote(destination);
    if (w == "tar") return VX_STR("tar -xf ") + shellQuote(archive) + " -C " + shellQuote(destination);
    if (isAmigaFamily()) return VX_STR("lha -q x ") + shellQuote(archive) + " " + shellQuote(destination + "/");
    return VX_STR("lha ") + shellQuote(VX_STR("xfw=") + destination) + " " + shellQuote(archive);
}

Ref<Extension::TextList> ExtensionManager::archiveMembers(const Ref<String>& archive, const Ref<String>& format) {
    VX_FRAME();
    Ref<String> word = formatWordOf(archive, format);
    std::string_view w = word->view();
    auto names = Vx::make<Extension::TextList>();
    if (w != "zip" && w != "tgz" && w != "tar.gz" && w != "tar") {
        Ref<Bytes> bytes = Vx::make<Vx::IO::FileStream>(Vx::make<File>(archive), 1)->readAll();
        std::vector<std::string> stored;
        if (!LhaHeaders::memberNames(bytes->data(), bytes->length(), stored))
            VX_FAIL(VX_STR("extension install: ") + archive + " is not a readable lha archive");
        for (const std::string& name : stored) names->add(String::fromUtf8(name));
        return names;
    }
    // Listed as stored: -P keeps a leading "/" that extraction would strip.
    std::vector<std::string> args = w == "zip" ? std::vector<std::string>{"unzip", "-Z1"}
                                    : w == "tar" ? std::vector<std::string>{"tar", "-tPf"}
                                                 : std::vector<std::string>{"tar", "-tzPf"};
    args.push_back(archive->toStdString());
    auto argv = Vx::make<Vx::Lang::Array<Ref<String>>>(static_cast<uint32_t>(args.size()));
    for (size_t i = 0; i < args.size(); i++) argv->data()[i] = String::fromUtf8(args[i]);
    Ref<Vx::Lang::CapturedOutput> listed = Vx::Lang::Process::captureProgram(argv, nullptr);
    if (listed->exitStatus != 0)
        VX_FAIL(VX_STR("extension install: cannot list ") + archive + " (exit " + number(listed->exitStatus) + ")");
    std::string_view text = listed->output->view();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) names->add(String::fromUtf8(text.substr(start, end - start)));
        start = end + 1;
    }
    return names;
}

void ExtensionManager::extractArchive(const Ref<String>& archive, const Ref<String>& destination,
                                      const Ref<String>& format) {
    VX_FRAME();
    requireSafeDir(destination, VX_STR("extract destination"));
    Ref<Extension::TextList> members = archiveMembers(archive, format);
    for (int32_t i = 0; i < members->getSize(); i++)
        if (memberEscapes(members->get(i)->view(), isAmigaFamily()))
            VX_FAIL(VX_STR("extension install: archive member escapes the extension folder: ") + members->get(i));
    Ref<String> staging = makePrivateFolder(destination);
    try {
        Ref<String> command = extractCommandFor(archive, staging, format);
        (VX_STR("[ext-inst]   extract: ") + command)->println();
        int32_t status = runQuietly(command);
        if (status != 0) VX_FAIL(VX_STR("lha extract of ") + archive + " exited " + number(status));
        std::string refused = refusedEntry(staging, "");
        if (!refused.empty()) VX_FAIL(VX_STR("extension install: ") + String::fromUtf8(refused));
        mergeInto(staging, destination);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        File(staging).deleteRecursive();
        throw;
    }
    File(staging).deleteRecursive();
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
        (VX_STR("[ext-inst] flattening wrapper dir ") + wrapper)->println();
        wrapper = aside;
        Ref<Vx::Lang::Array<Ref<String>>> inside = File(wrapper).list();
        if (!inside) return;
        for (uint32_t i = 0; i < inside->length(); i++) {
            Ref<String> base = baseNameOf(inside->data()[i]);
            if (!File(wrapper + "/" + base).move(folder + "/" + base))
                String::concat({VX_STR("[ext-inst] flatten: could not move ").get(), base.get(), VX_STR(": ").get(),
                                String::fromUtf8(std::strerror(errno)).get()})
                    ->println();
        }
        File(wrapper).deleteFile();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // An unexpected layout stays as the tool left it.
    }
}

}  // namespace RiDir::Modules::Extensions
