// A list's JSON file through its binding (append, save, reload, a file that cannot be read or
// written) and the two drawing surfaces (the dirty union of a script canvas, pixels drawn with
// the primary button, and sizes cut before anything is allocated).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "foundation/imaging/PngWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/forms/CanvasLimits.h"
#include "ide/forms/JsCanvas.h"
#include "ide/forms/ListBinding.h"
#include "ide/forms/PixelCanvas.h"
#include "tests/ide/forms/FormTestSupport.h"
#include "tests/support/GrantedExtension.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SaveKills.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/controls/ImageView.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/MouseEventType.h"

namespace FormsTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::MouseEventType;

// Every test gets its own scratch folder, and forms are built with that folder as their base. A
// relative List source such as people.json therefore names the same file that path(), read() and
// write() reach directly, so a test can change the file behind the binding's back.
class FormLists : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.ready()); }

    std::string path(const std::string& name) const { return folder.path() + "/" + name; }
    void write(const std::string& name, const std::string& bytes) { Vx::IO::writeToFile(text(bytes), text(path(name))); }
    std::string read(const std::string& name) const { return Vx::IO::readFromFile(text(path(name)))->toStdString(); }

    // The source goes into the XML attribute unescaped, so it must hold no quote or ampersand. The
    // text field's default is what collectAsJson() hands to append, so each append from this form
    // adds the entry with name Zoë.
    Ref<RiDir::Forms::FormBuildResult> form(const std::string& source) {
        return buildForm(R"(<Form><TextField id="name" default="Zoë"/>
            <List id="l" source=")" + source + R"("><Row><Label text="${name}"/></Row></List></Form>)",
                         seen, folder.path());
    }
    // Counts children of the row container, whatever they are. A list that failed to load holds
    // one error label there, so it also counts as 1; tests of that state look at the label itself.
    int rows(const Ref<RiDir::Forms::FormBuildResult>& f) { return f->getList(text("l"))->rowContainer->getChildren()->getSize(); }

    VxTest::ScratchFolder folder;
    Recorded seen;
};

TEST_F(FormLists, AppendCreatesTheFileAndKeepsNonAsciiText) {
    auto f = form("people.json");
    EXPECT_EQ(rows(f), 0);
    Ref<RiDir::Forms::ListBinding> list = f->getList(text("l"));
    ASSERT_TRUE(list->append(f->collectAsJson()));
    EXPECT_EQ(read("people.json"), R"([{"name":"Zo\u00eb"}])");
    EXPECT_EQ(rows(f), 1);
    // The file written reads back unchanged into a new form.
    auto again = form("people.json");
    // Reading turns the escape back into ë, which closes the round trip: text to escape to text.
    EXPECT_EQ(again->getList(text("l"))->data->getJsonObject(0)->getString(text("name"))->toStdString(), "Zoë");
    EXPECT_EQ(rows(again), 1);
}

TEST_F(FormLists, AListWithoutAFileKeepsItsEntriesInMemory) {
    // The List has no source attribute, so append has nothing to write and still answers true.
    auto f = buildForm(R"(<Form><TextField id="name"/><List id="l"><Row><Label text="${name}"/></Row></List></Form>)", seen);
    ASSERT_TRUE(f->getList(text("l"))->append(f->collectAsJson()));
    EXPECT_EQ(rows(f), 1);
}

TEST_F(FormLists, AFailedSaveLeavesNeitherARowNorAnEntry) {
    // The parent folder does not exist, so the file cannot be created. The form still builds with
    // an empty list, and only the append reports the failure.
    auto f = form("no-such-folder/people.json");
    Ref<RiDir::Forms::ListBinding> list = f->getList(text("l"));
    EXPECT_FALSE(list->append(f->collectAsJson()));
    ASSERT_TRUE(list->lastSaveError);
    // The data and the rows are checked apart, because an entry kept in memory after a failed save
    // would be written by the next one that succeeds.
    EXPECT_EQ(list->data->size(), 0);
    EXPECT_EQ(rows(f), 0);
}

