#include "ide/extensions/LhaHeaders.h"

namespace RiDir::Modules::Extensions {

namespace {

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Folder names in extended headers separate their parts by 0xFF (some writers use "\\").
std::string folderName(const uint8_t* p, size_t n) {
    std::string out(reinterpret_cast<const char*>(p), n);
    for (char& c : out)
        if (static_cast<uint8_t>(c) == 0xFF || c == '\\') c = '/';
    if (!out.empty() && out.back() != '/') out += '/';
    return out;
}

// Walks extended headers from `at`, each a size (`sizeBytes` wide, the whole header) and a
// type; the first one's size is read just before `at`. Fills the name parts it finds.
bool extended(const uint8_t* bytes, size_t end, size_t at, uint32_t firstSize, std::string& file,
              std::string& folder, size_t* consumed) {
    uint32_t size = firstSize;
    size_t start = at;
    while (size != 0) {
        if (size < 3 || at + size > end) return false;
        uint8_t type = bytes[at];
        if (type == 0x01) file.assign(reinterpret_cast<const char*>(bytes + at + 1), size - 3);
        if (type == 0x02) folder = folderName(bytes + at + 1, size - 3);
        size_t next = at + size - 2;
        size = le16(bytes + next);
        at = next + 2;
    }
    if (consumed) *consumed = at - start;
    return true;
}

}  // namespace

bool LhaHeaders::memberNames(const uint8_t* bytes, size_t size, std::vector<std::string>& names,
                             std::vector<uint64_t>* sizes) {
    // No bytes at all is no archive (the tool unpacks it to nothing and says it worked).
    if (size == 0) return false;
    size_t at = 0;
    while (at < size && bytes[at] != 0) {
        if (at + 24 > size) return false;
        const uint8_t* h = bytes + at;
        uint32_t packed = le32(h + 7);
        uint8_t level = h[20];
        std::string file, folder;
        size_t next = 0;
        if (level == 0 || level == 1) {
            size_t headerSize = static_cast<size_t>(h[0]) + 2;
            size_t nameLength = h[21];
            if (headerSize < 22 + nameLength || at + headerSize > size) return false;
            file.assign(reinterpret_cast<const char*>(h + 22), nameLength);
            for (char& c : file)
                if (c == '\\' || static_cast<uint8_t>(c) == 0xFF) c = '/';
            next = at + headerSize + packed;
            if (level == 1) {
                // The packed size counts the extended headers that follow the base header.
                size_t consumed = 0;
                if (!extended(bytes, size, at + headerSize, le16(h + headerSize - 2), file, folder, &consumed))
                    return false;
                if (consumed > packed) return false;
            }
        } else if (level == 2) {
            size_t headerSize = le16(h);
            if (headerSize < 26 || at + headerSize > size) return false;
            if (!extended(bytes, at + headerSize, at + 26, le16(h + 24), file, folder, nullptr)) return false;
            next = at + headerSize + packed;
        } else {
            return false;
        }
        names.push_back(folder + file);
        if (sizes) sizes->push_back(le32(h + 11));
        if (next <= at || next > size) return false;
        at = next;
    }
    return true;
}

}  // namespace RiDir::Modules::Extensions
