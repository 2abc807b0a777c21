// Extshelf::Program: the registry's command-line client, its entry and its browsing commands.
//
// A run reads the options, then prints the usage text, runs the interactive console or runs
// exactly one command. Every command answers with one text (one compact JSON document under
// "--json"), which main prints with a line end; a command reports failure only by raising,
// and the runner turns the message into "Error: " and the message (or the JSON error
// document) and ends the process with status 1.
//
// The operations are spread over files by command: ProgramDispatch.cpp (options, table,
// client), ProgramListing.cpp (list and the shared text helpers), ProgramRelease.cpp
// (versions, info), ProgramDownload.cpp (download) and ProgramConsole.cpp (the console).
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/json/JsonArray.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/registry/RegistryClient.h"

namespace Extshelf {

class Program : public Vx::Lang::Object {
    VX_OBJECT(Program, "Extshelf.Program", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Words = Vx::Collections::List<StringRef>;
    using Listing = Vx::Collections::List<Vx::Ref<RiDir::Modules::Extensions::Extension>>;
    using Client = RiDir::Modules::Extensions::RegistryClient;
    using Bytes = Vx::Lang::Array<uint8_t>;

    // The process arguments after the program name. Returns the exit status: 0, or 1 after a
    // failed command.
    static int main(const Vx::Ref<Vx::Lang::Array<StringRef>>& args);
    static void printUsage();
    static Vx::Ref<Client> makeClient();
    static StringRef trimTrailingSlash(const StringRef& text);
    static StringRef execRequest(const Vx::Ref<Client>& client, const Vx::Ref<Words>& rest, bool json);
    static StringRef execRequestInner(const Vx::Ref<Client>& client, const Vx::Ref<Words>& rest, bool json);
    static StringRef jsonError(const StringRef& message);

    // The registry address a run uses when neither "--url" nor OSTREL_REGISTRY_URL names one:
    // `registryBaseUrl` of config/settings.json in the folder the program lives in (the IDE's
    // start-up folder), without trailing slashes; empty when none is set.
    static StringRef defaultBaseUrl();
    // Raises the one "no registry address" message when the client has no address.
    static void requireAddress(const StringRef& baseUrl);

    static StringRef doList(const Vx::Ref<Client>& client, bool json);
    static StringRef doVersions(const Vx::Ref<Client>& client, const StringRef& id, int32_t page, bool json);
    static StringRef doInfo(const Vx::Ref<Client>& client, const StringRef& id, const StringRef& version, bool json);
    static StringRef doDownload(const Vx::Ref<Client>& client, const StringRef& id, const StringRef& version,
                                const StringRef& platform, const StringRef& name, const StringRef& dest,
                                bool json);
    static StringRef destPathFor(const StringRef& dest, const StringRef& name);
    // Writes the bytes to a new file beside `path` and renames it over `path`, so a failed
    // write (a full disk) leaves no partial file and no old one destroyed.
    static void writeBytesTo(const StringRef& path, const Bytes& bytes);
    // Writes the bytes as a new file at `path` or, where something has that name (a link
    // too), at the first free name beside it ("notes (1).txt"); answers the path written.
    // Nothing that was there is replaced.
    static StringRef saveUnderFreeName(const StringRef& path, const Bytes& bytes);

    static void runConsole();
    static void printMenu();
    static void consoleCommand(const Vx::Ref<Client>& client, const StringRef& line);
    static StringRef consoleCommandInner(const Vx::Ref<Client>& client, const StringRef& line);
    static Vx::Ref<Words> tokenize(const StringRef& line);
    static StringRef idFromToken(const StringRef& token);

    static StringRef padLeft(const StringRef& text, int32_t width);
    static StringRef padRight(const StringRef& text, int32_t width);
    static Vx::Ref<Vx::Json::JsonArray> stringsToJson(const Vx::Ref<Words>& items);
    static StringRef joinList(const Vx::Ref<Words>& items, const StringRef& separator);
    static StringRef joinPathList(const Vx::Ref<Words>& items);
    static StringRef humanSize(int32_t bytes);
    static bool isAllDigits(const StringRef& text);
    // Text as it may reach a terminal: control characters other than line feed and tab (C0,
    // DEL and C1, which the registry's text could use to drive the terminal or write over a
    // line) become U+FFFD.
    static StringRef printable(const StringRef& text);

    // The extensions of the most recent listing; null until one succeeded.
    static inline Vx::Ref<Listing> lastListing;
    // The value given to "--url".
    static inline StringRef registryUrl = Vx::Lang::String::empty();
    static inline bool commandFailed = false;
};

}  // namespace Extshelf