TEST_F(FormLists, ACorruptFileShowsInItsListAndIsNeverOverwritten) {
    // The text ends after a comma with the array still open, so it is not valid JSON although its
    // first entry is whole.
    write("people.json", R"([{"name":"A"},)");
    auto f = form("people.json");
    auto shown = f->getList(text("l"))->rowContainer->getChildren();
    ASSERT_EQ(shown->getSize(), 1);
    auto* label = dynamic_cast<Vx::Uix::Label*>(shown->get(0).get());
    ASSERT_TRUE(label);
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the parser's own wording open.
    EXPECT_EQ(label->text->toStdString().rfind("List data error: ", 0), 0u);
    EXPECT_FALSE(f->getList(text("l"))->append(f->collectAsJson()));
    EXPECT_EQ(read("people.json"), R"([{"name":"A"},)");
    // Mended on disk, a reload shows the rows and appends work again.
    write("people.json", R"([{"name":"A"}])");
    // A good reload lifts the block that the failed load put on append. The error label gives way
    // to the one row, and the append below makes it two.
    EXPECT_TRUE(f->getList(text("l"))->reload());
    EXPECT_EQ(rows(f), 1);
    EXPECT_TRUE(f->getList(text("l"))->append(f->collectAsJson()));
    EXPECT_EQ(rows(f), 2);
}

// A data file made by hand and still empty (or only blanks) is a list with no entries yet.
TEST_F(FormLists, AnEmptyFileIsAnEmptyListThatTakesEntries) {
    // The second text holds a space and a newline, so a check for zero length alone would not pass
    // it.
    for (const char* empty : {"", " \n"}) {
        write("people.json", empty);
        auto f = form("people.json");
        Ref<RiDir::Forms::ListBinding> list = f->getList(text("l"));
        // The streamed part is evaluated only when the expectation fails, which is just when
        // loadError is set, so the null case is never dereferenced.
        EXPECT_FALSE(list->loadError) << list->loadError->toStdString();
        EXPECT_EQ(rows(f), 0);
        ASSERT_TRUE(list->append(f->collectAsJson()));
        EXPECT_EQ(read("people.json"), R"([{"name":"Zo\u00eb"}])");
        // Emptying the file after an append shows that reload drops the entry held in memory and
        // does not keep the older list.
        write("people.json", empty);
        EXPECT_TRUE(list->reload());
        EXPECT_EQ(rows(f), 0);
    }
}

TEST_F(FormLists, ANamedPipeIsNeverReadSoTheBuildCannotBlock) {
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here.
    // The kind of file has to be checked before it is opened; if it were not, this test would hang
    // instead of failing.
    ASSERT_EQ(mkfifo(path("pipe.json").c_str(), 0600), 0);
    auto f = form("pipe.json");
    auto shown = f->getList(text("l"))->rowContainer->getChildren();
    ASSERT_EQ(shown->getSize(), 1);
    EXPECT_EQ(static_cast<Vx::Uix::Label*>(shown->get(0).get())->text->toStdString(),
              "List data error: " + path("pipe.json") + " is not a regular file");
    // The reload and the picture loader each meet the same pipe, so they must turn it away without
    // waiting as well.
    EXPECT_FALSE(f->getList(text("l"))->reload());
    EXPECT_FALSE(RiDir::Forms::FormBuilder::loadImageOrNull(text(path("pipe.json")), text("")));
}

