// The file tools (list, type, write, edit) and the file cache behind type and edit.
//
// A file is read through the editors' format reader, so a file that is not UTF-8 comes in as
// ISO-8859-1 and an edit writes it back in that encoding, byte for byte outside the change;
// an edit that brings in a character the file's encoding cannot hold is refused. Named pipes,
// devices and sockets are never opened: a read would block the agent's worker.
#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/json/JsonArray.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/agent/IdeToolExecutor.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = IdeToolExecutor::StringRef;

namespace {

// Treats the bytes as UTF-8, so the names, paths and literals passed through here must be UTF-8
// text.
StringRef s(std::string_view text) { return String::fromUtf8(text); }
StringRef num(int64_t n) { return s(std::to_string(n)); }

// Reads the string members of an arguments object: absent keys stay null.
StringRef optionalString(const Ref<JsonObject>& args, const char* key) {
    StringRef k = s(key);
    return args->has(k) ? args->getString(k) : nullptr;
}

// Builds the refusal for an absent required argument; missing("path") reads "missing required
// 'path' argument" under the code "bad_args". Callers test has() first, so this message stays
// distinct from the one for arguments that fail to parse.
StringRef missing(const char* key) {
    return IdeToolExecutor::errorJson(String::concat({VX_STR("missing required '").get(), s(key).get(),
                                                      VX_STR("' argument").get()}),
                                      "bad_args");
}

StringRef invalidArgs(const Vx::Lang::Exception& e) {
    return IdeToolExecutor::badArguments(e);
}

}  // namespace

// ---- the cache ----

