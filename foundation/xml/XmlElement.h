// Vx::Xml::XmlElement: an element with its attributes (a hash map, so they iterate in the
// map's bucket order, not document order) and its children in document order. Lookups search
// direct children only and compare names exactly.
#pragma once

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/xml/XmlNode.h"

namespace Vx::Xml {

class XmlElement : public XmlNode {
    VX_OBJECT(XmlElement, "Vx.Xml.XmlElement", XmlNode)
public:
    explicit XmlElement(Ref<Lang::String> tagName);

    Ref<Lang::String> getAttribute(const Ref<Lang::String>& name) const;
    Ref<Lang::String> getAttributeOr(const Ref<Lang::String>& name, const Ref<Lang::String>& fallback) const;
    void setAttribute(const Ref<Lang::String>& name, const Ref<Lang::String>& value);
    bool hasAttribute(const Ref<Lang::String>& name) const;
    void addChild(const Ref<XmlNode>& node);
    Ref<XmlElement> getChildElement(const Ref<Lang::String>& tag) const;
    Ref<Collections::List<Ref<XmlElement>>> getChildElements(const Ref<Lang::String>& tag) const;
    Ref<Collections::List<Ref<XmlElement>>> getElementChildren() const;
    Ref<Lang::String> innerText() const;
    void appendTextTo(Lang::StringBuilder& builder) const override;

    Ref<Lang::String> tagName;
    Ref<Collections::HashMap<Ref<Lang::String>, Ref<Lang::String>>> attributes;
    Ref<Collections::List<Ref<XmlNode>>> children;
};

}  // namespace Vx::Xml
