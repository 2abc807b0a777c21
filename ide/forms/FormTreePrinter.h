// RiDir::Forms::FormTreePrinter: the widget tree of a built form as text, one view per line,
// indented by depth, with the id each view is registered under and what it shows. For tests
// and for authors who want to see what their document became.
#pragma once

#include "foundation/lang/String.h"
#include "ide/forms/FormBuildResult.h"

namespace RiDir::Forms {

class FormTreePrinter : public Vx::Lang::Object {
    VX_OBJECT(FormTreePrinter, "RiDir.Forms.FormTreePrinter", Vx::Lang::Object)
public:
    // Builds the form file (relative paths against its folder, as a mount does; actions do
    // nothing) and prints its tree. A file that cannot be read or built gives one line saying why.
    static Vx::Ref<Vx::Lang::String> printFile(const Vx::Ref<Vx::Lang::String>& path);
    // The tree of an already built form.
    static Vx::Ref<Vx::Lang::String> print(const Vx::Ref<FormBuildResult>& result);
};

}  // namespace RiDir::Forms
