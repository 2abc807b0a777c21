/*
 * Supplies the base case of text gathering: nothing by default, text nodes their string.
 */
#include "foundation/xml/XmlNode.h"

#include "foundation/xml/XmlTextNode.h"

namespace Vx::Xml {

void XmlNode::appendTextTo(Lang::StringBuilder&) const {}

void XmlTextNode::appendTextTo(Lang::StringBuilder& builder) const { builder.add(text); }

}  // namespace Vx::Xml
