// RiDir::Modules::Markdown::MdDocument: the top-level blocks of one parsed text, in order.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Object.h"
#include "ide/markdown/MdBlockNode.h"

namespace RiDir::Modules::Markdown {

class MdDocument : public Vx::Lang::Object {
    VX_OBJECT(MdDocument, "RiDir.Modules.Markdown.MdDocument", Vx::Lang::Object)
public:
    using Blocks = Vx::Collections::List<Vx::Ref<MdBlockNode>>;

    MdDocument() : blocks(Vx::make<Blocks>()) {}

    Vx::Ref<Blocks> blocks;
};

}  // namespace RiDir::Modules::Markdown
