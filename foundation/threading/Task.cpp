#include "foundation/threading/Task.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include "foundation/lang/Exception.h"

namespace Vx::Threading {

namespace {

// The readable name of a C++ type, "an unknown type" when there is none.
std::string typeName(const std::type_info* type) {
    if (!type) return "an unknown type";
    int status = 0;
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type->name();
    std::free(readable);
    return name;
}

void report(const Lang::Exception& failure) {
    try {
        VX_STR("TaskRunner: task threw, continuing")->println();
        failure.printWithStackTrace();
    } catch (...) {
        // A trace that cannot be printed must not stop the worker either.
    }
}

// A failure that is not one of the system's exceptions (the C++ library's, or anything else
// thrown), as an exception of the system that names its C++ type and passes through here.
void reportForeign(const std::string& text, int line) {
    try {
        auto failure = make<Lang::Exception>(Lang::String::fromUtf8(text));
        failure->addStackTraceSite(&Task::vxStaticClass(),
                                   Lang::encodeSiteLine(static_cast<uint64_t>(line), Lang::SiteKind::PassedOn));
        report(*failure);
    } catch (...) {
    }
}

}  // namespace

void Task::execute() {
    try {
        VX_FRAME();
        work();  // null work fails as a null reference and is reported like any failure
    } catch (RaisedBase& e) {
        report(*e.exception());
    } catch (abi::__forced_unwind&) {
        throw;  // a thread being cancelled must finish unwinding
    } catch (const std::exception& e) {
        reportForeign("C++ exception " + typeName(&typeid(e)) + ": " + e.what(), __LINE__);
    } catch (...) {
        reportForeign("C++ exception of type " + typeName(abi::__cxa_current_exception_type()), __LINE__);
    }
}

}  // namespace Vx::Threading
