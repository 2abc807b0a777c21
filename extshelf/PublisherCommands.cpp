// The authoring commands, one function each, from the table at the end: each runs the steps it
// needs in the one order (arguments, the extension folder's documents and checks, the build
// output folder, the credentials, the registry requests).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "extshelf/Program.h"
#include "extshelf/Publisher.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/io/FileAccess.h"
#include "foundation/io/FileStream.h"
#include "foundation/json/JsonArray.h"
#include "foundation/lang/DateTime.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "foundation/web/UrlParser.h"
#include "foundation/web/WebClient.h"
#include "ide/extensions/registry/RegistryAddress.h"

namespace Extshelf {

using Vx::Ref;
using Vx::IO::File;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = Publisher::StringRef;

namespace {

bool is(const StringRef& text, std::string_view word) { return text->view() == word; }

// The whole file behind an open descriptor, as text.
StringRef readDescriptor(int fd) {
    std::string bytes;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return String::fromUtf8(bytes);
}

}  // namespace

bool Publisher::transportAllowed(const StringRef& baseUrl) {
    // Plain http only to this computer, at an explicit port: local testing.
    Vx::Web::Client::UrlParser::Parts parts;
    return Vx::Web::Client::UrlParser::isHttpsOrLoopback(baseUrl, &parts) && (parts.https || parts.explicitPort);
}

StringRef Publisher::sessionToken(const StringRef& accountFile) {
    VX_FRAME();
    // The checks look at the file that was opened, so it cannot be swapped between them; what
    // is no regular file (a named pipe, a device) is never opened, and a symbolic link at the
    // name is not followed: the IDE never writes through one, so what it leads to holds no
    // session the IDE stored.
    Vx::IO::ConfinedFolder::Descriptor file;
    if (int reason = Vx::IO::ConfinedFolder::openFileAt(AT_FDCWD, accountFile->toStdString(), file)) {
        struct stat named;
        const bool there = ::lstat(accountFile->cString(), &named) == 0;
        if (there && reason == ELOOP && S_ISLNK(named.st_mode))
            VX_FAIL(VX_STR("The account file ") + accountFile + " is a symbolic link: name the file itself");
        if (there && (reason == EINVAL || reason == EISDIR))
            VX_FAIL(VX_STR("The account file ") + accountFile + " is not used: " +
                    String::fromUtf8(File::notRegularReason(File::kindOfMode(named.st_mode))));
        VX_FAIL(String::fromUtf8("Failed to open file '" + accountFile->toStdString() + "' (mode rb): " +
                                 std::strerror(reason)));
    }
    const int fd = file.get();
    struct stat st;
    bool owned = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0777) == 0600;
    StringRef text = owned ? readDescriptor(fd) : nullptr;
    if (!owned) VX_FAIL(VX_STR("The account file ") + accountFile + " must be yours with mode 0600");
    if (text->isEmpty()) VX_FAIL(VX_STR("Cannot read ") + accountFile);
    Ref<JsonObject> session = parse(text);
    uint64_t now = Vx::Lang::DateTime::now()->getEpochMillis();
    if (!session->has(VX_STR("expiresAt")) || session->getULong(VX_STR("expiresAt")) <= now)
        VX_FAIL("Dovra session expired; sign in again in Ostrel Dovra > Account");
    StringRef token = opt(session, VX_STR("accessToken"));
    if (token->isEmpty()) VX_FAIL("Dovra account is signed out");
    return token;
}