Ref<LoadResult> IdeToolExecutor::loadCached(const StringRef& path) {
    VX_FRAME();
    // An open editor buffer wins over the disk: its text is returned before any file check or
    // cache lookup. The null format in the result tells the caller that the text came from a
    // buffer, and runEdit relies on that to fetch the format from disk itself.
    if (editorSnapshot && editorSnapshot->containsKey(path)) {
        StringRef text = editorSnapshot->get(path);
        if (!text) text = String::empty();
        if (text->length() > maxFileBytes)
            return LoadResult::failure(errorJson(
                String::concat({VX_STR("open buffer exceeds 64KB cap (").get(), num(text->length()).get(), VX_STR(" bytes)").get()}),
                "too_big"));
        return LoadResult::ok(text, nullptr);
    }
    // Everything is read through the working folder's descriptor, so what was checked is what
    // is read.
    Ref<Vx::IO::ConfinedFolder> folder = workspaceFolder();
    if (!folder) return LoadResult::failure(noWorkingFolder());
    std::string rel = relativeInWorkspace(path);
    struct stat st {};
    int error = folder->status(rel, st);
    // ENOTDIR means that a parent in the path is a file, as in "a.txt/b", so nothing can exist
    // there and it counts as not found.
    if (error == ENOENT || error == ENOTDIR)
        return LoadResult::failure(errorJson(VX_STR("file does not exist: ") + path, "not_found"));
    if (error == Vx::IO::ConfinedFolder::outside)
        return LoadResult::failure(errorJson(
            String::concat({VX_STR("path '").get(), path.get(), VX_STR("' is outside the working directory").get()}),
            "outside_working_dir"));
    if (error != 0)
        return LoadResult::failure(errorJson(
            String::concat({VX_STR("read failed: ").get(), path.get(), VX_STR(": ").get(),
                            Vx::IO::ConfinedFolder::describe(error).get()}),
            "io_error"));
    if (S_ISDIR(st.st_mode))
        return LoadResult::failure(errorJson(VX_STR("path is a directory, not a file: ") + path, "is_directory"));
    if (!S_ISREG(st.st_mode))
        return LoadResult::failure(errorJson(
            VX_STR("path is not a regular file (a named pipe, device or socket), so it is not read: ") + path, "io_error"));
    // Another name of a file the tools are kept from (a hard link made before it was out of
    // reach) is that very file.
    if (st.st_nlink > 1) {
        StringRef real = realWorkingDir();
        AgentConfinement confinement(real ? std::string(real->view()) : std::string());
        bool unsearched = false;
        const AgentConfinement::Place* place = confinement.keptNameOf(st, unsearched);
        // With unsearched set, the search gave up before it could rule the place out. That is
        // refused just like a match, but with a message of its own, since no other name was
        // actually found.
        if (place && unsearched)
            return LoadResult::failure(errorJson(
                String::concat({VX_STR("path '").get(), path.get(), VX_STR("' has other names (hard links), and ").get(),
                                s(place->what).get(),
                                VX_STR(" could not be searched for them (more than ").get(),
                                num(AgentConfinement::keptNameSearchLimit).get(),
                                VX_STR(" entries on its file system), so the agent's tools do not read or write it").get()}),
                "outside_working_dir"));
        if (place)
            return LoadResult::failure(errorJson(
                String::concat({VX_STR("path '").get(), path.get(), VX_STR("' is another name of a file that lies in ").get(),
                                s(place->what).get(), VX_STR(", which the agent's tools never read or write").get()}),
                "outside_working_dir"));
    }
    int64_t size = st.st_size;
    // The modification time is kept in milliseconds, as in putCache's other caller, replaceFile.
    // Both must use the same unit, or an entry stored after a write would never match here.
    int64_t modified = static_cast<int64_t>(st.st_mtime) * 1000;
    if (size > maxFileBytes)
        return LoadResult::failure(errorJson(
            String::concat({VX_STR("file exceeds 64KB cap (").get(), num(size).get(), VX_STR(" bytes)").get()}), "too_big"));
    if (cache && cache->containsKey(path)) {
        Ref<FileCacheEntry> entry = cache->get(path);
        // Size and time must both match for a hit. The content and format are handed out as the
        // same objects the cache holds, so a change made to the format through the result shows in
        // the entry too.
        if (entry->size == size && entry->lastModified == modified) return LoadResult::ok(entry->content, entry->format);
        // The stale entry is dropped before the read, so a read or decode that fails below leaves
        // no old text behind.
        cache->remove(path);
    }
    std::string raw;
    // The limit is given again because the file can grow between the status call and this read;
    // EFBIG then reports what the size check above could not yet see.
    error = folder->readBytes(rel, raw, maxFileBytes);
    if (error == EFBIG)
        return LoadResult::failure(errorJson(VX_STR("file exceeds 64KB cap"), "too_big"));
    if (error != 0)
        return LoadResult::failure(errorJson(
            String::concat({VX_STR("read failed: ").get(), Vx::IO::ConfinedFolder::describe(error).get()}), "io_error"));
    StringRef text;
    Ref<TextFileFormat> format;
    try {
        Vx::Ref<TextFileFormat::Bytes> bytes = TextFileFormat::Bytes::copyOf(raw);
        // One call yields both halves: the format is returned and the decoded text is put into the
        // second argument. A later edit needs that format to encode its result the way the file
        // was stored.
        format = TextFileFormat::decode(*bytes, text);
        format->onDisk = true;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return LoadResult::failure(errorJson(VX_STR("read failed: ") + msgOf(*e.exception()), "io_error"));
    }
    if (!text) text = String::empty();
    // The entry pairs the number of bytes really read with the time seen before the read. If the
    // file grew from 100 to 120 bytes in between and its time moved on, the next lookup finds a
    // different time and reads again.
    putCache(path, text, static_cast<int64_t>(raw.size()), modified, format);
    return LoadResult::ok(text, format);
}

// Stores or replaces the entry for a path, creating the map on first use. The size must be the
// byte count on disk, not the text's length: "é" is one character but two bytes in UTF-8, and
// loadCached compares against the file's status.
void IdeToolExecutor::putCache(const StringRef& path, const StringRef& text, int64_t size, int64_t lastModified,
                               const Ref<TextFileFormat>& format) {
    VX_FRAME();
    if (!cache) cache = Vx::make<CacheMap>();
    cache->set(path, Vx::make<FileCacheEntry>(text, size, lastModified, format));
}

// ---- list ----

