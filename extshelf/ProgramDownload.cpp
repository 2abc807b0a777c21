// Downloading a release's resources for one platform. Resources the registry stores are
// saved; Aminet archives and web links are listed with the place to fetch them from.
//
// A resource's name comes from the registry, so it must be a plain file name before it
// becomes part of a path, and not one that begins with "." (the home folder's settings, a
// shell's start-up file). A file the registry's name would land on is never replaced: the
// resource takes the first free name beside it ("notes (1).txt"), and the line says which.
// Only a file the user named as the destination is replaced, and never through a symbolic
// link. Each file is written beside its target and renamed into place, so a download that
// fails part way (a full disk) leaves neither a partial file nor a destroyed old one.
#include <sys/stat.h>

#include <string>

#include "extshelf/Program.h"
#include "foundation/io/AtomicFileWriter.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"

namespace Extshelf {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = Program::StringRef;

namespace {

bool isPlainFileName(const StringRef& name) {
    std::string_view text = name->view();
    if (text.empty() || text == "." || text == ".." || text.size() != static_cast<size_t>(name->byteLength()))
        return false;
    for (unsigned char c : text)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
    return true;
}

// Whether the user named the file itself: a destination that is no folder ("out.zip").
bool namesAFile(const StringRef& dest) {
    return !dest->isEmpty() && !dest->endsWith(VX_STR("/")) && !dest->endsWith(VX_STR(":"));
}

}  // namespace

StringRef Program::doDownload(const Ref<Client>& client, const StringRef& id, const StringRef& version,
                              const StringRef& platform, const StringRef& name, const StringRef& dest, bool json) {
    VX_FRAME();
    requireAddress(client->baseUrl);
    auto release = client->getVersion(id, version);
    StringRef resolved = release->version;
    auto chosen = Vx::make<Vx::Collections::List<Ref<RiDir::Modules::Extensions::ExtensionResource>>>();
    for (const auto& resource : *release->resources)
        if (resource->appliesToPlatform(platform) && (name->isEmpty() || resource->name->equals(name.get())))
            chosen->add(resource);
    if (chosen->isEmpty()) VX_FAIL(VX_STR("no resource for platform '") + platform + "' in " + id + " " + resolved);

    // Every name is judged before the first file is fetched: a file saved under a free name
    // before a refusal would be one whose name the user was never told.
    for (const auto& resource : *chosen) {
        if (!resource->isRegistry()) continue;
        if (!isPlainFileName(resource->name))
            VX_FAIL(VX_STR("refusing resource '") + resource->name + "': its name is not a plain file name");
        if (resource->name->startsWith(VX_STR(".")))
            VX_FAIL(VX_STR("refusing resource '") + resource->name +
                    "': its name begins with \".\", as the names of settings and hidden files do");
    }
    Vx::Lang::StringBuilder text;
    auto saved = Vx::make<Vx::Json::JsonArray>();
    for (const auto& resource : *chosen) {
        if (!resource->isRegistry()) {
            StringRef place = resource->remoteIdentifier->isEmpty() ? resource->url : resource->remoteIdentifier;
            text.add("skipped ").add(resource->name).add(" (source=").add(resource->source);
            text.add(", fetch from ").add(place).add(")\n");
            continue;
        }
        StringRef path = destPathFor(dest, resource->name);
        Ref<Bytes> bytes = client->downloadResource(id, resolved, resource->platform, resource->name);
        if (namesAFile(dest)) writeBytesTo(path, *bytes);
        else path = saveUnderFreeName(path, *bytes);
        int32_t count = static_cast<int32_t>(bytes->length());
        auto entry = Vx::make<JsonObject>();
        entry->putString(VX_STR("name"), resource->name);
        entry->putString(VX_STR("platform"), resource->platform);
        entry->putString(VX_STR("savedTo"), path);
        entry->putInt(VX_STR("bytes"), count);
        saved->addObject(entry);
        text.add("saved ").add(resource->name).add(" -> ").add(path).add(" (").add(humanSize(count)).add(")\n");
    }
    if (!json) return text.toString();
    auto document = Vx::make<JsonObject>();
    document->putBool(VX_STR("ok"), true);
    document->putString(VX_STR("type"), VX_STR("download"));
    document->putString(VX_STR("id"), id);
    document->putString(VX_STR("version"), resolved);
    document->putString(VX_STR("platform"), platform);
    document->putArray(VX_STR("saved"), saved);
    return document->toJsonString();
}

StringRef Program::destPathFor(const StringRef& dest, const StringRef& name) {
    if (dest->isEmpty()) return name;
    if (dest->endsWith(VX_STR("/")) || dest->endsWith(VX_STR(":"))) return dest + name;
    return dest;
}

void Program::writeBytesTo(const StringRef& path, const Bytes& bytes) {
    VX_FRAME();
    // The replace-file writer would follow a link and write wherever it points.
    struct stat st;
    if (lstat(path->cString(), &st) == 0 && S_ISLNK(st.st_mode))
        VX_FAIL(VX_STR("refusing to write through the symbolic link ") + path);
    auto writer = Vx::make<Vx::IO::AtomicFileWriter>(path);
    writer->write(bytes, 0, bytes.length());
    writer->commit();
}

StringRef Program::saveUnderFreeName(const StringRef& path, const Bytes& bytes) {
    VX_FRAME();
    std::string whole = path->toStdString();
    size_t slash = whole.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : whole.substr(0, slash + 1);
    const std::string own = whole.substr(folder.size());
    // The writer starts at a name nothing has, so it follows no link; the commit then takes
    // the first name still free, whatever appeared meanwhile.
    int numbered = 0;
    struct stat st;
    while (numbered < Vx::IO::AtomicFileWriter::maxNumberedNames &&
           lstat((folder + Vx::IO::AtomicFileWriter::numberedName(own, numbered)).c_str(), &st) == 0)
        numbered++;
    if (numbered == Vx::IO::AtomicFileWriter::maxNumberedNames)
        VX_FAIL(VX_STR("cannot save ") + path + ": no free name beside the files already there");
    StringRef first = String::fromUtf8(folder + Vx::IO::AtomicFileWriter::numberedName(own, numbered));
    auto writer = Vx::make<Vx::IO::AtomicFileWriter>(first, [&](const Vx::IO::AtomicFileWriter::Target& target) {
        if (target.followedLink) VX_FAIL(VX_STR("refusing to write through the symbolic link ") + first);
    });
    writer->write(bytes, 0, bytes.length());
    numbered = writer->commitAsFreeName(own, numbered);
    return String::fromUtf8(folder + Vx::IO::AtomicFileWriter::numberedName(own, numbered));
}

}  // namespace Extshelf
