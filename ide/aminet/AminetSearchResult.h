// RiDir::AminetSearchResult: one page of an Aminet search or of the recent uploads.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "ide/aminet/AminetFile.h"

namespace RiDir {

class AminetSearchResult : public Vx::Lang::Object {
    VX_OBJECT(AminetSearchResult, "RiDir.AminetSearchResult", Vx::Lang::Object)
public:
    // The files of a full page; a page that holds this many may have a next one.
    static constexpr int32_t pageSize = 50;

    AminetSearchResult() : files(Vx::make<Vx::Collections::List<Vx::Ref<AminetFile>>>()) {}

    Vx::Ref<Vx::Collections::List<Vx::Ref<AminetFile>>> files;
    int32_t page = 0;
    int32_t totalPages = 0;
    int32_t totalCount = 0;
};

}  // namespace RiDir
