/*
 * Serves a script's read, write and exists calls for one folder, and gives DovraHost its plain
 * text-file helpers. invokeMethod first has resolve check the path as text, then opens the root
 * folder anew and hands both to readBeneath, writeBeneath or existsBeneath. Errors the first two
 * refuse go through failBeneath, which picks the message and raises it. readAll and writeAll skip
 * these steps and use the path as given. The object keeps only its root folder, fixed at
 * construction, so one call leaves nothing behind in it for the next.
 */
#include "ide/js/DovraFsHost.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "ide/extensions/Extension.h"
#include "ide/js/HostArgs.h"
#include "ide/js/ScriptBytes.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

// A null folder is stored as the empty string, so rootDir is never null; openFolder later reads
// the empty string as ".".
DovraFsHost::DovraFsHost(const Ref<String>& rootDir) : rootDir(rootDir ? rootDir : String::empty()) {}

std::optional<JsValue> DovraFsHost::getProperty(const Ref<String>&) { return std::nullopt; }

void DovraFsHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraFsHost::listPropertyNames() { return HostArgs::names({}); }

std::optional<JsValue> DovraFsHost::invokeMethod(const Ref<String>& name, const Args& args) {
    VX_FRAME();
    if (HostArgs::is(name, "read")) {
        // resolve runs as its own statement so that a refused path raises before openFolder is
        // called. As an argument beside openFolder its turn would be unspecified.
        Ref<String> path = resolve(args);
        return JsValue::fromString(readBeneath(openFolder(rootDir, "dovra.fs"), path, "dovra.fs", "extension folder",
                                               Modules::Extensions::Extension::maxFileBytes));
    }
    if (HostArgs::is(name, "write")) {
        Ref<String> path = resolve(args);
        writeBeneath(openFolder(rootDir, "dovra.fs"), path, HostArgs::text(args, 1, String::empty()), "dovra.fs",
                     "extension folder");
        return std::nullopt;
    }
    if (HostArgs::is(name, "exists")) {
        Ref<String> path = resolve(args);
        return JsValue::fromBool(existsBeneath(openFolder(rootDir, "dovra.fs"), path));
    }
    // Does not return: the function has no value to give for an unknown name, so this call has to
    // raise.
    HostArgs::noMethod("dovra.fs", name);
}

// "a" and "b" give "a/b", "a/" and "b" give "a/b", and "RAM:" and "b" give "RAM:b", since a slash
// after a volume's colon would change the path.
Ref<String> DovraFsHost::join(const Ref<String>& base, const Ref<String>& path) {
    if (String::isNullOrEmpty(base) || base->endsWith(VX_STR("/")) || base->endsWith(VX_STR(":"))) return base + path;
    return String::concat({base.get(), VX_STR("/").get(), path.get()});
}

Ref<String> DovraFsHost::resolve(const Args& args) const {
    if (args.empty()) VX_FAIL("dovra.fs: missing path argument");
    Ref<String> text = HostArgs::text(args, 0, String::empty());
    if (text->isEmpty()) VX_FAIL("dovra.fs: empty path");
    if (hasVolumeOrAbsolute(text))
        VX_FAIL(String::concat({VX_STR("dovra.fs: refusing absolute path '").get(), text.get(), VX_STR("'").get()}));
    if (hasParentTraversal(text))
        VX_FAIL(String::concat({VX_STR("dovra.fs: refusing '..' path '").get(), text.get(), VX_STR("'").get()}));
    // The text goes back unchanged, still relative; the folder is joined to it only for error
    // messages.
    return text;
}

Ref<Vx::IO::ConfinedFolder> DovraFsHost::openFolder(const Ref<String>& folder, const char* who) {
    VX_FRAME();
    try {
        return Vx::make<Vx::IO::ConfinedFolder>(String::isNullOrEmpty(folder) ? VX_STR(".") : folder);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // The original error is replaced by one that starts with the caller's name; an exception
        // without an object gets a fixed text instead.
        VX_FAIL(String::concat({String::fromUtf8(who).get(), VX_STR(": ").get(),
                                (e.exception() ? e.exception()->getMessage() : VX_STR("cannot open the folder")).get()}));
    }
}

