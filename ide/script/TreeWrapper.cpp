/*
 * Carries out a script's calls on a Tree value, using the tree view in the ScriptTreeHandle that
 * the wrapped object holds. Items are named by id strings. Calls that change the tree's shape,
 * expansion or selection go to the view itself, while an item's kind, label and loaded flag are
 * reached by finding the item first. For an id that is not found, setting does nothing and asking
 * gives an empty string or false.
 */
#include "ide/script/TreeWrapper.h"

#include "foundation/lang/Exception.h"
#include "ide/script/ScriptTreeHandle.h"
#include "script/program/WrappedObject.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptValue;

Ref<Vx::Script::ScriptClassDesc> TreeWrapper::describe() {
    // invoke switches on the position of each entry here, so inserting one in the middle would
    // shift the meaning of those after it.
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Tree"));
    desc->addMethod("clear", "()", "Void");
    desc->addMethod("add", "(parentId: String, id: String, label: String, hasChildren: Bool)", "Void");
    desc->addMethod("removeChildren", "(id: String)", "Void");
    desc->addMethod("expand", "(id: String)", "Void");
    desc->addMethod("collapse", "(id: String)", "Void");
    desc->addMethod("select", "(id: String)", "Void");
    desc->addMethod("selectedId", "()", "String");
    desc->addMethod("reload", "()", "Void");
    desc->addMethod("setKind", "(id: String, kind: String)", "Void");
    desc->addMethod("kindOf", "(id: String)", "String");
    desc->addMethod("labelOf", "(id: String)", "String");
    desc->addMethod("isLoaded", "(id: String)", "Bool");
    desc->addMethod("setLoaded", "(id: String, loaded: Bool)", "Void");
    desc->addMethod("count", "()", "Int");
    return desc;
}

ScriptValue TreeWrapper::invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) {
    VX_FRAME();
    const Ref<Vx::Lang::Object>& payload = target.getPayload();
    if (!payload) VX_FAIL("NullCastError: cannot cast null Any to non-null ScriptTreeHandle");
    // The payload is typed only as Object, so the cast checks that it really is a tree handle
    // before the view is used.
    auto* handle = dynamic_cast<ScriptTreeHandle*>(payload.get());
    if (!handle) VX_FAIL("Can't cast Any to ScriptTreeHandle");
    Vx::Uix::TreeView& tree = *handle->treeView;
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : ScriptValue::nullValue(); };
    // Looks up the item named by the first argument, and only when called, since that argument is
    // not an item's own id in every method: for add it is the parent's.
    auto item = [&]() { return tree.findItem(arg(0).asString()); };
    switch (methodIndex) {
        case 0: tree.clearItems(); break;
        case 1: tree.addItem(arg(0).asString(), arg(1).asString(), arg(2).asString(), arg(3).asBool()); break;
        case 2: tree.removeChildrenOf(arg(0).asString()); break;
        // The script's callback may change the tree during this call, so no found item is held
        // across it.
        case 3: tree.setExpanded(arg(0).asString(), true); break;
        case 4: tree.setExpanded(arg(0).asString(), false); break;
        case 5: tree.selectItem(arg(0).asString()); break;
        // With nothing selected the script gets an empty string instead of null.
        case 6: return ScriptValue::ofString(String::orEmpty(tree.selectedId));
        case 7: tree.reloadTree(); break;
        case 8:
            // Written straight to the item; nothing here asks the view to reload.
            if (Ref<Vx::Uix::TreeItem> found = item()) found->kind = arg(1).asString();
            break;
        case 9: {
            Ref<Vx::Uix::TreeItem> found = item();
            // An unknown id and an item without a kind both give "", so a script cannot tell them
            // apart by this call.
            return ScriptValue::ofString(found ? String::orEmpty(found->kind) : String::empty());
        }
        case 10: {
            Ref<Vx::Uix::TreeItem> found = item();
            return ScriptValue::ofString(found ? String::orEmpty(found->label) : String::empty());
        }
        case 11: {
            Ref<Vx::Uix::TreeItem> found = item();
            // The test of found comes first and guards the access. False means either not loaded
            // or no such item.
            return ScriptValue::ofBool(found && found->loaded);
        }
        case 12:
            if (Ref<Vx::Uix::TreeItem> found = item()) found->loaded = arg(1).asBool();
            break;
        case 13: return ScriptValue::ofInt(tree.itemTotal());
        // An index outside the table does nothing and ends in the void value, as the setters do.
        default: break;
    }
    return ScriptValue::voidValue();
}

}  // namespace RiDir::Script
