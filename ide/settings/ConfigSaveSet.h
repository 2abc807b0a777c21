// RiDir::ConfigSaveSet: configuration files that one Save changes together, also across a
// crash.
//
// Each new text is first written whole and synced under a staging name next to its file
// (".name.dovra-set"); then a small record of the set (".save-set.json" in the folder of the
// first file) is put in place, and only then are the staged files renamed over their files.
// The record's arrival is the moment the set is saved: a crash before it leaves every old file
// (the next start removes the staged ones), a crash after it is completed by the next start
// from the record (`recover`). A failure reported while saving puts every file back as it was.
#pragma once

#include <vector>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/lang/String.h"

namespace RiDir {

class ConfigSaveSet {
public:
    // A point between the steps of commit; tests end the process there to see what a crash
    // leaves. `renamed` counts the files already in place.
    using StepHook = void (*)(bool recorded, size_t renamed);
    static StepHook stepHook;

    using Holds = Vx::IO::AtomicFileWriter::Holds;

    // A file of the set; one that holds a secret (Holds::Secret) is written for the user alone
    // (mode 0600), replaces a link at its name instead of writing where it leads, and leaves
    // nothing under the old file's other names, as AtomicFileWriter writes a secret.
    void add(const Vx::Ref<Vx::Lang::String>& path, const Vx::Ref<Vx::Lang::String>& text,
             Holds holds = Holds::Ordinary);
    // Writes the whole set; raises with every file as it was when a step fails.
    void commit();
    // Puts the files committed by this set back as they were; for a later step that fails.
    void rollBack() noexcept;

    // Completes a set whose save was cut short after its record was in place (a secret's old
    // file, where it has other names, emptied as commit empties it), or removes the staged files
    // of one cut short before. Start-up runs it before any file is read.
    static void recover(const Vx::Ref<Vx::Lang::String>& folder) noexcept;

private:
    struct Entry {
        Vx::Ref<Vx::Lang::String> path;
        Vx::Ref<Vx::Lang::String> text;
        Holds holds = Holds::Ordinary;
        bool existed = false;
        Vx::Ref<Vx::Lang::String> previous;
        // A secret's old file that has other names, emptied once the new one is in place.
        int otherNames = -1;
    };
    void closeOtherNames() noexcept;
    std::vector<Entry> entries_;
    bool committed_ = false;
};

}  // namespace RiDir
