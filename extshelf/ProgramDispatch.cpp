// The option loop, the command table, the registry client's address and the one failure
// report of every command.
#include <unistd.h>

#include <climits>
#include <string>

#include "extshelf/Program.h"
#include "extshelf/Publisher.h"
#include "foundation/io/File.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/process/Environment.h"

namespace Extshelf {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = Program::StringRef;

namespace {

bool is(const StringRef& text, std::string_view word) { return text->view() == word; }

// The folder the running program's file lies in; empty when the system does not say.
StringRef programFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return String::empty();
    // readlink writes no terminating NUL, so the text is built from the returned length.
    std::string text(path, static_cast<size_t>(n));
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? String::empty() : String::fromUtf8(text.substr(0, slash));
}

}  // namespace

// Takes --json and --url out of the arguments wherever they stand and leaves the other words in
// order in `rest`, whose first word picks the command. `--json info abc` and `info abc --json`
// therefore do the same.
int Program::main(const Ref<Vx::Lang::Array<StringRef>>& args) {
    VX_FRAME();
    auto rest = Vx::make<Words>();
    bool json = false;
    StringRef pendingUrl = String::empty();
    const uint32_t count = args->length();
    for (uint32_t i = 0; i < count; i++) {
        const StringRef& arg = args->get(i);
        bool hasNext = i + 1 < count;
        // These options stay in `rest` with their values, for Publisher::execute to read. The
        // value is copied without being looked at, so a password spelled "--json" does not switch
        // the output format.
        if ((is(arg, "--password") || is(arg, "--username") || is(arg, "--token") || is(arg, "--account-file")) &&
            hasNext) {
            rest->add(arg);
            rest->add(args->get(++i));
        } else if (is(arg, "--json")) {
            json = true;
        } else if (is(arg, "--url") && hasNext) {
            // The last --url wins. One without a value after it falls through to `rest` as an
            // ordinary word.
            pendingUrl = args->get(++i);
        } else {
            rest->add(arg);
        }
    }
    // Must be stored before runConsole or execRequest, since makeClient reads it in both paths.
    registryUrl = pendingUrl;

    if (rest->isEmpty()) {
        printUsage();
        return 0;
    }
    StringRef word = rest->get(0);
    if (is(word, "console")) {
        runConsole();
        return 0;
    }
    if (is(word, "help") || is(word, "--help") || is(word, "-h")) {
        printUsage();
        return 0;
    }
    // execRequest hands back a failure as output too, in the format asked for, so both outcomes
    // are printed here.
    StringRef output = execRequest(makeClient(), rest, json);
    // A document escapes its own control characters; text goes to a terminal as it is.
    (json ? output : printable(output))->println();
    // The exit status is how a script sees a failure. The console path above returns 0 whatever
    // its commands did.
    return commandFailed ? 1 : 0;
}

void Program::printUsage() {
    static const char* const lines[] = {
        "Authoring: login | create [folder] | build [folder] | create-version [folder] | publish [folder]",
        "  --token TOKEN or --username USER --password PASS; --url URL; --json",
        "  Environment: OSTREL_ACCESS_TOKEN, OSTREL_USERNAME, OSTREL_PASSWORD",
        "extshelf \u2014 browse the Ostrel extension registry",
        "",
        "  extshelf list",
        "  extshelf versions <id> [page]",
        "  extshelf info <id> [version]",
        "  extshelf download <id> <version> <platform> [name] [dest]",
        "  extshelf console",
        "",
        "  --json          one machine-readable document instead of text",
        "  --url <base>    registry to talk to (or set OSTREL_REGISTRY_URL)",
        "",
        "  `version` may be omitted in console mode to mean the latest release.",
        "  `dest` ending in / (or : on AmigaOS) is treated as a directory.",
    };
    for (const char* line : lines) String::fromUtf8(line)->println();
}

// Looks for config/settings.json beside the program's own file, not in the current folder, so the
// result does not depend on where the command is run.
StringRef Program::defaultBaseUrl() {
    StringRef folder = programFolder();
    if (folder->isEmpty()) return folder;
    StringRef path = Vx::IO::File::joinPath(folder, VX_STR("config/settings.json"));
    // As everywhere else, a missing or unreadable settings file leaves the default, no address.
    try {
        // The kind is tested before reading, so a missing file or a folder of that name simply
        // means no address.
        if (Vx::IO::File(path).getKind() != Vx::IO::File::Kind::RegularFile) return String::empty();
        Ref<Vx::Json::JsonObject> settings = Publisher::read(path);
        // A missing key, or a value that is no string, also counts as no address.
        if (!settings->isString(VX_STR("registryBaseUrl"))) return String::empty();
        return trimTrailingSlash(settings->getString(VX_STR("registryBaseUrl"))->trim());
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return String::empty();
    }
}

