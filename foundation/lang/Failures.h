// The standard failures of the container and string checks, raised out of line so that the
// templates of arrays and lists need not include the exception machinery.
//
// Each raises with a kind-1 site at the line of the check (the default argument reads the
// caller's line). Array and list checks name Vx.Lang.Array and Vx.Collections.List; the null
// checks name the class given (a call inside a class passes &vxStaticClass()), or no class.
#pragma once

#include <cstdint>

namespace Vx::Lang {
class ClassRecord;
}

namespace Vx::Lang::Failures {

[[noreturn]] void arrayIndexOutOfBounds(int line = __builtin_LINE());
[[noreturn]] void arraySizeNegative(int line = __builtin_LINE());
// IndexOutOfBoundsException with the given index and length.
[[noreturn]] void copyRangeOutOfBounds(int32_t index, uint32_t length, int line = __builtin_LINE());
// "copyTo: incompatible element types", from the native half of copyTo.
[[noreturn]] void copyIncompatibleTypes();
[[noreturn]] void listIndexOutOfBounds(int32_t index, int line = __builtin_LINE());
[[noreturn]] void listEmpty(const char* message, int line = __builtin_LINE());
// "NullArgumentError: value at line <sourceLine> is null during non-null conversion".
[[noreturn]] void nullArgument(int sourceLine, const ClassRecord* site = nullptr, int line = __builtin_LINE());
// "NullAssignmentError: value at line <sourceLine> is null during non-null conversion".
[[noreturn]] void nullAssignment(int sourceLine, const ClassRecord* site = nullptr,
                                 int line = __builtin_LINE());
// "Null reference: <name>".
[[noreturn]] void nullReference(const char* name, const ClassRecord* site = nullptr, int line = __builtin_LINE());
// The one out-of-memory exception, with an allocation site of no class.
[[noreturn]] void outOfMemory();

}  // namespace Vx::Lang::Failures
