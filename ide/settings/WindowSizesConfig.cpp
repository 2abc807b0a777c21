/*
 * Keeps a set of window sizes in a JSON file and hands out one cached copy. The first request
 * loads it: a missing file is first seeded from a template chosen by screen width, then whatever
 * the file holds is laid over the built-in defaults. Folder, base name, screen width, chosen
 * template width and cached copy are static, shared by all callers. The screen width has to be set
 * before that first load, because at 0 no template is chosen.
 */
#include "ide/settings/WindowSizesConfig.h"

#include <string>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/json/JsonFileReading.h"
#include "ide/settings/WholeNumber.h"

namespace RiDir {

using Vx::Ref;
using Vx::IO::File;
using Vx::Json::JsonObject;
using Vx::Lang::String;

// The one table of keys for both directions: the visitor gets each field by reference, so
// toJsonText reads through it and applyFile writes through it. A size missing here is neither
// loaded nor saved.
template <class Visit>
void WindowSizesConfig::forEachField(WindowSizesConfig& config, Visit visit) {
    visit(VX_STR("aboutWidth"), config.aboutWidth);
    visit(VX_STR("aboutHeight"), config.aboutHeight);
    visit(VX_STR("settingsWidth"), config.settingsWidth);
    visit(VX_STR("settingsHeight"), config.settingsHeight);
    visit(VX_STR("extensionsWidth"), config.extensionsWidth);
    visit(VX_STR("extensionsHeight"), config.extensionsHeight);
    visit(VX_STR("helpSidebarWidth"), config.helpSidebarWidth);
    visit(VX_STR("aminetWidth"), config.aminetWidth);
    visit(VX_STR("chatSidebarWidth"), config.chatSidebarWidth);
    visit(VX_STR("newProjectSidebarWidth"), config.newProjectSidebarWidth);
    visit(VX_STR("fileTreeSidebarWidth"), config.fileTreeSidebarWidth);
}

Ref<WindowSizesConfig> WindowSizesConfig::current() {
    VX_FRAME();
    if (!currentInstance) currentInstance = load();
    return currentInstance;
}

Ref<WindowSizesConfig> WindowSizesConfig::load() {
    VX_FRAME();
    // Has to come before applyFile, which reads the file this may create. If there is still no
    // file, the new instance keeps its defaults.
    seedIfMissing();
    Ref<WindowSizesConfig> config = Vx::make<WindowSizesConfig>();
    applyFile(config, configPath());
    return config;
}

// The cache is not touched: after saving another instance, current() still returns the earlier one
// until it is dropped.
void WindowSizesConfig::save(const Ref<WindowSizesConfig>& config) {
    VX_FRAME();
    if (!File(configDir).exists()) File::createDirectory(configDir);
    Vx::IO::AtomicFileWriter::replaceContents(configPath(), toJsonText(config));
}

WindowSizesConfig::StringRef WindowSizesConfig::toJsonText(const Ref<WindowSizesConfig>& config) {
    VX_FRAME();
    Ref<JsonObject> object = Vx::make<JsonObject>();
    forEachField(*config, [&](const StringRef& key, int32_t& field) { object->putInt(key, field); });
    return object->toJsonString();
}

void WindowSizesConfig::invalidate() { currentInstance = nullptr; }

void WindowSizesConfig::setScreenWidth(int32_t width) {
    // An unchanged width keeps the cached instance. A new one forces a reload, but affects the
    // sizes only while the config file is missing, since an existing file is not seeded again.
    if (width == screenWidth) return;
    screenWidth = width;
    currentInstance = nullptr;
}

WindowSizesConfig::StringRef WindowSizesConfig::bucketDescription() {
    VX_FRAME();
    // Asked before current(), which may create the file; asked afterwards, a newly seeded file
    // would pass for an old one.
    bool existed = File(configPath()).exists();
    current();
    if (existed) return VX_STR("window-sizes.json");
    if (templateWidth <= 0) return VX_STR("built-in defaults (no template matched this screen)");
    return String::fromUtf8("window-sizes.json, seeded from window-sizes-" + std::to_string(templateWidth) +
                            "w.json");
}

WindowSizesConfig::StringRef WindowSizesConfig::configPath() {
    return String::concat({configDir.get(), VX_STR("/").get(), baseName.get(), VX_STR(".json").get()});
}

WindowSizesConfig::StringRef WindowSizesConfig::bucketPath() {
    VX_FRAME();
    // Cleared first, so that each early return below leaves 0, which bucketDescription takes as no
    // template.
    templateWidth = 0;
    if (screenWidth <= 0) return String::empty();
    File folder(configDir);
    if (!folder.exists() || !folder.isDirectory()) return String::empty();
    int32_t best = 0;
    for (const StringRef& entry : folder.list()) {
        if (!entry || entry->isEmpty()) continue;
        int32_t n = bucketWidthOf(fileNameOf(entry));
        // Keeps the widest template that still fits: with 1280, 1600 and 2560 on a 1920 screen,
        // best ends at 1600. Names that are no template give 0 and drop out.
        if (n > 0 && n <= screenWidth && n > best) best = n;
    }
    if (best == 0) return String::empty();
    templateWidth = best;
    return String::fromUtf8(configDir->toStdString() + "/" + baseName->toStdString() + "-" +
                            std::to_string(best) + "w.json");
}

int32_t WindowSizesConfig::bucketWidthOf(const StringRef& fileName) {
    if (!fileName) return 0;
    const std::string prefix = baseName->toStdString() + "-";
    const std::string_view suffix = "w.json";
    std::string_view name = fileName->view();
    // Leaves room for at least one digit and keeps prefix and suffix from overlapping. With the
    // base name "window-sizes" they take 13 and 6 characters, so "window-sizes-1280w.json", 23
    // long, leaves the four digits 1280.
    if (name.size() <= prefix.size() + suffix.size()) return 0;
    if (name.substr(0, prefix.size()) != prefix) return 0;
    if (name.substr(name.size() - suffix.size()) != suffix) return 0;
    std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        // A width past any screen still names a template, just never one that fits.
        if (value < 100000000) value = value * 10 + (c - '0');
    }
    // Digits are added only while the value is below 100000000, so it is at most 999999999 and
    // fits 32 bits.
    return static_cast<int32_t>(value);
}