// The order of the tests matters: the special cases come first, and whatever is left falls through
// to the general "Failed to open file" message. It never returns, which readBeneath relies on.
void DovraFsHost::failBeneath(int error, const Ref<Vx::IO::ConfinedFolder>& folder, const Ref<String>& path,
                              const char* who, const char* place, int64_t maxBytes) {
    if (error == Vx::IO::ConfinedFolder::outside)
        VX_FAIL(String::fromUtf8(std::string(who) + ": refusing path that leads outside the " + place + " '" +
                                 path->toStdString() + "'"));
    if (error == ENOENT || error == ENOTDIR)
        VX_FAIL(String::fromUtf8(std::string(who) + ".read: not found: " + path->toStdString()));
    Ref<String> shown = DovraFsHost::join(String::fromUtf8(folder->getGivenPath()), path);
    // The size message needs the limit, so EFBIG without a positive maxBytes gets the general
    // message below.
    if (error == EFBIG && maxBytes > 0)
        VX_FAIL(String::fromUtf8(std::string(who) + ": ") + Vx::IO::readFailure(shown, error, maxBytes));
    VX_FAIL(String::fromUtf8("Failed to open file '" + shown->toStdString() + "' (mode rb): " +
                             Vx::IO::ConfinedFolder::describe(error)->toStdString()));
}

Ref<String> DovraFsHost::readBeneath(const Ref<Vx::IO::ConfinedFolder>& folder, const Ref<String>& path,
                                     const char* who, const char* place, int64_t maxBytes) {
    VX_FRAME();
    std::string raw;
    // Zero means success. On an error failBeneath raises, so raw is turned into text only after a
    // complete read.
    if (int error = folder->readBytes(path->view(), raw, maxBytes)) failBeneath(error, folder, path, who, place, maxBytes);
    return ScriptBytes::toText(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(),
                               String::fromUtf8(std::string(who) + ": " + path->toStdString()));
}

void DovraFsHost::writeBeneath(const Ref<Vx::IO::ConfinedFolder>& folder, const Ref<String>& path,
                               const Ref<String>& text, const char* who, const char* place) {
    VX_FRAME();
    Vx::IO::ConfinedFolder::Place at;
    // locate is asked only whether the path leads outside. Other errors are not raised here, and
    // replaceContents goes ahead and reports its own failures.
    int error = folder->locate(path->view(), at);
    if (error == Vx::IO::ConfinedFolder::outside) failBeneath(error, folder, path, who, place);
    Vx::IO::AtomicFileWriter::replaceContents(folder, path, text ? text : String::empty());
}

bool DovraFsHost::existsBeneath(const Ref<Vx::IO::ConfinedFolder>& folder, const Ref<String>& path) {
    struct stat st;
    // Any error counts as "does not exist", a path leading outside included, so this gives false
    // where reading or writing would raise.
    return folder->status(path->view(), st) == 0;
}

bool DovraFsHost::hasVolumeOrAbsolute(const Ref<String>& path) {
    // A colon anywhere is enough: "RAM:x" is refused, and so is "notes/a:b". A null path gives
    // false.
    return path && (path->startsWith(VX_STR("/")) || path->indexOf(VX_STR(":")) >= 0);
}

// This looks for two dots in a row, not for a path component, so "a..b.txt" is refused as well as
// "../a".
bool DovraFsHost::hasParentTraversal(const Ref<String>& path) { return path && path->indexOf(VX_STR("..")) >= 0; }

Ref<String> DovraFsHost::readAll(const Ref<String>& path, int64_t maxBytes) {
    VX_FRAME();
    auto file = Vx::make<Vx::IO::File>(path);
    // Tested apart from the read so that a missing file gets its own short message.
    if (!file->exists()) VX_FAIL(String::concat({VX_STR("dovra.fs.read: not found: ").get(), path.get()}));
    Ref<Vx::Lang::Array<uint8_t>> bytes =
        maxBytes > 0 ? Vx::IO::readBoundedBytes(path, maxBytes) : Vx::IO::readBytesFromFile(path);
    // Every byte kept: text read and written back unchanged is the same file.
    return ScriptBytes::toText(bytes, VX_STR("dovra.fs.read: ") + path);
}

void DovraFsHost::writeAll(const Ref<String>& path, const Ref<String>& text) {
    VX_FRAME();
    Vx::IO::AtomicFileWriter::replaceContents(path, text ? text : String::empty());
}

}  // namespace RiDir::Js
