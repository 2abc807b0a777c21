#include "ide/account/RegistryAccount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonFileReading.h"
#include "foundation/lang/DateTime.h"
#include "foundation/lang/Exception.h"
#include "ide/account/RegistrySessionStore.h"
#include "ide/settings/Settings.h"
#include "ide/settings/WholeNumber.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

constexpr mode_t privateMode = 0600;

Ref<String> octalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return String::fromUtf8(text);
}

// The file's text when it may be used: a regular file of this user that nobody else may read
// or write, at the name itself. A symbolic link there is not followed: what it leads to holds
// nothing the IDE stored (a save replaces the link), and reading it would take whatever tokens
// lie there as the user's. The test and the read go through one descriptor, so a file swapped
// in between is not read; what is no regular file is never opened, so a named pipe in the
// file's place does not hold the IDE. Null (with `problem` set when it is worth saying)
// otherwise.
Ref<String> readPrivateFile(const Ref<String>& path, Ref<String>& problem) {
    Vx::IO::ConfinedFolder::Descriptor file;
    if (int error = Vx::IO::ConfinedFolder::openFileAt(AT_FDCWD, path->toStdString(), file)) {
        struct stat named;
        const bool there = ::lstat(path->cString(), &named) == 0;
        if (there && error == ELOOP && S_ISLNK(named.st_mode))
            problem = "The saved session in " + path +
                      " is not used: it is a symbolic link. Signing in again replaces it with a private file.";
        else if (there && (error == EINVAL || error == EISDIR))
            problem = "The saved session in " + path + " is not used: " +
                      String::fromUtf8(Vx::IO::File::notRegularReason(Vx::IO::File::kindOfMode(named.st_mode))) + ".";
        else
            problem = "The saved session in " + path + " cannot be read.";
        return nullptr;
    }
    const int fd = file.get();
    struct stat st;
    std::string bytes;
    bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (usable && st.st_uid != geteuid()) {
        problem = "The saved session in " + path + " is not used: the file belongs to another user.";
        usable = false;
    } else if (usable && (st.st_mode & 07777) != privateMode) {
        problem = "The saved session in " + path + " is not used: its permissions (" + octalMode(st.st_mode) +
                  ") let others at it. Signing in again replaces it with a private file.";
        usable = false;
    }
    char buffer[8192];
    while (usable) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) usable = false;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    if (!usable) return nullptr;
    return String::fromUtf8(bytes);
}

Ref<String> textOrEmpty(const Ref<String>& text) { return text ? text : String::empty(); }

}  // namespace

RegistryAccount::RegistryAccount() { resetFields(); }

void RegistryAccount::resetFields() {
    username = String::empty();
    displayName = String::empty();
    email = String::empty();
    roles = Vx::make<RoleList>();
    accessToken = String::empty();
    refreshToken = String::empty();
    refreshExpiresAt = 0;
    renewAt = 0;
    refreshAttemptAt = 0;
    renewalBlocked = false;
    expiresAt = 0;
}

uint64_t RegistryAccount::nowMillis() {
    if (clock) return clock();
    return Vx::Lang::DateTime::now()->getEpochMillis();
}

Ref<String> RegistryAccount::path() { return Settings::joinPathPublic(Settings::settingsDir(), fileName); }

Ref<RegistryAccount> RegistryAccount::current() {
    VX_FRAME();
    if (!currentAccount) currentAccount = load();
    return currentAccount;
}

Ref<RegistryAccount> RegistryAccount::load() {
    VX_FRAME();
    auto account = Vx::make<RegistryAccount>();
    Ref<String> file = path();
    loadProblem = String::empty();
    if (!Vx::IO::File(file).exists()) return account;
    Ref<String> problem;
    Ref<String> text = readPrivateFile(file, problem);
    if (problem) loadProblem = problem;
    if (!text) return account;
    // Every key on its own: a value that cannot be taken keeps its default, and the file as it
    // was is kept beside (for the user alone) before a save replaces it.
    Vx::Json::JsonFileReading reading(file, text->toStdString(), Vx::Json::JsonFileReading::Written::Back);
    Vx::Json::JsonFields object = reading.root();
    auto readTime = [&](const Ref<String>& key, uint64_t& field) {
        int64_t value = 0;
        if (WholeNumber::readField(object, key, value)) field = static_cast<uint64_t>(value);
    };
    object.readString(VX_STR("username"), account->username);
    object.readString(VX_STR("displayName"), account->displayName);
    object.readString(VX_STR("email"), account->email);
    object.readString(VX_STR("accessToken"), account->accessToken);
    object.readString(VX_STR("refreshToken"), account->refreshToken);
    readTime(VX_STR("refreshExpiresAt"), account->refreshExpiresAt);
    readTime(VX_STR("renewAt"), account->renewAt);
    readTime(VX_STR("refreshAttemptAt"), account->refreshAttemptAt);
    object.readBool(VX_STR("renewalBlocked"), account->renewalBlocked);
    int64_t expires = 0;
    if (WholeNumber::readField(object, VX_STR("expiresAt"), expires) && expires > 0)
        account->expiresAt = static_cast<uint64_t>(expires);
    Vx::Json::JsonItems roles = object.items(VX_STR("roles"));
    for (int32_t i = 0; i < roles.size(); i++) {
        Ref<String> role;
        if (roles.readString(i, role)) account->roles->add(role);
    }
    return account;
}

