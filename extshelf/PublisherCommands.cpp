// The authoring commands: arguments, the extension folder's documents and checks, the build
// output folder, the credentials and the registry requests, in that order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "extshelf/Program.h"
#include "extshelf/Publisher.h"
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
    if (baseUrl->startsWith(VX_STR("https://"))) return true;
    if (!baseUrl->startsWith(VX_STR("http://"))) return false;
    // Plain http only to this computer, at an explicit port: local testing.
    Vx::Web::Client::UrlParser parser;
    StringRef host = parser.extractHost(baseUrl);
    std::string_view rest = baseUrl->view().substr(7);
    return Vx::Web::Client::UrlParser::isLoopbackHost(host) && rest.size() > host->view().size() &&
           rest[host->view().size()] == ':';
}

StringRef Publisher::sessionToken(const StringRef& accountFile) {
    VX_FRAME();
    // The checks look at the file that was opened, so it cannot be swapped between them; a
    // named pipe in its place opens without waiting and is refused as no regular file.
    int fd = ::open(accountFile->cString(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        int reason = errno;
        VX_FAIL(String::fromUtf8("Failed to open file '" + accountFile->toStdString() + "' (mode rb): " +
                                 std::strerror(reason)));
    }
    struct stat st;
    bool owned = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0777) == 0600;
    StringRef text = owned ? readDescriptor(fd) : nullptr;
    ::close(fd);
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

StringRef Publisher::execute(const StringRef& baseUrl, const Ref<Words>& args, bool json) {
    VX_FRAME();
    StringRef command = args->get(0);
    StringRef token = env(VX_STR("OSTREL_ACCESS_TOKEN"));
    StringRef username = env(VX_STR("OSTREL_USERNAME"));
    StringRef password = env(VX_STR("OSTREL_PASSWORD"));
    StringRef accountFile = String::empty();
    StringRef folder = VX_STR(".");
    bool folderGiven = false;
    auto web = Vx::make<Vx::Web::Client::WebClient>();
    web->timeoutSeconds = 120;

    // Step 1: the arguments.
    for (int32_t i = 1; i < args->getSize(); i++) {
        StringRef arg = args->get(i);
        StringRef* target = is(arg, "--token")          ? &token
                            : is(arg, "--username")     ? &username
                            : is(arg, "--password")     ? &password
                            : is(arg, "--account-file") ? &accountFile
                                                        : nullptr;
        if (target) {
            if (i + 1 >= args->getSize()) VX_FAIL(VX_STR("Missing value for ") + arg);
            *target = args->get(++i);
        } else if (arg->startsWith(VX_STR("--")) || folderGiven || is(command, "login")) {
            VX_FAIL(VX_STR("Unexpected argument: ") + arg);
        } else {
            folder = arg;
            folderGiven = true;
        }
    }

    StringRef id = String::empty();
    StringRef version = String::empty();
    StringRef outDir = String::empty();
    auto createBody = Vx::make<JsonObject>();
    auto manifest = Vx::make<JsonObject>();
    auto versionDoc = Vx::make<JsonObject>();
    auto resources = Vx::make<JsonArray>();
    auto archives = Vx::make<Words>();

    // Step 2: the extension's manifest.
    if (!is(command, "login")) {
        folder = Vx::Lang::Process::canonicalPath(folder);
        manifest = read(File::joinPath(folder, VX_STR("extension.json")));
        id = manifest->getString(VX_STR("localName"));
        segment(id);
        createBody->putString(VX_STR("localName"), id);
        createBody->putString(VX_STR("name"), manifest->getString(VX_STR("name")));
        createBody->putString(VX_STR("description"), opt(manifest, VX_STR("description")));
    }

    // Step 3: the version document, its checks and the archives.
    if (is(command, "build") || is(command, "create-version") || is(command, "publish")) {
        versionDoc = read(File::joinPath(folder, VX_STR("version.json")));
        version = versionDoc->getString(VX_STR("version"));
        segment(version);
        if (versionDoc->has(VX_STR("resources"))) resources = versionDoc->getJsonArray(VX_STR("resources"));
        if (resources->isEmpty()) VX_FAIL("version.json must declare resources with platform, name and source");
        auto namePlatforms = Vx::make<Headers>();
        auto platformNames = Vx::make<Headers>();
        for (int32_t i = 0; i < resources->size(); i++) {
            Ref<JsonObject> resource = resources->getJsonObject(i);
            StringRef platform = resource->getString(VX_STR("platform"));
            segment(platform);
            StringRef name = resource->getString(VX_STR("name"));
            segment(name);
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
        for (const StringRef& key : versionDoc->keys()) {
            if (is(key, "resources") || is(key, "localName") || is(key, "name") || is(key, "description")) continue;
            manifest->putValue(key, versionDoc->getValue(key));
        }
        {
            // The marker only reserves a unique name; it goes when this block ends.
            Ref<File> marker = File::createTempFile(Vx::make<File>(folder), VX_STR(".registry-build-"), String::empty());
            outDir = marker->toString() + "-files";
            if (!File::createDirectory(outDir)) VX_FAIL("Cannot create output directory");
            for (int32_t i = 0; i < resources->size(); i++) {
                Ref<JsonObject> resource = resources->getJsonObject(i);
                archives->add(is(resource->getString(VX_STR("source")), "registry")
                                  ? pack(folder, resource, manifest, outDir)
                                  : String::empty());
            }
        }
    }

    // Step 4: build ends here, without credentials or requests.
    if (is(command, "build")) {
        if (!json) return VX_STR("Built archives in ") + outDir;
        auto document = Vx::make<JsonObject>();
        document->putString(VX_STR("output"), outDir);
        return document->toJsonString();
    }

    // Step 5: where credentials may go.
    Program::requireAddress(baseUrl);
    if (!transportAllowed(baseUrl)) VX_FAIL("Credentials require HTTPS (HTTP is allowed only for local testing)");

    // Step 6: the IDE's session.
    if (!accountFile->isEmpty()) {
        StringRef registry = Program::defaultBaseUrl();
        Program::requireAddress(registry);
        if (!baseUrl->equals(registry.get()) || is(command, "login"))
            VX_FAIL(VX_STR("Dovra sessions can only publish to ") + registry);
        token = sessionToken(accountFile);
    }

    // Step 7: login. The token is login's whole output, for a script to keep; a terminal would
    // show it to anyone looking and keep it in its scrollback.
    if (is(command, "login") && isatty(STDOUT_FILENO))
        VX_FAIL("login does not show the access token on a terminal; send its output to a file or a variable");
    if (is(command, "login") || token->isEmpty()) {
        if (username->isEmpty() || password->isEmpty())
            VX_FAIL("Supply --token or --username and --password (or OSTREL_ACCESS_TOKEN / OSTREL_USERNAME / "
                    "OSTREL_PASSWORD)");
        auto body = Vx::make<JsonObject>();
        body->putString(VX_STR("username"), username);
        body->putString(VX_STR("password"), password);
        auto response = web->postWithHeaders(baseUrl + "/users/login", body->toJsonString(),
                                             headers(String::empty(), VX_STR("application/json")));
        token = opt(parse(check(response, VX_STR("Login"))), VX_STR("accessToken"));
        if (token->isEmpty()) VX_FAIL("Login returned no access token");
        if (is(command, "login")) {
            if (!json) return token;
            auto document = Vx::make<JsonObject>();
            document->putString(VX_STR("accessToken"), token);
            return document->toJsonString();
        }
    }

    // Step 8: the headers of every registry request.
    Ref<Headers> registryHeaders = headers(token, VX_STR("application/json"));

    // Step 9: the extension record.
    if (is(command, "create") || is(command, "publish"))
        check(web->postWithHeaders(baseUrl + "/extensions", createBody->toJsonString(), registryHeaders),
              VX_STR("Create extension"));

    // Step 10: the version and its archives.
    if (is(command, "create-version") || is(command, "publish")) {
        // The identifiers are safe already; encoding them keeps the one rule for every path.
        using RiDir::Modules::Extensions::RegistryAddress;
        StringRef versions = baseUrl + "/extensions/" + RegistryAddress::segment(id) + "/v";
        check(web->postWithHeaders(versions, versionDoc->toJsonString(), registryHeaders), VX_STR("Create version"));
        Ref<Headers> uploadHeaders = headers(token, VX_STR("application/octet-stream"));
        for (int32_t i = 0; i < resources->size(); i++) {
            Ref<JsonObject> resource = resources->getJsonObject(i);
            if (!is(resource->getString(VX_STR("source")), "registry")) continue;
            auto stream = Vx::make<Vx::IO::FileStream>(Vx::make<File>(archives->get(i)), Vx::IO::FileAccess::READ);
            Ref<Vx::Lang::Array<uint8_t>> bytes = stream->readAll();
            stream->close();
            StringRef name = resource->getString(VX_STR("name"));
            StringRef address = versions + "/" + RegistryAddress::segment(version) + "/" +
                                RegistryAddress::segment(resource->getString(VX_STR("platform"))) + "/r/" +
                                RegistryAddress::segment(name);
            check(web->putBytesWithHeaders(address, bytes, uploadHeaders),
                  VX_STR("Upload ") + name + " (version exists; rerun to retry)");
        }
    }

    // Step 11: the completed result.
    if (!json) return VX_STR("Completed ") + command + " for " + id + " " + version + ". Registry approval is separate.";
    auto document = Vx::make<JsonObject>();
    document->putString(VX_STR("extension"), id);
    document->putString(VX_STR("version"), version);
    document->putString(VX_STR("output"), outDir);
    return document->toJsonString();
}

}  // namespace Extshelf
