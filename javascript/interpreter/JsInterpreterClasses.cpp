// Classes and super: class declarations and expressions, the parent-constructor call
// super(...) and the parent-method call super.name(...).
#include "javascript/ast/JsAstKind.h"
#include "javascript/interpreter/JsClass.h"
#include "javascript/interpreter/JsEvalSupport.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/interpreter/JsScope.h"

namespace Vx::Js {

using Lang::String;

// The parent is evaluated first, then the members in source order. Methods close over the same
// scope that receives the class name, so a body that runs later can refer to its own class.
JsValue JsInterpreter::evalClassDecl(const Ref<JsAstNode>& node, JsScope* scope) {
    JsClass* cls = heap_.make<JsClass>();
    cls->name = node->name;
    if (node->left) {
        JsValue parent = evalExpression(node->left, scope);
        if (!parent.isClass()) fail(VX_STR("TypeError: Class extends value is not a class"));
        cls->parent = parent.classValue;
    }
    if (node->body) {
        for (const auto& member : *node->body) {
            JsFunction* function = heap_.make<JsFunction>(member, scope);
            // super starts from the parent of this class, whatever the class of the receiver is.
            function->homeClass = cls;
            Ref<String> key = member->name;
            // A computed key is evaluated once, while the class is being defined: [1 + 1]() {} is
            // stored under "2".
            if (!key && member->left) key = evalExpression(member->left, scope).toJsString();
            if (EvalSupport::is(member->op, "constructor")) {
                cls->ctor = function;
            } else {
                JsClass::MethodMap& table = EvalSupport::is(member->op, "static") ? cls->statics : cls->methods;
                // A repeated key replaces the earlier member. Statics and methods have separate
                // tables, so one name may appear in both.
                table.insert_or_assign(key ? key : String::empty(), function);
            }
        }
    }
    JsValue value = JsValue::fromClass(cls);
    // Bound only once every member is in place: a failure leaves no half-built class behind.
    if (node->name) scope->declare(node->name, value);
    return value;
}

namespace {

// The class whose method is running, from the hidden binding its call scope holds.
JsClass* homeClassOf(JsScope* scope) {
    // An ordinary lookup climbs the parent scopes, so a closure nested in a method finds the
    // binding too.
    JsValue* home = scope->lookup(VX_STR("__home_class__"));
    return home && home->isClass() ? home->classValue : nullptr;
}

JsValue receiverOf(JsScope* scope) {
    JsValue* self = scope->lookup(VX_STR("this"));
    return self ? *self : JsValue::fromUndefined();
}

}  // namespace

// Runs the parent's constructor on the current this and drops what it returns. A parent for which
// no constructor is found makes the call do nothing.
JsValue JsInterpreter::evalSuperConstructorCall(const Arguments& arguments, JsScope* scope) {
    JsClass* home = homeClassOf(scope);
    if (!home) fail(VX_STR("SyntaxError: 'super' outside of class method"));
    if (!home->parent) fail(VX_STR("SyntaxError: 'super' call has no parent class"));
    if (JsFunction* ctor = home->parent->findConstructor()) {
        invokeCallable(JsValue::fromFunction(ctor), receiverOf(scope), arguments);
    }
    return JsValue::fromUndefined();
}

JsValue JsInterpreter::evalSuperMethodCall(const Ref<JsAstNode>& member, const Arguments& arguments, JsScope* scope) {
    JsClass* home = homeClassOf(scope);
    if (!home) fail(VX_STR("SyntaxError: 'super' outside of class method"));
    if (!home->parent) fail(VX_STR("SyntaxError: 'super' reference has no parent class"));
    // The dotted forms carry the name in the node; a bracketed key is evaluated, and only after
    // the class checks have passed.
    Ref<String> name = EvalSupport::is(member->op, ".") || EvalSupport::is(member->op, "?.")
                           ? member->name
                           : evalExpression(member->right, scope).toJsString();
    JsFunction* method = home->parent->findMethod(name);
    if (!method) fail({VX_STR("TypeError: super has no method '").get(), name.get(), VX_STR("'").get()});
    // The search starts at the parent but the receiver stays the current this. With C extends B
    // extends A, super.f() in a method of B called on a C instance starts at A; starting from the
    // receiver's class would find B's own method again and recurse.
    return invokeCallable(JsValue::fromFunction(method), receiverOf(scope), arguments);
}

}  // namespace Vx::Js
