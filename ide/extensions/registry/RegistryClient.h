// RiDir::Modules::Extensions::RegistryClient: the read-only client of a registry's extension
// paths below "/extensions": the listing, one entry, pages of versions, one version's details
// and one resource's bytes. Every request is a plain GET; an HTTP status outside 200 to 299
// raises "<what> failed: HTTP <code> <text>", and transport failures pass through as the web
// client raises them. Ids, versions, platforms and names go into the path as encoded
// segments (RegistryAddress). One instance belongs to one thread.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "foundation/web/HttpResponse.h"
#include "foundation/web/WebClient.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionVersionPage.h"

namespace RiDir::Modules::Extensions {

class RegistryClient : public Vx::Lang::Object {
    VX_OBJECT(RegistryClient, "RiDir.Modules.Extensions.RegistryClient", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using EntryList = Vx::Collections::List<Vx::Ref<Extension>>;

    static constexpr int32_t receiveTimeoutSeconds = 60;
    // The most a reply may hold: a listing (also a page of versions) and one entry (also one
    // version's details). Past it the request fails with "Response body larger than N bytes".
    static constexpr int64_t maxListingBytes = 16LL << 20;
    static constexpr int64_t maxEntryBytes = 1LL << 20;

    // The base address starts empty: the registry is the user's setting, which the creator
    // puts into `baseUrl`.
    RegistryClient();

    // The instance's web client, made on first use.
    const Vx::Ref<Vx::Web::Client::WebClient>& client();

    Vx::Ref<EntryList> listExtensions();
    Vx::Ref<Extension> getExtension(const StringRef& id);
    // Page numbers below 1 ask for page 1.
    Vx::Ref<ExtensionVersionPage> listVersions(const StringRef& id, int32_t page);
    // Fills the record with that version's details and answers it.
    Vx::Ref<Extension> applyVersion(const Vx::Ref<Extension>& extension, const StringRef& version);
    // The entry of `id` with the details of `version`, or of its latest version when
    // `version` is null or empty.
    Vx::Ref<Extension> getVersion(const StringRef& id, const StringRef& version);
    Vx::Ref<Vx::Lang::Array<uint8_t>> downloadResource(const StringRef& id, const StringRef& version,
                                                       const StringRef& platform, const StringRef& name);

    // Returns for a status of 200 to 299; otherwise raises "<what> failed: HTTP <code> <text>".
    static void requireOk(const Vx::Ref<Vx::Web::Client::HttpResponse>& response, const StringRef& what);

    // Scheme and host (and any path prefix) without a trailing "/".
    StringRef baseUrl;
    Vx::Ref<Vx::Web::Client::WebClient> http;

private:
    Vx::Ref<Vx::Web::Client::HttpResponse> fetch(const StringRef& path, const StringRef& what, int64_t maxBytes);
};

}  // namespace RiDir::Modules::Extensions
