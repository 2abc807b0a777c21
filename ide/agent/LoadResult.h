// RiDir::LoadResult: what reading a file for a tool gave: its text, or the whole failure answer
// the tool returns unchanged.
#pragma once

#include "foundation/lang/String.h"
#include "ide/editing/TextFileFormat.h"

namespace RiDir {

class LoadResult : public Vx::Lang::Object {
    VX_OBJECT(LoadResult, "RiDir.LoadResult", Vx::Lang::Object)
public:
    LoadResult(const Vx::Ref<Vx::Lang::String>& content, const Vx::Ref<Vx::Lang::String>& error)
        : content(content), error(error) {}

    static Vx::Ref<LoadResult> ok(const Vx::Ref<Vx::Lang::String>& text, const Vx::Ref<TextFileFormat>& format) {
        Vx::Ref<LoadResult> result = Vx::make<LoadResult>(text, nullptr);
        result->format = format;
        return result;
    }
    static Vx::Ref<LoadResult> failure(const Vx::Ref<Vx::Lang::String>& errorText) {
        return Vx::make<LoadResult>(nullptr, errorText);
    }

    // The text on success, else null.
    Vx::Ref<Vx::Lang::String> content;
    // The failure answer, else null.
    Vx::Ref<Vx::Lang::String> error;
    // The file's format when the text came from the disk (null for an open buffer).
    Vx::Ref<TextFileFormat> format;
};

}  // namespace RiDir
