#include "ide/workspace/RecentFolders.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/util/TextParser.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

int32_t RecentFolders::maxFolders = 20;

RecentFolders::RecentFolders(const Ref<String>& path)
    : filePath(path), folders(Vx::make<FolderList>()) {}

int32_t RecentFolders::getSize() const { return folders->getSize(); }

int32_t RecentFolders::indexOf(const Ref<String>& folder) const {
    for (int32_t i = 0; i < folders->getSize(); i++)
        if (folders->get(i)->equals(folder.get())) return i;
    return -1;
}

void RecentFolders::add(const Ref<String>& folder) {
    VX_FRAME();
    if (!folder || folder->isEmpty()) return;
    int32_t at = indexOf(folder);
    if (at >= 0) folders->removeAt(at);
    auto next = Vx::make<FolderList>();
    next->add(folder);
    for (int32_t i = 0; i < folders->getSize() && next->getSize() < maxFolders; i++)
        next->add(folders->get(i));
    folders = next;
}

void RecentFolders::load() {
    try {
        Vx::IO::File file(filePath);
        if (!file.exists() || file.isDirectory()) return;
        Ref<String> text = Vx::IO::readFromFile(filePath);
        if (!text || text->isEmpty()) return;
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        Ref<Vx::Json::JsonObject> root = parser.parse()->asObject();
        if (!root->has(VX_STR("folders"))) return;
        Ref<Vx::Json::JsonArray> list = root->getArray(VX_STR("folders"));
        auto next = Vx::make<FolderList>();
        for (int32_t i = 0; i < list->size() && next->getSize() < maxFolders; i++)
            next->add(list->getString(i));
        folders = next;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A damaged list is as good as none: the previous entries stay.
    }
}

void RecentFolders::save() {
    VX_FRAME();
    auto list = Vx::make<Vx::Json::JsonArray>();
    for (int32_t i = 0; i < folders->getSize(); i++) list->addString(folders->get(i));
    auto root = Vx::make<Vx::Json::JsonObject>();
    root->putArray(VX_STR("folders"), list);
    int32_t slash = filePath->lastIndexOf(VX_STR("/"));
    if (slash > 0) {
        Ref<String> parent = filePath->substring(0, static_cast<uint32_t>(slash));
        if (!Vx::IO::File(parent).exists()) Vx::IO::File::createDirectory(parent);
    }
    Vx::IO::AtomicFileWriter::replaceContents(filePath, root->toJsonString());
}

}  // namespace RiDir