StringRef IdeToolExecutor::runList(const StringRef& args) {
    VX_FRAME();
    StringRef raw;
    // The arguments may be left out here, unlike in the other file tools: null, an empty string,
    // or an object without "path" or with an empty one lists the working folder.
    if (!String::isNullOrEmpty(args)) {
        try {
            Ref<JsonObject> object = parseArgs(args);
            raw = optionalString(object, "path");
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return invalidArgs(*e.exception());
        }
    }
    StringRef target = workingDir;
    if (!String::isNullOrEmpty(raw)) {
        target = resolvePath(raw);
        // The checks here return null when there is nothing to object to and the finished error
        // reply otherwise, so a non-null result goes straight back to the caller. noWorkingFolder
        // below follows the same pattern.
        if (StringRef refused = checkSandbox(target, raw)) return refused;
    } else if (StringRef none = noWorkingFolder()) {
        return none;
    }
    Ref<Vx::IO::ConfinedFolder> root = workspaceFolder();
    if (!root) return noWorkingFolder();
    std::string rel = relativeInWorkspace(target);
    struct stat st {};
    int error = root->status(rel, st);
    if (error == ENOENT) return errorJson(VX_STR("path does not exist: ") + target, "not_found");
    if (error == 0 && !S_ISDIR(st.st_mode)) return errorJson(VX_STR("path is not a directory: ") + target, "not_a_directory");
    std::vector<std::string> names;
    // Runs only after the status call succeeded; otherwise the first error is kept and reported
    // below, including that of a path leading outside the folder.
    if (error == 0) error = root->list(rel, names);
    if (error != 0)
        return errorJson(VX_STR("listFiles failed: ") + Vx::IO::ConfinedFolder::describe(error), "io_error");
    auto entries = Vx::make<JsonArray>();
    bool truncated = false;
    for (const std::string& name : names) {
        // The flag is set only when a further name is waiting while the list is full. A folder
        // with exactly maxListEntries names ends the loop normally and is not marked as truncated.
        if (entries->size() >= maxListEntries) {
            truncated = true;
            break;
        }
        // Links are followed beneath the working folder only; one leading out shows as what it is.
        struct stat entry {};
        // Names are joined to the path relative to the working folder: "a.txt" stays "a.txt" when
        // rel is ".", and becomes "src/a.txt" when rel is "src".
        std::string inner = rel == "." ? name : rel + "/" + name;
        // An entry whose status can't be had, such as a link leading out or a file deleted
        // meanwhile, is still listed, as a non-directory of size 0, rather than failing the whole
        // listing.
        bool isDir = root->status(inner, entry) == 0 && S_ISDIR(entry.st_mode);
        auto item = Vx::make<JsonObject>();
        item->putString(VX_STR("name"), s(name));
        item->putBool(VX_STR("isDir"), isDir);
        if (!isDir) item->putLong(VX_STR("size"), root->status(inner, entry) == 0 ? entry.st_size : 0);
        entries->addObject(item);
    }
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("path"), target);
    result->putArray(VX_STR("entries"), entries);
    if (truncated) result->putBool(VX_STR("truncated"), true);
    return successJson(result);
}

// ---- type ----

StringRef IdeToolExecutor::runType(const StringRef& args) {
    VX_FRAME();
    StringRef raw;
    try {
        Ref<JsonObject> object = parseArgs(args);
        if (!object->has(VX_STR("path"))) return missing("path");
        raw = object->getString(VX_STR("path"));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return invalidArgs(*e.exception());
    }
    if (raw->isEmpty()) return errorJson(VX_STR("empty 'path' argument"), "bad_args");
    StringRef target = resolvePath(raw);
    if (StringRef refused = checkSandbox(target, raw)) return refused;
    Ref<LoadResult> loaded = loadCached(target);
    if (loaded->error) return loaded->error;
    return successText(loaded->content);
}

// ---- write and edit ----

StringRef IdeToolExecutor::replaceFile(const StringRef& target, const StringRef& text, const Ref<TextFileFormat>& format) {
    VX_FRAME();
    // Shared last step of runWrite and runEdit: returns null on success and an error reply
    // otherwise. The checks come before any byte is written, and the cache and editor state change
    // only after the file has been replaced.
    if (StringRef refused = checkWritable(target)) return refused;
    Ref<Vx::IO::ConfinedFolder> folder = workspaceFolder();
    if (!folder) return noWorkingFolder();
    std::string rel = relativeInWorkspace(target);
    struct stat st {};
    // A failed status does not stop the write, because a new file has none yet; the kind and link
    // checks apply to a file that is already there.
    if (folder->status(rel, st) == 0) {
        if (!S_ISREG(st.st_mode))
            return errorJson(target + " is not a regular file (a named pipe, device or socket); refusing to write it",
                             "io_error");
        // Writing in place would change every other name of the file too, and one of them may
        // lie outside the working folder.
        if (st.st_nlink > 1)
            return errorJson(target + " has other hard links, which writing it would change too; refusing to write it",
                             "io_error");
    }
    try {
        // The whole text is encoded before the replacement starts, so a character the format
        // cannot hold raises here while the old file is still untouched.
        Ref<TextFileFormat::Bytes> bytes = format->encode(text);
        // A false result means the target lies in a folder this replacement must stay out of, and
        // is answered with its own refusal; failures of the write itself arrive as exceptions.
        if (!replaceOutsideOwnFolders(folder, s(rel), [&](Vx::IO::AtomicFileWriter& w) { w.write(*bytes, 0, bytes->length()); }))
            return ownFolderRefusal(target);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(String::concat({VX_STR("write to ").get(), target.get(), VX_STR(" failed: ").get(),
                                         msgOf(*e.exception()).get()}),
                         "io_error");
    }
    format->onDisk = true;
    struct stat written {};
    // The status is taken anew after the swap, so the cache entry carries the new file's size and
    // time and the next loadCached can use the text without reading it back.
    folder->status(rel, written);
    putCache(target, text, written.st_size, static_cast<int64_t>(written.st_mtime) * 1000, format);
    if (!pendingEditorWrites) pendingEditorWrites = Vx::make<TextMap>();
    // Keyed by path, so of several writes to one file the last text is the one that stays pending.
    pendingEditorWrites->set(target, text);
    // loadCached prefers the snapshot to the disk, so an open file's snapshot must follow the
    // write. Without this, a second edit would start from the text before the first and undo it.
    if (editorSnapshot && editorSnapshot->containsKey(target)) editorSnapshot->set(target, text);
    return nullptr;
}

