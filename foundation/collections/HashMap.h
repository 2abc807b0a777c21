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
// Most maps (JSON objects above all) hold a handful of entries, so the tables of 100 are
// made only when a map outgrows a small array inside the map itself. That array is kept in
// the order the chains would give (by bucket of capacity 100, newest first within a bucket)
// and the tables built from it carry the same chains, so the key order never shows the
// difference; the capacity reads 100 from the first set on, as if the tables were there.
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
    // Up to this many entries the map holds them in its own array, without tables.
    static constexpr int32_t smallLimit = 16;

    HashMap() = default;
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;
    ~HashMap() override { destroySmall(); }

    int32_t getSize() const final { return size_; }
    bool isEmpty() const final { return size_ == 0; }
    // The number of buckets: 0 before the first set, then 100, 1,000, ...
    int32_t getCapacity() const noexcept { return capacity_; }

    const V& get(const K& key) const final {
        const V* value = find(key);
        if (!value) [[unlikely]]
            keyNotFound(key);
        return *value;
    }
    bool containsKey(const K& key) const final { return find(key) != nullptr; }

    void set(const K& key, V value) final {
        if (!buckets_) {
            if (setSmall(key, value)) return;
            spill();
        } else if (2 * static_cast<int64_t>(size_) >= capacity_) [[unlikely]] {
            grow();
        }
        insert(key, std::move(value));
    }

    bool remove(const K& key) final {
        if (!buckets_) return removeSmall(key);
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
        if (!buckets_) {
            destroySmall();
            size_ = 0;
            return;
        }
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
        if (!buckets_) {
            const SmallEntry* small = smallEntries();
            for (int32_t i = 0; i < size_; i++)
                if (elementMatches(small[i].value, value)) return true;
            return false;
        }
        for (int32_t b = 0; b < capacity_; b++)
            for (int32_t link = buckets_[b]; link != 0; link = entries_[link - 1].next)
                if (elementMatches(entries_[link - 1].value, value)) return true;
        return false;
    }

    Ref<List<K>> buildKeys() const final {
        auto list = make<List<K>>();
        forEachInKeyOrder([&](const K& key, const V&) { list->add(key); });
        return list;
    }
    Ref<List<K>> keys() const final { return buildKeys(); }

    // Calls visit(key, value) for every entry in key order (that of keys()), without
    // building a list. The map must not change during the visit.
    template <class F>
    void forEachInKeyOrder(F&& visit) const {
        if (!buckets_) {
            const SmallEntry* small = smallEntries();
            for (int32_t i = 0; i < size_; i++) visit(small[i].key, small[i].value);
            return;
        }
        for (int32_t b = 0; b < capacity_; b++)
            for (int32_t link = buckets_[b]; link != 0;) {
                const Entry& entry = entries_[link - 1];
                link = entry.next;
                visit(entry.key, entry.value);
            }
    }

