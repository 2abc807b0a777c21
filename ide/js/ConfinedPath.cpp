/*
 * Decides whether a script's path is opened through its extension's folder or by plain name.
 * openForReading tries openInside first, and only the result ConfinedFolder::outside leads on to
 * the permission check; any other result, success or errno, is final. Both hand errors back as
 * numbers, which failRead turns into a raised message. realPathOf is separate from that path and
 * uses nothing but realpath and string work.
 */
#include "ide/js/ConfinedPath.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/lang/Exception.h"
#include "ide/extensions/ExtensionPermissionChecker.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::IO::ConfinedFolder;
using Vx::Lang::String;

std::string ConfinedPath::realPathOf(const std::string& path) {
    std::string rest;
    std::string head = path.empty() ? std::string(".") : path;
    // Each failed realpath moves the last component from head to the front of rest. With only "/a"
    // existing, "/a/b/new.txt" fails twice, rest grows to "new.txt" and then "b/new.txt", and "/a"
    // resolves.
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(head.c_str(), resolved)) {
            std::string out(resolved);
            // A resolved root is already "/", so no second slash is added: "/" and "x" give "/x".
            if (!rest.empty()) out += (out.size() > 1 ? "/" : "") + rest;
            return out;
        }
        size_t slash = head.find_last_of('/');
        std::string leaf = slash == std::string::npos ? head : head.substr(slash + 1);
        rest = rest.empty() ? leaf : leaf + "/" + rest;
        if (slash == std::string::npos) head = ".";
        else if (slash == 0) head = "/";
        else head = head.substr(0, slash);
    }
}

int ConfinedPath::openInside(const Ref<String>& folder, const Ref<String>& path, Descriptor& file) {
    VX_FRAME();
    Ref<ConfinedFolder> beneath;
    try {
        beneath = Vx::make<ConfinedFolder>(String::isNullOrEmpty(folder) ? VX_STR(".") : folder);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // Nothing lies in a folder that is not there.
        return ENOENT;
    }
    std::string relative;
    if (!beneath->relativeOfNamed(String::orEmpty(path)->view(), relative)) return ConfinedFolder::outside;
    return beneath->openFile(relative, file);
}

int ConfinedPath::openForReading(const Ref<String>& folder, const Ref<String>& path, const Ref<String>& extensionName,
                                 Descriptor& file) {
    VX_FRAME();
    if (!String::isNullOrEmpty(folder)) {
        int error = openInside(folder, path, file);
        // ENOENT for a name inside the folder ends here too, so a missing extension file never
        // asks for "system.read".
        if (error != ConfinedFolder::outside) return error;
    }
    Modules::Extensions::ExtensionPermissionChecker::require(extensionName, VX_STR("system.read"));
    return ConfinedFolder::openFileAnywhere(String::orEmpty(path)->toStdString(), file);
}

void ConfinedPath::failRead(const Ref<String>& path, int error) {
    VX_FAIL(String::concat({VX_STR("Failed to read file '").get(), String::orEmpty(path).get(), VX_STR("': ").get(),
                            ConfinedFolder::describe(error, Modules::Extensions::Extension::maxFileBytes).get()}));
}

}  // namespace RiDir::Js
