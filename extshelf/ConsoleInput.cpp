/*
 * Reads console input and ends the process through the C library.
 */
#include "extshelf/ConsoleInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Extshelf {

Vx::Ref<Vx::Lang::String> ConsoleInput::readLine() {
    char buffer[4096];
    if (!std::fgets(buffer, sizeof buffer, stdin)) return nullptr;
    // The loop trims every trailing CR and LF: "ab\r\n" goes from 4 to 2.
    size_t length = std::strlen(buffer);
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) length--;
    return Vx::Lang::String::fromUtf8(buffer, static_cast<uint32_t>(length));
}

void ConsoleInput::finish(int32_t status) {
    std::fflush(stdout);
    // Static destructors and atexit handlers run; destructors of callers' locals do not.
    std::exit(status);
}

}  // namespace Extshelf
