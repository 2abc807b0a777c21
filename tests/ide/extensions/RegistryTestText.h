// Shared shorthands of the registry tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/lang/String.h"
#include "ide/extensions/Extension.h"

namespace RegistryTest {

// The text must not come from a null pointer, which std::string cannot be built from; tests that
// need a null string pass nullptr themselves.
inline Vx::Ref<Vx::Lang::String> s(const std::string& text) { return Vx::Lang::String::fromUtf8(text); }

// A null list reads as empty.
inline std::vector<std::string> texts(const Vx::Ref<RiDir::Modules::Extensions::Extension::TextList>& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; list && i < list->getSize(); i++) out.push_back(list->get(i)->toStdString());
    return out;
}

// What the call printed on standard output.
inline std::string printed(const std::function<void()>& run) {
    // GoogleTest allows one capture of standard output at a time, so the call must not use this
    // helper itself.
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

}  // namespace RegistryTest