namespace {

// What one run of a command reads and makes, step by step.
struct Run {
    StringRef baseUrl;
    bool json = false;
    StringRef command;
    StringRef token = Publisher::env(VX_STR("OSTREL_ACCESS_TOKEN"));
    StringRef username = Publisher::env(VX_STR("OSTREL_USERNAME"));
    StringRef password = Publisher::env(VX_STR("OSTREL_PASSWORD"));
    StringRef accountFile = String::empty();
    StringRef folder = VX_STR(".");
    Ref<Vx::Web::Client::WebClient> web = Vx::make<Vx::Web::Client::WebClient>();
    StringRef id = String::empty();
    StringRef version = String::empty();
    StringRef outDir = String::empty();
    Ref<JsonObject> createBody = Vx::make<JsonObject>();
    Ref<JsonObject> manifest = Vx::make<JsonObject>();
    Ref<JsonObject> versionDoc = Vx::make<JsonObject>();
    Ref<JsonArray> resources = Vx::make<JsonArray>();
    Ref<Publisher::Words> archives = Vx::make<Publisher::Words>();
    Ref<Publisher::Headers> registryHeaders;
};

// The options and the folder; login takes no folder.
void readArguments(Run& run, const Ref<Publisher::Words>& args) {
    VX_FRAME();
    bool folderGiven = false;
    for (int32_t i = 1; i < args->getSize(); i++) {
        StringRef arg = args->get(i);
        StringRef* target = is(arg, "--token")          ? &run.token
                            : is(arg, "--username")     ? &run.username
                            : is(arg, "--password")     ? &run.password
                            : is(arg, "--account-file") ? &run.accountFile
                                                        : nullptr;
        if (target) {
            if (i + 1 >= args->getSize()) VX_FAIL(VX_STR("Missing value for ") + arg);
            *target = args->get(++i);
        } else if (arg->startsWith(VX_STR("--")) || folderGiven || is(run.command, "login")) {
            VX_FAIL(VX_STR("Unexpected argument: ") + arg);
        } else {
            run.folder = arg;
            folderGiven = true;
        }
    }
}

// The extension's manifest and the body that creates its record.
void readManifest(Run& run) {
    VX_FRAME();
    run.folder = Vx::Lang::Process::canonicalPath(run.folder);
    run.manifest = Publisher::read(File::joinPath(run.folder, VX_STR("extension.json")));
    run.id = run.manifest->getString(VX_STR("localName"));
    Publisher::segment(run.id);
    run.createBody->putString(VX_STR("localName"), run.id);
    run.createBody->putString(VX_STR("name"), run.manifest->getString(VX_STR("name")));
    run.createBody->putString(VX_STR("description"), Publisher::opt(run.manifest, VX_STR("description")));
}

// The version document, its checks and the archives, packed into a new output folder.
void buildArchives(Run& run) {
    VX_FRAME();
    run.versionDoc = Publisher::read(File::joinPath(run.folder, VX_STR("version.json")));
    run.version = run.versionDoc->getString(VX_STR("version"));
    Publisher::segment(run.version);
    if (run.versionDoc->has(VX_STR("resources"))) run.resources = run.versionDoc->getJsonArray(VX_STR("resources"));
    if (run.resources->isEmpty()) VX_FAIL("version.json must declare resources with platform, name and source");
    auto namePlatforms = Vx::make<Publisher::Headers>();
    auto platformNames = Vx::make<Publisher::Headers>();
    for (int32_t i = 0; i < run.resources->size(); i++) {
        Ref<JsonObject> resource = run.resources->getJsonObject(i);
        StringRef platform = resource->getString(VX_STR("platform"));
        Publisher::segment(platform);
        StringRef name = resource->getString(VX_STR("name"));
        Publisher::segment(name);
        StringRef source = resource->getString(VX_STR("source"));
        if (!is(source, "registry") && !is(source, "url") && !is(source, "aminet"))
            VX_FAIL("Unknown resource source");
        if (is(source, "registry")) {
            if (namePlatforms->containsKey(name) || platformNames->containsKey(platform))
                VX_FAIL("Use one layout archive per platform, with distinct archive names");
            namePlatforms->set(name, platform);
            platformNames->set(platform, name);
        }
    }
    for (const StringRef& key : run.versionDoc->keys()) {
        if (is(key, "resources") || is(key, "localName") || is(key, "name") || is(key, "description")) continue;
        run.manifest->putValue(key, run.versionDoc->getValue(key));
    }
    // The marker only reserves a unique name; it goes when this function returns.
    Ref<File> marker = File::createTempFile(Vx::make<File>(run.folder), VX_STR(".registry-build-"), String::empty());
    run.outDir = marker->toString() + "-files";
    if (!File::createDirectory(run.outDir)) VX_FAIL("Cannot create output directory");
    for (int32_t i = 0; i < run.resources->size(); i++) {
        Ref<JsonObject> resource = run.resources->getJsonObject(i);
        run.archives->add(is(resource->getString(VX_STR("source")), "registry")
                              ? Publisher::pack(run.folder, resource, run.manifest, run.outDir)
                              : String::empty());
    }
}

// Where credentials may go, the IDE's session, and a login where no token is given (login
// itself always logs in); then the headers of every registry request.
void settleCredentials(Run& run) {
    VX_FRAME();
    Program::requireAddress(run.baseUrl);
    if (!Publisher::transportAllowed(run.baseUrl)) {
        Vx::Web::Client::UrlParser::Parts parts;
        if (!Vx::Web::Client::UrlParser::read(run.baseUrl, parts) && (parts.http || parts.https))
            VX_FAIL(VX_STR("The registry address cannot be used: ") + String::fromUtf8(parts.refusal));
        VX_FAIL("Credentials require HTTPS (HTTP is allowed only for local testing)");
    }
    bool login = is(run.command, "login");
    if (!run.accountFile->isEmpty()) {
        StringRef registry = Program::defaultBaseUrl();
        Program::requireAddress(registry);
        if (!run.baseUrl->equals(registry.get()) || login)
            VX_FAIL(VX_STR("Dovra sessions can only publish to ") + registry);
        run.token = Publisher::sessionToken(run.accountFile);
    }
    // The token is login's whole output, for a script to keep; a terminal would show it to
    // anyone looking and keep it in its scrollback.
    if (login && isatty(STDOUT_FILENO))
        VX_FAIL("login does not show the access token on a terminal; send its output to a file or a variable");
    if (login || run.token->isEmpty()) {
        if (run.username->isEmpty() || run.password->isEmpty())
            VX_FAIL("Supply --token or --username and --password (or OSTREL_ACCESS_TOKEN / OSTREL_USERNAME / "
                    "OSTREL_PASSWORD)");
        auto body = Vx::make<JsonObject>();
        body->putString(VX_STR("username"), run.username);
        body->putString(VX_STR("password"), run.password);
        auto response = run.web->postWithHeaders(run.baseUrl + "/users/login", body->toJsonString(),
                                                 Publisher::headers(String::empty(), VX_STR("application/json")));
        run.token = Publisher::opt(Publisher::parse(Publisher::check(response, VX_STR("Login"))), VX_STR("accessToken"));
        if (run.token->isEmpty()) VX_FAIL("Login returned no access token");
    }
    run.registryHeaders = Publisher::headers(run.token, VX_STR("application/json"));
}

// The extension record.
void createExtension(Run& run) {
    VX_FRAME();
    Publisher::check(run.web->postWithHeaders(run.baseUrl + "/extensions", run.createBody->toJsonString(),
                                              run.registryHeaders),
                     VX_STR("Create extension"));
}

// The version and its archives.
void uploadVersion(Run& run) {
    VX_FRAME();
    // The identifiers are safe already; encoding them keeps the one rule for every path.
    using RiDir::Modules::Extensions::RegistryAddress;
    StringRef versions = run.baseUrl + "/extensions/" + RegistryAddress::segment(run.id) + "/v";
    Publisher::check(run.web->postWithHeaders(versions, run.versionDoc->toJsonString(), run.registryHeaders),
                     VX_STR("Create version"));
    Ref<Publisher::Headers> uploadHeaders = Publisher::headers(run.token, VX_STR("application/octet-stream"));
    for (int32_t i = 0; i < run.resources->size(); i++) {
        Ref<JsonObject> resource = run.resources->getJsonObject(i);
        if (!is(resource->getString(VX_STR("source")), "registry")) continue;
        auto stream = Vx::make<Vx::IO::FileStream>(Vx::make<File>(run.archives->get(i)), Vx::IO::FileAccess::READ);
        Ref<Vx::Lang::Array<uint8_t>> bytes = stream->readAll();
        stream->close();
        StringRef name = resource->getString(VX_STR("name"));
        StringRef address = versions + "/" + RegistryAddress::segment(run.version) + "/" +
                            RegistryAddress::segment(resource->getString(VX_STR("platform"))) + "/r/" +
                            RegistryAddress::segment(name);
        Publisher::check(run.web->putBytesWithHeaders(address, bytes, uploadHeaders),
                         VX_STR("Upload ") + name + " (version exists; rerun to retry)");
    }
}

// The answer of a command that reached the registry.
StringRef completed(const Run& run) {
    if (!run.json)
        return VX_STR("Completed ") + run.command + " for " + run.id + " " + run.version +
               ". Registry approval is separate.";
    auto document = Vx::make<JsonObject>();
    document->putString(VX_STR("extension"), run.id);
    document->putString(VX_STR("version"), run.version);
    document->putString(VX_STR("output"), run.outDir);
    return document->toJsonString();
}

StringRef login(Run& run) {
    settleCredentials(run);
    if (!run.json) return run.token;
    auto document = Vx::make<JsonObject>();
    document->putString(VX_STR("accessToken"), run.token);
    return document->toJsonString();
}

StringRef create(Run& run) {
    readManifest(run);
    settleCredentials(run);
    createExtension(run);
    return completed(run);
}

// Packs the archives and ends there, without credentials or requests.
StringRef build(Run& run) {
    readManifest(run);
    buildArchives(run);
    if (!run.json) return VX_STR("Built archives in ") + run.outDir;
    auto document = Vx::make<JsonObject>();
    document->putString(VX_STR("output"), run.outDir);
    return document->toJsonString();
}

// A new version of an extension whose record exists, or, with `Record::New`, of a new one.
enum class Record { Existing, New };
StringRef release(Run& run, Record record) {
    readManifest(run);
    buildArchives(run);
    settleCredentials(run);
    if (record == Record::New) createExtension(run);
    uploadVersion(run);
    return completed(run);
}

StringRef createVersion(Run& run) { return release(run, Record::Existing); }

StringRef publish(Run& run) { return release(run, Record::New); }

struct Command {
    std::string_view name;
    StringRef (*run)(Run&);
};

constexpr Command commands[] = {
    {"login", login},
    {"create", create},
    {"build", build},
    {"create-version", createVersion},
    {"publish", publish},
};

}  // namespace

StringRef Publisher::execute(const StringRef& baseUrl, const Ref<Words>& args, bool json) {
    VX_FRAME();
    Run run;
    run.baseUrl = baseUrl;
    run.json = json;
    run.command = args->get(0);
    run.web->timeoutSeconds = 120;
    for (const Command& command : commands) {
        if (!is(run.command, command.name)) continue;
        readArguments(run, args);
        return command.run(run);
    }
    VX_FAIL(VX_STR("unknown command: ") + run.command);
}

}  // namespace Extshelf
