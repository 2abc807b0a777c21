// DemoRegistry: a fake registry holding three extensions, of which "demo-tool" has two
// versions, one release with a registry and an Aminet resource, and the bytes of its registry
// files; useDownloadRelease gives that release four resources instead.
#pragma once

#include <string>

#include "tests/support/registry/FakeRegistry.h"

namespace VxTest {

struct DemoRegistry : FakeRegistry {
    // The bytes of the two registry resources of demo-tool 1.2.0.
    std::string macosZip = pattern(1572864, 7);
    std::string docsZip = pattern(20480, 3);

    DemoRegistry() {
        listing(R"([{"id":"alpha","name":"Alpha","description":"First.","latestVersion":"0.1"},)"
                R"({"id":"demo-tool","name":"Demo Tool","description":"Adds a demo menu.","latestVersion":"1.2.0"},)"
                R"("not an object",)"
                R"({"localName":"an-identifier-of-25-units","name":"Third","latestVersion":"10.20.300-rc1"}])");
        entry("demo-tool",
              R"({"id":"demo-tool","name":"Demo Tool","description":"Adds a demo menu.","latestVersion":"1.2.0"})");
        reply("/extensions/demo-tool/v?page=1", 200,
              R"({"page":1,"size":20,"total":2,"items":[)"
              R"({"version":"1.2.0","releaseDate":"2024-05-01T10:00:00Z","approved":true,"platforms":["macos-arm","amigaos"]},)"
              R"({"version":"1.1.0","releaseDate":"2024-03-12T08:30:00Z","approved":false,"platforms":[]}]})");
        version("demo-tool", "1.2.0",
                R"({"version":"1.2.0","platforms":["macos-arm","amigaos"],"permissions":["internet"],)"
                R"("path":["","bin"],"menuItems":[{"name":"Demo","command":"demo"},{"name":"More","command":"more"}],)"
                R"("resources":[)"
                R"({"source":"registry","name":"demo-tool-macos.zip","platform":"macos-arm","format":"zip","folder":"bin","size":1572864},)"
                R"({"source":"aminet","name":"demo.lha","platform":"amigaos","format":"lha","remoteIdentifier":"util/misc/demo.lha"}]})");
        resource("demo-tool", "1.2.0", "macos-arm", "demo-tool-macos.zip", macosZip);
        resource("demo-tool", "1.2.0", "", "demo-docs.zip", docsZip);
    }

    // Four resources: two for every platform, one registry file for macos-arm, one Aminet
    // archive for amigaos.
    void useDownloadRelease() {
        version("demo-tool", "1.2.0",
                R"({"version":"1.2.0","resources":[)"
                R"({"source":"registry","name":"demo-tool-macos.zip","platform":"macos-arm","format":"zip","size":1572864},)"
                R"({"source":"registry","name":"demo-docs.zip","format":"zip","size":20480},)"
                R"({"source":"aminet","name":"demo-extras.lha","format":"lha","remoteIdentifier":"util/misc/demo-extras.lha"},)"
                R"({"source":"aminet","name":"demo.lha","platform":"amigaos","format":"lha","remoteIdentifier":"util/misc/demo.lha"}]})");
    }

    static std::string pattern(size_t size, int seed) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) % 251);
        return bytes;
    }
};

}  // namespace VxTest
