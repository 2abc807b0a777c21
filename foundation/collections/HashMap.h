// Vx::Collections::HashMap<K, V>: the map of the system, a chained hash table whose chains
// are threaded through arrays of Int (links are slot + 1, so 0 means none) instead of nodes.
//
// The key order is part of the system's output (JSON members, XML attributes), so the table
// follows one fixed history: 100 buckets made at the first set, ten times more whenever a set
// finds the map half full (tested before that set stores anything, even for a present key).
// A key's bucket is its hash, unsigned, modulo the capacity; keys are listed bucket by bucket,
// each chain from its head, and a new key goes to the head of its chain. A growth re-inserts
// bucket by bucket from each chain's head, which reverses the order of keys that keep sharing
// a bucket. Removed slots go on a last-in-first-out free list.
//
// A slot's chain link, key hash, key and value sit together in one entry record, so a chain
// step costs one cache line and a key is only read when its stored hash agrees. Slots are
// handed out upwards from 0, so entries are constructed only as they are first handed out:
// the untouched part of a large table (a tenfold growth leaves 90% of it) costs no memory.
//
// Keys are object references (matched by the stored key's equals, hashed by hash) or values
// of a primitive type (matched by ==, hashed as their value type hashes).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "foundation/collections/List.h"
#include "foundation/collections/Map.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/KeyNotFoundException.h"
#include "foundation/lang/String.h"

namespace Vx::Collections {

namespace Detail {

template <class R>
inline const Lang::Object* objectOf(const Ref<R>& ref) noexcept {
    if constexpr (std::is_convertible_v<R*, const Lang::Object*>)
        return ref.get();
    else
        return ref ? ref->vxObject() : nullptr;
}

// The hash that places a key or element in a bucket.
template <class K>
inline int32_t hashOf(const K& key) {
    if constexpr (IsRef<K>::value) {
        if constexpr (std::is_convertible_v<decltype(key.get()), const Lang::Object*>)
            return key->hash();  // direct, so a final class (String) needs no virtual call
        else
            return key->vxObject()->hash();
    } else if constexpr (std::is_same_v<K, bool>) {
        return key ? 1 : 0;
    } else if constexpr (std::is_integral_v<K> && sizeof(K) == 8) {
        uint64_t bits = static_cast<uint64_t>(key);
        return static_cast<int32_t>(static_cast<uint32_t>(bits ^ (bits >> 32)));
    } else {
        static_assert(std::is_integral_v<K>, "hash keys are object references or integers");
        // Signed types widen with their sign, unsigned ones with zeros; UInt keeps its bits.
        return static_cast<int32_t>(key);
    }
}

// Whether the stored key matches the searched one: the stored key's equals decides.
template <class K>
inline bool keyMatches(const K& stored, const K& wanted) {
    if constexpr (std::is_same_v<K, Ref<Lang::String>>) {
        // String::equals inline: byte equality, with the hashes as a cheap first test.
        const Lang::String* a = stored.get();
        const Lang::String* b = wanted.get();
        if (a == b) return true;
        return b && a->hash() == b->hash() && a->view() == b->view();
    } else if constexpr (IsRef<K>::value) {
        return objectOf(stored)->equals(objectOf(wanted));
    } else {
        return stored == wanted;
    }
}

// The text of a key in a "Key not found: " message.
template <class K>
Ref<Lang::String> keyText(const K& key) {
    if constexpr (IsRef<K>::value) {
        const Lang::Object* object = objectOf(key);
        return object ? object->toString() : Lang::String::empty();
    } else if constexpr (std::is_same_v<K, bool>) {
        return key ? VX_STR("true") : VX_STR("false");
    } else if constexpr (std::is_signed_v<K>) {
        return Lang::String::fromUtf8(std::to_string(static_cast<int64_t>(key)));
    } else {
        return Lang::String::fromUtf8(std::to_string(static_cast<uint64_t>(key)));
    }
}

// hash (unsigned) modulo a fixed divisor by multiplication instead of division; exact for
// every 32-bit hash and divisor (Lemire, Kaser and Kurz, "Faster remainder by direct
// computation").
struct FastModulo {
    uint64_t magic = 0;
    uint32_t divisor = 0;
    explicit FastModulo(uint32_t d = 1) noexcept : magic(UINT64_MAX / d + 1), divisor(d) {}
    uint32_t operator()(int32_t hash) const noexcept {
        uint64_t low = magic * static_cast<uint32_t>(hash);
        return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * divisor) >> 64);
    }
};

}  // namespace Detail

