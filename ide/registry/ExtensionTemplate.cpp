/*
 * Fills a template's id, name, description and script from the constructor's arguments, putting
 * the empty string in place of a null, so construction leaves none of the four null.
 */
#include "ide/registry/ExtensionTemplate.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

namespace {
Ref<String> orEmpty(const Ref<String>& text) { return text ? text : String::empty(); }
}  // namespace

ExtensionTemplate::ExtensionTemplate(const Ref<String>& id, const Ref<String>& name,
                                     const Ref<String>& description, const Ref<String>& script)
    : id(orEmpty(id)), name(orEmpty(name)), description(orEmpty(description)), script(orEmpty(script)) {}

}  // namespace RiDir::Modules::Extensions