StringRef IdeToolExecutor::runWrite(const StringRef& args) {
    VX_FRAME();
    StringRef raw;
    StringRef content;
    try {
        Ref<JsonObject> object = parseArgs(args);
        if (!object->has(VX_STR("path"))) return missing("path");
        if (!object->has(VX_STR("content"))) return missing("content");
        raw = object->getString(VX_STR("path"));
        content = object->getString(VX_STR("content"));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return invalidArgs(*e.exception());
    }
    if (raw->isEmpty()) return errorJson(VX_STR("empty 'path' argument"), "bad_args");
    StringRef target = resolvePath(raw);
    if (StringRef refused = checkSandbox(target, raw)) return refused;
    struct stat st {};
    Ref<Vx::IO::ConfinedFolder> folder = workspaceFolder();
    // Recorded before the write, since afterwards the file exists either way and "created" could
    // no longer be told. Without a working folder this is false, and replaceFile then returns the
    // error.
    bool existed = folder && folder->status(relativeInWorkspace(target), st) == 0;
    if (existed && S_ISDIR(st.st_mode)) return errorJson(target + " is a directory; refusing to overwrite", "is_directory");
    // A write starts from a fresh default format instead of reading the one of the file it
    // replaces; keeping a file's format is runEdit's part.
    if (StringRef failed = replaceFile(target, content, Vx::make<TextFileFormat>())) return failed;
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("path"), target);
    result->putInt(VX_STR("bytesWritten"), content->length());
    result->putBool(VX_STR("created"), !existed);
    return successJson(result);
}

