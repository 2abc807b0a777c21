// Vx::Xml::XmlNode: a node of the small element tree that XmlParser builds.
#pragma once

#include "foundation/lang/StringBuilder.h"

namespace Vx::Xml {

class XmlNode : public Lang::Object {
    VX_OBJECT(XmlNode, "Vx.Xml.XmlNode", Lang::Object)
public:
    // Appends the node's text (for an element, that of all descendant text nodes in order).
    virtual void appendTextTo(Lang::StringBuilder& builder) const;
};

}  // namespace Vx::Xml