// Called by the listing, versions, info and download commands before their first request, and not
// by makeClient, so the console can open and show its menu with no address set.
void Program::requireAddress(const StringRef& baseUrl) {
    VX_FRAME();
    if (baseUrl->isEmpty())
        VX_FAIL("No registry address is set: give --url, set OSTREL_REGISTRY_URL, or set registryBaseUrl in "
                "config/settings.json");
}

// The address is taken from --url first, then OSTREL_REGISTRY_URL, then the settings file. It may
// still be empty on return; requireAddress reports that when a command needs it.
Ref<Program::Client> Program::makeClient() {
    VX_FRAME();
    auto client = Vx::make<Client>();
    client->baseUrl = defaultBaseUrl();
    if (!registryUrl->isEmpty()) {
        client->baseUrl = trimTrailingSlash(registryUrl);
        return client;
    }
    StringRef fromEnvironment = Vx::Lang::Environment::get(VX_STR("OSTREL_REGISTRY_URL"));
    if (fromEnvironment) {
        fromEnvironment = fromEnvironment->trim();
        // A variable holding only blanks is treated as unset, so the address from the settings
        // file stays.
        if (!fromEnvironment->isEmpty()) client->baseUrl = trimTrailingSlash(fromEnvironment);
    }
    return client;
}

// Removes every slash at the end, not just one: "base//" becomes "base", and "/" becomes empty.
// Text without one is returned as the same object.
StringRef Program::trimTrailingSlash(const StringRef& text) {
    std::string_view view = text->view();
    size_t end = view.size();
    while (end > 0 && view[end - 1] == '/') end--;
    return end == view.size() ? text : String::fromUtf8(view.substr(0, end));
}

// Catches what the command raises, records it in commandFailed for the exit status and returns the
// report as JSON or text.
StringRef Program::execRequest(const Ref<Client>& client, const Ref<Words>& rest, bool json) {
    try {
        return execRequestInner(client, rest, json);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        commandFailed = true;
        StringRef message = e.message() ? e.message() : e.exception()->toString();
        // Both the message and the exception's toString may be null, and the report needs a string
        // to work on.
        if (!message) message = String::empty();
        return json ? jsonError(message) : VX_STR("Error: ") + message;
    }
}

// Needs at least one word in `rest`, which main ensures. Ids are passed on as typed: row numbers
// belong to the console, so "3" here is an id. Too few words raise an exception instead of
// returning a usage text, which gives the JSON error and the exit status 1.
StringRef Program::execRequestInner(const Ref<Client>& client, const Ref<Words>& rest, bool json) {
    VX_FRAME();
    StringRef word = rest->get(0);
    int32_t size = rest->getSize();
    // The authoring commands get the base address instead of the client, and the whole word list,
    // because their options are still in it.
    if (is(word, "login") || is(word, "create") || is(word, "build") || is(word, "create-version") ||
        is(word, "publish"))
        return Publisher::execute(client->baseUrl, rest, json);
    if (is(word, "list")) return doList(client, json);
    if (is(word, "versions")) {
        if (size < 2) VX_FAIL("versions needs an extension id");
        int32_t page = size > 2 && isAllDigits(rest->get(2)) ? Vx::Lang::Int::parse(rest->get(2)) : 1;
        return doVersions(client, rest->get(1), page, json);
    }
    if (is(word, "info")) {
        if (size < 2) VX_FAIL("info needs an extension id");
        return doInfo(client, rest->get(1), size > 2 ? rest->get(2) : String::empty(), json);
    }
    if (is(word, "download")) {
        if (size < 4) VX_FAIL("download needs <id> <version> <platform> [name] [dest]");
        // The optional words go by position, so a destination needs a resource name before it:
        // `download abc 1.2 linux a.zip out/` has size 6 and fills both, while size 4 leaves both
        // empty.
        return doDownload(client, rest->get(1), rest->get(2), rest->get(3), size > 4 ? rest->get(4) : String::empty(),
                          size > 5 ? rest->get(5) : String::empty(), json);
    }
    VX_FAIL(VX_STR("unknown command: ") + word);
}

// Built through JsonObject so that quotes or line breaks in the message are escaped and the
// document stays valid.
StringRef Program::jsonError(const StringRef& message) {
    auto document = Vx::make<Vx::Json::JsonObject>();
    document->putBool(VX_STR("ok"), false);
    document->putString(VX_STR("error"), message);
    return document->toJsonString();
}

}  // namespace Extshelf