template <class K, class V>
class HashMap : public Lang::Object, public Map<K, V> {
    VX_OBJECT(HashMap, "Vx.Collections.HashMap", Lang::Object)
    VX_IMPLEMENTS()
public:
    static constexpr int32_t initialCapacity = 100;
    static constexpr int32_t growthFactor = 10;

    HashMap() = default;
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    int32_t getSize() const final { return size_; }
    bool isEmpty() const final { return size_ == 0; }
    // The number of buckets: 0 before the first set, then 100, 1,000, ...
    int32_t getCapacity() const noexcept { return capacity_; }

    const V& get(const K& key) const final {
        int32_t slot = find(key);
        if (slot < 0) [[unlikely]]
            keyNotFound(key);
        return entries_[slot].value;
    }
    bool containsKey(const K& key) const final { return find(key) >= 0; }

    void set(const K& key, V value) final {
        if (capacity_ == 0) [[unlikely]]
            makeTables();
        else if (2 * static_cast<int64_t>(size_) >= capacity_) [[unlikely]]
            grow();
        insert(key, std::move(value));
    }

    bool remove(const K& key) final {
        if (capacity_ == 0) return false;
        int32_t hash = Detail::hashOf(key);
        int32_t* link = &buckets_[modulo_(hash)];
        while (*link != 0) {
            int32_t slot = *link - 1;
            Entry& entry = entries_[slot];
            if (matches(entry, hash, key)) {
                *link = entry.next;
                entry.next = freeHead_;
                freeHead_ = slot + 1;
                entry.key = K();
                entry.value = V();
                size_--;
                return true;
            }
            link = &entry.next;
        }
        return false;
    }

    // Keeps the capacity and the arrays; the stored keys and values are released now.
    void clear() final {
        if (capacity_ == 0) return;
        for (int32_t slot = 0; slot < slotsUsed_; slot++) {
            entries_[slot].key = K();
            entries_[slot].value = V();
        }
        for (int32_t b = 0; b < capacity_; b++) buckets_[b] = 0;
        size_ = 0;
        slotsUsed_ = 0;
        freeHead_ = 0;
    }

    bool containsValue(const V& value) const final {
        for (int32_t b = 0; b < capacity_; b++)
            for (int32_t link = buckets_[b]; link != 0; link = entries_[link - 1].next)
                if (elementMatches(entries_[link - 1].value, value)) return true;
        return false;
    }

    Ref<List<K>> buildKeys() const final {
        auto list = make<List<K>>();
        for (int32_t b = 0; b < capacity_; b++)
            for (int32_t link = buckets_[b]; link != 0; link = entries_[link - 1].next)
                list->add(entries_[link - 1].key);
        return list;
    }
    Ref<List<K>> keys() const final { return buildKeys(); }

private:
    struct Entry {
        int32_t next;  // chain link (slot + 1, 0 = end); the free-list link once removed
        int32_t hash;
        K key;
        V value;
    };

    // The stored hash is a first test for string keys only: their equals is byte equality
    // and their hash a function of the bytes, so unequal hashes mean unequal keys.
    static bool matches(const Entry& entry, int32_t hash, const K& key) {
        if constexpr (std::is_same_v<K, Ref<Lang::String>>)
            return entry.hash == hash && Detail::keyMatches(entry.key, key);
        else
            return Detail::keyMatches(entry.key, key);
    }

    int32_t find(const K& key) const {
        if (capacity_ == 0) return -1;
        int32_t hash = Detail::hashOf(key);
        for (int32_t link = buckets_[modulo_(hash)]; link != 0;) {
            const Entry& entry = entries_[link - 1];
            if (matches(entry, hash, key)) return link - 1;
            link = entry.next;
        }
        return -1;
    }

    void insert(const K& key, V&& value) {
        int32_t hash = Detail::hashOf(key);
        uint32_t bucket = modulo_(hash);
        for (int32_t link = buckets_[bucket]; link != 0;) {
            Entry& entry = entries_[link - 1];
            if (matches(entry, hash, key)) {
                entry.value = std::move(value);
                return;
            }
            link = entry.next;
        }
        int32_t slot;
        if (freeHead_ > 0) {
            slot = freeHead_ - 1;
            freeHead_ = entries_[slot].next;
        } else {
            slot = slotsUsed_++;
        }
        Entry& entry = fresh(slot);
        entry.hash = hash;
        entry.key = key;
        entry.value = std::move(value);
        entry.next = buckets_[bucket];
        buckets_[bucket] = slot + 1;
        size_++;
    }

