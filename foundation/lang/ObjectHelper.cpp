/*
 * Prints an object's address, class, counts and reflective slots as framed log lines, and detects
 * changes to one slot by comparing its bytes with a saved copy. Dumps and watch messages are built
 * as strings by small formatting helpers and pass through emit. watchProperty validates its target
 * and fills the process-wide Watch; checkWatch then compares against it without printing or
 * changing anything.
 */
#include "foundation/lang/ObjectHelper.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/lang/LogLine.h"
#include "foundation/lang/PropertyInfo.h"
#include "foundation/lang/String.h"

namespace Vx::Lang {

namespace {

constexpr const char* frameLine = "==========================";
// Spans the slot's 8-byte tag word and the first 4 payload bytes in memory order: the low half of
// the payload on a little-endian machine, the high half on a big-endian one.
constexpr size_t watchBytes = 12;

struct Watch {
    Ref<Object> object;
    const PropertySlot* slot = nullptr;
    unsigned char snapshot[watchBytes] = {};
};
Watch& theWatch() {
    static Watch watch;
    return watch;
}

void emit(const std::string& line) { Vx::Lang::LogLine::print(String::fromUtf8(line)); }

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    // vsnprintf cuts the text at 511 characters, so a piece of unbounded length, such as a
    // string's contents, is appended by the caller instead.
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

std::string address(const void* p) { return format("%p", p); }

std::string hexBytes(const unsigned char* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; i++) text += format("%02x", bytes[i]);
    return text;
}

// The reference count and the field-held count of an object, as the dump names them.
void emitCounts(const Object* object) {
    emit(format("Ref count: %" PRId32, object->vxRefCount()));
    emit(format("Prop ref count: %" PRId32, PropertySlot::fieldHeldCount(object)));
}

// The order of the tests matters: 0x20 and 0x10 together mean 64 bits, so that pair is tried
// before either bit alone (32 and 16 bits), and what remains is 8 bits. Tag 0x34 with payload
// 0x0000000100000002 prints "ulong hi=1 lo=2".
std::string fieldLine(int32_t position, const PropertySlot& slot) {
    uint16_t tag = slot.tag();
    uint64_t payload = slot.payload();
    unsigned char raw[8];
    // Shifting gives low byte first on every host: payload 0x01020304 prints as 0403020100000000.
    for (int i = 0; i < 8; i++) raw[i] = static_cast<unsigned char>(payload >> (8 * i));
    std::string line = format("  [%2" PRId32 "] flags=0x%04x raw=", position, tag) + hexBytes(raw, 8);
    bool isUnsigned = tag & 0x04;
    if (tag == 0) {
        const Object* held = slot.object();
        if (!held) return line + " object=NULL";
        line += " object=" + address(held) + " " + held->classRecord().fullName() +
                format(" rc=%" PRId32 " prc=%" PRId32, held->vxRefCount(), PropertySlot::fieldHeldCount(held));
        // Matching the exact class record is what makes the static_cast to String valid.
        if (&held->classRecord() == &String::vxStaticClass())
            line += " \"" + static_cast<const String*>(held)->toStdString() + "\"";
        return line;
    }
    // Tested before the type bits, which a null value may still carry; otherwise its payload would
    // print as a number.
    if (tag & 0x02) return line + " (null primitive)";
    if (tag & 0x40) return line + ((payload & 1) ? " bool=true" : " bool=false");
    if (tag & 0x08) {
        if (tag & 0x10) {
            double d;
            std::memcpy(&d, &payload, 8);
            return line + format(" double=%.6f", d);
        }
        uint32_t bits = static_cast<uint32_t>(payload);
        float f;
        std::memcpy(&f, &bits, 4);
        return line + format(" float=%.6f", static_cast<double>(f));
    }
    if ((tag & 0x20) && (tag & 0x10))
        return line + format(" %s hi=%" PRIu32 " lo=%" PRIu32, isUnsigned ? "ulong" : "long",
                             static_cast<uint32_t>(payload >> 32), static_cast<uint32_t>(payload));
    if (tag & 0x20)
        return line + (isUnsigned ? format(" uint=%" PRIu32, static_cast<uint32_t>(payload))
                                  : format(" int=%" PRId32, static_cast<int32_t>(payload)));
    if (tag & 0x10)
        return line + (isUnsigned ? format(" ushort=%u", static_cast<unsigned>(static_cast<uint16_t>(payload)))
                                  : format(" short=%d", static_cast<int>(static_cast<int16_t>(payload))));
    return line + (isUnsigned ? format(" ubyte=%u", static_cast<unsigned>(static_cast<uint8_t>(payload)))
                              : format(" byte=%d", static_cast<int>(static_cast<int8_t>(payload))));
}

}  // namespace

void ObjectHelper::printDebug(const Object* object) {
    emit(frameLine);
    emit("Object info");
    emit("Ptr: " + address(object));
    if (!object) {
        emit("Class: (none)");
    } else {
        emit(std::string("Class: ") + object->classRecord().fullName());
        emitCounts(object);
        PropertyArray fields = object->vxProperties();
        emit(format("Properties: %" PRId32, fields.count));
        if (!fields.slots) {
            emit("  (property array is NULL)");
        } else {
            for (int32_t i = 0; i < fields.count; i++) emit(fieldLine(i, fields.slots[i]));
        }
    }
    emit(frameLine);
}

// The printed pointer is the interface part, which may differ from the implementing object's
// address, so vxObject supplies the object for the class and counts. Its fields are not listed
// here.
void ObjectHelper::printDebug(const AnyInterface* reference) {
    emit(frameLine);
    emit("Object info");
    emit("Ptr: " + address(reference));
    const Object* object = reference ? reference->vxObject() : nullptr;
    if (!object) {
        emit("Class: (none)");
    } else {
        emit(std::string("Class: ") + object->classRecord().fullName());
        emitCounts(object);
        emit("Interface -> implementation " + address(object));
    }
    emit(frameLine);
}

void ObjectHelper::watchProperty(const Object* object, int32_t index) {
    if (!object) {
        emit("[watch] refusing to arm: no class");
        return;
    }
    const char* className = object->classRecord().fullName();
    PropertyArray fields = object->vxProperties();
    int32_t count = fields.slots ? fields.count : 0;
    // Refusing returns before the Watch is touched, so an earlier watch stays armed. With a count
    // of 3, indexes 0 to 2 pass.
    if (index < 0 || index >= count) {
        emit(format("[watch] refusing to arm: index %" PRId32 " out of range for %s (%" PRId32 " properties)",
                    index, className, count));
        return;
    }
    const PropertySlot* slot = &fields.slots[index];
    emit(format("[watch] %s[%" PRId32 "] on object ", className, index) + address(object));
    Watch& watch = theWatch();
    // Ref takes a non-const pointer, hence the cast. Replacing the watch later drops this count,
    // which deletes the object if no other Ref holds it.
    watch.object = Ref<Object>(const_cast<Object*>(object));
    watch.slot = slot;
    std::memcpy(watch.snapshot, slot, watchBytes);
    emit("[watch] check routine at " + address(reinterpret_cast<const void*>(&ObjectHelper::checkWatch)));
    emit("[watch] armed on " + address(slot) + " bytes=" + hexBytes(watch.snapshot, watchBytes));
}

// The snapshot is not refreshed here, so a change keeps reporting true until the watch is armed
// again or the old bytes return.
bool ObjectHelper::checkWatch() noexcept {
    const Watch& watch = theWatch();
    return watch.slot && std::memcmp(watch.slot, watch.snapshot, watchBytes) != 0;
}

}  // namespace Vx::Lang
