/*
 * Holds one element's attributes and children and answers lookups on them. Both containers are
 * created with the element and dereferenced unchecked, so neither may be replaced by null. Child
 * lookups pick the elements out of the mixed node list by cast, while text is gathered by
 * recursion through appendTextTo.
 */
#include "foundation/xml/XmlElement.h"

namespace Vx::Xml {

using Lang::String;

XmlElement::XmlElement(Ref<String> name)
    : tagName(std::move(name)),
      attributes(make<Collections::HashMap<Ref<String>, Ref<String>>>()),
      children(make<Collections::List<Ref<XmlNode>>>()) {}

// Null means the attribute is absent; one the parser met without a value is present with an empty
// string.
Ref<String> XmlElement::getAttribute(const Ref<String>& name) const {
    VX_FRAME();
    if (!attributes->containsKey(name)) return nullptr;
    return attributes->get(name);
}

// An empty value counts as missing here, so such an attribute also gives the fallback.
Ref<String> XmlElement::getAttributeOr(const Ref<String>& name, const Ref<String>& fallback) const {
    VX_FRAME();
    Ref<String> value = getAttribute(name);
    return value && !value->isEmpty() ? value : fallback;
}

void XmlElement::setAttribute(const Ref<String>& name, const Ref<String>& value) {
    VX_FRAME();
    attributes->set(name, value);
}

bool XmlElement::hasAttribute(const Ref<String>& name) const { return attributes->containsKey(name); }

void XmlElement::addChild(const Ref<XmlNode>& node) { children->add(node); }

Ref<XmlElement> XmlElement::getChildElement(const Ref<String>& tag) const {
    for (const Ref<XmlNode>& node : *children) {
        auto element = refCast<XmlElement>(node);
        if (element && element->tagName->equals(tag.get())) return element;
    }
    return nullptr;
}

// No match gives an empty list, where getChildElement gives null.
Ref<Collections::List<Ref<XmlElement>>> XmlElement::getChildElements(const Ref<String>& tag) const {
    auto result = make<Collections::List<Ref<XmlElement>>>();
    for (const Ref<XmlNode>& node : *children) {
        auto element = refCast<XmlElement>(node);
        if (element && element->tagName->equals(tag.get())) result->add(element);
    }
    return result;
}

Ref<Collections::List<Ref<XmlElement>>> XmlElement::getElementChildren() const {
    auto result = make<Collections::List<Ref<XmlElement>>>();
    for (const Ref<XmlNode>& node : *children)
        if (auto element = refCast<XmlElement>(node)) result->add(element);
    return result;
}

// Text runs join without separators: x, a child holding y, then z gives "xyz".
Ref<String> XmlElement::innerText() const {
    auto builder = make<Lang::StringBuilder>();
    appendTextTo(*builder);
    return builder->toString();
}

void XmlElement::appendTextTo(Lang::StringBuilder& builder) const {
    for (const Ref<XmlNode>& node : *children) node->appendTextTo(builder);
}

}  // namespace Vx::Xml
