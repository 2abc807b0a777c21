// RiDir::Modules::Markdown::MdTreePrinter: a markdown tree as indented text, one node a line.
//
// Blocks print their kind and the fields their kind uses (`level=`, `language=`, `text=`,
// `header`); their inline runs and child blocks follow, two spaces deeper. Inline runs print
// their kind, their text and, for links and images, `url=`. Texts are quoted, with backslash,
// the quotation mark, line feed, carriage return, tab and the other control characters
// escaped, so every tree reads back unambiguously. The golden tests and dovra-docdump share it.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/markdown/MdDocument.h"

namespace RiDir::Modules::Markdown {

class MdTreePrinter : public Vx::Lang::Object {
    VX_OBJECT(MdTreePrinter, "RiDir.Modules.Markdown.MdTreePrinter", Vx::Lang::Object)
public:
    // Every line ends in a line feed; a document without blocks prints "".
    static Vx::Ref<Vx::Lang::String> print(const Vx::Ref<MdDocument>& document);
};

}  // namespace RiDir::Modules::Markdown