// A file that became unreadable shows as such at its reload, and the next append leaves it as
// the user made it instead of writing the entries read before over it.
TEST_F(FormLists, AReloadOfNoArrayOrNoFileAnswersFalseAndNeverLetsAnAppendOverwriteTheFile) {
    // The first text is valid JSON but an object where the list needs an array; the second is an
    // array cut off before its end.
    for (const char* now : {R"({"name":"A"})", R"([{"name":"A"},{"name":"B"},)"}) {
        write("people.json", R"([{"name":"A"},{"name":"B"}])");
        // The form is built while the file is still good, so two entries sit in memory. Those are
        // what a careless append would write over the user's file.
        auto f = form("people.json");
        Ref<RiDir::Forms::ListBinding> list = f->getList(text("l"));
        int changes = 0;
        auto render = list->onChanged;
        // Wraps the callback that was already set, so that renders are counted and still happen.
        // The count is above zero after the increment, so render() runs each time and its answer
        // is passed on.
        list->onChanged = [&changes, render]() { return ++changes > 0 && render(); };
        write("people.json", now);
        EXPECT_FALSE(list->reload());
        EXPECT_EQ(changes, 1);
        auto shown = list->rowContainer->getChildren();
        // The size is checked before the child is taken, and a child of another type gives null,
        // so both cases end at the assertion below.
        auto* error = shown->getSize() == 1 ? dynamic_cast<Vx::Uix::Label*>(shown->get(0).get()) : nullptr;
        ASSERT_TRUE(error) << now;
        EXPECT_EQ(error->text->toStdString().rfind("List data error: ", 0), 0u);
        EXPECT_FALSE(list->append(f->collectAsJson()));
        EXPECT_EQ(read("people.json"), now);
        Vx::IO::File::deleteFile(text(path("people.json")));
        EXPECT_FALSE(list->reload());
        // A missing file makes reload answer false without another render, so the count stays at
        // the 1 from the unreadable content.
        EXPECT_EQ(changes, 1);
    }
}

TEST(FormCanvases, QueuedRectanglesReachThePaintHookAsOneClippedUnion) {
    // The canvas is 100 by 80. Two squares at 0 and 50, each 10 wide, join to 0..60 on both axes.
    // A 20 by 20 rectangle at -5,-3 ends at 15,17 and loses its negative part. One from 90 to 140
    // is cut at 100, leaving a width of 10. With nothing queued, the whole canvas is painted.
    struct Case {
        std::vector<std::array<double, 4>> queued;
        bool flushAll;
        bool repaintAll;
        std::array<double, 4> expected;
    } cases[] = {
        {{{0, 0, 10, 10}, {50, 50, 10, 10}}, false, false, {0, 0, 60, 60}},
        {{{-5, -3, 20, 20}}, false, false, {0, 0, 15, 17}},
        {{{90, 10, 50, 5}}, false, false, {90, 10, 10, 5}},
        {{{0, 0, 10, 10}}, true, false, {0, 0, 100, 80}},
        {{{0, 0, 10, 10}}, false, true, {0, 0, 100, 80}},
        {{}, false, false, {0, 0, 100, 80}},
    };
    for (const Case& c : cases) {
        Ref<RiDir::Forms::JsCanvas> canvas = RiDir::Forms::JsCanvas::create(100, 80);
        canvas->layout(0, 0, 100, 80);
        // No expected rectangle holds -1, so a paint hook that is never called fails the
        // comparison.
        std::array<double, 4> got{-1, -1, -1, -1};
        canvas->paintHook = [&got](Vx::Uix::Graphics&, double, double, double x, double y, double w, double h) {
            got = {x, y, w, h};
        };
        for (const auto& r : c.queued) canvas->flushRect(r[0], r[1], r[2], r[3]);
        if (c.flushAll) canvas->flush();
        Vx::Uix::Testing::RecordingGraphics g;
        // A full repaint asked for by the graphics outweighs the small queued rectangle, since the
        // rest of the surface has to be drawn again too.
        if (c.repaintAll) g.requestRepaintAll();
        canvas->paint(g);
        EXPECT_EQ(got, c.expected);
        // Painting uses up the queued union; left in place, it would widen the next paint.
        EXPECT_FALSE(canvas->pendingDirty);
    }
}

