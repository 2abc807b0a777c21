// Packing one platform's layout archive: shared/ and then platforms/<platform> are copied into
// a staging folder (the platform's files win), the manifest is written over any copied
// "extension.json", and zip or lha, found on the search path, packs the staging folder. Trees
// that hold a symbolic link are refused, so an archive never carries a link or what one
// points at; file modes are kept, so executables stay executable.
#include <string>

#include "extshelf/Publisher.h"
#include "extshelf/PublishFiles.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/ProgramRun.h"

namespace Extshelf {

using Vx::Ref;
using Vx::IO::File;
using Vx::Lang::String;
using StringRef = Publisher::StringRef;

StringRef Publisher::pack(const StringRef& root, const Ref<Vx::Json::JsonObject>& resource,
                          const Ref<Vx::Json::JsonObject>& manifest, const StringRef& outDir) {
    VX_FRAME();
    StringRef platform = resource->getString(VX_STR("platform"));
    StringRef name = resource->getString(VX_STR("name"));
    StringRef format = opt(resource, VX_STR("format"));
    StringRef folder = opt(resource, VX_STR("folder"));
    if (format->isEmpty()) {
        if (name->endsWith(VX_STR(".lha")))
            format = VX_STR("lha");
        else if (name->endsWith(VX_STR(".zip")))
            format = VX_STR("zip");
    }
    if (format->view() != "lha" && format->view() != "zip") VX_FAIL(VX_STR("Packing supports zip or lha: ") + name);
    if (!folder->isEmpty())
        VX_FAIL(VX_STR("Layout archives must install at the extension root (empty folder): ") + name);

    StringRef stage = File::joinPath(outDir, VX_STR("stage-") + platform);
    if (!File::createDirectory(stage)) VX_FAIL("Cannot create staging folder");
    auto shared = Vx::make<File>(File::joinPath(root, VX_STR("shared")));
    auto platformDir = Vx::make<File>(File::joinPath(File::joinPath(root, VX_STR("platforms")), platform));
    // A dangling link exists for no stat, yet must still be refused as a link.
    bool haveShared = shared->exists() || shared->isSymbolicLink();
    bool havePlatform = platformDir->exists() || platformDir->isSymbolicLink();
    if (!haveShared && !havePlatform) VX_FAIL(VX_STR("No shared/ or platforms/") + platform + " folder");
    if (haveShared) copyTree(shared, stage);
    if (havePlatform) copyTree(platformDir, stage);
    Vx::IO::writeToFile(manifest->toJsonString(), File::joinPath(stage, VX_STR("extension.json")));

    StringRef archive = File::joinPath(outDir, name);
    auto args = Vx::make<Vx::Lang::ProgramRun::Arguments>(3);
    args->set(0, VX_STR("/bin/sh"));
    args->set(1, VX_STR("-c"));
    args->set(2, archiveCommand(format, archive, stage));
    Vx::Lang::ProgramRun run(args);
    run.directory = stage;
    run.mergeStandardError = true;
    run.run();
    if (run.exitStatus != 0 || !File(archive).exists())
        VX_FAIL(VX_STR("Archive tool failed for ") + name + "; install " + format + " on PATH");
    return archive;
}

StringRef Publisher::archiveCommand(const StringRef& format, const StringRef& archive, const StringRef& stage) {
    VX_FRAME();
    Vx::Lang::StringBuilder command;
    if (format->view() == "lha") {
        command.add("lha aq2 ").add(quote(archive));
        for (const Ref<File>& entry : File(stage).listFiles())
            command.add(" ").add(quote(VX_STR("./") + entry->getName()));
    } else {
        command.add("zip -q -9 -r ").add(quote(archive)).add(" .");
    }
    return command.toString();
}

void Publisher::copyTree(const Ref<File>& source, const StringRef& destination) {
    VX_FRAME();
    StringRef path = source->toString();
    if (source->isSymbolicLink()) VX_FAIL(VX_STR("Symlinks cannot be packaged: ") + path);
    File::Kind kind = source->getKind();
    if (kind == File::Kind::Directory) {
        if (!File::createDirectories(destination)) VX_FAIL(VX_STR("Cannot create ") + destination);
        for (const Ref<File>& entry : source->listFiles())
            copyTree(entry, File::joinPath(destination, entry->getName()));
        return;
    }
    // Opening a named pipe or a device to copy it would wait for a writer that never comes.
    if (kind != File::Kind::RegularFile || !source->copy(destination) ||
        !PublishFiles::copyMode(path, destination))
        VX_FAIL(VX_STR("Cannot copy file and permissions: ") + path);
}

}  // namespace Extshelf
