/*
 * Puts a script's relative path into a folder and reads, replaces, tests or removes what is there.
 * Each operation starts with openBeneath, which judges the path by its text and then opens the
 * folder. When that yields no folder, the Answer is already filled in, and all operations but
 * resolve return it as it is. The rest of the work goes through the opened folder with the path as
 * the script gave it, not the joined one, and the folder's error number is turned into an outcome.
 * Nothing is kept between calls, so each one opens the folder anew.
 */
#include "ide/script/ScriptFolderPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/extensions/Extension.h"
#include "ide/script/SysWrapper.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::IO::ConfinedFolder;
using Vx::Lang::String;

namespace {

void refuse(const char* who, const char* reason, const Ref<String>& path) {
    Vx::Lang::LogLine::print(
        String::concat({VX_STR("[vxs] ").get(), String::fromUtf8(who).get(), VX_STR(": ").get(),
                        String::fromUtf8(reason).get(), VX_STR(" '").get(), path.get(), VX_STR("'").get()}));
}

// Takes a positive errno value, so a caller holding a negated one must turn the sign first, as
// writeText does.
ScriptFolderPath::Answer failed(int error) {
    return {ScriptFolderPath::Outcome::Failed, ConfinedFolder::describe(error)};
}

}  // namespace

bool ScriptFolderPath::isAbsolute(const StringRef& path) {
    // The colon counts at any position: "docs/a:b" is absolute just as "Work:docs" is. A null path
    // is not absolute.
    return path && (path->startsWith(VX_STR("/")) || path->indexOf(VX_STR(":")) >= 0);
}

Ref<String> ScriptFolderPath::join(const StringRef& folder, const StringRef& path) {
    Ref<String> base = String::orEmpty(folder);
    // "ext" and "a.txt" give "ext/a.txt". With an empty folder a slash would turn the relative
    // "a.txt" into the absolute "/a.txt", so the path is appended bare.
    if (base->isEmpty() || base->endsWith(VX_STR("/")) || base->endsWith(VX_STR(":"))) return base + String::orEmpty(path);
    return String::concat({base.get(), VX_STR("/").get(), String::orEmpty(path).get()});
}

ScriptFolderPath::Answer ScriptFolderPath::refuseOutside(const char* who, const StringRef& path) {
    refuse(who, "refusing path that leads outside the extension folder", path);
    return {Outcome::Refused, nullptr};
}

Ref<ConfinedFolder> ScriptFolderPath::openBeneath(const StringRef& folder, const StringRef& path, const char* who,
                                                  Answer& answer) {
    // Set beforehand so that the three early returns below need only print their line.
    answer = {Outcome::Refused, nullptr};
    // Must come first, since the tests below call methods on the path and need it non-null.
    if (String::isNullOrEmpty(path)) {
        Vx::Lang::LogLine::print(
            String::concat({VX_STR("[vxs] ").get(), String::fromUtf8(who).get(), VX_STR(": empty path").get()}));
        return nullptr;
    }
    if (isAbsolute(path)) {
        refuse(who, "refusing absolute path", path);
        return nullptr;
    }
    // This is a plain substring test, so a harmless name such as "a..b" is refused too. Outside
    // the Amiga family "a//b" passes here.
    if (path->indexOf(VX_STR("..")) >= 0 || (SysWrapper::isAmigaFamily() && path->indexOf(VX_STR("//")) >= 0)) {
        refuse(who, "refusing '..' path", path);
        return nullptr;
    }
    try {
        Ref<ConfinedFolder> opened =
            Vx::make<ConfinedFolder>(String::isNullOrEmpty(folder) ? VX_STR(".") : folder);
        answer = {Outcome::Done, nullptr};
        return opened;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // A null return therefore has two meanings, refused or not openable, and only the answer
        // tells them apart.
        answer = {Outcome::Failed, e.message()};
        return nullptr;
    }
}

