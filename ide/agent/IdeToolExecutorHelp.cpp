// ostrel_help: the IDE's own help topics, "help/topics.json" and one markdown file per topic,
// shipped in the start-up folder. The agent names a topic by its id only; the file comes from
// the index.
#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonParser.h"
#include "foundation/util/TextParser.h"
#include "ide/agent/IdeToolExecutor.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = IdeToolExecutor::StringRef;

namespace {

// Serves one help call from the topic index, which is read and parsed anew each time. The index
// passes its checks in a fixed order (present, readable, not empty, parsed, holding a topics
// array), and a failed check returns its own error JSON, so the code after them can rely on the
// array. With no topic id the answer lists the topics; with one, the matching entry leads to its
// markdown file, whose text is returned.
StringRef s(std::string_view text) { return String::fromUtf8(text); }

// A null object, a missing key and a value of another type all give the empty string: {"title": 5}
// reads as "". The presence and type checks must come before getString, and callers can use the
// result without a null check.
StringRef helpStr(const Ref<JsonObject>& object, const char* key) {
    StringRef k = s(key);
    if (!object || !object->has(k) || !object->getValue(k)->isString()) return String::empty();
    return object->getString(k);
}

}  // namespace

StringRef IdeToolExecutor::runOstrelHelp(const StringRef& args) {
    VX_FRAME();
    StringRef topic = String::empty();
    if (!String::isNullOrEmpty(args)) {
        // Arguments that don't parse, or a topic that is not a string, leave the id empty, so the
        // call answers with the list instead of an error.
        try {
            Ref<JsonObject> object = parseArgs(args);
            if (object->has(VX_STR("topic")) && object->getValue(VX_STR("topic"))->isString())
                topic = object->getString(VX_STR("topic"));
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
        }
    }
    // File names are appended to this with no separator, so helpFolder must end in one.
    StringRef folder = s(helpFolder);
    StringRef indexPath = folder + "topics.json";
    Vx::IO::File index(indexPath);
    if (!index.exists() || index.isDirectory())
        return errorJson(String::concat({VX_STR("help topics not found (").get(), indexPath.get(), VX_STR(")").get()}),
                         "not_found");
    StringRef text;
    try {
        text = Vx::IO::readFromFile(indexPath);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(VX_STR("could not read help topics: ") + msgOf(*e.exception()), "io_error");
    }
    if (String::isNullOrEmpty(text)) return errorJson(VX_STR("help topics file is empty"), "io_error");
    Ref<JsonObject> root;
    try {
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        root = parser.parse()->asObject();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(VX_STR("help topics parse failed: ") + msgOf(*e.exception()), "io_error");
    }
    if (!root->has(VX_STR("topics")) || !root->getValue(VX_STR("topics"))->isArray())
        return errorJson(VX_STR("help topics file has no topics array"), "io_error");
    Ref<JsonArray> topics = root->getArray(VX_STR("topics"));
    if (topic->isEmpty()) {
        auto list = Vx::make<JsonArray>();
        for (int32_t i = 0; i < topics->size(); i++) {
            // Stray entries are skipped, but an object lacking fields is still listed: [{"id":
            // "a"}, 5] gives one item with id "a" and empty title and summary.
            if (!topics->getValue(i)->isObject()) continue;
            Ref<JsonObject> entry = topics->getValue(i)->asObject();
            auto item = Vx::make<JsonObject>();
            item->putString(VX_STR("id"), helpStr(entry, "id"));
            item->putString(VX_STR("title"), helpStr(entry, "title"));
            item->putString(VX_STR("summary"), helpStr(entry, "summary"));
            list->addObject(item);
        }
        auto result = Vx::make<JsonObject>();
        result->putArray(VX_STR("topics"), list);
        return successJson(result);
    }
    Ref<JsonObject> found;
    // The first match ends the loop, so of two entries with the same id the earlier wins. An entry
    // without an id reads as "" and can't match, since the topic is not empty here.
    for (int32_t i = 0; i < topics->size() && !found; i++)
        if (topics->getValue(i)->isObject() && helpStr(topics->getValue(i)->asObject(), "id")->equals(topic.get()))
            found = topics->getValue(i)->asObject();
    if (!found)
        return errorJson(String::concat({VX_STR("no help topic with id '").get(), topic.get(),
                                         VX_STR("' (call with no arguments to list them)").get()}),
                         "not_found");
    StringRef file = helpStr(found, "file");
    // Without this check the read below would be given the bare folder path.
    if (file->isEmpty())
        return errorJson(String::concat({VX_STR("topic '").get(), topic.get(), VX_STR("' declares no file").get()}),
                         "io_error");
    StringRef markdown;
    try {
        markdown = Vx::IO::readFromFile(folder + file);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(String::concat({VX_STR("could not read ").get(), file.get(), VX_STR(": ").get(),
                                         msgOf(*e.exception()).get()}),
                         "io_error");
    }
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("id"), topic);
    result->putString(VX_STR("title"), helpStr(found, "title"));
    // A null text is answered as an empty string.
    result->putString(VX_STR("markdown"), markdown ? markdown : String::empty());
    return successJson(result);
}

}  // namespace RiDir
