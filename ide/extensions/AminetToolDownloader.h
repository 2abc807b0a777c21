// RiDir::Modules::Extensions::AminetToolDownloader: fetches an extension's Aminet tools. This
// build knows only the worker thread type its downloads go to; the downloads arrive with the
// extension installer.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace RiDir::Modules::Extensions {

class AminetToolDownloader : public Vx::Lang::Object {
    VX_OBJECT(AminetToolDownloader, "RiDir.Modules.Extensions.AminetToolDownloader",
              Vx::Lang::Object)
public:
    // The task-scheduler thread type of the downloads; the scheduler's worker 1 by default.
    static int32_t threadType;
};

}  // namespace RiDir::Modules::Extensions
