// Vx::Js::JsDate: one date as scripts see it, a fixed instant in milliseconds since
// 1970-01-01T00:00:00Z with read-only accessors, a local text form and an ISO 8601 text form
// in UTC. The calendar view (and so the local offset) is made at the first accessor that needs
// it and kept. A JsDate is a cell of the runtime that made it; instants before 1970 read as
// their own calendar fields.
//
// Vx::Js::JsDateBuiltin: the global Date: Date.now() and new Date(...). It cannot be called.
#pragma once

#include <cstdint>

#include "foundation/lang/DateTime.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsHostCell.h"

namespace Vx::Js {

class JsDate : public JsHostCell {
    VX_OBJECT(JsDate, "Vx.Js.JsDate", JsHostCell)
public:
    explicit JsDate(int64_t millis) noexcept : millis(millis) {}

    std::optional<JsValue> getProperty(const Ref<Lang::String>& name) override;
    void setProperty(const Ref<Lang::String>& name, const JsValue& value) override;
    std::optional<JsValue> invokeMethod(const Ref<Lang::String>& name, const std::vector<JsValue>& arguments) override;
    Ref<Collections::List<Ref<Lang::String>>> listPropertyNames() override;

    // The local calendar view, made on the first call.
    const Lang::DateTime& datetime();
    // "Mon Dec 14 2026 23:05:09" in the local view.
    Ref<Lang::String> formatString();
    // "2026-12-14T22:05:09.000Z", always in UTC.
    Ref<Lang::String> formatIsoString() const;

    static const char* dayName(int32_t dayOfWeek) noexcept;
    static const char* monthName(int32_t month) noexcept;
    static std::string pad2(int32_t n);
    static std::string pad3(int32_t n);
    static std::string pad4(int32_t n);

    const int64_t millis;

private:
    Ref<Lang::DateTime> cachedDateTime_;
};

class JsDateBuiltin : public Lang::Object, public JsHostObject {
    VX_OBJECT(JsDateBuiltin, "Vx.Js.JsDateBuiltin", Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit JsDateBuiltin(JsHeap& heap) noexcept : heap_(heap) {}

    std::optional<JsValue> getProperty(const Ref<Lang::String>& name) override;
    void setProperty(const Ref<Lang::String>& name, const JsValue& value) override;
    std::optional<JsValue> invokeMethod(const Ref<Lang::String>& name, const std::vector<JsValue>& arguments) override;
    Ref<Collections::List<Ref<Lang::String>>> listPropertyNames() override;

    // new Date(): the current time; new Date(number): that instant, truncated toward zero
    // (NaN gives 0, the infinities saturate); any other argument gives the current time.
    JsValue construct(const std::vector<JsValue>& arguments);

private:
    JsHeap& heap_;
};

}  // namespace Vx::Js
