// The run-time record of a class: its dotted full name, its short name, its parent and its
// class reference.
//
// Each class declares its record with VX_OBJECT; the record is made once, on first use, and
// lives for the whole process. Stack traces name the class of a site through it, and
// catching by class at run time (isSubclassOf) walks the parent links. A class reference
// exists only for classes built with reflection; no class of this system has one, so every
// getClassRef fails (ClassRef::getClassRefFromAny).
#pragma once

#include <cstring>

namespace Vx::Lang {

class ClassRef;

class ClassRecord {
public:
    constexpr ClassRecord(const char* fullName, const ClassRecord* parent,
                          ClassRef* classRef = nullptr) noexcept
        : fullName_(fullName), parent_(parent), classRef_(classRef) {}
    ClassRecord(const ClassRecord&) = delete;
    ClassRecord& operator=(const ClassRecord&) = delete;

    const char* fullName() const noexcept { return fullName_; }
    // The last component of the dotted name ("String" of "Vx.Lang.String").
    const char* shortName() const noexcept {
        const char* dot = std::strrchr(fullName_, '.');
        return dot ? dot + 1 : fullName_;
    }
    const ClassRecord* parent() const noexcept { return parent_; }
    ClassRef* classRef() const noexcept { return classRef_; }
    bool isSubclassOf(const ClassRecord& other) const noexcept {
        for (const ClassRecord* r = this; r; r = r->parent_)
            if (r == &other) return true;
        return false;
    }

private:
    const char* fullName_;
    const ClassRecord* parent_;
    ClassRef* classRef_;
};

}  // namespace Vx::Lang

// Declares the class record of a class derived from Vx::Lang::Object, the alias `Parent`, and
// the override that answers the record of an instance. Put it first in the class body.
#define VX_OBJECT(SELF, FULLNAME, PARENT)                                                    \
public:                                                                                      \
    using Parent = PARENT;                                                                   \
    using Self = SELF;                                                                       \
    static const ::Vx::Lang::ClassRecord& vxStaticClass() noexcept {                         \
        static const ::Vx::Lang::ClassRecord record(FULLNAME, &PARENT::vxStaticClass());     \
        return record;                                                                       \
    }                                                                                        \
    const ::Vx::Lang::ClassRecord& classRecord() const noexcept override {                   \
        return vxStaticClass();                                                              \
    }                                                                                        \
                                                                                             \
private:

// A class record for code outside any class (a file of free functions names its own with
// VX_FILE_CLASS); sites there print the given name.
#define VX_FILE_CLASS(FULLNAME)                                                              \
    [[maybe_unused]] static const ::Vx::Lang::ClassRecord& vxStaticClass() noexcept {        \
        static const ::Vx::Lang::ClassRecord record(FULLNAME, nullptr);                      \
        return record;                                                                       \
    }
