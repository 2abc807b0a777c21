#include "ide/settings/ConfigSaveSet.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/SaveSteps.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/TextParser.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

ConfigSaveSet::StepHook ConfigSaveSet::stepHook = nullptr;

namespace {

constexpr char stagedSuffix[] = ".dovra-set";
constexpr char recordName[] = ".save-set.json";

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string stagedPath(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + name + stagedSuffix;
}

void syncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

[[noreturn]] void failRename(const std::string& path, int error) {
    char message[1024];
    std::snprintf(message, sizeof message, "Failed to replace file '%s': %s", path.c_str(), std::strerror(error));
    VX_FAIL(message);
}

}  // namespace

void ConfigSaveSet::add(const Ref<String>& path, const Ref<String>& text, Holds holds) {
    Entry entry;
    entry.path = path;
    entry.text = text;
    entry.holds = holds;
    entries_.push_back(std::move(entry));
}

void ConfigSaveSet::closeOtherNames() noexcept {
    for (Entry& entry : entries_) {
        if (entry.otherNames >= 0) ::close(entry.otherNames);
        entry.otherNames = -1;
    }
}

void ConfigSaveSet::commit() {
    VX_FRAME();
    if (entries_.empty()) return;
    std::string folder = folderOf(entries_.front().path->toStdString());
    std::string record = folder + "/" + recordName;
    auto removeStaged = [&]() {
        for (const Entry& entry : entries_) unlink(stagedPath(entry.path->toStdString()).c_str());
        closeOtherNames();
    };
    try {
        auto names = Vx::make<Vx::Json::JsonArray>();
        auto secrets = Vx::make<Vx::Json::JsonArray>();
        for (Entry& entry : entries_) {
            std::string path = entry.path->toStdString();
            Vx::IO::File target(entry.path);
            entry.existed = target.exists() && !target.isDirectory();
            if (entry.existed) entry.previous = Vx::IO::readFromFile(entry.path);
            std::string staged = stagedPath(path);
            const bool secret = entry.holds == Holds::Secret;
            auto writer = Vx::make<Vx::IO::AtomicFileWriter>(String::fromUtf8(staged));
            if (secret) writer->setMode(0600);
            writer->writeString(entry.text);
            writer->commit();
            struct stat old;
            if (secret) {
                // Before anything is in place: a secret whose old file's other names would keep
                // it is not saved at all.
                if (lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink > 1) {
                    entry.otherNames = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                    if (entry.otherNames < 0) {
                        char message[1024];
                        std::snprintf(message, sizeof message,
                                      "Failed to replace file '%s': the file's other names, which would keep the "
                                      "old secret, cannot be emptied: %s",
                                      path.c_str(), std::strerror(errno));
                        VX_FAIL(message);
                    }
                }
            } else if (entry.existed && stat(path.c_str(), &old) == 0) {
                // The file keeps its permission bits, as a replaced file does.
                chmod(staged.c_str(), old.st_mode & 07777);
            }
            names->addString(entry.path);
            if (secret) secrets->addString(entry.path);
        }
        if (stepHook) stepHook(false, 0);
        auto root = Vx::make<Vx::Json::JsonObject>();
        root->putArray(VX_STR("files"), names);
        // The start that completes the set empties a secret's other names as this save does.
        root->putArray(VX_STR("secrets"), secrets);
        Vx::IO::AtomicFileWriter::replaceContents(String::fromUtf8(record), root->toJsonString());
    } catch (...) {
        removeStaged();
        throw;
    }
    size_t renamed = 0;
    try {
        for (; renamed < entries_.size(); ++renamed) {
            if (stepHook) stepHook(true, renamed);
            std::string path = entries_[renamed].path->toStdString();
            if (std::rename(stagedPath(path).c_str(), path.c_str()) != 0) failRename(path, errno);
            // The rename replaced a link at the name itself; the old file lives on under its
            // other names alone, and keeps nothing.
            if (int& others = entries_[renamed].otherNames; others >= 0) {
                if (ftruncate(others, 0) == 0) fsync(others);
                ::close(others);
                others = -1;
            }
            Vx::IO::SaveSteps::reached();
        }
        syncFolder(folder);
        Vx::IO::SaveSteps::reached();
    } catch (...) {
        // The set is reported as not saved, so it must not be completed at the next start.
        unlink(record.c_str());
        syncFolder(folder);
        removeStaged();
        committed_ = true;
        // The files not renamed yet still hold their old contents.
        entries_.resize(renamed);
        rollBack();
        throw;
    }
    unlink(record.c_str());
    syncFolder(folder);
    Vx::IO::SaveSteps::reached();
    committed_ = true;
    closeOtherNames();
}

