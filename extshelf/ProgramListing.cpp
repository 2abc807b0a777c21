// The listing of published extensions, and the text and JSON helpers the commands share.
#include <string>

#include "extshelf/Program.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"

namespace Extshelf {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = Program::StringRef;

// Fetches the listing, remembers it for the console's row numbers and formats it as JSON or as a
// table.
StringRef Program::doList(const Ref<Client>& client, bool json) {
    VX_FRAME();
    requireAddress(client->baseUrl);
    Ref<Listing> extensions = client->listExtensions();
    // Stored only after the request has succeeded, so a failed one keeps the earlier listing. An
    // empty listing is stored as well, and every row number is then refused.
    lastListing = extensions;
    if (json) {
        auto array = Vx::make<Vx::Json::JsonArray>();
        for (const auto& extension : *extensions) {
            auto entry = Vx::make<Vx::Json::JsonObject>();
            // The id is localName, the same value that idFromToken returns for a row.
            entry->putString(VX_STR("id"), extension->localName);
            entry->putString(VX_STR("name"), extension->name);
            entry->putString(VX_STR("description"), extension->description);
            entry->putString(VX_STR("latestVersion"), extension->version);
            array->addObject(entry);
        }
        auto document = Vx::make<Vx::Json::JsonObject>();
        document->putBool(VX_STR("ok"), true);
        document->putString(VX_STR("type"), VX_STR("list"));
        document->putArray(VX_STR("extensions"), array);
        return document->toJsonString();
    }
    if (extensions->isEmpty()) return VX_STR("No extensions published.");
    Vx::Lang::StringBuilder text;
    text.add("  #  id                    latest      name\n");
    int32_t row = 0;
    for (const auto& extension : *extensions) {
        // The row is raised before it is printed, so numbering starts at 1 in list order.
        // idFromToken relies on this when it reads index n - 1.
        text.add(padLeft(String::fromUtf8(std::to_string(++row)), 3))
            .add("  ")
            .add(padRight(extension->localName, 20))
            .add("  ")
            .add(padRight(extension->version, 10))
            .add("  ")
            .add(extension->name)
            .add("\n");
    }
    text.add(String::fromUtf8(std::to_string(extensions->getSize())))
        .add(" extension(s). `info <id>` for a release, `versions <id>` for history.");
    return text.toString();
}

// Text as wide as the column or wider is returned whole, never cut: "7" at width 3 becomes two
// blanks and "7".
StringRef Program::padLeft(const StringRef& text, int32_t width) {
    if (text->length() >= width) return text;
    return String::fromUtf8(std::string(static_cast<size_t>(width - text->length()), ' ')) + text;
}

// Adds one blank beyond the width, so that text too long for its column still stays apart from the
// next. "1.0" at width 10 gets 7 + 1 blanks, 11 characters in all.
StringRef Program::padRight(const StringRef& text, int32_t width) {
    int32_t blanks = (text->length() < width ? width - text->length() : 0) + 1;
    return text + String::fromUtf8(std::string(static_cast<size_t>(blanks), ' '));
}

Ref<Vx::Json::JsonArray> Program::stringsToJson(const Ref<Words>& items) {
    auto array = Vx::make<Vx::Json::JsonArray>();
    for (const StringRef& item : *items) array->addString(item);
    return array;
}

StringRef Program::joinList(const Ref<Words>& items, const StringRef& separator) {
    if (items->isEmpty()) return VX_STR("(none)");
    Vx::Lang::StringBuilder text;
    for (int32_t i = 0; i < items->getSize(); i++) {
        if (i > 0) text.add(separator);
        text.add(items->get(i));
    }
    return text.toString();
}

// Differs from joinList in one point: an empty item is a valid path meaning the extension's own
// folder, and would otherwise show as nothing between two commas.
StringRef Program::joinPathList(const Ref<Words>& items) {
    if (items->isEmpty()) return VX_STR("(none)");
    Vx::Lang::StringBuilder text;
    for (int32_t i = 0; i < items->getSize(); i++) {
        if (i > 0) text.add(", ");
        text.add(items->get(i)->isEmpty() ? VX_STR("<extension folder>") : items->get(i));
    }
    return text.toString();
}

// Rounds down at each step: 1536 gives "1 KB" and 1572864 gives "1.5 MB". The remainder is below
// 1048576, so the tenth is at most 9 and 2097151 reads "1.9 MB", never "1.10 MB".
StringRef Program::humanSize(int32_t bytes) {
    if (bytes < 1024) return String::fromUtf8(std::to_string(bytes) + " B");
    if (bytes < 1048576) return String::fromUtf8(std::to_string(bytes / 1024) + " KB");
    int32_t tenth = static_cast<int32_t>(static_cast<int64_t>(bytes % 1048576) * 10 / 1048576);
    return String::fromUtf8(std::to_string(bytes / 1048576) + "." + std::to_string(tenth) + " MB");
}

// Puts a replacement character in place of each control character except newline and tab, so that
// text from the registry cannot move the cursor or change the terminal's state.
StringRef Program::printable(const StringRef& text) {
    std::string_view bytes = text->view();
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The control characters U+0080 to U+009F take two bytes in UTF-8, 0xC2 and then 0x80 to
        // 0x9F. Other characters that start with 0xC2, such as the bytes C2 A9, are kept.
        bool c1 = c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c1) {
            out += "\xEF\xBF\xBD";
            // The second byte belongs to the character just replaced; left in, it would be a stray
            // byte in the output.
            if (c1) i++;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.size() == bytes.size() && out == bytes ? text : String::fromUtf8(out);
}

// Decides between a row or page number and a word. Empty text is no number, and a sign or a point
// disqualifies, so "-1" and "1.0" are words. It does not limit the length; that is the caller's
// concern.
bool Program::isAllDigits(const StringRef& text) {
    if (text->isEmpty()) return false;
    for (uint32_t i = 0; i < text->unitCount(); i++) {
        uint16_t c = text->unitAt(i);
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace Extshelf
