// RiDir::Modules::ChatGpt::AiText: the small text steps every AI client shares: a null text
// read as empty, a failure's message for the user, a log line on standard output.
#pragma once

#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/String.h"

namespace RiDir::Modules::ChatGpt {

struct AiText {
    static const Vx::Ref<Vx::Lang::String>& orEmpty(const Vx::Ref<Vx::Lang::String>& text) {
        return text ? text : Vx::Lang::String::empty();
    }
    static std::string utf8(const Vx::Ref<Vx::Lang::String>& text) { return text ? text->toStdString() : std::string(); }
    // The failure's message, "(no message)" when it has none.
    static Vx::Ref<Vx::Lang::String> reasonOf(Vx::Raised<Vx::Lang::Exception>& e) {
        return Vx::Lang::String::isNullOrEmpty(e.message()) ? VX_STR("(no message)") : e.message();
    }
    static void log(const std::string& line) { Vx::Lang::LogLine::print(Vx::Lang::String::fromUtf8(line)); }
};

}  // namespace RiDir::Modules::ChatGpt