    // A growth re-inserts keys known to be distinct, so it skips the chain search.
    void insertFresh(Entry&& from) noexcept {
        uint32_t bucket = modulo_(from.hash);
        int32_t slot = slotsUsed_++;
        Entry& entry = fresh(slot);
        entry.hash = from.hash;
        entry.key = std::move(from.key);
        entry.value = std::move(from.value);
        entry.next = buckets_[bucket];
        buckets_[bucket] = slot + 1;
        size_++;
    }

    // The bucket heads (zeroed) and the entry records of one capacity. Entries below
    // `built` are constructed; the rest is raw memory that the system maps in only when
    // first written.
    struct Table {
        int32_t* buckets = nullptr;
        Entry* entries = nullptr;
        int32_t built = 0;

        Table() = default;
        Table(const Table&) = delete;
        Table& operator=(const Table&) = delete;
        Table(Table&& other) noexcept
            : buckets(std::exchange(other.buckets, nullptr)),
              entries(std::exchange(other.entries, nullptr)),
              built(std::exchange(other.built, 0)) {}
        Table& operator=(Table&& other) noexcept {
            if (this != &other) {
                release();
                buckets = std::exchange(other.buckets, nullptr);
                entries = std::exchange(other.entries, nullptr);
                built = std::exchange(other.built, 0);
            }
            return *this;
        }
        ~Table() { release(); }

        void release() noexcept {
            for (int32_t i = 0; i < built; i++) entries[i].~Entry();
            std::free(entries);
            std::free(buckets);
            buckets = nullptr;
            entries = nullptr;
            built = 0;
        }

        // Both parts are made before the map changes, so a failed allocation leaves it whole.
        static Table allocate(int64_t capacity) {
            if (capacity > INT32_MAX) Lang::Failures::outOfMemory();
            Table table;
            size_t n = static_cast<size_t>(capacity);
            table.buckets = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
            table.entries = static_cast<Entry*>(std::malloc(n * sizeof(Entry)));
            if (!table.buckets || !table.entries) Lang::Failures::outOfMemory();
            return table;
        }
    };

    // The entry of a slot just handed out from the fresh end, constructed on first use.
    Entry& fresh(int32_t slot) noexcept {
        if (slot == table_.built) {
            new (&entries_[slot]) Entry{};
            table_.built++;
        }
        return entries_[slot];
    }

    void install(Table&& table, int32_t capacity) noexcept {
        table_ = std::move(table);
        buckets_ = table_.buckets;
        entries_ = table_.entries;
        capacity_ = capacity;
        modulo_ = Detail::FastModulo(static_cast<uint32_t>(capacity));
        size_ = 0;
        slotsUsed_ = 0;
        freeHead_ = 0;
    }

    [[gnu::noinline]] void makeTables() {
        VX_FRAME();
        install(Table::allocate(initialCapacity), initialCapacity);
    }

    [[gnu::noinline]] void grow() {
        VX_FRAME();
        int64_t newCapacity = static_cast<int64_t>(capacity_) * growthFactor;
        Table bigger = Table::allocate(newCapacity);
        Table old = std::move(table_);
        int32_t oldCapacity = capacity_;
        install(std::move(bigger), static_cast<int32_t>(newCapacity));
        for (int32_t b = 0; b < oldCapacity; b++) {
            for (int32_t link = old.buckets[b]; link != 0;) {
                Entry& entry = old.entries[link - 1];
                link = entry.next;
                insertFresh(std::move(entry));
            }
        }
    }

    [[noreturn, gnu::noinline, gnu::cold]] static void keyNotFound(const K& key) {
        VX_RAISE(make<Lang::KeyNotFoundException>(Detail::keyText(key)));
    }

    int32_t size_ = 0;
    int32_t slotsUsed_ = 0;
    int32_t freeHead_ = 0;
    int32_t capacity_ = 0;
    Table table_;
    // table_'s storage, copied here so that a lookup reads it straight from the map.
    int32_t* buckets_ = nullptr;
    Entry* entries_ = nullptr;
    Detail::FastModulo modulo_;
};

}  // namespace Vx::Collections
