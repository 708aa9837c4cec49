// Growable array of plain records. Items are moved as bytes and never constructed or destroyed by
// the array; they enter by the element type's assignment and leave as copies.
#pragma once

#include "BaseLib.h"

#include <cstring>
#include <type_traits>

// Keeps count <= capacity, with items from 0 to count - 1 in use. Shrinking changes only count and
// keeps the block, so pointers from GetData() stay good until Add or SetSize has to move to a
// larger one.
template <typename T>
class EArray {
    static_assert(std::is_trivially_copyable_v<T> || std::is_pointer_v<T> || std::is_standard_layout_v<T>,
                  "EArray holds plain records");

public:
    explicit EArray(int n = 128) {
        if (n <= 0) n = 128;
        capacity = n;
        growBy = n;
        items = static_cast<T*>(MemAlloc(sizeof(T) * static_cast<size_t>(n)));
        // With capacity 0 the next Add finds the array full and tries to allocate again.
        if (!items) capacity = 0;
    }
    virtual ~EArray() {
        if (items) MemFree(items);
    }
    // A member-wise copy would share the block, and both destructors would free it.
    EArray(const EArray&) = delete;
    EArray& operator=(const EArray&) = delete;

    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }
    int GetGrowBy() const { return growBy; }
    T* GetData() { return items; }
    const T* GetData() const { return items; }
    bool IsEmpty() const { return count == 0; }

    // No bounds test: 0 <= index < count is the caller's.
    T GetAt(int index) const { return items[index]; }
    // Needs a non-empty array.
    T GetLast() const { return items[count - 1]; }

    // An index outside the items is ignored, count included, so this never appends.
    void SetAt(int index, const T& item) {
        if (index >= 0 && index < count) items[index] = item;
    }

    // Returns the new item's index, or -1 with the array unchanged when no memory is to be had.
    int Add(const T& item) {
        if (count == capacity) {
            int newCapacity = capacity + growBy;
            T* block = static_cast<T*>(MemAlloc(sizeof(T) * static_cast<size_t>(newCapacity)));
            if (!block) return -1;
            if (items) {
                std::memcpy(static_cast<void*>(block), static_cast<const void*>(items), sizeof(T) * static_cast<size_t>(count));
                MemFree(items);
            }
            items = block;
            capacity = newCapacity;
            // Makes later growth double: 128, 256, 512.
            growBy = newCapacity;
        }
        items[count] = item;
        return count++;
    }

    // Items gained by growing are given no value here. When allocation fails the size becomes the
    // present capacity, so compare the result with n. A negative n empties the array.
    int SetSize(int n) {
        if (n > capacity) {
            T* block = static_cast<T*>(MemAlloc(sizeof(T) * static_cast<size_t>(n + growBy)));
            if (!block) {
                count = capacity;
                return capacity;
            }
            if (items) {
                std::memcpy(static_cast<void*>(block), static_cast<const void*>(items), sizeof(T) * static_cast<size_t>(count));
                MemFree(items);
            }
            items = block;
            capacity = n + growBy;
        }
        count = n < 0 ? 0 : n;
        return count;
    }

    void Clear() { count = 0; }

    // Removing 2 at index 1 of 5 moves items 3 and 4 down to 1 and 2; a range reaching past the
    // end just cuts the array at index.
    void RemoveAt(int index, int n) {
        if (n <= 0 || index < 0 || index >= count) return;
        if (index + n < count) {
            std::memmove(static_cast<void*>(items + index), static_cast<const void*>(items + index + n),
                         sizeof(T) * static_cast<size_t>(count - index - n));
            count -= n;
        } else {
            count = index;
        }
    }

    void RemoveLast(int n) { count = n < count ? count - n : 0; }

    // Removes the first match only and keeps the order of the rest.
    void Remove(const T& value) {
        for (int i = 0; i < count; ++i) {
            if (!(items[i] == value)) continue;
            std::memmove(static_cast<void*>(items + i), static_cast<const void*>(items + i + 1),
                         sizeof(T) * static_cast<size_t>(count - i - 1));
            --count;
            return;
        }
    }

private:
    T* items = nullptr;
    int capacity = 0;
    int count = 0;
    int growBy = 0;
};
