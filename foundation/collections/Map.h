// Vx::Collections::Map<K, V>: the face of the hash map. Lookups that miss throw
// Vx::Lang::KeyNotFoundException; callers that may miss ask containsKey first. keys and
// buildKeys hand out a new list that the caller owns.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/AnyInterface.h"

namespace Vx::Collections {

template <class K, class V>
class Map : public Lang::AnyInterface {
public:
    virtual int32_t getSize() const = 0;
    // The reference stays valid until the map next changes.
    virtual const V& get(const K& key) const = 0;
    virtual void set(const K& key, V value) = 0;
    virtual bool remove(const K& key) = 0;
    virtual void clear() = 0;
    virtual bool containsKey(const K& key) const = 0;
    virtual bool containsValue(const V& value) const = 0;
    virtual bool isEmpty() const = 0;
    virtual Ref<List<K>> buildKeys() const = 0;
    virtual Ref<List<K>> keys() const = 0;
};

}  // namespace Vx::Collections
