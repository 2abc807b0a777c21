// Feeds arbitrary bytes to what reads the chat sessions a workspace holds (a cloned project
// brings its own ".dovra" folder): the index, a session file, a part file and the old single
// file, through the listing, the reading of a session and the loading of its older parts, and
// the store's printer. The first byte picks the file, the rest is its text. Nothing may raise;
// loading older parts ends; every message read has a role; the printer never drops a byte.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "ide/chat/ChatSessionStore.h"
#include "ide/settings/Settings.h"

namespace {

using RiDir::ChatSessionStore;
using Vx::Ref;
using Vx::Lang::String;

std::string workspace;

bool prepared = [] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-chat-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    workspace = pattern;
    RiDir::Settings::current = Vx::make<RiDir::Settings>(String::fromUtf8(workspace));
    return true;
}();

void put(const std::string& name, const Ref<String>& text) {
    Vx::IO::AtomicFileWriter::replaceContents(String::fromUtf8(workspace + "/.dovra/" + name), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Ref<String> text = String::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<uint32_t>(size - 1));
    Vx::IO::File(String::fromUtf8(workspace + "/.dovra")).deleteRecursive();
    Vx::IO::File::createDirectories(String::fromUtf8(workspace + "/.dovra/ai-sessions"));
    const char* valid = "{\"sessions\":[{\"id\":\"a\",\"file\":\"a.json\"}]}";
    switch (data[0] % 5) {
        case 0: put("ai-sessions/index.json", text); break;
        case 1:
            put("ai-sessions/index.json", String::fromUtf8(valid));
            put("ai-sessions/a.json", text);
            put("ai-sessions/a.p0001.json", text);
            break;
        case 2:
            put("ai-sessions/index.json", String::fromUtf8(valid));
            put("ai-sessions/a.json", String::fromUtf8("{\"messages\":[]}"));
            put("ai-sessions/a.p0001.json", text);
            put("ai-sessions/a.p0002.json", text);
            break;
        case 3: put("ai-sessions.json", text); break;
        case 4: {
            Ref<String> printed = ChatSessionStore::prettyPrintJson(text);
            if (!printed || printed->view().size() < text->view().size()) std::abort();
            return 0;
        }
    }
    Ref<ChatSessionStore::SessionList> sessions = ChatSessionStore::loadIndex();
    for (int32_t i = 0; i < sessions->getSize(); i++) {
        Ref<RiDir::ChatSession> session = sessions->get(i);
        ChatSessionStore::loadMessages(session);
        for (int k = 0; k < 10000 && ChatSessionStore::hasOlderParts(session); k++)
            if (!ChatSessionStore::loadOlderPart(session)) break;
        for (int32_t m = 0; m < session->messages->getSize(); m++)
            if (String::isNullOrEmpty(session->messages->get(m)->role)) std::abort();
    }
    return 0;
}
