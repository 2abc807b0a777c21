// RiDir::Script::HelpTopicInfo: one topic of the help browser, as "topics.json" of the help
// folder lists it: its key, title, markdown file (relative to the help folder), one-line summary
// and search words. It never changes once made.
#pragma once

#include <utility>

#include "foundation/lang/String.h"

namespace RiDir::Script {

class HelpTopicInfo : public Vx::Lang::Object {
    VX_OBJECT(HelpTopicInfo, "RiDir.Script.HelpTopicInfo", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    HelpTopicInfo(StringRef id, StringRef title, StringRef file, StringRef summary, StringRef keywords) noexcept
        : id(std::move(id)), title(std::move(title)), file(std::move(file)), summary(std::move(summary)),
          keywords(std::move(keywords)) {}

    const StringRef id;
    const StringRef title;
    const StringRef file;
    const StringRef summary;
    const StringRef keywords;
};

}  // namespace RiDir::Script