void ConfigSaveSet::rollBack() noexcept {
    if (!committed_) return;
    for (const Entry& entry : entries_) {
        try {
            if (entry.existed && entry.previous) {
                auto writer = Vx::make<Vx::IO::AtomicFileWriter>(entry.path, entry.holds);
                writer->writeString(entry.previous);
                writer->commit();
            }
            else if (!entry.existed)
                Vx::IO::File::deleteFile(entry.path);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // The file keeps the new content; the others are still put back.
        } catch (...) {
        }
    }
    committed_ = false;
}

void ConfigSaveSet::recover(const Ref<String>& folder) noexcept {
    try {
        std::string dir = folder->toStdString();
        std::string record = dir + "/" + recordName;
        struct stat st;
        if (stat(record.c_str(), &st) == 0) {
            Ref<String> text = Vx::IO::readFromFile(String::fromUtf8(record));
            Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
            Ref<Vx::Json::JsonObject> root = parser.parse()->asObject();
            Ref<Vx::Json::JsonArray> files = root->getArray(VX_STR("files"));
            std::set<std::string> secrets;
            if (root->has(VX_STR("secrets")))
                if (Ref<Vx::Json::JsonArray> named = root->getArray(VX_STR("secrets")))
                    for (int32_t i = 0; i < named->size(); i++) secrets.insert(named->getString(i)->toStdString());
            for (int32_t i = 0; i < files->size(); i++) {
                std::string path = files->getString(i)->toStdString();
                std::string staged = stagedPath(path);
                // A staged file already renamed is in place; the others go now.
                if (lstat(staged.c_str(), &st) != 0) continue;
                // A secret's old file lives on under its other names once the new one is in
                // place: it is emptied then, as the save that was cut short would have done.
                int otherNames = -1;
                struct stat old;
                if (secrets.count(path) && lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink > 1)
                    otherNames = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (std::rename(staged.c_str(), path.c_str()) == 0 && otherNames >= 0 && ftruncate(otherNames, 0) == 0)
                    fsync(otherNames);
                if (otherNames >= 0) ::close(otherNames);
            }
            syncFolder(dir);
            unlink(record.c_str());
            syncFolder(dir);
        }
    } catch (...) {
        // A record that cannot be read describes no set that could be completed.
    }
    // Whatever is still staged belongs to a set that never got its record: the old files hold.
    if (!folder) return;
    std::string dir = folder->toStdString();
    if (DIR* listing = opendir(dir.c_str())) {
        std::vector<std::string> staged;
        std::set<std::string> written;
        const size_t suffix = sizeof stagedSuffix - 1;
        auto isStaged = [&](const std::string& name) {
            return name.size() > suffix + 1 && name[0] == '.' && name.compare(name.size() - suffix, suffix, stagedSuffix) == 0;
        };
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (isStaged(name)) staged.push_back(dir + "/" + name);
            // A writer's temporary file of a staged file or of the record: ".<target>" and its
            // mark. The writer removes those that no live save still holds.
            if (Vx::IO::AtomicFileWriter::isTemporaryName(String::fromUtf8(name))) {
                std::string target = name.substr(1, name.rfind(".dovra-save-") - 1);
                if (isStaged(target) || target == recordName) written.insert(target);
            }
        }
        closedir(listing);
        for (const std::string& path : staged) unlink(path.c_str());
        for (const std::string& target : written)
            Vx::IO::AtomicFileWriter::removeLeftovers(folder, String::fromUtf8(target));
    }
}

}  // namespace RiDir
