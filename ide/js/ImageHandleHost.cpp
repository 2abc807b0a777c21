/*
 * Carries out a script's setImage and clear calls on one image view. invokeMethod picks the
 * action, and setImage sends http addresses to downloadAndDecode and other text to setFromFile. A
 * download goes through a temporary file before decoding, while a local file is decoded from its
 * opened descriptor. Both paths touch the view only once a decoded image is there.
 */
#include "ide/js/ImageHandleHost.h"

#include "foundation/io/File.h"
#include "foundation/io/FileStream.h"
#include "foundation/imaging/PngLoader.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/web/WebClient.h"
#include "ide/ai/AiProvider.h"
#include "ide/js/ConfinedPath.h"
#include "ide/js/HostArgs.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/settings/Settings.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;
using Modules::Extensions::ExtensionPermissionChecker;

namespace {

void imageSay(std::initializer_list<const String*> parts) { Vx::Lang::LogLine::print(String::concat(parts)); }

Ref<String> decimalText(int64_t value) { return String::fromUtf8(std::to_string(value)); }

// The project's address in the User-Agent: the registry's, when one is set.
Ref<String> imageUserAgent() {
    Ref<Settings> settings = Settings::current.get();
    // Missing settings or a missing address leave the part after the plus sign empty.
    Ref<String> home = settings ? String::orEmpty(settings->registryBaseUrl) : String::empty();
    return String::concat({VX_STR("OstrelDovra-Extensions/1.0 (+").get(), home.get(), VX_STR(")").get()});
}

}  // namespace

// Null texts are stored as empty ones, so the methods can call isEmpty on them without a null
// check. The view may stay null.
ImageHandleHost::ImageHandleHost(const Ref<Vx::Uix::ImageView>& view, const Ref<String>& baseDir,
                                 const Ref<String>& extensionName)
    : view(view), baseDir(String::orEmpty(baseDir)), extensionName(String::orEmpty(extensionName)) {}

// The handle has methods but no properties: reads give no value, writes are dropped and the name
// list is empty.
std::optional<JsValue> ImageHandleHost::getProperty(const Ref<String>&) { return std::nullopt; }

void ImageHandleHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> ImageHandleHost::listPropertyNames() { return HostArgs::names({}); }

bool ImageHandleHost::isHttpUrl(const Ref<String>& text) {
    if (!text) return false;
    std::string_view v = text->view();
    return v.starts_with("http://") || v.starts_with("https://");
}

bool ImageHandleHost::isAbsolute(const Ref<String>& path) {
    if (String::isNullOrEmpty(path)) return false;
    std::string_view v = path->view();
    // A colon anywhere makes the path absolute, so "C:/a.png" is not joined to the base folder,
    // and neither is "a:b.png".
    return v.front() == '/' || v.find(':') != std::string_view::npos;
}

// Adds a slash unless the base ends in one or in a colon: "/ext" and "a.png" give "/ext/a.png". An
// empty base would give "/a.png", which is why setFromFile tests baseDir first.
Ref<String> ImageHandleHost::joinPath(const Ref<String>& base, const Ref<String>& path) {
    std::string_view b = String::orEmpty(base)->view();
    if (b.ends_with('/') || b.ends_with(':')) return String::concat({String::orEmpty(base).get(), String::orEmpty(path).get()});
    return String::concat({String::orEmpty(base).get(), VX_STR("/").get(), String::orEmpty(path).get()});
}

std::optional<JsValue> ImageHandleHost::invokeMethod(const Ref<String>& name, const Args& args) {
    VX_FRAME();
    if (HostArgs::is(name, "setImage")) {
        if (view && !args.empty()) setImage(HostArgs::text(args, 0, String::empty()));
        return std::nullopt;
    }
    if (HostArgs::is(name, "clear")) {
        // A one-pixel image takes the place of the old picture, so the view keeps an image object.
        if (view) view->setImage(Vx::Imaging::Image::createARGB(1, 1));
        return std::nullopt;
    }
    // The call must not return, since no result follows it for an unknown method name.
    HostArgs::noMethod("form.image handle", name);
}

// Needs a non-null view, which invokeMethod has checked. The permission is asked for before the
// download starts and outside a try, so a refusal raised there reaches the script.
void ImageHandleHost::setImage(const Ref<String>& source) {
    VX_FRAME();
    if (source->isEmpty()) return;
    if (isHttpUrl(source)) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("internet"));
        Ref<Vx::Imaging::Image> image = downloadAndDecode(source);
        if (image) view->setImage(image);
        return;
    }
    setFromFile(source);
}

