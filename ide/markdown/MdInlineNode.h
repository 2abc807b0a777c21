// RiDir::Modules::Markdown::MdInlineNode: one run of a block's inline content.
//
// `text` is what the run shows (the plain, bold, italic or code text, a link's label, an
// image's alternative text); `url` is a link's target or an image's source, "" otherwise.
// Nodes are made fresh by every parse and never changed afterwards.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/markdown/MdInlineType.h"

namespace RiDir::Modules::Markdown {

class MdInlineNode : public Vx::Lang::Object {
    VX_OBJECT(MdInlineNode, "RiDir.Modules.Markdown.MdInlineNode", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    MdInlineNode();

    int32_t type = MdInlineType::TEXT;
    StringRef text;
    StringRef url;

    static Vx::Ref<MdInlineNode> plainText(const StringRef& text);
    static Vx::Ref<MdInlineNode> bold(const StringRef& text);
    static Vx::Ref<MdInlineNode> italic(const StringRef& text);
    static Vx::Ref<MdInlineNode> code(const StringRef& text);
    static Vx::Ref<MdInlineNode> link(const StringRef& text, const StringRef& url);
    static Vx::Ref<MdInlineNode> image(const StringRef& text, const StringRef& url);
};

}  // namespace RiDir::Modules::Markdown
