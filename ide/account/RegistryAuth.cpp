/*
 * Each account operation here is one blocking HTTP request whose status code becomes either a
 * result or an exception with a readable message. Requests with a JSON body go through postJson,
 * and the one GET, in fillProfile, builds its own headers; both get their address from endpoint,
 * so the check of the address comes before any client exists. Successful replies to login, verify
 * and refresh end in accountFromTokenReply, which builds a new account that the caller still has
 * to save or install. The address is read from the settings again for each request, so a changed
 * setting applies to the next one.
 */
#include "ide/account/RegistryAuth.h"

#include <string>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/util/TextParser.h"
#include "foundation/web/UrlParser.h"
#include "foundation/web/WebClient.h"
#include "ide/settings/Settings.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using Vx::Web::Client::WebClient;

namespace {

// A null body is parsed as empty text. What the parser raises is not caught here: signup, bodySays
// and errorText catch it because they have a fallback, while accountFromTokenReply and fillProfile
// let it reach their caller.
Ref<JsonObject> parseReply(const Ref<String>& text) {
    VX_FRAME();
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text ? text : String::empty()));
    return parser.parse()->asObject();
}

Ref<String> authNumberText(int64_t value) { return String::fromUtf8(std::to_string(value)); }

bool isSuccess(int32_t code) { return code >= 200 && code <= 299; }

// A new client for each request keeps the limits apart: the 60 seconds of a log-in do not carry
// over to a later request that should give up after 20.
Ref<WebClient> clientWithLimit(int32_t seconds) {
    auto client = Vx::make<WebClient>();
    client->timeoutSeconds = seconds;
    client->deadlineSeconds = seconds;
    return client;
}

Ref<WebClient::Headers> jsonHeaders() {
    auto headers = Vx::make<WebClient::Headers>();
    headers->set(VX_STR("Content-Type"), VX_STR("application/json"));
    headers->set(VX_STR("Accept"), VX_STR("application/json"));
    headers->set(VX_STR("User-Agent"), RegistryAuth::userAgent());
    return headers;
}

// The address a request goes to, checked before a byte is sent.
Ref<String> endpoint(const char* path) {
    VX_FRAME();
    // The path has to begin with "/", since baseUrl takes the trailing ones off: a setting ending
    // in "/api//" and the path "/users/me" join to "/api/users/me".
    Ref<String> url = RegistryAuth::baseUrl() + path;
    RegistryAuth::requireSafeAddress(url);
    return url;
}

Ref<String> statusLine(const RegistryAuth::Response& response) {
    const Ref<String>& message = response->getStatusMessage();
    return authNumberText(response->getStatusCode()) + " " + (message ? message : String::empty());
}

// Being noreturn, this can be the last statement of a function that owes a result, as in login,
// verify and refresh.
[[noreturn]] void failWith(const Ref<String>& message) {
    VX_FRAME();
    VX_FAIL(message);
}

}  // namespace

Ref<String> RegistryAuth::baseUrl() {
    VX_FRAME();
    Ref<Settings> settings = Settings::current.get();
    // Trimming comes first, because a blank after the last "/" would hide that slash from the loop
    // below. The loop ends at the latest on empty text, so a setting of "///" is reported like one
    // that is not set.
    Ref<String> url = settings && settings->registryBaseUrl ? settings->registryBaseUrl->trim() : String::empty();
    while (url->endsWith(VX_STR("/"))) url = url->substring(0, static_cast<uint32_t>(url->length() - 1));
    if (url->isEmpty()) VX_FAIL(noAddressText);
    return url;
}

// For callers that want a name and no error: whatever baseUrl or the parser raises becomes "".
Ref<String> RegistryAuth::hostName() {
    VX_FRAME();
    try {
        Ref<String> url = baseUrl();
        return Vx::Web::Client::UrlParser().extractHost(url);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return String::empty();
    }
}

void RegistryAuth::requireSafeAddress(const Ref<String>& url) {
    VX_FRAME();
    Vx::Web::Client::UrlParser::Parts parts;
    if (Vx::Web::Client::UrlParser::isHttpsOrLoopback(url, &parts)) return;
    // The parser's own reason is shown when it gave one and the scheme is http or https. An
    // address without such a reason, or with another scheme, gets the general message about https
    // below.
    if (parts.refusal && (parts.http || parts.https)) VX_FAIL(unusableAddressText + String::fromUtf8(parts.refusal));
    VX_FAIL(unsafeAddressText);
}

