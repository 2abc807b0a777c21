/*
 * Asks a registry for listings, entries, versions and resource bytes. Text requests go through
 * fetch(), which builds the address, sets the size limit and checks the status, and
 * ExtensionCatalog parses the reply. downloadResource() makes its own request, because it needs an
 * address check, another limit and raw bytes. The requests share one web client whose limit is
 * changed before each of them, so they must not overlap.
 */
#include "ide/extensions/registry/RegistryClient.h"

#include "foundation/lang/Exception.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/registry/RegistryAddress.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Web::Client::HttpResponse;
using Vx::Web::Client::WebClient;

namespace {
Ref<String> seg(const Ref<String>& text) { return RegistryAddress::segment(text); }
}  // namespace

RegistryClient::RegistryClient() : baseUrl(String::empty()) {}

const Ref<WebClient>& RegistryClient::client() {
    // `http` is public: a client put there beforehand is used as it is and keeps its own timeout.
    if (!http) {
        http = Vx::make<WebClient>();
        http->timeoutSeconds = receiveTimeoutSeconds;
    }
    return http;
}

void RegistryClient::requireOk(const Ref<HttpResponse>& response, const Ref<String>& what) {
    VX_FRAME();
    // No response counts as status 0, which is outside the accepted range, so a listing then
    // raises "list failed: HTTP 0 No Response".
    int32_t code = response ? response->getStatusCode() : 0;
    if (code >= 200 && code <= 299) return;
    Ref<String> text = response ? ExtensionCatalog::safeString(response->getStatusMessage()) : VX_STR("No Response");
    VX_FAIL(ExtensionCatalog::safeString(what) + " failed: HTTP " + String::fromUtf8(std::to_string(code)) + " " + text);
}

Ref<HttpResponse> RegistryClient::fetch(const Ref<String>& path, const Ref<String>& what, int64_t maxBytes) {
    VX_FRAME();
    Ref<String> url = ExtensionCatalog::safeString(baseUrl) + path;
    // The limit stays on the shared client after a request. Without this line, a listing fetched
    // after an entry would still be held to 1 MiB instead of 16 MiB.
    client()->maxBodyBytes = maxBytes;
    Ref<HttpResponse> response = client()->get(url);
    requireOk(response, what);
    return response;
}

Ref<RegistryClient::EntryList> RegistryClient::listExtensions() {
    VX_FRAME();
    Ref<HttpResponse> response = fetch(VX_STR("/extensions"), VX_STR("list"), maxListingBytes);
    return ExtensionCatalog::parseRegistryList(response->getBodyAsString(), baseUrl);
}

Ref<Extension> RegistryClient::getExtension(const Ref<String>& id) {
    VX_FRAME();
    // The path takes the encoded id and the error text the readable one.
    Ref<HttpResponse> response =
        fetch(VX_STR("/extensions/") + seg(id), VX_STR("extension ") + ExtensionCatalog::safeString(id), maxEntryBytes);
    Ref<Extension> ext = ExtensionCatalog::parseRegistryEntry(response->getBodyAsString(), baseUrl);
    // A successful status is not enough: a reply that yields no entry is reported as a missing
    // extension.
    if (!ext) VX_FAIL(VX_STR("no extension '") + ExtensionCatalog::safeString(id) + "' in the registry");
    // The entry decides the folder an install goes into: one that names another extension
    // would install over that one.
    if (!ExtensionCatalog::safeString(ext->localName)->equals(ExtensionCatalog::safeString(id).get()))
        VX_FAIL(VX_STR("the registry's entry for '") + ExtensionCatalog::safeString(id) + "' names another extension: '" +
                ExtensionCatalog::safeString(ext->localName) + "'");
    return ext;
}

Ref<ExtensionVersionPage> RegistryClient::listVersions(const Ref<String>& id, int32_t page) {
    VX_FRAME();
    // Pages 0 and -3 both become "?page=1". The id is encoded before the query is added, so a "?"
    // in it becomes "%3F" and cannot start the query early.
    Ref<String> path = VX_STR("/extensions/") + seg(id) + "/v?page=" + String::fromUtf8(std::to_string(page < 1 ? 1 : page));
    Ref<HttpResponse> response = fetch(path, VX_STR("versions of ") + ExtensionCatalog::safeString(id), maxListingBytes);
    return ExtensionCatalog::parseVersionPage(response->getBodyAsString());
}

Ref<Extension> RegistryClient::applyVersion(const Ref<Extension>& extension, const Ref<String>& version) {
    VX_FRAME();
    Ref<String> localName = extension ? ExtensionCatalog::safeString(extension->localName) : String::empty();
    Ref<String> path = VX_STR("/extensions/") + seg(localName) + "/v/" + seg(version);
    Ref<HttpResponse> response =
        fetch(path, VX_STR("version ") + ExtensionCatalog::safeString(version) + " of " + localName, maxEntryBytes);
    // The details go into the caller's own record, and the same object is returned, not a copy.
    if (!ExtensionCatalog::applyVersion(extension, response->getBodyAsString()))
        VX_FAIL(VX_STR("could not parse version ") + ExtensionCatalog::safeString(version) + " of " + localName);
    return extension;
}

Ref<Extension> RegistryClient::getVersion(const Ref<String>& id, const Ref<String>& version) {
    VX_FRAME();
    // Two requests: the entry comes first, because it proves that the id matches and supplies the
    // version to fall back on.
    Ref<Extension> ext = getExtension(id);
    // With a null `version` and an entry at "2.1", the details of "2.1" are fetched. If the entry
    // has no version either, the call raises before a second request is made.
    Ref<String> wanted = String::isNullOrEmpty(version) ? ext->version : version;
    if (String::isNullOrEmpty(wanted)) VX_FAIL(VX_STR("'") + ExtensionCatalog::safeString(id) + "' has no published version");
    return applyVersion(ext, wanted);
}

Ref<Vx::Lang::Array<uint8_t>> RegistryClient::downloadResource(const Ref<String>& id, const Ref<String>& version,
                                                               const Ref<String>& platform, const Ref<String>& name) {
    VX_FRAME();
    // A temporary record holding just the two fields that registryUrl() reads, platform and name;
    // the others stay empty.
    auto res = Vx::make<ExtensionResource>();
    res->platform = ExtensionCatalog::safeString(platform);
    res->name = ExtensionCatalog::safeString(name);
    // The resource's own address rule, so the client and the installer fetch the same path.
    Ref<String> url = res->registryUrl(baseUrl, id, version);
    // Comes before the request, so a refused address is never contacted.
    RegistryAddress::requireDownloadable(url);
    // Replaces the limit an earlier fetch() left behind; after getExtension() that would be 1 MiB.
    client()->maxBodyBytes = WebClient::defaultMaxBodyBytes;
    Ref<HttpResponse> response = client()->getBytes(url);
    requireOk(response, VX_STR("download ") + res->name);
    return response->getBodyAsBytes();
}

}  // namespace RiDir::Modules::Extensions