TEST(FormCanvases, OnlyAReleaseReachesTheMouseHookFromOutside) {
    Ref<RiDir::Forms::JsCanvas> canvas = RiDir::Forms::JsCanvas::create(20, 20);
    canvas->layout(0, 0, 20, 20);
    std::vector<int32_t> types;
    // The hook answers true, so a false from onMouseEvent means that the event never got to it.
    canvas->mouseHook = [&types](int32_t type, int32_t, double, double) {
        types.push_back(type);
        return true;
    };
    // x = 50 lies outside the 20 wide canvas. The move is dropped there, but the release at the
    // same point is delivered, so a script that saw the press can end its drag.
    EXPECT_FALSE(canvas->onMouseEvent(MouseEventType::Move, 0, 50, 5));
    EXPECT_TRUE(canvas->onMouseEvent(MouseEventType::ButtonUp, 1, 50, 5));
    EXPECT_TRUE(canvas->onMouseEvent(MouseEventType::ButtonDown, 1, 5, 5));
    EXPECT_EQ(types, (std::vector<int32_t>{MouseEventType::ButtonUp, MouseEventType::ButtonDown}));
}

TEST(FormCanvases, ThePrimaryButtonDrawsPixelsOfTheDrawColour) {
    Ref<RiDir::Forms::PixelCanvas> canvas = RiDir::Forms::PixelCanvas::create(5, 4);
    canvas->layout(0, 0, 5, 4);
    canvas->drawColor = 0xFFFF0000u;
    int changes = 0;
    canvas->onChange = [&changes]() { changes++; };
    // Pixels are stored row by row, 5 to a row, so (2, 3) is index 17.
    auto at = [&](int x, int y) { return canvas->buffer->pixels->data()[x + y * 5]; };
    // The moves carry button 0, so drawing depends on the press being remembered. Columns 2, 3 and
    // 4 each change once; 4.9 falls in column 4. Going back to 3 alters nothing and is not
    // reported. 5.0 is already outside: its index would be 20, one past the 20 pixels.
    canvas->onMouseEvent(MouseEventType::ButtonDown, 1, 2, 3);
    canvas->onMouseEvent(MouseEventType::Move, 0, 3, 3);
    canvas->onMouseEvent(MouseEventType::Move, 0, 4.9, 3);
    canvas->onMouseEvent(MouseEventType::Move, 0, 3, 3);
    canvas->onMouseEvent(MouseEventType::Move, 0, 5.0, 3);
    EXPECT_EQ(at(2, 3), 0xFFFF0000u);
    EXPECT_EQ(at(3, 3), 0xFFFF0000u);
    EXPECT_EQ(at(4, 3), 0xFFFF0000u);
    EXPECT_EQ(changes, 3);
    // A release anywhere ends the stroke; the secondary button never draws.
    canvas->onMouseEvent(MouseEventType::ButtonUp, 1, 50, 50);
    // This move is inside the canvas, so only the ended stroke keeps (0, 0) blank.
    canvas->onMouseEvent(MouseEventType::Move, 0, 0, 0);
    canvas->onMouseEvent(MouseEventType::ButtonDown, 2, 1, 1);
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(1, 1), 0u);
    EXPECT_EQ(changes, 3);
}

TEST(FormCanvases, SizesAreCutBeforeAnyStorageIsMade) {
    Recorded seen;
    auto form = buildForm(R"(<Form>
        <PixelBuffer id="huge" width="65535" height="65535"/>
        <PixelBuffer id="wrapped" width="65600"/>
        <PixelBuffer id="plain" color="red"/>
        <JsCanvas id="canvas" width="99999999999"/>
    </Form>)", seen);
    Ref<RiDir::Forms::PixelCanvas> huge = form->getPixelCanvas(text("huge"));
    EXPECT_EQ(huge->buffer->bufferWidth, RiDir::Forms::CanvasLimits::maxSide);
    // The side limit and the area limit are separate. 65535 times 65535 does not fit a signed
    // 32-bit integer, so the cut has to come before the multiplication.
    EXPECT_LE(huge->buffer->bufferWidth * huge->buffer->bufferHeight, RiDir::Forms::CanvasLimits::maxPixels);
    EXPECT_EQ(huge->buffer->pixels->length(), huge->buffer->bufferWidth * huge->buffer->bufferHeight);
    // 65600 keeps its low 16 bits, as a 16-bit size does.
    EXPECT_EQ(form->getPixelCanvas(text("wrapped"))->buffer->bufferWidth, 64);
    // Without a width attribute the side is 64, and the word red leaves the draw colour at
    // 0xFFFFFFFF.
    EXPECT_EQ(form->getPixelCanvas(text("plain"))->buffer->bufferWidth, 64);
    EXPECT_EQ(form->getPixelCanvas(text("plain"))->drawColor, 0xFFFFFFFFu);
    EXPECT_LE(form->getJsCanvas(text("canvas"))->canvasWidth, RiDir::Forms::CanvasLimits::maxSide);
}

