// vxprobe json: parses standard input and prints its compact text form, or the parser's
// error message (exit 1).
// vxprobe json-lex LINE: the line lexer's tokens, one per line: start, length and the kind's
// name, separated by single spaces ("0 1 LEFT_BRACE").
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonLexer.h"
#include "foundation/json/JsonParser.h"
#include "tools/vxprobe/Probe.h"

namespace {

using namespace Vx;
using Lang::String;

int cmdJson(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: vxprobe json < FILE\n");
        return 2;
    }
    try {
        // A file given as input is read by the library, so that one too big for memory ends in
        // its out-of-memory error; a pipe (which the library's file reads refuse) is read here.
        struct stat input {};
        Ref<String> source;
        if (fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode)) {
            source = IO::readFromFile(VX_STR("/dev/stdin"));
        } else {
            std::string bytes;
            char chunk[65536];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) bytes.append(chunk, n);
            source = String::fromUtf8(bytes);
        }
        auto scanner = make<Util::Parsers::Text::TextParser>(source);
        Ref<String> text = make<Json::JsonParser>(scanner)->parse()->toJsonString();
        std::fwrite(text->bytes(), 1, static_cast<size_t>(text->byteLength()), stdout);
        std::fputc('\n', stdout);
        return 0;
    } catch (RaisedBase& raised) {
        std::printf("%s\n", raised.message()->toStdString().c_str());
        return 1;
    }
}

const char* kindName(int32_t kind) {
    static const char* const names[] = {"STRING", "ESCAPE", "NUMBER", "BOOL", "NULL", "LEFT_BRACE",
                                        "RIGHT_BRACE", "LEFT_BRACKET", "RIGHT_BRACKET", "COMMA", "COLON"};
    return kind >= 0 && kind <= 10 ? names[kind] : "?";
}

int cmdJsonLex(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vxprobe json-lex LINE\n");
        return 2;
    }
    for (const Ref<Json::JsonToken>& token : Json::JsonLexer::lexLine(String::fromUtf8(args[0])))
        std::printf("%d %d %s\n", token->start, token->length, kindName(token->kind));
    return 0;
}

}  // namespace

VXPROBE_COMMAND("json", "< FILE", cmdJson);
VXPROBE_COMMAND("json-lex", "LINE", cmdJsonLex);
