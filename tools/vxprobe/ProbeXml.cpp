// vxprobe xml FILE: the element tree, one element per line, indented two spaces per level,
// with its attributes in the map's key order; text that is not only whitespace follows its
// element as a quoted line one level deeper.
#include <cstdio>
#include <string>

#include "foundation/io/StringFiles.h"
#include "foundation/xml/XmlParser.h"
#include "tools/vxprobe/Probe.h"

namespace {

using namespace Vx;
using namespace Vx::Xml;

void printTree(const XmlElement& element, int depth) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += element.tagName->toStdString();
    for (const Ref<Lang::String>& key : element.attributes->keys())
        line += " " + key->toStdString() + "=\"" + element.attributes->get(key)->toStdString() + "\"";
    std::puts(line.c_str());
    for (const Ref<XmlNode>& node : *element.children) {
        if (auto child = refCast<XmlElement>(node)) {
            printTree(*child, depth + 1);
        } else if (auto text = refCast<XmlTextNode>(node)) {
            std::string t = text->text->toStdString();
            if (t.find_first_not_of(" \t\r\n") == std::string::npos) continue;
            std::printf("%s\"%s\"\n", std::string(static_cast<size_t>(depth + 1) * 2, ' ').c_str(), t.c_str());
        }
    }
}

int cmdXml(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vxprobe xml FILE\n");
        return 2;
    }
    // Read by the library, so that a file too big for memory ends in its out-of-memory error
    // (which main reports, with status 1) instead of a standard exception nobody catches.
    XmlParser parser(IO::readFromFile(Lang::String::fromUtf8(args[0])));
    printTree(*parser.parse(), 0);
    return 0;
}

}  // namespace

VXPROBE_COMMAND("xml", "FILE", cmdXml);
