// The methods of numbers and booleans: radix text through 64-bit integers, toFixed's rounding
// of the scaled value, and the fallback for names that are not methods.
#include "tests/javascript/builtins/BuiltinsTestSupport.h"

using VxTest::expectScripts;

// The value is first cut to a 64-bit integer, so 255.9 gives ff, 0.5 and NaN give 0, and infinity
// gives the digits of 2^63 - 1. The lowest integer, -2^63, matters because its magnitude does not
// fit a signed 64-bit integer. A radix outside 2 to 36 gives the ordinary decimal text.
TEST(NumberMethods, RadixText) {
    expectScripts({
        {"emit((255).toString(16)); emit((-255).toString(2)); emit((35).toString(36)); emit((36).toString(36)); emit((255.9).toString(16));"
         "emit((0.5).toString(2))",
         "ff\n-11111111\nz\n10\nff\n0\n"},
        {"emit((255).toString(10)); emit((255).toString(1)); emit((255).toString(37)); emit((255).toString(undefined)); emit((255).toString());"
         "emit((2.5).toString(10)); emit((255).toString('16'))",
         "255\n255\n255\n255\n255\n2.5\nff\n"},
        {"emit((0 / 0).toString(2)); emit((-9223372036854775808).toString(16)); emit((1 / 0).toString(36))",
         "0\n-8000000000000000\n1y2p0ij32e8e7\n"},
    });
}

TEST(NumberMethods, Fixed) {
    expectScripts({
        {"emit((1.005).toFixed(2)); emit((1.45).toFixed(1)); emit((123.456).toFixed(2)); emit((10.235).toFixed(2)); emit((3).toFixed(2));"
         "emit((0.000001).toFixed(2))",
         "1.00\n1.5\n123.46\n10.24\n3.00\n0.00\n"},
        {"emit((2.5).toFixed(0)); emit((-2.5).toFixed()); emit((0.5).toFixed()); emit((-0.4).toFixed())", "3\n-3\n1\n0\n"},
        {"emit((-0.005).toFixed(2)); emit((-0.001).toFixed(2)); emit((-1.5).toFixed(1)); emit((0.05).toFixed(undefined))",
         "-0.01\n0.00\n-1.5\n0\n"},
        {"emit((2.25).toFixed(-3)); let z = '0.'; for (let i = 0; i < 100; i++) z += '0'; emit((0).toFixed(500) === z)",
         "2\ntrue\n"},
        {"emit((7).valueOf() === 7); emit(typeof (7).valueOf())", "true\nnumber\n"},
    });
}

// An unknown method reads as undefined, so the error comes from calling it. A real method read
// without a call is undefined too.
TEST(BoolMethods, TextAndValue) {
    expectScripts({
        {"emit(true.toString()); emit(false.toString() === 'false'); emit(false.valueOf()); emit(typeof true.valueOf())",
         "true\ntrue\nfalse\nboolean\n"},
        {"true.toFixed(2)", "error: at <script>:1: TypeError: tried to call non-function value (undefined)"},
        {"(5).foo()", "error: at <script>:1: TypeError: tried to call non-function value (undefined)"},
        {"emit((5).toFixed)", "undefined\n"},
    });
}
