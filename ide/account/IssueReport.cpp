/*
 * Checks, sends and reads back one issue report. `submit` does not call `validate`, so a caller
 * has to run that first and stop at a non-null answer. `submit` serializes what `buildBody` makes,
 * posts it and sorts the reply by status: a 2xx body goes to `idFromReply`, a 429 has its wait
 * read by `retryAfterSeconds`, and other codes raise an exception carrying the sentence to show.
 * The calls share no state but the static `timeoutSeconds`, read afresh at each send.
 */
#include "ide/account/IssueReport.h"

#include <string>

#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/util/TextParser.h"
#include "foundation/web/WebClient.h"
#include "ide/account/RegistryAuth.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Web::Client::WebClient;

namespace {

Ref<String> issueNumberText(int64_t value) { return String::fromUtf8(std::to_string(value)); }

}  // namespace

// Checks run in the order e-mail, title, description, and the first failure hides later ones. Null
// counts as empty, and each limit is inclusive: a title of 200 units passes, one of 201 is
// refused.
Ref<String> IssueReport::validate(const Ref<String>& email, const Ref<String>& title, const Ref<String>& description) {
    VX_FRAME();
    Ref<String> mail = email ? email : String::empty();
    Ref<String> heading = title ? title : String::empty();
    Ref<String> text = description ? description : String::empty();
    // Position 0 is refused as well as a missing "@", so "@host" fails while "a@host" (position 1)
    // passes.
    if (mail->indexOf(VX_STR("@")) <= 0) return VX_STR("Enter the e-mail address to reach you on.");
    if (mail->length() > maxEmailLength) return VX_STR("That e-mail address is too long.");
    if (heading->isEmpty()) return VX_STR("Give the report a title.");
    if (heading->length() > maxTitleLength)
        return "The title is too long -- " + issueNumberText(maxTitleLength) + " characters at most.";
    if (text->isEmpty()) return VX_STR("Describe the issue before sending it.");
    if (text->length() > maxDescriptionLength)
        return "The description is too long -- " + issueNumberText(maxDescriptionLength) +
               " characters at most, and this one is " + issueNumberText(text->length()) + ".";
    return nullptr;
}

// The keys and the two visibility words are what goes over the wire, so renaming one changes the
// request. Values go in unchecked and untrimmed.
Ref<Vx::Json::JsonObject> IssueReport::buildBody(const Ref<String>& email, const Ref<String>& title,
                                                 const Ref<String>& description, const Ref<String>& type,
                                                 bool isPublic) {
    VX_FRAME();
    auto body = Vx::make<Vx::Json::JsonObject>();
    body->putString(VX_STR("email"), email);
    body->putString(VX_STR("title"), title);
    body->putString(VX_STR("description"), description);
    body->putString(VX_STR("type"), type);
    body->putString(VX_STR("visibility"), isPublic ? VX_STR("public") : VX_STR("private"));
    return body;
}

int32_t IssueReport::submit(const Ref<String>& email, const Ref<String>& title, const Ref<String>& description,
                            const Ref<String>& type, bool isPublic) {
    VX_FRAME();
    Ref<String> text = buildBody(email, title, description, type, isPublic)->toJsonString();
    auto headers = Vx::make<WebClient::Headers>();
    headers->set(VX_STR("Content-Type"), VX_STR("application/json"));
    headers->set(VX_STR("Accept"), VX_STR("application/json"));
    headers->set(VX_STR("User-Agent"), RegistryAuth::userAgent());
    auto client = Vx::make<WebClient>();
    client->timeoutSeconds = timeoutSeconds;
    // Both limits get the same value, so a change to `timeoutSeconds` moves them together.
    client->deadlineSeconds = timeoutSeconds;
    Ref<Vx::Web::Client::HttpResponse> response =
        client->postWithHeaders(RegistryAuth::baseUrl() + "/issues", text, headers);
    int32_t code = response->getStatusCode();
    Ref<String> body = response->getBodyAsString();
    if (code == 400)
        VX_FAIL("The server rejected the report: " +
                RegistryAuth::errorText(body, VX_STR("check the e-mail address, and that the title and description "
                                                     "are filled in")));
    if (code == 429) {
        int32_t seconds = retryAfterSeconds(response->getHeader(VX_STR("Retry-After")));
        // Zero covers a missing header, a value that is not plain digits and a literal "0"; the
        // sentence then names no number.
        if (seconds < 1) VX_FAIL("One report per minute, please. Try again shortly.");
        VX_FAIL("One report per minute, please. Try again in " + issueNumberText(seconds) + " seconds.");
    }
    if (code >= 200 && code <= 299) return idFromReply(body);
    const Ref<String>& status = response->getStatusMessage();
    VX_FAIL("Could not send the report: HTTP " + issueNumberText(code) + " " + (status ? status : String::empty()));
}

int32_t IssueReport::retryAfterSeconds(const Ref<String>& value) {
    if (!value) return 0;
    Ref<String> text = value->trim();
    if (text->isEmpty()) return 0;
    // Testing each character before parsing keeps signs and the header's date form away from
    // `Int::parse`: "30" gives 30, "-5" and "1.5" give 0.
    for (int32_t i = 0; i < text->length(); i++) {
        uint16_t c = text->characterAt(static_cast<uint32_t>(i));
        if (c < '0' || c > '9') return 0;
    }
    return Vx::Lang::Int::parse(text);
}

// By now the server has answered 2xx, so an unreadable body must not turn into a failure that
// invites a second send: the parser's exception is swallowed and 0 returned, as for an "id" that
// is absent or not a number.
int32_t IssueReport::idFromReply(const Ref<String>& body) {
    try {
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(body ? body : String::empty()));
        Ref<Vx::Json::JsonObject> reply = parser.parse()->asObject();
        if (reply->has(VX_STR("id")) && reply->isNumber(VX_STR("id"))) return reply->getInt(VX_STR("id"));
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    return 0;
}

}  // namespace RiDir
