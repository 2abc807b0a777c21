// RiDir::RegistryAuth: the IDE's client of the registry service's account interface, the
// REST paths below "/users/": sign-up, verification of the e-mailed code, log-in, the profile,
// renewal with the refresh token and the remote end of a session.
//
// Every operation blocks until the reply is in and keeps no state, so it runs on a worker
// (the Account dialog's on the IO worker, renewal's on the registry worker). Each failure is an
// exception whose message the Account dialog shows as it is; the renewal tells a rejected
// refresh from an unreachable registry by the markers "[refresh-rejected]" and
// "[refresh-unavailable]".
//
// The address is the setting registryBaseUrl. These requests carry a password, a code or a
// token, so they go only over https, or plain http to this computer (a loopback address);
// every one is time-limited as a whole, so a silent server costs at most its limit.
#pragma once

#include <cstdint>

#include "foundation/json/JsonObject.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/web/HttpResponse.h"
#include "ide/account/RegistryAccount.h"

namespace RiDir {

class RegistryAuth : public Vx::Lang::Object {
    VX_OBJECT(RegistryAuth, "RiDir.RegistryAuth", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Response = Vx::Ref<Vx::Web::Client::HttpResponse>;

    static Vx::Ref<RegistryAccount> login(const StringRef& username, const StringRef& password);
    // Answers how many seconds the e-mailed code stays valid.
    static int32_t signup(const StringRef& username, const StringRef& email, const StringRef& password,
                          const StringRef& displayName);
    static Vx::Ref<RegistryAccount> verify(const StringRef& username, const StringRef& code);
    static void resendCode(const StringRef& username);
    // The replacement account, which always carries a new refresh token.
    static Vx::Ref<RegistryAccount> refresh(const StringRef& refreshToken);
    static void logout(const StringRef& refreshToken);
    // Fills the account's profile from "/users/me"; saves nothing.
    static void fillProfile(const Vx::Ref<RegistryAccount>& account);
    static StringRef userAgent();

    // The registry address from the settings, trimmed and without a trailing "/"; raises
    // noAddressText when none is set.
    static StringRef baseUrl();
    // The host part of the address, "" when none is set.
    static StringRef hostName();
    // Raises unless the address is https, or http to a loopback host.
    static void requireSafeAddress(const StringRef& url);

    static Vx::Ref<RegistryAccount> accountFromTokenReply(const StringRef& fallbackUsername, const StringRef& body);
    static StringRef optString(const Vx::Ref<Vx::Json::JsonObject>& object, const StringRef& key);
    static bool bodySays(const StringRef& body, const StringRef& key, const StringRef& value);
    static StringRef errorText(const StringRef& body, const StringRef& fallback);

    static inline StringRef verifyPrefix = VX_STR("[verify] ");
    static inline StringRef noAddressText = VX_STR("No registry address is set (Settings, Downloads: Extension registry address).");
    static inline StringRef unusableAddressText = VX_STR("The registry address cannot be used: ");
    static inline StringRef unsafeAddressText =
        VX_STR("The registry address must begin with https:// (plain http:// only to this computer), so that "
               "passwords and tokens never travel in the clear.");
    // Whole-request limits, in seconds.
    static inline int32_t loginTimeoutSeconds = 60;
    static inline int32_t requestTimeoutSeconds = 20;

private:
    static Response postJson(const StringRef& path, const Vx::Ref<Vx::Json::JsonObject>& body,
                             int32_t timeoutSeconds = requestTimeoutSeconds);
};

}  // namespace RiDir
