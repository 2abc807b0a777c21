// libFuzzer target: the JavaScript engine's JSON global over arbitrary bytes. The reader
// either gives a value or fails with a message; what it gives is written compact and indented,
// and text the writer made reads back to values that settle on one text. A crash, a
// sanitizer report, a hang or a broken round trip is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "javascript/builtins/JsJson.h"
#include "javascript/runtime/JsHeap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Vx::Lang::String;
    Vx::Js::JsHeap heap;
    auto json = Vx::make<Vx::Js::JsJson>(heap);
    Vx::Js::JsValue value;
    try {
        value = json->parseText(String::fromByteRange(data, static_cast<uint32_t>(size)));
    } catch (Vx::RaisedBase&) {
        return 0;
    }
    Vx::Ref<String> compact = Vx::Js::JsJson::stringify(value, String::empty());
    Vx::Js::JsJson::stringify(value, VX_STR("\t "));
    try {
        // Numbers that read as infinities or NaN write as text that does not read back, and a
        // number's six-digit text may read back as a whole number, which writes as one: from
        // the second writing on, the text must stay the same.
        Vx::Ref<String> second = Vx::Js::JsJson::stringify(json->parseText(compact), String::empty());
        Vx::Ref<String> third = Vx::Js::JsJson::stringify(json->parseText(second), String::empty());
        if (!third->equals(second.get())) std::abort();
    } catch (Vx::RaisedBase&) {
    }
    return 0;
}
