// RiDir::Syntax::DefaultSyntaxTheme: the IDE's own syntax colours.
//
// One row per scope the IDE colours, each naming a logical pen of the IDE palette; the rows
// are resolved to screen pens when a theme is made, so every editor page gets a fresh theme
// whose pens follow the host's pen base. Everything else paints in the "text" pen.
#pragma once

#include "ide/syntax/SyntaxTheme.h"

namespace RiDir::Syntax {

class DefaultSyntaxTheme : public Vx::Lang::Object {
    VX_OBJECT(DefaultSyntaxTheme, "RiDir.Syntax.DefaultSyntaxTheme", Vx::Lang::Object)
public:
    // A new theme: defaultPen and sourcePen in the "text" pen, the IDE's scope rows set in
    // table order.
    static Vx::Ref<SyntaxTheme> makeIdeDefault();

private:
    DefaultSyntaxTheme() = delete;
};

}  // namespace RiDir::Syntax
