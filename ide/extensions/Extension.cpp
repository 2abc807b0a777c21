#include "ide/extensions/Extension.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

Extension::Extension()
    : name(String::empty()),
      description(String::empty()),
      type(String::empty()),
      remoteIdentifier(String::empty()),
      localName(String::empty()),
      path(Vx::make<TextList>()),
      permissions(Vx::make<TextList>()),
      platforms(Vx::make<TextList>()),
      templates(Vx::make<TemplateList>()) {}

bool Extension::availableOnPlatform(const Ref<String>& platform) const {
    return platforms->isEmpty() || platforms->contains(platform);
}

}  // namespace RiDir::Modules::Extensions
