// A growable list of owned pointers. Appending to a full list grows it to
// count + 10 slots; removing closes the gap. Deleting the list deletes every
// item it holds.
#pragma once

#include <cstdint>

namespace voxa_tavik {

template <class T>
class Container {
public:
    Container() : items(nullptr), capacity(0), count(0) {}
    virtual ~Container() { Clear(); }

    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Takes ownership of `item` and puts it at the end.
    void Append(T* item) {
        if (count >= capacity) {
            int32_t newCapacity = count + 10;
            T** grown = new T*[newCapacity];
            for (int32_t i = 0; i < newCapacity; ++i) grown[i] = i < count ? items[i] : nullptr;
            delete[] items;
            items = grown;
            capacity = newCapacity;
        }
        items[count++] = item;
    }

    // Deletes item i and shifts the later items down; nothing outside 0..count-1.
    void RemoveAt(int32_t i) {
        if (i < 0 || i >= count) return;
        delete items[i];
        for (int32_t k = i; k + 1 < count; ++k) items[k] = items[k + 1];
        items[--count] = nullptr;
    }

    T* Get(int32_t i) const { return i >= 0 && i < count ? items[i] : nullptr; }
    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return capacity; }

    void Clear() {
        for (int32_t i = 0; i < count; ++i) delete items[i];
        delete[] items;
        items = nullptr;
        capacity = 0;
        count = 0;
    }

    T** items;
    int32_t capacity;
    int32_t count;
};

} // namespace voxa_tavik
