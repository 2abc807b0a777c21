// Vx::Js::JsAstPrinter: the text form of a syntax tree, one node per line.
//
// Each line is the indentation (two spaces a level), the field that holds the node
// ("left", "body[2]"), the kind's name, the node's text fields in a fixed order (name, value,
// op, label, names, hasRest, and "field=[]" for an empty list) and "@" with the line. Texts are
// quoted as the token dump quotes them. Parameter entries that are NONE() are left out, so
// only real defaults and patterns show. The form is what `vxjs --ast` prints and what the
// golden tree tests compare against.
#pragma once

#include "foundation/lang/String.h"
#include "javascript/ast/JsAstNode.h"

namespace Vx::Js {

class JsAstPrinter : public Lang::Object {
    VX_OBJECT(JsAstPrinter, "Vx.Js.JsAstPrinter", Lang::Object)
public:
    // The whole tree under `root`, every line ending in a line feed.
    static Ref<Lang::String> print(const Ref<JsAstNode>& root);

    JsAstPrinter() = delete;
};

}  // namespace Vx::Js