bool RegistryAccount::ownSession() {
    VX_FRAME();
    if (sessionOwned) return true;
    ownProblem = String::empty();
    if (!Vx::IO::File::createDirectories(Settings::settingsDir())) {
        ownProblem = "the folder " + Settings::settingsDir() + " cannot be made";
        return false;
    }
    if (!RegistrySessionStore::tryOwn(path() + ".lock")) {
        if (!RegistrySessionStore::heldElsewhere)
            ownProblem = "its lock file " + path() + ".lock cannot be opened; check config directory permissions";
        return false;
    }
    sessionOwned = true;
    // Another process may have changed the file while it owned it.
    currentAccount = load();
    generation++;
    // A file with more names than its own hands the tokens to whoever reads another name: its
    // very bytes go into a new file renamed into place, which empties what the other names
    // lead to.
    struct stat st;
    Ref<String> problem;
    Ref<String> text;
    if (::stat(path()->cString(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1 &&
        (text = readPrivateFile(path(), problem))) {
        try {
            auto writer = Vx::make<Vx::IO::AtomicFileWriter>(path(), Vx::IO::AtomicFileWriter::Holds::Secret);
            writer->setMode(privateMode);
            writer->writeString(text);
            writer->commit();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // The next save tries again.
        }
    }
    return true;
}

void RegistryAccount::reloadSharedSession() {
    VX_FRAME();
    currentAccount = load();
    generation++;
}

void RegistryAccount::requireOwnership(const char* anotherOwns) {
    VX_FRAME();
    if (ownSession()) return;
    if (!String::isNullOrEmpty(ownProblem)) VX_FAIL("Cannot save the Dovra session: " + ownProblem);
    VX_FAIL(anotherOwns);
}

void RegistryAccount::save() {
    VX_FRAME();
    requireOwnership("Another Dovra owns this session; sign in or out in that window");
    Ref<String> folder = Settings::settingsDir();
    if (!Vx::IO::File(folder).exists()) Vx::IO::File::createDirectory(folder);
    Ref<String> file = path();
    // Tokens never go into a file that another user owns (writing it in place would be the
    // only way, and that user could read them). A link at the name is no such file: the save
    // replaces the link itself with a file of its own.
    struct stat st;
    if (::lstat(file->cString(), &st) == 0 && !S_ISLNK(st.st_mode) && st.st_uid != geteuid())
        VX_FAIL("Cannot save the Dovra session: " + file + " belongs to another user");

    auto object = Vx::make<Vx::Json::JsonObject>();
    object->putString(VX_STR("username"), textOrEmpty(username));
    object->putString(VX_STR("displayName"), textOrEmpty(displayName));
    object->putString(VX_STR("email"), textOrEmpty(email));
    object->putString(VX_STR("accessToken"), textOrEmpty(accessToken));
    object->putLong(VX_STR("expiresAt"), static_cast<int64_t>(expiresAt));
    object->putString(VX_STR("refreshToken"), textOrEmpty(refreshToken));
    object->putLong(VX_STR("refreshExpiresAt"), static_cast<int64_t>(refreshExpiresAt));
    object->putLong(VX_STR("renewAt"), static_cast<int64_t>(renewAt));
    object->putLong(VX_STR("refreshAttemptAt"), static_cast<int64_t>(refreshAttemptAt));
    object->putBool(VX_STR("renewalBlocked"), renewalBlocked);
    auto list = Vx::make<Vx::Json::JsonArray>();
    if (roles)
        for (const auto& role : *roles) list->addString(textOrEmpty(role));
    object->putArray(VX_STR("roles"), list);

    try {
        // The tokens: always a new file renamed into place, so that no other name of the old
        // one (a hard link made before config/ was out of reach) keeps them or takes these.
        auto writer = Vx::make<Vx::IO::AtomicFileWriter>(file, Vx::IO::AtomicFileWriter::Holds::Secret);
        writer->setMode(privateMode);
        writer->writeString(object->toJsonString());
        writer->commit();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        VX_FAIL("Cannot save the Dovra session; check config directory permissions");
    }
}

void RegistryAccount::install() {
    VX_FRAME();
    save();
    currentAccount = Ref<RegistryAccount>(this);
    generation++;
}

void RegistryAccount::clear() {
    VX_FRAME();
    requireOwnership("Another Dovra owns this session; sign out in that window");
    // The signed-out file first: until it is written, memory keeps the session the disk has.
    Vx::make<RegistryAccount>()->save();
    resetFields();
    generation++;
    currentAccount = Ref<RegistryAccount>(this);
    Vx::IO::File file(path());
    if (file.exists()) file.deleteFile();
}

bool RegistryAccount::hasToken() const { return accessToken && !accessToken->isEmpty(); }

bool RegistryAccount::isExpired() const { return !hasToken() || nowMillis() >= expiresAt; }

bool RegistryAccount::isLoggedIn() const { return hasToken() && !isExpired(); }

int32_t RegistryAccount::minutesLeft() const {
    if (isExpired()) return 0;
    return static_cast<int32_t>((expiresAt - nowMillis()) / 60000);
}

Ref<String> RegistryAccount::rolesText() const {
    if (!roles || roles->getSize() == 0) return VX_STR("(none)");
    std::string out;
    for (int32_t i = 0; i < roles->getSize(); i++) {
        if (i > 0) out += ", ";
        out += textOrEmpty(roles->get(i))->toStdString();
    }
    return String::fromUtf8(out);
}

bool RegistryAccount::canRenew(uint64_t now) const {
    return refreshToken && !refreshToken->isEmpty() && !renewalBlocked && refreshExpiresAt > now;
}

bool RegistryAccount::renewalDue(uint64_t now) const {
    return canRenew(now) && (now >= renewAt || refreshAttemptAt != 0);
}

void RegistryAccount::forgetSession() {
    RegistrySessionStore::release();
    sessionOwned = false;
    currentAccount = nullptr;
    generation = 0;
    loadProblem = String::empty();
    ownProblem = String::empty();
}

}  // namespace RiDir
