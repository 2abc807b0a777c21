// RiDir::SavePlace: the rule that keeps a save from being led elsewhere by a link.
//
// A tab remembers the real path of the file it read (TextFileFormat::realPath). A symbolic
// link put in that file's place since, or in place of a folder on its path, would lead a
// plain save to whatever the link names: outside the workspace, into the user's login
// script. So a save goes on by itself only where it lands on that same file, or on a file
// beneath the workspace folder; any other place is the user's call, asked with the place
// named (Saving), and a link to nothing is never followed to make a file. The writer's own
// view decides at the moment of writing (the folder it holds), so a link swapped in between
// the question and the write cannot lead the file elsewhere either.
//
// Static operations; main thread only.
#pragma once

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class SavePlace : public Vx::Lang::Object {
    VX_OBJECT(SavePlace, "RiDir.SavePlace", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Target = Vx::IO::AtomicFileWriter::Target;

    // Where a save of path would put the file now; a null realPath when it leads nowhere that
    // can be written (the write itself then says why).
    static Target of(const StringRef& path);
    // The real path of the folder, or null when it names none.
    static StringRef realFolder(const StringRef& folder);

    // Whether the save would make a file at the end of a link that leads to nothing.
    static bool isDangling(const Target& target) { return target.followedLink && target.createsFile; }
    // Whether a save landing at the target needs the user's word: it is not the file expected
    // (the one the tab read; for a file not made yet, the path itself, with no link at its
    // end) and does not lie beneath the folder whose real path is root (null: no folder).
    static bool leadsAway(const Target& target, const StringRef& expected, const StringRef& root);
    // Raises when a save must not land at the target: the reason of danglingReason or
    // movedReason.
    static void vet(const Target& target, const StringRef& expected, const StringRef& root);
    // A writer for path whose place is vetted so before anything is made in its folder, as the
    // folder it holds shows the place; raises as vet and the writer do.
    static Vx::Ref<Vx::IO::AtomicFileWriter> writerFor(const StringRef& path, const StringRef& expected,
                                                      const StringRef& root);

    // Replaces the file at path through a writer vetted as above; raises as the writer does.
    static void replace(const StringRef& path, const Vx::Lang::Array<uint8_t>& bytes, const StringRef& expected,
                        const StringRef& root);
    static void replace(const StringRef& path, const StringRef& text, const StringRef& expected, const StringRef& root);

    // "it is a link to <place>, which does not exist: ...".
    static StringRef danglingReason(const Target& target);
    // "it now leads to <place>, ...".
    static StringRef movedReason(const Target& target);

private:
    SavePlace() = default;
};

}  // namespace RiDir
