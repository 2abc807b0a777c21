/*
 * Finds a scope's pen by cutting dotted parts off its end until the pen map holds what is left,
 * and keeps each answer in a second map that set() empties.
 */
#include "ide/syntax/SyntaxTheme.h"

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;

void SyntaxTheme::set(const Ref<String>& scope, uint8_t pen) {
    pens->set(scope, pen);
    remembered_->clear();
}

uint8_t SyntaxTheme::lookupPen(const Ref<String>& scope) const {
    if (!scope || scope->isEmpty()) return defaultPen;
    if (scope->equals(VX_STR("source").get())) return sourcePen;
    int32_t pen;
    if (remembered_->containsKey(scope)) {
        pen = remembered_->get(scope);
    } else {
        pen = resolve(scope);
        // A full table is emptied whole before the new name goes in, so it holds at most 4096
        // names.
        if (remembered_->getSize() >= rememberedLimit) remembered_->clear();
        remembered_->set(scope, pen);
    }
    return pen < 0 ? defaultPen : static_cast<uint8_t>(pen);
}

int32_t SyntaxTheme::resolve(const Ref<String>& scope) const {
    Ref<String> name = scope;
    for (int32_t left = maxLookups; left >= 1; left--) {
        if (pens->containsKey(name)) return pens->get(name);
        int32_t dot = name->lastIndexOf(VX_STR("."));
        if (dot < 0) return -1;
        // With only "a.b" held, "a.b.c" is cut at index 3 and found on the second try.
        name = name->substring(0, static_cast<uint32_t>(dot));
    }
    return -1;
}

}  // namespace RiDir::Syntax
