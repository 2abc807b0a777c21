// Vx::Collections::Set<T>: the face of the hash set; a set is also an Iterable.
#pragma once

#include <cstdint>

#include "foundation/collections/Iterable.h"

namespace Vx::Collections {

template <class T>
class Set : public Iterable<T> {
public:
    virtual int32_t getSize() const = 0;
    virtual bool has(const T& element) const = 0;
    virtual void add(const T& element) = 0;
    virtual bool remove(const T& element) = 0;
    virtual void clear() = 0;
    virtual bool isEmpty() const = 0;
};

}  // namespace Vx::Collections
