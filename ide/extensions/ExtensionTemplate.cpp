/*
 * Builds a template record, passing each of its four texts through String::orEmpty so that a
 * missing one is stored as the empty string.
 */
#include "ide/extensions/ExtensionTemplate.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

namespace {
}  // namespace

ExtensionTemplate::ExtensionTemplate(const Ref<String>& id, const Ref<String>& name,
                                     const Ref<String>& description, const Ref<String>& script)
    : id(String::orEmpty(id)), name(String::orEmpty(name)), description(String::orEmpty(description)), script(String::orEmpty(script)) {}

}  // namespace RiDir::Modules::Extensions
