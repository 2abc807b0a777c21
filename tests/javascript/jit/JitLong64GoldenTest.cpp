// The slot access of the 64-bit value mode byte for byte against GNU as (goldens/make-long64-goldens
// remakes long64.golden): each operation for the four homes of a local, the string stores, the
// value sources, the double operands and the exit pieces, under the same names as the script's.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"

namespace long64golden {

using Vx::Js::JsOp;
using Vx::Js::Jit::JitEmitter;
using Vx::Js::Jit::JitNative;
using Vx::Js::Jit::JitVm;
using Vx::Js::Jit::SlotInfo;
using Vx::Js::Jit::SlotList;

using Emit = std::function<void(JitEmitter&)>;

std::map<std::string, SlotInfo> homes() {
    SlotInfo narrowReg, wideReg, narrowSpill, wideSpill;
    narrowReg.reg = 3;
    wideReg.isWide = true;
    wideReg.regHigh = 6;
    wideReg.reg = 7;
    narrowSpill.isSpilled = true;
    narrowSpill.spillOffset = 4;
    wideSpill.isWide = wideSpill.isSpilled = true;
    wideSpill.spillOffset = 8;
    return {{"narrowReg", narrowReg}, {"wideReg", wideReg}, {"narrowSpill", narrowSpill}, {"wideSpill", wideSpill}};
}

// A compiled function whose local 0 lives at `home`, holding `code` and the constants 3, "Date",
// "now", 5, -1, 200, 2.5 and 7.
struct Source {
    Vx::Ref<Vx::Js::JsCompiledFunction> f = Vx::make<Vx::Js::JsCompiledFunction>();
    SlotList slots;
    Source(const SlotInfo& home, std::vector<int32_t> code) : slots{home} {
        f->code = std::move(code);
        f->localCount = 1;
        for (double x : {3.0}) f->constants.push_back(Vx::Js::JsValue::fromNumber(x));
        f->constants.push_back(Vx::Js::JsValue::fromString(VX_STR("Date")));
        f->constants.push_back(Vx::Js::JsValue::fromString(VX_STR("now")));
        for (double x : {5.0, -1.0, 200.0, 2.5, 7.0}) f->constants.push_back(Vx::Js::JsValue::fromNumber(x));
    }
};

constexpr int32_t op(JsOp o) { return static_cast<int32_t>(o); }

std::map<std::string, Emit> corpus() {
    std::map<std::string, Emit> c;
    const int64_t release = JitNative::jitArcDecAddr(), retain = JitNative::jitArcIncAddr();
    const int64_t dateNow = JitNative::jitDateNowAddr(), intToDouble = JitNative::jitIntToDoubleAddr();
    for (const auto& [name, s] : homes()) {
        for (auto [hi, lo] : {std::pair{0, 1}, {2, 3}, {6, 7}}) {
            std::string pair = name + "_" + std::to_string(hi) + "_" + std::to_string(lo);
            c["loadPair_" + pair] = [s = s, hi = hi, lo = lo](JitEmitter& e) { JitVm::long64LoadSlotIntoDPair(e, s, hi, lo); };
            c["storePair_" + pair] = [s = s, hi = hi, lo = lo](JitEmitter& e) { JitVm::long64StoreDPairIntoSlot(e, s, hi, lo); };
        }
        for (int32_t d : {1, 2, 7}) {
            c["loadD_" + name + "_" + std::to_string(d)] = [s = s, d](JitEmitter& e) { JitVm::long64LoadSlotIntoD(e, s, d); };
            c["storeD_" + name + "_" + std::to_string(d)] = [s = s, d](JitEmitter& e) { JitVm::long64StoreDIntoSlot(e, s, d); };
        }
        c["inc_" + name] = [s = s](JitEmitter& e) { JitVm::long64IncSlot(e, s); };
        c["dec_" + name] = [s = s](JitEmitter& e) { JitVm::long64DecSlot(e, s); };
        c["push_" + name] = [s = s](JitEmitter& e) { JitVm::long64PushSlotToSp(e, s); };
        auto source = [&c, s = s, dateNow](const std::string& key, std::vector<int32_t> code) {
            c[key] = [s, code, dateNow](JitEmitter& e) {
                Source src(s, code);
                JitVm::long64EmitValueSourceIntoDPair(e, src.slots, *src.f, 0, dateNow);
            };
        };
        source("source_load_" + name, {op(JsOp::LOAD_LOCAL), 0});
        if (!s.isWide) {
            source("source_add_" + name, {op(JsOp::ADD_LOCAL_CONST), 0, 0});
            source("source_sub_" + name, {op(JsOp::SUB_LOCAL_CONST), 0, 0});
            source("source_mul_" + name, {op(JsOp::MUL_LOCAL_CONST), 0, 0});
        }
        source("source_elapsed_" + name,
               {op(JsOp::LOAD_NAME), 1, op(JsOp::CALL_METHOD), 2, 0, op(JsOp::LOAD_LOCAL), 0, op(JsOp::SUB)});
    }
    auto withString = [](SlotInfo s) {
        s.isString = s.isLocalString = true;
        return s;
    };
    for (const char* name : {"narrowReg", "narrowSpill"}) {
        SlotInfo s = withString(homes()[name]);
        c[std::string("storeString_") + name] = [s, release, retain](JitEmitter& e) {
            JitVm::long64StoreLocalStringSlot(e, s, release, retain);
        };
        c[std::string("storeStringOwning_") + name] = [s, release](JitEmitter& e) {
            JitVm::long64StoreLocalStringSlotOwning(e, s, release);
        };
    }
    for (auto [key, k] : {std::pair{"source_const_5", 3}, {"source_const_m1", 4}, {"source_const_200", 5}}) {
        c[key] = [k = k](JitEmitter& e) {
            Source src(homes()["narrowReg"], {op(JsOp::PUSH_CONST), k});
            JitVm::long64EmitValueSourceIntoDPair(e, src.slots, *src.f, 0, 0);
        };
    }
    c["doubleConst_2_5"] = [](JitEmitter& e) {
        Source src(homes()["narrowReg"], {op(JsOp::PUSH_CONST), 6});
        ASSERT_TRUE(JitVm::isOperandDouble(src.slots, *src.f, 0));
        JitVm::loadDoubleOperand(e, src.slots, *src.f, 0, 0, 1);
    };
    c["promote_const_7"] = [intToDouble](JitEmitter& e) {
        Source src(homes()["narrowReg"], {op(JsOp::PUSH_CONST), 7});
        ASSERT_TRUE(JitVm::isOperandPromotableInt(src.slots, *src.f, 0));
        JitVm::promoteIntOperand(e, src.slots, *src.f, 0, 2, 3, intToDouble);
    };
    c["promote_narrowReg"] = [intToDouble](JitEmitter& e) {
        Source src(homes()["narrowReg"], {op(JsOp::LOAD_LOCAL), 0});
        ASSERT_TRUE(JitVm::isOperandPromotableInt(src.slots, *src.f, 0));
        JitVm::promoteIntOperand(e, src.slots, *src.f, 0, 0, 1, intToDouble);
    };
    c["doubleLocal_wideSpill"] = [](JitEmitter& e) {
        SlotInfo d = homes()["wideSpill"];
        d.isDouble = true;
        Source src(d, {op(JsOp::LOAD_LOCAL), 0});
        ASSERT_TRUE(JitVm::isOperandDouble(src.slots, *src.f, 0));
        ASSERT_FALSE(JitVm::isOperandPromotableInt(src.slots, *src.f, 0));
        JitVm::loadDoubleOperand(e, src.slots, *src.f, 0, 2, 3);
    };
    c["exitArc_two"] = [release, withString](JitEmitter& e) {
        SlotInfo a = withString(SlotInfo{});
        a.reg = 2;
        SlotInfo plain;
        plain.reg = 3;
        SlotInfo b = withString(SlotInfo{});
        b.isSpilled = true;
        b.spillOffset = 0;
        JitVm::long64EmitExitArc(e, {a, plain, b}, release);
    };
    c["teardown_12"] = [](JitEmitter& e) { JitVm::long64EmitFrameTeardown(e, 12); };
    return c;
}

std::map<std::string, std::string> goldens() {
    std::map<std::string, std::string> table;
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/tests/javascript/jit/goldens/long64.golden");
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string bytes = line.substr(colon + 1);
        if (!bytes.empty() && bytes[0] == ' ') bytes.erase(0, 1);
        table[line.substr(0, colon)] = bytes;
    }
    return table;
}

std::string hexOf(const JitEmitter& e) {
    std::string text;
    char pair[3];
    for (int64_t i = 0; i < e.position; i++) {
        std::snprintf(pair, sizeof pair, "%02x", JitNative::readByte(e.codeBase, i));
        text += pair;
    }
    return text;
}

}  // namespace long64golden

TEST(JitLong64Golden, SlotAccessMatchesGnuAs) {
    std::map<std::string, std::string> expected = long64golden::goldens();
    std::map<std::string, long64golden::Emit> cases = long64golden::corpus();
    ASSERT_EQ(expected.size(), cases.size()) << "the tables of make-long64-goldens and this test differ";
    for (const auto& [caseName, emit] : cases) {
        SCOPED_TRACE(caseName);
        auto e = Vx::Js::Jit::JitEmitter::create(256);
        emit(*e);
        EXPECT_FALSE(e->spoilt());
        ASSERT_TRUE(expected.count(caseName)) << "no golden line";
        EXPECT_EQ(long64golden::hexOf(*e), expected[caseName]);
    }
}
