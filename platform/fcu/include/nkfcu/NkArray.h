// CNkArray: the growable array of trivially copyable elements (pointers, double[3], double[4]).
// Growth: doubles while the array is below 64 KiB, then grows by 64 KiB worth, at least growBy.
#pragma once
#include <cstring>
#include <new>
#include <type_traits>

// Keeps elements in one owned heap block, tracking used slots separately from capacity. Add goes
// through InsertAt, which calls SetSize when the block is full; that moves the elements, so
// earlier pointers and references into the array dangle. Indexing is unchecked.
template <class T>
class CNkArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit CNkArray(int growBy = 8) : m_growBy(growBy) {}
  ~CNkArray() { delete[] m_data; }
  CNkArray(const CNkArray&) = delete;
  CNkArray& operator=(const CNkArray&) = delete;
  int GetCount() const { return m_count; }
  int GetCapacity() const { return m_capacity; }
  T* GetData() { return m_data; }
  const T* GetData() const { return m_data; }
  T& operator[](int i) { return m_data[i]; }
  const T& operator[](int i) const { return m_data[i]; }

  // Sets the capacity, not the count: growing leaves the count alone and the new slots
  // uninitialised, while shrinking below the count drops the tail.
  void SetSize(int n) {
    if (n < 0) n = 0;
    if (n == m_capacity) return;
    if (n == 0) {
      delete[] m_data;
      m_data = nullptr;
      m_capacity = m_count = 0;
      return;
    }
    // Allocated before any member changes, so a throwing new leaves the array intact.
    T* fresh = new T[static_cast<size_t>(n)];
    int keep = n < m_count ? n : m_count;
    if (keep > 0)
      std::memcpy(static_cast<void*>(fresh), m_data, sizeof(T) * static_cast<size_t>(keep));
    delete[] m_data;
    m_data = fresh;
    m_capacity = n;
    m_count = keep;
  }

  void InsertAt(int i, const T& v) {
    if (i < 0) i = 0;
    if (i > m_count) i = m_count;
    if (m_count == m_capacity) {
      // With 24-byte elements and growBy 8, capacity goes 8, 16 and so on to 4096, then rises by
      // 2730 to 6826.
      int g = static_cast<size_t>(m_count) * sizeof(T) < 65536
                  ? m_count
                  : static_cast<int>(65536 / sizeof(T));
      if (g < m_growBy) g = m_growBy;
      if (g < 1) g = 1;
      int keepCount = m_count;
      SetSize(m_capacity + g);
      m_count = keepCount;
    }
    if (i < m_count)
      std::memmove(static_cast<void*>(m_data + i + 1), m_data + i,
                   sizeof(T) * static_cast<size_t>(m_count - i));
    std::memcpy(static_cast<void*>(m_data + i), &v, sizeof(T));
    ++m_count;
  }
  int Add(const T& v) {
    InsertAt(m_count, v);
    return m_count - 1;
  }
  // Closes the gap, keeping order; an index out of range is ignored.
  void RemoveAt(int i) {
    if (i < 0 || i >= m_count) return;
    std::memmove(static_cast<void*>(m_data + i), m_data + i + 1,
                 sizeof(T) * static_cast<size_t>(m_count - i - 1));
    --m_count;
  }
  // Keeps the block for reuse; SetSize(0) frees it.
  void RemoveAll() { m_count = 0; }

 private:
  T* m_data = nullptr;
  int m_capacity = 0;
  int m_count = 0;
  int m_growBy;
};