Ref<String> ScriptFolderPath::resolve(const StringRef& folder, const StringRef& path, const char* who) {
    Answer answer;
    Ref<ConfinedFolder> beneath = openBeneath(folder, path, who, answer);
    // Only a refusal gives null. If the folder could not be opened, the link check is skipped and
    // the joined path is still returned.
    if (answer.outcome == Outcome::Refused) return nullptr;
    if (beneath) {
        ConfinedFolder::Place place;
        if (beneath->locate(path->view(), place) == ConfinedFolder::outside) {
            refuseOutside(who, path);
            return nullptr;
        }
    }
    return join(folder, path);
}

ScriptFolderPath::Answer ScriptFolderPath::readBytes(const StringRef& folder, const StringRef& path, const char* who,
                                                     std::string& bytes) {
    Answer answer;
    Ref<ConfinedFolder> beneath = openBeneath(folder, path, who, answer);
    if (!beneath) return answer;
    // A file of the extension's folder: read within the bound of its files.
    const int64_t most = Modules::Extensions::Extension::maxFileBytes;
    int error = beneath->readBytes(path->view(), bytes, most);
    if (error == 0) return {};
    if (error == ConfinedFolder::outside) return refuseOutside(who, path);
    // ENOTDIR means that a part of the path before its last name is not a folder, so the file
    // cannot exist either.
    if (error == ENOENT || error == ENOTDIR) return {Outcome::Missing, nullptr};
    return {Outcome::Failed, ConfinedFolder::describe(error, most)};
}

ScriptFolderPath::Answer ScriptFolderPath::writeText(const StringRef& folder, const StringRef& path,
                                                     const StringRef& text, const char* who) {
    Answer answer;
    Ref<ConfinedFolder> beneath = openBeneath(folder, path, who, answer);
    if (!beneath) return answer;
    ConfinedFolder::Place place;
    if (beneath->locate(path->view(), place) == ConfinedFolder::outside) return refuseOutside(who, path);
    // The new file is renamed over the old one, which the folder's rights allow whatever the
    // file's own say: a file the script may not write keeps its bytes.
    struct stat st;
    // Only an existing regular file is probed for its rights. A new name goes straight on to the
    // replacement.
    if (beneath->status(path->view(), st) == 0 && S_ISREG(st.st_mode)) {
        // The mode bits are looked at separately because a privileged user's open would succeed
        // even on a file with mode 0444.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failed(EACCES);
        // A trial open that lets the system judge the rights. Without O_TRUNC the old bytes stay,
        // and O_NONBLOCK keeps the call from waiting should a FIFO have taken the file's place
        // since the status call.
        int fd = beneath->open(path->view(), O_WRONLY | O_NONBLOCK);
        // The folder's open returns the descriptor or a negated errno: -EACCES becomes EACCES
        // here.
        if (fd < 0) return failed(-fd);
        ::close(fd);
    }
    try {
        // A null text leaves an empty file.
        Vx::IO::AtomicFileWriter::replaceContents(beneath, path, String::orEmpty(text));
        return {};
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return {Outcome::Failed, e.message()};
    }
}

ScriptFolderPath::Answer ScriptFolderPath::exists(const StringRef& folder, const StringRef& path, const char* who) {
    Answer answer;
    Ref<ConfinedFolder> beneath = openBeneath(folder, path, who, answer);
    if (!beneath) return answer;
    struct stat st;
    int error = beneath->status(path->view(), st);
    if (error == 0) return {};
    if (error == ConfinedFolder::outside) return refuseOutside(who, path);
    // Unlike in readBytes and remove, every error other than outside counts as missing, so a path
    // that cannot be examined is reported as not there.
    return {Outcome::Missing, nullptr};
}

ScriptFolderPath::Answer ScriptFolderPath::remove(const StringRef& folder, const StringRef& path, const char* who) {
    Answer answer;
    Ref<ConfinedFolder> beneath = openBeneath(folder, path, who, answer);
    if (!beneath) return answer;
    int error = beneath->remove(path->view());
    if (error == 0) return {};
    if (error == ConfinedFolder::outside) return refuseOutside(who, path);
    if (error == ENOENT || error == ENOTDIR) return {Outcome::Missing, nullptr};
    return failed(error);
}

}  // namespace RiDir::Script