void ImageHandleHost::setFromFile(Ref<String> path) {
    VX_FRAME();
    if (!baseDir->isEmpty() && !isAbsolute(path)) path = joinPath(baseDir, path);
    // The form's own folder is the extension's; anything else on disk is the user's. What is
    // decoded is what was opened, whatever the path names by then.
    ConfinedPath::Descriptor file;
    int error = ConfinedPath::openForReading(baseDir, path, extensionName, file);
    // A missing file is just logged. Other errors go to failRead inside the try below, so what it
    // raises is logged too and the view keeps its picture.
    if (error == ENOENT || error == ENOTDIR) {
        imageSay({VX_STR("form.image.setImage: not found: ").get(), path.get()});
        return;
    }
    try {
        if (error) ConfinedPath::failRead(path, error);
        Ref<Vx::Imaging::Image> image = Vx::Imaging::Png::PngLoader::loadFromDescriptor(file.get());
        if (image) view->setImage(image);
    } catch (Vx::RaisedBase& e) {
        imageSay({VX_STR("form.image.setImage: decode failed: ").get(), HostArgs::errorMessage(e).get()});
    }
}

// Runs the whole transfer before returning, so the caller waits for it. Failures to fetch, stage
// or decode end in null.
Ref<Vx::Imaging::Image> ImageHandleHost::downloadAndDecode(const Ref<String>& address) {
    VX_FRAME();
    imageSay({VX_STR("[form.image] GET ").get(), Modules::ChatGpt::AiProvider::loggableUrl(address).get()});
    auto client = Vx::make<Vx::Web::Client::WebClient>();
    client->timeoutSeconds = downloadSeconds;
    client->deadlineSeconds = downloadSeconds;
    // The cap is 32 << 20 = 33554432 bytes.
    client->maxBodyBytes = maxDownloadBytes;
    auto headers = Vx::make<Vx::Web::Client::WebClient::Headers>();
    headers->set(VX_STR("User-Agent"), imageUserAgent());
    headers->set(VX_STR("Accept"), VX_STR("image/png,image/*;q=0.8,*/*;q=0.5"));
    Ref<Vx::Web::Client::HttpResponse> response;
    try {
        response = client->getBytesWithHeaders(address, headers);
    } catch (Vx::RaisedBase& e) {
        imageSay({VX_STR("[form.image] download failed: ").get(), HostArgs::errorMessage(e).get()});
        return nullptr;
    }
    const Ref<Vx::Lang::Array<uint8_t>>& body = response->getBodyAsBytes();
    int64_t bytes = body ? body->length() : 0;
    imageSay({VX_STR("[form.image] HTTP ").get(), decimalText(response->getStatusCode()).get(), VX_STR(" bytes=").get(),
         decimalText(bytes).get()});
    // An error status or an empty or null body ends here, before a temporary file is made.
    if (!response->isSuccess() || bytes == 0) return nullptr;

    // A private file (mkstemp, owner only) that goes when `staged` does, whatever happens below.
    Ref<Vx::IO::File> staged;
    try {
        staged = Vx::IO::File::createTempFile(nullptr, VX_STR("vx_img"), VX_STR(".png"));
        imageSay({VX_STR("[form.image] staging ").get(), staged->toString().get()});
        auto stream = Vx::make<Vx::IO::FileStream>(staged, 2);
        try {
            stream->write(*body, 0, static_cast<uint32_t>(bytes));
        } catch (...) {
            // The stream is closed before the error travels on to the outer handler, which deletes
            // the file. A second failure from close is swallowed so that the write error is the
            // one reported.
            try {
                stream->close();
            } catch (Vx::RaisedBase&) {
            }
            throw;
        }
        // Closing belongs to the outer try, so a failure here counts as a failed write. It must
        // come before the load, which opens the file by its path.
        stream->close();
    } catch (Vx::RaisedBase& e) {
        imageSay({VX_STR("[form.image] temp write failed: ").get(), HostArgs::errorMessage(e).get()});
        // Null when creating the file was itself what failed.
        if (staged) staged->deleteFile();
        return nullptr;
    }
    // Stays null when decoding raises; control then still reaches deleteFile below, so the file is
    // removed on both outcomes.
    Ref<Vx::Imaging::Image> image;
    try {
        image = Vx::Imaging::Png::PngLoader::load(staged->toString());
    } catch (Vx::RaisedBase& e) {
        imageSay({VX_STR("[form.image] decode failed: ").get(), HostArgs::errorMessage(e).get()});
    }
    if (image)
        imageSay({VX_STR("[form.image] decoded ok: ").get(), decimalText(image->getWidth()).get(), VX_STR("x").get(),
             decimalText(image->getHeight()).get()});
    staged->deleteFile();
    return image;
}

}  // namespace RiDir::Js
