// VX_SOURCE_DIR (the checkout) and VX_BINARY_DIR (the build folder) for the tests that read
// files of the checkout or run programs of the build. They come from a header the build
// generates, not from the compile line, so no other test source depends on where the clone is.
#pragma once

#include "VxBuildPaths.h"
