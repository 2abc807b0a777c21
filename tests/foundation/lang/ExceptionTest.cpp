/*
 * Follows exceptions from raise to catch: how a trace is collected frame by frame, how it prints,
 * and how a handler picks an exception by class. A trace starts at the raise site, and a guarded
 * function that the exception leaves adds its own line after it. Frames come either from a class
 * record with an encoded line and kind, or as finished text. Later tests check the messages of the
 * standard subclasses and failure helpers, and the shared out-of-memory object, which keeps its
 * frames from one raise to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/Debug.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/IndexOutOfBoundsException.h"
#include "foundation/lang/KeyNotFoundException.h"
#include "foundation/lang/NullReferenceException.h"
#include "foundation/lang/OutOfMemoryException.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

// Filled in while the code runs, so the expected trace follows when lines in this file move.
int raiseLine = 0;
int passLine = 0;

class Thrower : public Object {
    VX_OBJECT(Thrower, "Demo.Thrower", Object)
public:
    static void raise() {
        VX_FRAME();
        // Must stay directly above the raising line, since it records the number of the line after
        // it.
        raiseLine = __LINE__ + 1;
        VX_FAIL("boom");
    }
};

class Caller : public Object {
    VX_OBJECT(Caller, "Demo.Caller", Object)
public:
    // The pass-on frame names the line of the function's guard.
    static void passOn() {
        // Records the line of the guard, so nothing may come between the two.
        passLine = __LINE__ + 1;
        VX_FRAME();
        Thrower::raise();
    }
};

// A trailing newline yields no empty last entry, while text after the last newline is kept: "a\nb"
// and "a\nb\n" both give a and b.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// The trace goes to standard output, so it is captured and split. GoogleTest allows one such
// capture at a time, which GetCapturedStdout has to end before the next begins.
std::vector<std::string> printed(const Exception& e) {
    testing::internal::CaptureStdout();
    e.printWithStackTrace();
    return lines(testing::internal::GetCapturedStdout());
}

// The expected lines use just the names of these records.
const ClassRecord stringRecord("Vx.Lang.String", nullptr);
const ClassRecord callerRecord("RiDir.Program", nullptr);

}  // namespace

TEST(Exception, TravelsThroughTwoClassesAndPrintsItsTrace) {
    try {
        Caller::passOn();
        FAIL() << "nothing raised";
    } catch (Raised<Exception>& e) {
        // The raising class comes first, then the class the exception passed through. The guard
        // inside raise adds no line of its own.
        std::vector<std::string> expected = {
            "Exception: boom",
            "Exception thrown in class Demo.Thrower on line " + std::to_string(raiseLine),
            "... in class Demo.Caller on line " + std::to_string(passLine),
            "End of stacktrace",
        };
        EXPECT_EQ(printed(*e.exception()), expected);
        EXPECT_EQ(e->toString()->toStdString(), "boom");
    }
}

TEST(Exception, PrintsEachKindOfFrame) {
    auto e = make<Exception>("failed");
    EXPECT_EQ(printed(*e), (std::vector<std::string>{"Exception: failed", "End of stacktrace"}));

    // Line and kind travel together in one encoded value, and the kind decides the wording. Sites
    // and finished texts may be mixed and keep the order in which they were added.
    e->addStackTraceSite(&stringRecord, encodeSiteLine(219, SiteKind::Raised));
    e->addStackTraceItem(VX_STR("in Vx_Lang_String_substring_0"));
    // A site without a class record prints a question mark as its class.
    e->addStackTraceSite(nullptr, encodeSiteLine(7, SiteKind::PassedOn));
    e->addStackTraceSite(&callerRecord, encodeSiteLine(405, SiteKind::ResumedContinuation));
    e->addStackTraceSite(&callerRecord, encodeSiteLine(406, SiteKind::SuspendChildReturned));
    e->addStackTraceSite(&callerRecord, encodeSiteLine(12, SiteKind::AllocationFailed));
    // Kind 6 gets the plain wording with no suffix.
    e->addStackTraceSite(&callerRecord, encodeSiteLine(13, static_cast<SiteKind>(6)));
    std::vector<std::string> expected = {
        "Exception: failed",
        "Exception thrown in class Vx.Lang.String on line 219",
        "in Vx_Lang_String_substring_0",
        "... in class ? on line 7",
        "Exception thrown in class RiDir.Program on line 405 (resumed continuation)",
        "Exception thrown in class RiDir.Program on line 406 (suspend child returned with exception)",
        "Exception thrown in class RiDir.Program on line 12 (allocation failed)",
        "Exception thrown in class RiDir.Program on line 13",
        "End of stacktrace",
    };
    EXPECT_EQ(printed(*e), expected);

    auto trace = e->getStackTrace();
    // The heading and the closing line are printed but are not part of the trace, hence minus 2
    // here and k + 1 below.
    ASSERT_EQ(trace->length(), expected.size() - 2);
    for (uint32_t k = 0; k < trace->length(); k++) EXPECT_EQ(trace->get(k)->toStdString(), expected[k + 1]);
    // Frame k is read at index 2k, so 2 means the second frame.
    EXPECT_EQ(e->frameAt(2)->toStdString(), "in Vx_Lang_String_substring_0");
}

TEST(Exception, SiteTextCutsLongNamesAndPrintsLinesUnsigned) {
    // Class names are cut at 400 characters, which leaves room for the wording: the allocation
    // text has 26 + 400 + 10 + 20 = 456 characters.
    std::string longName(450, 'N');
    ClassRecord record(longName.c_str(), nullptr);
    std::string text = Diagnostics::Debug::formatExceptionSite(&record, encodeSiteLine(3, SiteKind::Raised))->toStdString();
    EXPECT_EQ(text, "Exception thrown in class " + std::string(400, 'N') + " on line 3");
    text = Diagnostics::Debug::formatExceptionSite(&record, encodeSiteLine(9, SiteKind::AllocationFailed))->toStdString();
    EXPECT_EQ(text, "Exception thrown in class " + std::string(400, 'N') + " on line 9 (allocation failed)");
    EXPECT_LE(text.size(), 511u);
    // 4000000000 is above the int32 range and must not print as a negative number.
    EXPECT_EQ(Diagnostics::Debug::formatExceptionSite(nullptr, encodeSiteLine(4000000000u, SiteKind::PassedOn))->toStdString(),
              "... in class ? on line 4000000000");
}

TEST(Exception, ReadingAFrameOutsideTheTraceFails) {
    auto e = make<Exception>("x");
    e->addStackTraceSite(&stringRecord, encodeSiteLine(1, SiteKind::Raised));
    try {
        // With a single frame held, index 2 would be the second frame.
        e->frameAt(2);
        FAIL() << "nothing raised";
    } catch (Raised<Exception>& failure) {
        EXPECT_EQ(failure.message()->toStdString(), "Index out of bounds: 2");
        auto trace = failure->getStackTrace();
        ASSERT_EQ(trace->length(), 2u);
        // rfind from position 0 matches just the start, which leaves the line number open. The
        // failed list access comes first, then the exception class that passed it on.
        EXPECT_EQ(trace->get(0)->toStdString().rfind("Exception thrown in class Vx.Collections.List on line ", 0), 0u);
        EXPECT_EQ(trace->get(1)->toStdString().rfind("... in class Vx.Lang.Exception on line ", 0), 0u);
    }
}

TEST(Exception, StandardSubclassesAndTheirMessages) {
    struct Case {
        Ref<Exception> exception;
        const char* message;
    };
    // The index is signed and the length unsigned, so -1 and 4000000000 both print as given. A
    // null message becomes an empty string.
    std::vector<Case> cases = {
        {make<IndexOutOfBoundsException>(-1, 4u), "Index out of bounds -1 for length 4"},
        {make<IndexOutOfBoundsException>(7, 4000000000u), "Index out of bounds 7 for length 4000000000"},
        {make<KeyNotFoundException>(VX_STR("abc")), "Key not found: abc"},
        {make<NullReferenceException>(), "Null reference exception"},
        {Ref<Exception>(&OutOfMemoryException::instance()), "Out of memory"},
        {make<Exception>(Ref<String>()), ""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.exception->message->toStdString(), c.message);
        // toString hands out the message object itself, not a copy.
        EXPECT_EQ(c.exception->toString().get(), c.exception->message.get());
    }
    auto index = make<IndexOutOfBoundsException>(-1, 4000000000u);
    EXPECT_EQ(index->index, -1);
    EXPECT_EQ(index->length, 4000000000u);
}

TEST(Exception, CatchByClass) {
    try {
        // The handler for the wrong class comes first and must be passed over.
        VX_RAISE(make<KeyNotFoundException>(VX_STR("abc")));
    } catch (Raised<IndexOutOfBoundsException>&) {
        FAIL() << "caught by the wrong class";
    } catch (Raised<KeyNotFoundException>& e) {
        EXPECT_EQ(e->key->toStdString(), "abc");
        // Raising records its site even though the test body has no frame guard.
        EXPECT_EQ(e->frameCount(), 1);
    }
    try {
        VX_RAISE(make<IndexOutOfBoundsException>(1, 1u));
    } catch (Raised<Exception>& e) {
        // Caught through the base class, the object still knows its own class.
        EXPECT_TRUE(e->isInstanceOf(IndexOutOfBoundsException::vxStaticClass()));
        EXPECT_FALSE(e->isInstanceOf(KeyNotFoundException::vxStaticClass()));
    }
}

TEST(Exception, OutOfMemoryInstanceCollectsEverySite) {
    OutOfMemoryException& oom = OutOfMemoryException::instance();
    // The instance is shared by the process, so frames from earlier raises may already be there.
    int32_t before = oom.frameCount();
    for (int line : {31, 32}) {
        try {
            // Adds this site to the frames already held and throws the same object.
            raiseAgain(Ref<Exception>(&oom), &callerRecord, line, SiteKind::AllocationFailed);
        } catch (Raised<OutOfMemoryException>& e) {
            EXPECT_EQ(e.exception().get(), &oom);
        }
    }
    ASSERT_EQ(oom.frameCount(), before + 2);
    // The first new frame is number before, read at 2 * before, and the next one sits 2 further
    // on.
    EXPECT_EQ(oom.frameAt(2 * before)->toStdString(), "Exception thrown in class RiDir.Program on line 31 (allocation failed)");
    EXPECT_EQ(oom.frameAt(2 * before + 2)->toStdString(), "Exception thrown in class RiDir.Program on line 32 (allocation failed)");
}

TEST(Exception, StandardFailuresOfTheChecks) {
    struct Case {
        // The lambdas below capture nothing, so they convert to a plain function pointer.
        void (*raise)();
        const char* message;
        const char* frame;
    };
    // The line inside a message and the line of the site are separate arguments, such as 533 and
    // 5. raiseNative takes a finished frame text, which carries no line.
    std::vector<Case> cases = {
        {[] { Failures::nullReference("window", &stringRecord, 88); }, "Null reference: window",
         "Exception thrown in class Vx.Lang.String on line 88"},
        {[] { Failures::nullArgument(533, &callerRecord, 5); },
         "NullArgumentError: value at line 533 is null during non-null conversion",
         "Exception thrown in class RiDir.Program on line 5"},
        {[] { Failures::nullAssignment(17, nullptr, 6); },
         "NullAssignmentError: value at line 17 is null during non-null conversion",
         "Exception thrown in class ? on line 6"},
        {[] { Failures::arrayIndexOutOfBounds(40); }, "Array index out of bounds",
         "Exception thrown in class Vx.Lang.Array on line 40"},
        {[] { Failures::arraySizeNegative(41); }, "Array size can't be negative",
         "Exception thrown in class Vx.Lang.Array on line 41"},
        {[] { raiseNative("Index out of bounds", "in Vx_Lang_String_characterAt_0"); }, "Index out of bounds",
         "in Vx_Lang_String_characterAt_0"},
    };
    for (auto& c : cases) {
        try {
            c.raise();
            // Non-fatal, so the other cases still run.
            ADD_FAILURE() << "nothing raised for " << c.message;
        } catch (Raised<Exception>& e) {
            EXPECT_EQ(e.message()->toStdString(), c.message);
            ASSERT_EQ(e->frameCount(), 1) << c.message;
            EXPECT_EQ(e->frameAt(0)->toStdString(), c.frame);
        }
    }
}