Ref<String> RegistryAuth::userAgent() {
    // A null version, when the package is not found, gives "Ostrel-Dovra/development" followed by
    // the platform in brackets.
    Ref<String> version = Vx::Lang::Runtime::getPackageVersion(VX_STR("vx-ide"));
    if (!version) version = VX_STR("development");
    return "Ostrel-Dovra/" + version + " (" + Vx::Lang::Runtime::getPlatform() + ")";
}

// Status codes are not judged here. An answer such as 403 or 500 comes back as an ordinary
// response, and each caller must map it, because the same code means different things to different
// operations.
RegistryAuth::Response RegistryAuth::postJson(const Ref<String>& path, const Ref<JsonObject>& body,
                                              int32_t timeoutSeconds) {
    VX_FRAME();
    Ref<String> url = endpoint(path->cString());
    return clientWithLimit(timeoutSeconds)->postWithHeaders(url, body->toJsonString(), jsonHeaders());
}

Ref<RegistryAccount> RegistryAuth::login(const Ref<String>& username, const Ref<String>& password) {
    VX_FRAME();
    auto body = Vx::make<JsonObject>();
    body->putString(VX_STR("username"), username);
    body->putString(VX_STR("password"), password);
    Response response = postJson(VX_STR("/users/login"), body, loginTimeoutSeconds);
    int32_t code = response->getStatusCode();
    Ref<String> text = response->getBodyAsString();
    if (code == 503) failWith(VX_STR("The registry cannot issue tokens right now (server-side auth is not configured)."));
    if (code == 403) {
        // Both cases are a 403; just the body tells them apart. The prefix marks the message of
        // the unverified account, so that a caller can recognise it and ask for the code instead
        // of reporting a refusal.
        if (bodySays(text, VX_STR("verification"), VX_STR("required")))
            failWith(verifyPrefix + "This account's e-mail address is not verified yet.");
        failWith(VX_STR("This account is not allowed to log in."));
    }
    if (code == 401) failWith(VX_STR("Wrong username or password."));
    // The name as typed is the fallback; a name in the reply replaces it.
    if (isSuccess(code)) return accountFromTokenReply(username, text);
    failWith("Login failed: HTTP " + statusLine(response));
}