// An extension's list reads and writes its file beneath the extension's folder, decided at
// each read and write: a file that became a link to the outside after the form was built is
// written only with the extension's "system.write" and read only with its "system.read".
TEST_F(FormLists, AFileThatBecameALinkLeadingOutNeedsTheGrants) {
    ::mkdir(path("ext").c_str(), 0755);
    // The names in and out tell which of the two files a later read came from.
    write("ext/own.json", R"([{"name":"in"}])");
    write("victim.json", R"([{"name":"out"}])");
    auto builder = Vx::make<RiDir::Forms::FormBuilder>();
    builder->extensionName = text("demo");
    builder->extensionFolder = text(path("ext"));
    auto yes = [](const Ref<Vx::Uix::View>&) { return true; };
    auto named = [](const Ref<String>&) { return true; };
    Vx::Xml::XmlParser parser(text(R"(<Form><List id="l" source="own.json"><Row><Label text="${name}"/></Row></List></Form>)"));
    auto f = builder->build(parser.parse(), nullptr, text(path("ext")), yes, yes, named, named,
                            [](const Ref<String>&, bool) { return true; });
    Ref<RiDir::Forms::ListBinding> list = f->getList(text("l"));
    ASSERT_EQ(list->data->toJsonString()->toStdString(), R"([{"name":"in"}])");
    Vx::IO::File::deleteFile(text(path("ext/own.json")));
    // A link's target is resolved from the folder that holds the link, so ../victim.json leads
    // from ext to the file beside it.
    ASSERT_EQ(::symlink("../victim.json", path("ext/own.json").c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(list->append(f->collectAsJson()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read("victim.json"), R"([{"name":"out"}])");
    // A refused write comes back as false with its message in lastSaveError, while a refused read
    // below is raised as an exception. Callers of reload have to be ready for that.
    ASSERT_TRUE(list->lastSaveError);
    EXPECT_EQ(list->lastSaveError->toStdString(),
              "extension 'demo' lacks permission 'system.write'. Add it to the catalog entry's `permissions` array.");
    try {
        list->reload();
        ADD_FAILURE() << "read outside without the grant";
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(),
                  "extension 'demo' lacks permission 'system.read'. Add it to the catalog entry's `permissions` array.");
    }
    // Neither refusal touched the entries in memory: the failed append was not kept, and the
    // failed reload did not clear them.
    EXPECT_EQ(list->data->toJsonString()->toStdString(), R"([{"name":"in"}])");

    // Only the read permission is granted, and it takes effect on the list already built. It is
    // withdrawn right after the reload so that it cannot reach other tests.
    VxTest::grantInstalled("demo", {"system.read"});
    EXPECT_TRUE(list->reload());
    VxTest::forgetGrants();
    EXPECT_EQ(list->data->toJsonString()->toStdString(), R"([{"name":"out"}])");
}

// An extension's form shows a picture beneath its folder; one elsewhere (an absolute path, or
// one that leads out with "..") only with the extension's "system.read", each refusal said once.
TEST_F(FormLists, AnExtensionsPicturesOutsideItsFolderNeedTheGrant) {
    ::mkdir(path("ext").c_str(), 0755);
    // The picture is 3 pixels wide and a refused one comes back 1 pixel wide, so the width alone
    // tells which was shown.
    Ref<Vx::Imaging::Image> picture = Vx::Imaging::Image::createARGB(3, 2);
    for (const char* name : {"ext/in.png", "outside.png", "abs.png"}) Vx::Imaging::Png::PngWriter::write(picture, text(path(name)));
    // Building is repeated from scratch with the same XML, so the two runs differ only in the
    // grant.
    auto build = [&] {
        auto builder = Vx::make<RiDir::Forms::FormBuilder>();
        builder->extensionName = text("demo");
        builder->extensionFolder = text(path("ext"));
        auto yes = [](const Ref<Vx::Uix::View>&) { return true; };
        auto named = [](const Ref<String>&) { return true; };
        Vx::Xml::XmlParser parser(text(R"(<Form><Image id="abs" src=")" + path("abs.png") +
                                       R"("/><Image id="up" src="../outside.png"/><Image id="again" src="../outside.png"/>)"
                                       R"(<ImageButton src="../outside.png"/><Image id="in" src="in.png"/></Form>)"));
        return builder->build(parser.parse(), nullptr, text(path("ext")), yes, yes, named, named,
                              [](const Ref<String>&, bool) { return true; });
    };
    auto width = [](const Ref<RiDir::Forms::FormBuildResult>& f, const char* id) {
        return f->getImage(text(id))->getImage()->getWidth();
    };
    testing::internal::CaptureStdout();
    auto refused = build();
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(width(refused, "abs"), 1);
    EXPECT_EQ(width(refused, "up"), 1);
    EXPECT_EQ(width(refused, "again"), 1);
    EXPECT_EQ(width(refused, "in"), 3);
    const std::string lacks = "not shown: extension 'demo' lacks permission 'system.read'. Add it to the catalog entry's "
                              "`permissions` array.\n";
    // Four controls outside the folder give two messages: one for abs.png and one for outside.png,
    // which three controls name. The path is printed as joined, with its ../ still in it.
    EXPECT_EQ(said, "[form] image '" + path("abs.png") + "' " + lacks + "[form] image '" + path("ext") +
                        "/../outside.png' " + lacks);

    VxTest::grantInstalled("demo", {"system.read"});
    testing::internal::CaptureStdout();
    auto shown = build();
    said = testing::internal::GetCapturedStdout();
    VxTest::forgetGrants();
    EXPECT_EQ(width(shown, "abs"), 3);
    EXPECT_EQ(width(shown, "up"), 3);
    EXPECT_EQ(width(shown, "in"), 3);
    EXPECT_EQ(said, "");
}

