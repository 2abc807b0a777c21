/*
 * Answers yes-or-no questions about one resource and builds its registry address. The constructor
 * sets every text field to the empty string, but the fields are public and may become null later,
 * so the tests allow for that.
 */
#include "ide/extensions/ExtensionResource.h"

#include "ide/extensions/registry/RegistryAddress.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

namespace {
// The match is exact and case-sensitive, and a null field matches nothing.
bool is(const Ref<String>& field, const char* value) { return field && field->view() == value; }
}  // namespace

ExtensionResource::ExtensionResource()
    : source(String::empty()),
      name(String::empty()),
      platform(String::empty()),
      folder(String::empty()),
      format(String::empty()),
      remoteIdentifier(String::empty()),
      url(String::empty()),
      sha256(String::empty()) {}

bool ExtensionResource::isRegistry() const { return is(source, "registry"); }
bool ExtensionResource::isAminet() const { return is(source, "aminet"); }
bool ExtensionResource::isUrl() const { return is(source, "url"); }
bool ExtensionResource::isRaw() const { return is(format, "raw"); }

bool ExtensionResource::appliesToPlatform(const Ref<String>& wanted) const {
    // A resource without a platform fits even a null `wanted`; one that names a platform does not.
    if (String::isNullOrEmpty(platform)) return true;
    return wanted && platform->equals(wanted.get());
}

Ref<String> ExtensionResource::registryUrl(const Ref<String>& baseUrl, const Ref<String>& extensionId,
                                           const Ref<String>& version) const {
    VX_FRAME();
    // Base "B", id "a/b", version "1.0", platform "p" and name "n" give
    // "B/extensions/a%2Fb/v/1.0/p/r/n". An empty platform keeps its place as an empty segment:
    // "/v/1.0//r/n".
    return String::concat({(baseUrl ? baseUrl : String::empty()).get(), VX_STR("/extensions/").get(),
                           RegistryAddress::segment(extensionId).get(), VX_STR("/v/").get(),
                           RegistryAddress::segment(version).get(), VX_STR("/").get(),
                           RegistryAddress::segment(platform).get(), VX_STR("/r/").get(),
                           RegistryAddress::segment(name).get()});
}

}  // namespace RiDir::Modules::Extensions
