// The interactive console: one command a line, extensions named by their id or by their row
// in the most recent listing. Every command runs in text mode, and a failed one prints its
// error and the console goes on.
#include <cstdio>

#include "extshelf/ConsoleInput.h"
#include "extshelf/Program.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"

namespace Extshelf {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = Program::StringRef;

namespace {

bool is(const StringRef& text, std::string_view word) { return text->view() == word; }

}  // namespace

// One client serves the whole session, so the registry address is settled once, before the first
// prompt. Between commands the state that matters is lastListing, which doList stores and
// idFromToken reads. The loop ends at the end of input or at a quit word.
void Program::runConsole() {
    VX_FRAME();
    Ref<Client> client = makeClient();
    (VX_STR("extshelf \u2014 ") + client->baseUrl)->println();
    printMenu();
    for (;;) {
        VX_STR("> ")->print();
        // The prompt has no newline, so a buffered stdout could hold it back while the console
        // already waits for input.
        std::fflush(stdout);
        StringRef line = ConsoleInput::readLine();
        // A null line means the input has ended; an empty one is only skipped below.
        if (!line) return;
        line = line->trim();
        if (line->isEmpty()) continue;
        if (is(line, "q") || is(line, "quit") || is(line, "exit")) return;
        consoleCommand(client, line);
    }
}

void Program::printMenu() {
    static const char* const lines[] = {
        "",
        "  l                     list published extensions",
        "  <number>              details of listed extension #n (latest release)",
        "  v <number|id> [page]  list that extension's versions",
        "  i <number|id> [ver]   details of a specific release",
        "  d <number|id> <platform> [ver] [dest]   download its resources",
        "  h / m                 show this menu",
        "  q                     quit",
        "",
    };
    for (const char* line : lines) String::fromUtf8(line)->println();
}

// Turns a raised exception into an output line, so that one failed command does not end the loop
// in runConsole.
void Program::consoleCommand(const Ref<Client>& client, const StringRef& line) {
    StringRef output;
    try {
        output = consoleCommandInner(client, line);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        StringRef message = e.message() ? e.message() : e.exception()->toString();
        output = VX_STR("Error: ") + message;
    }
    // Replies can carry registry text, so they pass through printable first. After the menu the
    // reply is empty and prints as a blank line.
    printable(output)->println();
}

// Returns the reply instead of printing it, except for the menu. Wrong usage comes back as a plain
// reply, while idFromToken and the do… methods raise.
StringRef Program::consoleCommandInner(const Ref<Client>& client, const StringRef& line) {
    VX_FRAME();
    Ref<Words> tokens = tokenize(line);
    int32_t count = tokens->getSize();
    if (count == 0) return String::empty();
    StringRef word = tokens->get(0);
    if (is(word, "h") || is(word, "m") || is(word, "help")) {
        printMenu();
        return String::empty();
    }
    if (is(word, "l") || is(word, "list")) return doList(client, false);
    // A bare number is short for `i <number>`; the empty version leaves the choice of release to
    // the registry client.
    if (isAllDigits(word)) return doInfo(client, idFromToken(word), String::empty(), false);
    if (is(word, "v")) {
        if (count < 2) return VX_STR("usage: v <number|id> [page]");
        // A page that is not all digits counts as page 1.
        int32_t page = count > 2 && isAllDigits(tokens->get(2)) ? Vx::Lang::Int::parse(tokens->get(2)) : 1;
        return doVersions(client, idFromToken(tokens->get(1)), page, false);
    }
    if (is(word, "i")) {
        if (count < 2) return VX_STR("usage: i <number|id> [version]");
        return doInfo(client, idFromToken(tokens->get(1)), count > 2 ? tokens->get(2) : String::empty(), false);
    }
    if (is(word, "d")) {
        if (count < 3) return VX_STR("usage: d <number|id> <platform> [version] [dest]");
        // The console takes the platform before the version, doDownload the other way round: `d 2
        // linux 1.0 out/` passes "1.0", "linux", no resource name and "out/".
        return doDownload(client, idFromToken(tokens->get(1)), count > 3 ? tokens->get(3) : String::empty(),
                          tokens->get(2), String::empty(), count > 4 ? tokens->get(4) : String::empty(), false);
    }
    return VX_STR("unknown command '") + word + "' \u2014 h for the menu";
}

// Splits at spaces only and drops the empty pieces that runs of spaces leave, so "v  3" gives two
// words. Quotes have no special meaning here, so a destination cannot contain a space.
Ref<Program::Words> Program::tokenize(const StringRef& line) {
    auto tokens = Vx::make<Words>();
    for (const StringRef& piece : line->split(' '))
        if (!piece->isEmpty()) tokens->add(piece);
    return tokens;
}

// A token of digits only is read as a row, never as an id; anything else passes through unchanged.
StringRef Program::idFromToken(const StringRef& token) {
    VX_FRAME();
    if (!isAllDigits(token)) return token;
    if (!lastListing) VX_FAIL("no listing yet \u2014 run `l` first (or give an id)");
    // Ten digits or more could wrap round to a row that exists.
    int32_t n = token->length() > 9 ? 0 : Vx::Lang::Int::parse(token);
    // Rows count from 1 and the list from 0: with 12 rows, "12" reads index 11, while "0" and "13"
    // fail. An overlong number has become 0 and fails here too, the message still quoting what was
    // typed.
    if (n < 1 || n > lastListing->getSize()) VX_FAIL(VX_STR("no #") + token + " in the last listing");
    return lastListing->get(n - 1)->localName;
}

}  // namespace Extshelf
