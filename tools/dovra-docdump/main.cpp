// dovra-docdump: prints the trees the IDE builds from documents, outside the IDE.
//
//   dovra-docdump --markdown FILE   the markdown tree of the file, one node a line, as the
//                                   preview of a markdown tab parses it
//   dovra-docdump --form FILE       the widget tree a form document builds, with the ids
//                                   its scripts and actions find the widgets by
//
// A file is read as the editor reads it (UTF-8 when its bytes are, ISO-8859-1 otherwise) and
// passes through the same display substitutions as the preview, so the tree is the preview's.
// Each kind of document is one entry of the `dumps` table: an option and the function that
// prints the file's tree on standard output. Exit status: 0 when the tree was printed, 1 when
// the file could not be read, 2 for a usage error.
#include <cstdio>
#include <cstring>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/forms/FormTreePrinter.h"
#include "ide/markdown/MdParser.h"
#include "ide/markdown/MdTreePrinter.h"
#include "ide/markdown/TextDisplay.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;

void printText(const Ref<String>& text) { std::fwrite(text->bytes(), 1, static_cast<size_t>(text->byteLength()), stdout); }

void dumpMarkdown(const Ref<String>& path) {
    VX_FRAME();
    Ref<String> text;
    RiDir::TextFileFormat::read(path, text);
    using namespace RiDir::Modules::Markdown;
    printText(MdTreePrinter::print(MdParser::parse(RiDir::TextDisplay::forDisplay(text))));
}

void dumpForm(const Ref<String>& path) {
    VX_FRAME();
    printText(RiDir::Forms::FormTreePrinter::printFile(path));
}

struct Dump {
    const char* option;
    void (*print)(const Ref<String>& path);
};

const Dump dumps[] = {
    {"--markdown", dumpMarkdown},
    {"--form", dumpForm},
};

int usage() {
    std::fprintf(stderr, "usage: dovra-docdump");
    const char* separator = " ";
    for (const Dump& dump : dumps) {
        std::fprintf(stderr, "%s%s", separator, dump.option);
        separator = " | ";
    }
    std::fprintf(stderr, " FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    for (const Dump& dump : dumps) {
        if (std::strcmp(argv[1], dump.option) != 0) continue;
        try {
            dump.print(String::fromUtf8(argv[2]));
            std::fflush(stdout);
            return 0;
        } catch (Vx::RaisedBase& raised) {
            raised->printWithStackTrace();
            return 1;
        }
    }
    return usage();
}
