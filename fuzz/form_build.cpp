// Feeds arbitrary text to the form builder as a form document: whatever the elements and
// attributes, the build gives a form with a root, fields under distinct ids and values that
// read back as text, and its tree prints; only the XML reader's nesting limit may stop it.
#include <cstdint>
#include <cstdlib>

#include "foundation/lang/Exception.h"
#include "foundation/xml/XmlParser.h"
#include "ide/forms/FormBuilder.h"
#include "ide/forms/FormTreePrinter.h"

namespace {

using namespace Vx;

bool done(const Ref<Uix::View>&) { return true; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Xml::XmlParser parser(Lang::String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size)));
    try {
        Ref<Xml::XmlElement> document = parser.parse();
        auto builder = make<RiDir::Forms::FormBuilder>();
        Ref<RiDir::Forms::FormBuildResult> result = builder->build(
            document, nullptr, Lang::String::empty(), done, done, [](const Ref<Lang::String>&) { return true; },
            [](const Ref<Lang::String>&) { return true; }, [](const Ref<Lang::String>&, bool) { return true; });
        if (!result->root) std::abort();
        auto values = result->collectValues();
        if (values->getSize() > result->fieldIds->getSize()) std::abort();
        for (int32_t i = 0; i < result->fieldIds->getSize(); i++)
            for (int32_t j = i + 1; j < result->fieldIds->getSize(); j++)
                if (result->fieldIds->get(i)->view() == result->fieldIds->get(j)->view()) std::abort();
        RiDir::Forms::FormTreePrinter::print(result);
    } catch (Raised<Lang::Exception>& e) {
        if (e->message->view() != "XML nesting deeper than 1000 levels") std::abort();
    }
    return 0;
}