// The IDE killed at each step of a list's append leaves the old file or the new one, never a
// torn one, and a form reads it back; the next append leaves no temporary file behind.
TEST_F(FormLists, AnAppendKilledAtAnyStepLeavesTheOldOrTheNewList) {
    // The second text is the first plus the form's default entry, so the file's content alone
    // shows whether the append took effect.
    const std::string before = R"([{"name":"A"}])", after = R"([{"name":"A"},{"name":"Zo\u00eb"}])";
    int steps = VxTest::killAtEverySaveStep(
        [&] { write("people.json", before); },
        [&] {
            auto f = form("people.json");
            // _exit ends the process at once, without destructors or exit handlers, so a refused
            // append shows as exit code 5.
            if (!f->getList(text("l"))->append(f->collectAsJson())) _exit(5);
        },
        [&](int step) {
            SCOPED_TRACE(testing::Message() << "killed at step " << step);
            std::string now = read("people.json");
            EXPECT_TRUE(now == before || now == after) << now;
            // Step 0 has to show the finished append, so the old list is accepted only for the
            // other steps.
            if (step == 0) {
                EXPECT_EQ(now, after);
            }
            auto f = form("people.json");
            Ref<RiDir::Forms::ListBinding> list = f->getList(text("l"));
            EXPECT_FALSE(list->loadError);
            EXPECT_EQ(rows(f), now == before ? 1 : 2);
            // What a killed save left behind must not hinder the next append, which also has to
            // clear it away.
            ASSERT_TRUE(list->append(f->collectAsJson()));
            EXPECT_EQ(VxTest::temporariesIn(folder.path()), "");
        });
    // Guards against a run in which no step was counted and the checks above proved nothing.
    EXPECT_GT(steps, 0);
}

}  // namespace
}  // namespace FormsTest
