// An alert under a confirmation, painted with the IDE palette into the offscreen frame and
// written as a PNG file (to $VX_DIALOGS_SHOT when set, to look at), then read back: the frames,
// title bars and the two button faces show their colours, and the layers draw nothing around
// their panels. With $VX_DIALOGS_IMAGES naming a folder of the IDE's images, the title bars
// show the icons instead of "_" and "X".
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PngLoader.h"
#include "foundation/imaging/PngWriter.h"
#include "foundation/io/File.h"
#include "foundation/lang/Array.h"
#include "ide/settings/IconSet.h"
#include "tests/ide/dialogs/DialogFixture.h"
#include "toolkit/graphics/Palette.h"

using namespace Vx;
using namespace Vx::Uix;
using DialogTest::MainWindow;
using RiDir::AppPen;
using RiDir::Program;

namespace {

uint32_t rgb(AppPen pen) { return AppPen::rgbOf(pen.getValue()); }

Ref<Screen> ideScreen() {
    auto pens = Lang::Array<uint8_t>::create(12);
    Screen::fillHostDrawInfoPens(pens, 12);
    return Screen::openScreen(32, 0, VX_STR("dialogs"), pens, Program::buildPalette(), 640, 480);
}

}  // namespace

TEST(DialogPicture, AlertAndConfirmPaintTheirFramesButtonsAndNothingElse) {
    if (const char* images = std::getenv("VX_DIALOGS_IMAGES"))
        RiDir::IconSet::whitePath = Lang::String::fromUtf8(std::string(images) + "/icons_white.png");
    MainWindow w(640, 480, ideScreen());
    RiDir::IconSet::window = w.window.get();
    Program::showAlert(VX_STR("Repository created in /home/user/projects/demo."));
    Program::showConfirm(VX_STR("Delete file"), VX_STR("Delete 'notes.txt'? This cannot be undone."),
                         VX_STR("Delete"), VX_STR("Cancel"), [] { return true; }, [] { return true; });
    // Move the confirmation down so that both dialogs can be seen.
    RiDir::ModalDialog* confirm = w.top();
    confirm->offsetY = 130;
    confirm->layout(0, 0, w.pane->innerWidth(), w.pane->innerHeight());
    w.window->layout();
    w.window->paint();

    auto image = Imaging::Image::createARGB(640, 480);
    ASSERT_TRUE(w.window->readOffscreenPixels(0, 0, 640, 480, image->getPixelColors()->data()));
    const char* shot = std::getenv("VX_DIALOGS_SHOT");
    std::string path = shot ? shot : testing::TempDir() + "dialogs-picture.png";
    Imaging::Png::PngWriter::write(image, Lang::String::fromUtf8(path));
    Ref<Imaging::Image> back = Imaging::Png::PngLoader::load(Lang::String::fromUtf8(path));
    if (!shot) IO::File::deleteFile(Lang::String::fromUtf8(path));
    auto at = [&back](double x, double y) {
        return back->getPixelColor(static_cast<uint16_t>(x), static_cast<uint16_t>(y)) & 0xFFFFFFu;
    };

    RiDir::ModalDialog* alert = w.dialogs().front();
    for (RiDir::ModalDialog* dialog : {alert, confirm}) {
        Ref<Rectangle> panel = dialog->getPanel()->computeWindowRect();
        EXPECT_EQ(at(panel->x, panel->y + panel->height / 2), rgb(AppPen::border));
        EXPECT_EQ(at(panel->x + 3, panel->y + 3), rgb(AppPen::statusBg));
        // Left of the panel the content shows through.
        EXPECT_EQ(at(panel->x - 3, panel->y + 3), rgb(AppPen::editorBg));
    }
    Button* ok = MainWindow::button(alert, "OK");
    Button* remove = MainWindow::button(confirm, "Delete");
    Button* cancel = MainWindow::button(confirm, "Cancel");
    ASSERT_TRUE(ok && remove && cancel);
    EXPECT_EQ(at(ok->computeWindowRect()->x + 3, ok->computeWindowRect()->y + 3), rgb(AppPen::accent));
    EXPECT_EQ(at(remove->computeWindowRect()->x + 3, remove->computeWindowRect()->y + 3), rgb(AppPen::accent));
    EXPECT_EQ(at(cancel->computeWindowRect()->x + 3, cancel->computeWindowRect()->y + 3), rgb(AppPen::statusBg));
    // The icons belong to this window: the other tests show the kinds as text.
    RiDir::IconSet::window = nullptr;
    RiDir::IconSet::sourceWhite = nullptr;
    RiDir::IconSet::cacheWhite = nullptr;
    RiDir::IconSet::whiteTried = false;
}

// Return presses a dialog's key button, so while the dialog holds the keys that button wears
// the bright frame, whether it is styled primary (the alert's OK, Git's "Set git path...") or
// secondary (the Cancel of a confirmation or a three-way question); the other buttons show
// their plain faces. Once the keys go elsewhere the mark goes too.
TEST(DialogPicture, TheKeyButtonOfEveryDialogKindWearsTheFrameWhileTheDialogHoldsTheKeys) {
    struct Case {
        const char* kind;
        std::function<void()> open;
        const char* keyButton;
        std::vector<const char*> others;
    };
    auto yes = [] { return true; };
    const Case cases[] = {
        {"alert", [] { Program::showAlert(VX_STR("Saved.")); }, "OK", {}},
        {"confirm", [yes] { Program::showConfirm(VX_STR("Discard changes"), VX_STR("Discard changes in 'a.c'?"),
                                                 VX_STR("Discard"), VX_STR("Cancel"), yes, yes); },
         "Cancel", {"Discard"}},
        {"question", [yes] { Program::showQuestion(VX_STR("File changed on disk"), VX_STR("'a.c' changed."),
                                                   VX_STR("Overwrite"), yes, VX_STR("Reload"), yes, yes); },
         "Cancel", {"Reload", "Overwrite"}},
        {"save question", [yes] { Program::showSaveQuestion(nullptr, VX_STR("Save 'a.c'?"), yes, yes, yes); },
         "Cancel", {"Discard", "Save"}},
        {"git setup", [yes] { Program::showGitSetupPrompt(yes, yes); }, "Set git path...", {"Install vx-git"}},
    };
    for (const Case& c : cases) {
        MainWindow w(640, 480, ideScreen());
        c.open();
        RiDir::ModalDialog* dialog = w.top();
        ASSERT_NE(dialog, nullptr) << c.kind;
        auto image = Imaging::Image::createARGB(640, 480);
        // The left edge of a button, halfway down: the frame's colour, or the face's.
        auto edge = [&](const char* label) {
            w.window->layout();
            w.window->paint();
            EXPECT_TRUE(w.window->readOffscreenPixels(0, 0, 640, 480, image->getPixelColors()->data()));
            Button* b = MainWindow::button(dialog, label);
            EXPECT_NE(b, nullptr) << c.kind << " " << label;
            if (!b) return 0u;
            Ref<Rectangle> r = b->computeWindowRect();
            return image->getPixelColor(uint16_t(r->x), uint16_t(r->y + r->height / 2)) & 0xFFFFFFu;
        };
        EXPECT_EQ(edge(c.keyButton), rgb(AppPen::textBright)) << c.kind;
        for (const char* other : c.others) EXPECT_NE(edge(other), rgb(AppPen::textBright)) << c.kind << " " << other;
        w.window->setKeyboardFocus(w.content.get());
        EXPECT_NE(edge(c.keyButton), rgb(AppPen::textBright)) << c.kind;
    }
}
