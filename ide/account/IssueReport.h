// RiDir::IssueReport: turns what the user typed into the Report-an-issue dialog into a report
// for the registry service: checks the three fields, posts the JSON body to "/issues" at the
// registry address and turns every refusal into one sentence that the dialog shows as it is.
//
// A report needs no account and carries no token. `submit` blocks (a worker calls it) and
// keeps nothing between calls; `validate` is pure. Lengths count UTF-16 units.
#pragma once

#include <cstdint>

#include "foundation/json/JsonObject.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class IssueReport : public Vx::Lang::Object {
    VX_OBJECT(IssueReport, "RiDir.IssueReport", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    static constexpr int32_t maxEmailLength = 254;
    static constexpr int32_t maxTitleLength = 200;
    static constexpr int32_t maxDescriptionLength = 10000;
    static inline StringRef typeBug = VX_STR("bug");
    static inline StringRef typeFeatureRequest = VX_STR("feature_request");
    // The whole request, in seconds.
    static inline int32_t timeoutSeconds = 60;

    // The first problem as the sentence to show, or null when the fields may be sent. The
    // caller trims them first.
    static StringRef validate(const StringRef& email, const StringRef& title, const StringRef& description);
    static Vx::Ref<Vx::Json::JsonObject> buildBody(const StringRef& email, const StringRef& title,
                                                    const StringRef& description, const StringRef& type,
                                                    bool isPublic);
    // Posts one report; answers the issue number of the reply (0 when it names none).
    static int32_t submit(const StringRef& email, const StringRef& title, const StringRef& description,
                          const StringRef& type, bool isPublic);
    // The seconds of a "Retry-After" value that is plain digits; 0 for anything else.
    static int32_t retryAfterSeconds(const StringRef& value);
    static int32_t idFromReply(const StringRef& body);
};

}  // namespace RiDir
