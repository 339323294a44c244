// A growable list of owned pointers. Appending to a full list grows it to
// count + 10 slots; removing closes the gap. Deleting the list deletes every
// item it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace voxa_tavik {

template <class T>
class Container {
public:
    Container() = default;
    virtual ~Container() = default;

    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Takes ownership of `item` and puts it at the end. Should growing the
    // list fail (std::bad_alloc), the item is deleted and the list is as it
    // was.
    void Append(T* item) {
        std::unique_ptr<T> owned(item);
        if (GetCount() >= m_capacity) {
            const int32_t newCapacity = GetCount() + 10;
            m_items.reserve(static_cast<size_t>(newCapacity));
            m_capacity = newCapacity;
        }
        m_items.push_back(std::move(owned));
    }

    // Deletes item i and shifts the later items down; nothing outside 0..count-1.
    void RemoveAt(int32_t i) {
        if (i < 0 || i >= GetCount()) return;
        m_items.erase(m_items.begin() + i);
    }

    // Borrowed; null outside 0..count-1.
    T* Get(int32_t i) const { return i >= 0 && i < GetCount() ? m_items[static_cast<size_t>(i)].get() : nullptr; }
    int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
    int32_t GetCapacity() const { return m_capacity; }

    void Clear() {
        std::vector<std::unique_ptr<T>>().swap(m_items);
        m_capacity = 0;
    }

private:
    std::vector<std::unique_ptr<T>> m_items;
    int32_t m_capacity = 0;
};

} // namespace voxa_tavik
