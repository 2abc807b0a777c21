/*
 * Works out where a save would really land and stops it when a link has moved that place. A caller
 * that wants to ask the user first resolves the path with of and judges it with isDangling and
 * leadsAway; vet turns the same judgements into exceptions. Both replace overloads write through
 * writerFor, which has the writer run vet on the target it finds itself, so an earlier look at the
 * path is not relied on.
 */
#include "ide/editing/SavePlace.h"

#include <cstdlib>
#include <string>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

SavePlace::Target SavePlace::of(const StringRef& path) {
    VX_FRAME();
    try {
        return Vx::IO::AtomicFileWriter::targetOf(path);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return Target{};
    }
}

// realpath allocates the buffer, so it is freed here once the string is made. A null answer makes
// leadsAway judge the save as if there were no workspace.
SavePlace::StringRef SavePlace::realFolder(const StringRef& folder) {
    if (String::isNullOrEmpty(folder)) return nullptr;
    char* real = ::realpath(folder->cString(), nullptr);
    if (!real) return nullptr;
    Ref<String> result = String::fromUtf8(real);
    std::free(real);
    return result;
}

// With root /w and expected /w/a.txt, a target of /w/b.txt does not lead away, while /tmp/x does,
// and so does /w itself, which is not beneath the root. With no expected file, a target reached
// without a link passes.
bool SavePlace::leadsAway(const Target& target, const StringRef& expected, const StringRef& root) {
    if (!target.realPath) return false;
    if (expected ? target.realPath->equals(expected.get()) : !target.followedLink) return false;
    if (!root) return true;
    std::string_view below;
    return !Vx::IO::File::isWithin(target.realPath->view(), root->view(), &below) || below.empty();
}

void SavePlace::vet(const Target& target, const StringRef& expected, const StringRef& root) {
    VX_FRAME();
    // Tested on its own because leadsAway lets a dangling link through when it points beneath the
    // workspace.
    if (isDangling(target)) VX_RAISE(Vx::make<Vx::Lang::Exception>(danglingReason(target)));
    if (leadsAway(target, expected, root)) VX_RAISE(Vx::make<Vx::Lang::Exception>(movedReason(target)));
}

Ref<Vx::IO::AtomicFileWriter> SavePlace::writerFor(const StringRef& path, const StringRef& expected,
                                                  const StringRef& root) {
    VX_FRAME();
    // A refused place must not even get the writer's temporary file: at the end of a link to
    // nothing outside the workspace that would be a file made outside it.
    return Vx::make<Vx::IO::AtomicFileWriter>(path, [expected, root](const Target& target) { vet(target, expected, root); });
}

void SavePlace::replace(const StringRef& path, const Vx::Lang::Array<uint8_t>& bytes, const StringRef& expected,
                        const StringRef& root) {
    VX_FRAME();
    Ref<Vx::IO::AtomicFileWriter> writer = writerFor(path, expected, root);
    writer->write(bytes, 0, bytes.length());
    writer->commit();
}

void SavePlace::replace(const StringRef& path, const StringRef& text, const StringRef& expected,
                        const StringRef& root) {
    VX_FRAME();
    Ref<Vx::IO::AtomicFileWriter> writer = writerFor(path, expected, root);
    // Null text is written as empty text.
    writer->writeString(String::orEmpty(text));
    writer->commit();
}

SavePlace::StringRef SavePlace::danglingReason(const Target& target) {
    return String::concat({VX_STR("it is a link to ").get(), String::orEmpty(target.realPath).get(),
                           VX_STR(", which does not exist: a save makes no file through a link").get()});
}

SavePlace::StringRef SavePlace::movedReason(const Target& target) {
    return String::concat({VX_STR("it now leads to ").get(), String::orEmpty(target.realPath).get(),
                           VX_STR(", not to the file this tab read: a link was put in its place").get()});
}

}  // namespace RiDir
