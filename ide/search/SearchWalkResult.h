// RiDir::SearchWalkResult: what one walk of the workspace search collected, handed from the
// search worker to the main thread whole: the five parallel row lists (as SearchApp keeps
// them), the number of files read and of those skipped, the summary and the exclusion patterns it used. Only the
// walk writes it, and only until it is handed over.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir {

class SearchWalkResult : public Vx::Lang::Object {
    VX_OBJECT(SearchWalkResult, "RiDir.SearchWalkResult", Vx::Lang::Object)
public:
    using Ints = Vx::Collections::List<int32_t>;
    using Texts = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    SearchWalkResult()
        : rowKinds(Vx::make<Ints>()), rowTexts(Vx::make<Texts>()), rowPaths(Vx::make<Texts>()),
          rowLines(Vx::make<Ints>()), rowColumns(Vx::make<Ints>()), summary(Vx::Lang::String::empty()),
          excludes(Vx::make<Texts>()) {}

    void addRow(int32_t kind, const Vx::Ref<Vx::Lang::String>& text, const Vx::Ref<Vx::Lang::String>& path,
                int32_t line, int32_t column) {
        rowKinds->add(kind);
        rowTexts->add(text);
        rowPaths->add(path);
        rowLines->add(line);
        rowColumns->add(column);
    }

    Vx::Ref<Ints> rowKinds;
    Vx::Ref<Texts> rowTexts;
    Vx::Ref<Texts> rowPaths;
    Vx::Ref<Ints> rowLines;
    Vx::Ref<Ints> rowColumns;
    int32_t filesSearched = 0;
    // Files not searched: those whose name is of no searched type (files the exclusion
    // patterns leave out are not counted), above the size limit, and those that could not be
    // read or decoded.
    int32_t filesOtherType = 0;
    int32_t filesTooLarge = 0;
    int32_t filesUnreadable = 0;
    Vx::Ref<Vx::Lang::String> summary;
    Vx::Ref<Texts> excludes;
};

}  // namespace RiDir