int32_t RegistryAuth::signup(const Ref<String>& username, const Ref<String>& email, const Ref<String>& password,
                             const Ref<String>& displayName) {
    VX_FRAME();
    auto body = Vx::make<JsonObject>();
    body->putString(VX_STR("username"), username);
    body->putString(VX_STR("email"), email);
    body->putString(VX_STR("password"), password);
    // An empty display name is left out of the request rather than sent as "".
    if (displayName && !displayName->isEmpty()) body->putString(VX_STR("displayName"), displayName);
    Response response = postJson(VX_STR("/users/signup"), body);
    int32_t code = response->getStatusCode();
    Ref<String> text = response->getBodyAsString();
    // The registry's own explanation is preferred; the fixed rules appear when the body has no
    // usable text or is not JSON.
    if (code == 400)
        failWith("Rejected: " +
                 errorText(text, VX_STR("username must be 3-32 of A-Za-z0-9._- and the password at least 8 characters")));
    if (code == 403) failWith(VX_STR("Sign-up is switched off on this registry."));
    if (code == 409) failWith(VX_STR("That username or e-mail address is already taken."));
    if (code == 429) failWith(VX_STR("Too many sign-ups from this address -- try again later."));
    if (code == 503) failWith(VX_STR("The registry cannot send verification mail right now."));
    if (!isSuccess(code)) failWith("Sign-up failed: HTTP " + statusLine(response));
    // The sign-up has already succeeded at this point, so a reply that cannot be read must not
    // turn it into a failure.
    try {
        Ref<JsonObject> reply = parseReply(text);
        if (reply->has(VX_STR("expiresIn"))) return reply->getInt(VX_STR("expiresIn"));
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    // 1800 seconds are 30 minutes, the same span that verify names in its message; change the two
    // together.
    return 1800;
}

// An accepted code also signs the user in: the reply is read like that of a log-in, so no second
// request with the password is needed.
Ref<RegistryAccount> RegistryAuth::verify(const Ref<String>& username, const Ref<String>& code) {
    VX_FRAME();
    auto body = Vx::make<JsonObject>();
    body->putString(VX_STR("username"), username);
    body->putString(VX_STR("code"), code);
    Response response = postJson(VX_STR("/users/verify"), body);
    int32_t status = response->getStatusCode();
    if (status == 400 || status == 401 || status == 403 || status == 404)
        failWith(VX_STR("That code was not accepted. Check the digits, or request a new code if it is older than 30 "
                        "minutes."));
    // Unlike a code that was not accepted, this cannot be mended by typing again; the user needs
    // resendCode first.
    if (status == 429) failWith(VX_STR("Too many wrong codes -- this code is dead. Request a new one."));
    if (isSuccess(status)) return accountFromTokenReply(username, response->getBodyAsString());
    failWith("Verification failed: HTTP " + statusLine(response));
}

void RegistryAuth::resendCode(const Ref<String>& username) {
    VX_FRAME();
    auto body = Vx::make<JsonObject>();
    body->putString(VX_STR("username"), username);
    Response response = postJson(VX_STR("/users/verify/resend"), body);
    int32_t code = response->getStatusCode();
    if (code == 429) failWith(VX_STR("A code was sent less than a minute ago -- wait a moment."));
    if (!isSuccess(code)) failWith("Could not send a new code: HTTP " + statusLine(response));
}

Ref<RegistryAccount> RegistryAuth::refresh(const Ref<String>& refreshToken) {
    VX_FRAME();
    auto body = Vx::make<JsonObject>();
    body->putString(VX_STR("refreshToken"), refreshToken);
    Response response = postJson(VX_STR("/users/token/refresh"), body);
    int32_t code = response->getStatusCode();
    // RegistryRenewal::completed looks for this marker at the very start of the message and then
    // drops the token and blocks renewal, so nothing may be put in front of it.
    if (code == 401 || code == 403) failWith(VX_STR("[refresh-rejected] Sign in again through Ostrel Dovra > Account"));
    if (isSuccess(code)) {
        // No user name is known here, so the account may come back with an empty one;
        // RegistryRenewal::completed then copies it from the current account.
        Ref<RegistryAccount> replacement = accountFromTokenReply(String::empty(), response->getBodyAsString());
        // Without a refresh token accountFromTokenReply leaves renewAt at 0, and the session could
        // not be renewed again. The message has no marker, so the renewal counts this as an
        // unsettled attempt.
        if (replacement->refreshToken->isEmpty()) failWith(VX_STR("Refresh response contained no replacement token"));
        return replacement;
    }
    // This marker lets the renewal forget the attempt and start afresh later. The unmarked failure
    // below, for example a 500, keeps the attempt recorded.
    if (code == 429 || code == 503) failWith(VX_STR("[refresh-unavailable] Registry temporarily unavailable"));
    failWith("Refresh failed: HTTP " + authNumberText(code));
}

void RegistryAuth::logout(const Ref<String>& refreshToken) {
    VX_FRAME();
    if (!refreshToken || refreshToken->isEmpty()) return;
    auto body = Vx::make<JsonObject>();
    body->putString(VX_STR("refreshToken"), refreshToken);
    Response response = postJson(VX_STR("/users/logout"), body);
    // Answers below 500, a 401 included, return normally.
    if (response->getStatusCode() >= 500) failWith(VX_STR("Could not end the remote session"));
}

void RegistryAuth::fillProfile(const Ref<RegistryAccount>& account) {
    VX_FRAME();
    Ref<String> url = endpoint("/users/me");
    auto headers = Vx::make<WebClient::Headers>();
    headers->set(VX_STR("Authorization"), "Bearer " + account->accessToken);
    headers->set(VX_STR("Accept"), VX_STR("application/json"));
    headers->set(VX_STR("User-Agent"), userAgent());
    Response response = clientWithLimit(loginTimeoutSeconds)->getWithHeaders(url, headers);
    int32_t code = response->getStatusCode();
    if (code == 401) failWith(VX_STR("The saved session is no longer valid. Please log in again."));
    if (!isSuccess(code)) failWith("Could not read the account: HTTP " + authNumberText(code));
    Ref<JsonObject> reply = parseReply(response->getBodyAsString());
    // The status checks and the parsing come before the first assignment, so a failure there
    // leaves the account as it was.
    Ref<String> name = optString(reply, VX_STR("username"));
    // The known user name survives a reply without one, while the display name and e-mail address
    // are overwritten and become "" when absent.
    if (!name->isEmpty()) account->username = name;
    account->displayName = optString(reply, VX_STR("displayName"));
    account->email = optString(reply, VX_STR("email"));
    if (reply->has(VX_STR("roles"))) {
        // The new list is filled before it replaces the old one, so an error while reading it
        // keeps the old roles. Entries that are not strings are skipped.
        auto roles = Vx::make<RegistryAccount::RoleList>();
        Ref<Vx::Json::JsonArray> list = reply->getJsonArray(VX_STR("roles"));
        for (int32_t i = 0; i < list->size(); i++)
            if (list->isString(i)) roles->add(list->getString(i));
        account->roles = roles;
    }
}

Ref<RegistryAccount> RegistryAuth::accountFromTokenReply(const Ref<String>& fallbackUsername, const Ref<String>& body) {
    VX_FRAME();
    Ref<JsonObject> reply = parseReply(body);
    auto account = Vx::make<RegistryAccount>();
    account->username = fallbackUsername ? fallbackUsername : String::empty();
    Ref<String> name = optString(reply, VX_STR("username"));
    if (!name->isEmpty()) account->username = name;
    account->accessToken = optString(reply, VX_STR("accessToken"));
    if (account->accessToken->isEmpty()) failWith(VX_STR("Login failed: the registry returned no access token."));
    // A reply without a lifetime is taken to mean one day, 86400 seconds.
    int64_t lifetime = reply->has(VX_STR("expiresIn")) ? reply->getLong(VX_STR("expiresIn")) : 86400;
    if (lifetime <= 0) failWith(VX_STR("Invalid access token lifetime"));
    // The clock is read once, so that the expiry times and the renewal time count from the same
    // moment.
    uint64_t now = RegistryAccount::nowMillis();
    account->expiresAt = now + static_cast<uint64_t>(lifetime) * 1000;
    account->refreshToken = optString(reply, VX_STR("refreshToken"));
    // With no refresh token the fields set in this block keep their 0, which stands for not set.
    if (!account->refreshToken->isEmpty()) {
        int64_t refreshLifetime =
            reply->has(VX_STR("refreshExpiresIn")) ? reply->getLong(VX_STR("refreshExpiresIn")) : 31536000;
        if (refreshLifetime <= 0) failWith(VX_STR("Invalid refresh token lifetime"));
        account->refreshExpiresAt = now + static_cast<uint64_t>(refreshLifetime) * 1000;
        // Seconds times 500 is half the lifetime in milliseconds, capped at twelve hours. A token
        // of 3600 seconds is renewed after 1800000 ms, or 30 minutes; one of 86400 seconds just
        // reaches the cap, and one of a week is renewed after twelve hours too.
        uint64_t half = static_cast<uint64_t>(lifetime) * 500;
        account->renewAt = now + (half < 43200000ULL ? half : 43200000ULL);
    }
    if (reply->has(VX_STR("roles"))) {
        Ref<Vx::Json::JsonArray> list = reply->getJsonArray(VX_STR("roles"));
        for (int32_t i = 0; i < list->size(); i++)
            if (list->isString(i)) account->roles->add(list->getString(i));
    }
    return account;
}

// A null object, a missing key, a null and a value of another type, such as a number, are all
// answered with "", so callers need to test for nothing but empty text.
Ref<String> RegistryAuth::optString(const Ref<JsonObject>& object, const Ref<String>& key) {
    try {
        if (object && object->has(key) && object->isString(key)) {
            Ref<String> value = object->getString(key);
            if (value) return value;
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    return String::empty();
}

// A body that cannot be read counts as not saying it, which leads login to its general refusal.
bool RegistryAuth::bodySays(const Ref<String>& body, const Ref<String>& key, const Ref<String>& value) {
    try {
        return optString(parseReply(body), key)->equals(value.get());
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

// "error" wins over "message", and an empty text counts as absent.
Ref<String> RegistryAuth::errorText(const Ref<String>& body, const Ref<String>& fallback) {
    try {
        Ref<JsonObject> object = parseReply(body);
        Ref<String> error = optString(object, VX_STR("error"));
        if (!error->isEmpty()) return error;
        Ref<String> message = optString(object, VX_STR("message"));
        if (!message->isEmpty()) return message;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    return fallback;
}

}  // namespace RiDir
