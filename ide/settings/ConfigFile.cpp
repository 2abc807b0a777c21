/*
 * Loads a whole file as text and parses it as JSON, in a raising form and in a form built on it
 * that turns a raised exception into one printed line. A null from the second form therefore does
 * not tell a caller whether the file was absent or broken.
 */
#include "ide/settings/ConfigFile.h"

#include <cstdio>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/LogLine.h"
#include "foundation/util/TextParser.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

Ref<Vx::Json::JsonObject> ConfigFile::readObject(const Ref<String>& path) {
    VX_FRAME();
    Vx::IO::File file(path);
    if (!file.exists() || file.isDirectory()) return nullptr;
    Ref<String> text = Vx::IO::readFromFile(path);
    // Zero length is the only content answered with null here; a file holding a single space still
    // goes to the parser.
    if (!text || text->length() == 0) return nullptr;
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
    return parser.parse()->asObject();
}

Ref<Vx::Json::JsonObject> ConfigFile::readObjectOrReport(const Ref<String>& path, const char* tag) {
    VX_FRAME();
    try {
        return readObject(path);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        const Ref<String>& message = e.exception()->getMessage();
        std::printf("[%s] parse failed: %s\n", tag, Vx::Lang::LogLine::escape(message ? message->view() : "").c_str());
        std::fflush(stdout);
        return nullptr;
    }
}

}  // namespace RiDir
