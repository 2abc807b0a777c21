// Feeds arbitrary text to the lenient XML reader: it must always return a tree (or raise its
// nesting-depth exception), and every query on the tree must hold up.
#include <cstdint>
#include <cstdlib>

#include "foundation/lang/Exception.h"
#include "foundation/xml/XmlParser.h"

namespace {

using namespace Vx;
using namespace Vx::Xml;

void walk(const XmlElement& element) {
    element.innerText();
    for (const Ref<Lang::String>& key : element.attributes->keys())
        if (!element.getAttribute(key)) std::abort();
    for (const Ref<XmlElement>& child : element.getElementChildren()) {
        if (!element.getChildElement(child->tagName)) std::abort();
        walk(*child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlParser parser(Lang::String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size)));
    try {
        Ref<XmlElement> document = parser.parse();
        if (parser.position != parser.length) std::abort();
        walk(*document);
    } catch (Raised<Lang::Exception>& e) {
        if (e->message->view() != "XML nesting deeper than 1000 levels") std::abort();
    }
    return 0;
}