private:
    struct Entry {
        int32_t next;  // chain link (slot + 1, 0 = end); the free-list link once removed
        int32_t hash;
        K key;
        V value;
    };

    // A small map's entry. The array is kept in key order: by bucket of the first capacity,
    // newest first within a bucket, which is the order the chains would give.
    struct SmallEntry {
        int32_t hash;
        uint8_t bucket;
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

    // Other object keys are compared only within their bucket, as a chain would.
    static bool smallMatches(const SmallEntry& entry, int32_t hash, uint8_t bucket, const K& key) {
        if constexpr (std::is_same_v<K, Ref<Lang::String>>)
            return entry.hash == hash && Detail::keyMatches(entry.key, key);
        else if constexpr (IsRef<K>::value)
            return entry.bucket == bucket && Detail::keyMatches(entry.key, key);
        else
            return Detail::keyMatches(entry.key, key);
    }

    static uint8_t smallBucket(int32_t hash) noexcept {
        return static_cast<uint8_t>(static_cast<uint32_t>(hash) % static_cast<uint32_t>(initialCapacity));
    }

    SmallEntry* smallEntries() noexcept { return std::launder(reinterpret_cast<SmallEntry*>(smallStorage_)); }
    const SmallEntry* smallEntries() const noexcept {
        return std::launder(reinterpret_cast<const SmallEntry*>(smallStorage_));
    }

    void destroySmall() noexcept {
        if (buckets_) return;
        SmallEntry* small = smallEntries();
        for (int32_t i = 0; i < size_; i++) small[i].~SmallEntry();
    }

    const V* find(const K& key) const {
        if (!buckets_) {
            if (size_ == 0) return nullptr;
            int32_t hash = Detail::hashOf(key);
            uint8_t bucket = smallBucket(hash);
            const SmallEntry* small = smallEntries();
            for (int32_t i = 0; i < size_; i++)
                if (smallMatches(small[i], hash, bucket, key)) return &small[i].value;
            return nullptr;
        }
        int32_t hash = Detail::hashOf(key);
        for (int32_t link = buckets_[modulo_(hash)]; link != 0;) {
            const Entry& entry = entries_[link - 1];
            if (matches(entry, hash, key)) return &entry.value;
            link = entry.next;
        }
        return nullptr;
    }

    // A set while the map is small: false (nothing changed) when a new key finds it full.
    bool setSmall(const K& key, V& value) {
        capacity_ = initialCapacity;  // the first set makes the tables, here only in principle
        int32_t hash = Detail::hashOf(key);
        uint8_t bucket = smallBucket(hash);
        SmallEntry* small = smallEntries();
        const int32_t n = size_;
        int32_t at = 0;  // the new entry goes before every entry of its bucket and above
        for (int32_t i = 0; i < n; i++) {
            if (smallMatches(small[i], hash, bucket, key)) {
                small[i].value = std::move(value);
                return true;
            }
            at += small[i].bucket < bucket;
        }
        if (n == smallLimit) return false;
        if (at == n) {
            new (&small[n]) SmallEntry{hash, bucket, key, std::move(value)};
        } else {
            new (&small[n]) SmallEntry(std::move(small[n - 1]));
            for (int32_t j = n - 1; j > at; j--) small[j] = std::move(small[j - 1]);
            SmallEntry& entry = small[at];
            entry.hash = hash;
            entry.bucket = bucket;
            entry.key = key;
            entry.value = std::move(value);
        }
        size_++;
        return true;
    }

    bool removeSmall(const K& key) {
        if (size_ == 0) return false;
        int32_t hash = Detail::hashOf(key);
        uint8_t bucket = smallBucket(hash);
        SmallEntry* small = smallEntries();
        const int32_t n = size_;
        for (int32_t i = 0; i < n; i++) {
            if (!smallMatches(small[i], hash, bucket, key)) continue;
            for (int32_t j = i; j + 1 < n; j++) small[j] = std::move(small[j + 1]);
            small[n - 1].~SmallEntry();
            size_--;
            return true;
        }
        return false;
    }

    // The small map becomes the tables of capacity 100. Each bucket's entries are inserted
    // oldest first (from the back of the array), so every chain comes out as the array held it.
    [[gnu::noinline]] void spill() {
        VX_FRAME();
        Table table = Table::allocate(initialCapacity);
        SmallEntry* small = smallEntries();
        const int32_t n = size_;
        install(std::move(table), initialCapacity);
        for (int32_t i = n - 1; i >= 0; i--) {
            insertFresh(small[i].hash, std::move(small[i].key), std::move(small[i].value));
            small[i].~SmallEntry();
        }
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

    // A growth or a spill re-inserts keys known to be distinct, so it skips the chain search.
    void insertFresh(int32_t hash, K&& key, V&& value) noexcept {
        uint32_t bucket = modulo_(hash);
        int32_t slot = slotsUsed_++;
        Entry& entry = fresh(slot);
        entry.hash = hash;
        entry.key = std::move(key);
        entry.value = std::move(value);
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
                insertFresh(entry.hash, std::move(entry.key), std::move(entry.value));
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
    // The entries of a small map (the first size_ constructed), used while buckets_ is null.
    alignas(SmallEntry) unsigned char smallStorage_[smallLimit * sizeof(SmallEntry)];
};

}  // namespace Vx::Collections
