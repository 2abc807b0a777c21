// Extshelf::Publisher: the authoring commands (login, create, build, create-version, publish).
//
// A run is a straight sequence: read the arguments, read and check the extension folder's
// "extension.json" and "version.json", pack each platform's layout archive into a new output
// folder inside the extension folder, settle the credentials, send the registry requests one
// after the other and answer with one line or one JSON document. The first failure raises and
// ends the run; nothing done before it is undone.
//
// Credentials travel only over "https://" or plain HTTP to a loopback host with an explicit
// port. An identifier from the extension folder becomes a request path segment or a file name
// only after `segment` has accepted it. The IDE's account file is read only when it belongs
// to the user and nobody else may read it.
//
// Inputs and requests are in Publisher.cpp, packing in PublisherPacking.cpp and the commands
// in PublisherCommands.cpp.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/io/File.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/web/HttpResponse.h"

namespace Extshelf {

class Publisher : public Vx::Lang::Object {
    VX_OBJECT(Publisher, "Extshelf.Publisher", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Words = Vx::Collections::List<StringRef>;
    using Headers = Vx::Collections::HashMap<StringRef, StringRef>;

    // --- Inputs and requests --------------------------------------------------------------
    // The variable's value; empty when it is not set.
    static StringRef env(const StringRef& name);
    // The top-level object of a JSON text; raises the parser's message, or "JsonValue is not
    // an object".
    static Vx::Ref<Vx::Json::JsonObject> parse(const StringRef& text);
    static Vx::Ref<Vx::Json::JsonObject> read(const StringRef& path);
    // The key's string value; empty when the key is absent; raises for another kind.
    static StringRef opt(const Vx::Ref<Vx::Json::JsonObject>& object, const StringRef& key);
    // Returns only when the identifier is a safe identifier: not empty, not "." or "..", and
    // made of ASCII letters, digits, "-", "_", "." and "+" alone.
    static void segment(const StringRef& identifier);
    static Vx::Ref<Headers> headers(const StringRef& token, const StringRef& contentType);
    // The body as text when the status is 200 to 299; else raises what + " failed: HTTP " +
    // the status.
    static StringRef check(const Vx::Ref<Vx::Web::Client::HttpResponse>& response, const StringRef& what);
    // The text as one shell argument of the running platform.
    static StringRef quote(const StringRef& text);
    static StringRef quoteFor(const StringRef& text, const StringRef& platform);

    // --- Packing ---------------------------------------------------------------------------
    // Stages shared/ and platforms/<platform> of root with the manifest into
    // outDir/stage-<platform> and packs them into outDir/<name>; returns the archive's path.
    static StringRef pack(const StringRef& root, const Vx::Ref<Vx::Json::JsonObject>& resource,
                          const Vx::Ref<Vx::Json::JsonObject>& manifest, const StringRef& outDir);
    static void copyTree(const Vx::Ref<Vx::IO::File>& source, const StringRef& destination);
    // The shell command that packs the staging folder into the archive.
    static StringRef archiveCommand(const StringRef& format, const StringRef& archive, const StringRef& stage);

    // --- Commands --------------------------------------------------------------------------
    // Runs the command named by args[0] against the base address and returns its output.
    static StringRef execute(const StringRef& baseUrl, const Vx::Ref<Words>& args, bool json);
    // The account file's access token, when the file is the user's own and private, its
    // session has not ended and it is signed in; raises otherwise.
    static StringRef sessionToken(const StringRef& accountFile);
    // Whether credentials may be sent to the base address.
    static bool transportAllowed(const StringRef& baseUrl);
};

}  // namespace Extshelf
