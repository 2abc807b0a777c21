// Archives made by the tests: zip, tar and gzipped tar through the real tools, and stored
// ("-lh0-") LHA archives written here, since the LHA tool on this system only unpacks.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace RegistryTest {

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::string folder = path.substr(0, path.rfind('/'));
    if (folder != path) std::system(("mkdir -p '" + folder + "'").c_str());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The names in a folder, sorted, each followed by a line feed.
inline std::string listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) out += name + "\n";
    return out;
}

// Runs a fixed command line of the test (never outside text); true on status 0.
inline bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// An LHA archive of stored members (level 0 headers), names as given.
inline std::string lhaStored(const std::vector<std::pair<std::string, std::string>>& members) {
    auto crc16 = [](const std::string& data) {
        uint16_t crc = 0;
        for (unsigned char b : data) {
            crc ^= b;
            for (int i = 0; i < 8; i++) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
        return crc;
    };
    auto le32 = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; i++) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string out;
    for (const auto& [name, data] : members) {
        std::string body = "-lh0-";
        le32(body, static_cast<uint32_t>(data.size()));
        le32(body, static_cast<uint32_t>(data.size()));
        le32(body, 0x5a210000u);
        body += '\x20';
        body += '\0';
        body += static_cast<char>(name.size());
        body += name;
        uint16_t crc = crc16(data);
        body += static_cast<char>(crc & 0xFF);
        body += static_cast<char>(crc >> 8);
        uint8_t sum = 0;
        for (unsigned char c : body) sum = static_cast<uint8_t>(sum + c);
        out += static_cast<char>(body.size());
        out += static_cast<char>(sum);
        out += body + data;
    }
    return out + '\0';
}

// Packs the folder `dir`'s entry `entry` into `archive` with the format's own tool (lha: the
// files given, stored). Runs inside `dir`.
inline bool pack(const std::string& format, const std::string& dir, const std::string& entry, const std::string& archive) {
    if (format == "zip") return sh("cd '" + dir + "' && zip -q -r -y '" + archive + "' '" + entry + "'");
    if (format == "tgz") return sh("cd '" + dir + "' && tar -czf '" + archive + "' '" + entry + "'");
    if (format == "tar") return sh("cd '" + dir + "' && tar -cf '" + archive + "' '" + entry + "'");
    return false;
}

}  // namespace RegistryTest
