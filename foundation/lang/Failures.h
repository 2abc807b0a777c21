// The standard failures of the container and string checks, raised out of line so that the
// templates of arrays and lists need not include the exception machinery.
#pragma once

#include <cstdint>

namespace Vx::Lang::Failures {

[[noreturn]] void arrayIndexOutOfBounds();
[[noreturn]] void arraySizeNegative();
[[noreturn]] void copyRangeOutOfBounds(int32_t index, uint32_t length);
[[noreturn]] void listIndexOutOfBounds(int32_t index);
[[noreturn]] void listEmpty(const char* message);
[[noreturn]] void nullArgument(int line);
[[noreturn]] void nullReference(const char* name);
[[noreturn]] void outOfMemory();

}  // namespace Vx::Lang::Failures