StringRef IdeToolExecutor::runEdit(const StringRef& args) {
    VX_FRAME();
    StringRef raw, oldString, newString;
    try {
        Ref<JsonObject> object = parseArgs(args);
        if (!object->has(VX_STR("path"))) return missing("path");
        if (!object->has(VX_STR("oldString"))) return missing("oldString");
        if (!object->has(VX_STR("newString"))) return missing("newString");
        raw = object->getString(VX_STR("path"));
        oldString = object->getString(VX_STR("oldString"));
        newString = object->getString(VX_STR("newString"));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return invalidArgs(*e.exception());
    }
    if (raw->isEmpty()) return errorJson(VX_STR("empty 'path' argument"), "bad_args");
    if (oldString->isEmpty())
        return errorJson(VX_STR("'oldString' must not be empty -- would match every byte position"), "bad_args");
    if (oldString->equals(newString.get()))
        return errorJson(VX_STR("oldString equals newString -- nothing to change"), "identical");
    StringRef target = resolvePath(raw);
    if (StringRef refused = checkSandbox(target, raw)) return refused;
    Ref<LoadResult> loaded = loadCached(target);
    if (loaded->error) return loaded->error;
    StringRef oldText = loaded->content;
    int32_t count = countOccurrences(oldText, oldString);
    // The text must occur exactly once. Zero and several matches are refused with separate codes,
    // "no_match" and "ambiguous", before anything is written.
    if (count == 0)
        return errorJson(VX_STR("oldString not found in file -- content may have changed since you last read it, "
                                "or your anchor doesn't match the file byte-for-byte (check whitespace)"),
                         "no_match");
    if (count > 1)
        return errorJson(String::concat({VX_STR("oldString matches ").get(), num(count).get(),
                                         VX_STR(" places in the file -- add more surrounding context (more lines, or a "
                                                "unique identifier) so the match is unique")
                                             .get()}),
                         "ambiguous");
    int32_t at = oldText->indexOf(oldString);
    // Joins what precedes the match, the new text and what follows it. For "int a = 1;" with "1"
    // replaced by "22", at is 8: "int a = " plus "22" plus ";" from position 9 gives "int a =
    // 22;".
    StringRef newText = String::concat({oldText->substring(0, static_cast<uint32_t>(at)).get(), newString.get(),
                                        oldText->substringToEnd(static_cast<uint32_t>(at + oldString->length())).get()});
    // The edit keeps the file's own format; an open buffer's file is written in the format
    // the file has on disk.
    Ref<TextFileFormat> format = loaded->format;
    struct stat st {};
    Ref<Vx::IO::ConfinedFolder> folder = workspaceFolder();
    // The file must exist on disk even if its text came from an open buffer, because loadCached
    // returns buffer text without looking at the disk.
    if (!folder || folder->status(relativeInWorkspace(target), st) != 0)
        return errorJson(String::concat({VX_STR("could not remove original file ").get(), target.get(),
                                         VX_STR(" before swap").get()}),
                         "io_error");
    // No format means buffer text. The file is read just for its format and its decoded text is
    // dropped; newText is built from the buffer, so unsaved changes in the buffer reach the disk
    // together with the edit.
    if (!format && S_ISREG(st.st_mode)) {
        std::string raw;
        int error = folder->readBytes(relativeInWorkspace(target), raw, maxFileBytes);
        if (error != 0)
            return errorJson(VX_STR("read failed: ") + Vx::IO::ConfinedFolder::describe(error), "io_error");
        try {
            StringRef ignored;
            Vx::Ref<TextFileFormat::Bytes> bytes = TextFileFormat::Bytes::copyOf(raw);
            format = TextFileFormat::decode(*bytes, ignored);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return errorJson(VX_STR("read failed: ") + msgOf(*e.exception()), "io_error");
        }
    }
    // Still null here if the path is not a regular file. replaceFile refuses such a target, so
    // this default merely keeps the pointer valid for the call.
    if (!format) format = Vx::make<TextFileFormat>();
    if (StringRef failed = replaceFile(target, newText, format)) return failed;
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("path"), target);
    result->putInt(VX_STR("bytesBefore"), oldText->length());
    result->putInt(VX_STR("bytesAfter"), newText->length());
    // The snippet is cut from the new text, where the replacement begins at the same position as
    // the old match, since everything before it is unchanged.
    result->putString(VX_STR("snippet"), contextSnippet(newText, at, newString->length()));
    return successJson(result);
}

// Counts matches that do not overlap, returning 0 for null text or an empty needle; an empty
// needle would never move the search forward.
int32_t IdeToolExecutor::countOccurrences(const StringRef& text, const StringRef& needle) {
    if (!text || String::isNullOrEmpty(needle)) return 0;
    int32_t count = 0;
    int32_t from = 0;
    while (text->length() - from >= needle->length()) {
        int32_t at = text->indexOfAfter(needle, from);
        if (at < 0) break;
        count++;
        // Resumes behind the match. For "ab" in "abab" the matches are at 0 and 2, from ends at 4,
        // and the remaining length 0 is less than 2, so the loop stops with a count of 2.
        from = at + needle->length();
    }
    return count;
}

// Returns the changed lines with up to two whole lines on either side, or fewer where the text
// begins or ends sooner.
StringRef IdeToolExecutor::contextSnippet(const StringRef& text, int32_t start, int32_t length) {
    VX_FRAME();
    int32_t size = text->length();
    int32_t b = start;
    int32_t newlines = 0;
    while (b > 0) {
        // Stops at the third newline going back, leaving b just after it. In "a\nb\nc\nd" with the
        // change at "d" (position 6), the newlines at 5, 3 and 1 are passed and b ends at 2, so
        // the snippet starts with "b".
        if (text->characterAt(static_cast<uint32_t>(b - 1)) == '\n' && ++newlines == 3) break;
        b--;
    }
    int32_t e = size;
    if (start + length < size) {
        newlines = 0;
        for (int32_t i = start + length; i < size; i++) {
            // Going forward, the first newline ends the last changed line and the next two end the
            // context lines. The third is included through i + 1; if there are fewer, e stays at
            // the end of the text.
            if (text->characterAt(static_cast<uint32_t>(i)) == '\n' && ++newlines == 3) {
                e = i + 1;
                break;
            }
        }
    }
    return text->substring(static_cast<uint32_t>(b), static_cast<uint32_t>(e - b));
}

}  // namespace RiDir