WindowSizesConfig::StringRef WindowSizesConfig::fileNameOf(const StringRef& path) {
    VX_FRAME();
    int32_t slash = path->lastIndexOf(VX_STR("/"));
    int32_t colon = path->lastIndexOf(VX_STR(":"));
    // The later separator wins: "config/a.json" is cut after index 6, "Work:a.json" after index 4.
    // The path must not be null; bucketPath skips such entries beforehand.
    int32_t at = slash > colon ? slash : colon;
    if (at < 0) return path;
    return path->substringToEnd(static_cast<uint32_t>(at + 1));
}

int32_t WindowSizesConfig::clamp(int32_t value) {
    if (value < lowerBound) return lowerBound;
    if (value > upperBound) return upperBound;
    return value;
}

int32_t WindowSizesConfig::readInt(const Vx::Json::JsonFields& fields, const StringRef& key, int32_t fallback) {
    VX_FRAME();
    int64_t value = 0;
    if (!WholeNumber::readField(fields, key, value)) return fallback;
    // A stored 20 becomes 80 and 9000 becomes 4000.
    return WholeNumber::clamp(value, lowerBound, upperBound);
}

bool WindowSizesConfig::applyFile(const Ref<WindowSizesConfig>& config, const StringRef& path) {
    VX_FRAME();
    // Each size on its own: one that is no number keeps its default and is told.
    Vx::Json::JsonFileReading file(path, Vx::Json::JsonFileReading::Written::Back);
    Vx::Json::JsonFields fields = file.root();
    if (!fields.present()) return false;
    // The field's present value is passed as the fallback, so a file with only some of the keys
    // changes just those sizes.
    forEachField(*config, [&](const StringRef& key, int32_t& field) { field = readInt(fields, key, field); });
    return true;
}

WindowSizesConfig::StringRef WindowSizesConfig::seedIfMissing() {
    VX_FRAME();
    // An existing file is left as it is, whatever it contains, so the user's sizes are not
    // overwritten.
    if (File(configPath()).exists()) return String::empty();
    StringRef templatePath = bucketPath();
    if (templatePath->isEmpty()) return String::empty();
    try {
        StringRef text = Vx::IO::readFromFile(templatePath);
        // An empty template is not copied: the resulting file would count as existing and stop
        // later seeding.
        if (!text || text->isEmpty()) return String::empty();
        if (!File(configDir).exists()) File::createDirectory(configDir);
        // The text is copied unparsed; its values are checked and clamped when applyFile reads
        // them.
        Vx::IO::AtomicFileWriter::replaceContents(configPath(), text);
        return templatePath;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A raised read or write error only means no seeding, and load goes on without it.
        return String::empty();
    }
}

}  // namespace RiDir
