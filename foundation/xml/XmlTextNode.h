// Vx::Xml::XmlTextNode: character data with references decoded and whitespace kept exactly.
#pragma once

#include "foundation/xml/XmlNode.h"

namespace Vx::Xml {

class XmlTextNode : public XmlNode {
    VX_OBJECT(XmlTextNode, "Vx.Xml.XmlTextNode", XmlNode)
public:
    explicit XmlTextNode(Ref<Lang::String> text) : text(std::move(text)) {}
    void appendTextTo(Lang::StringBuilder& builder) const override;

    Ref<Lang::String> text;
};

}  // namespace Vx::Xml
