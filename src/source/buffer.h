// A growable array whose new elements are left unset rather than zeroed: a
// source's text and its table of lines are written in full right after they
// are sized, and clearing megabytes first would only cost time.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace krv {

template <typename T>
class Buffer {
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied as bytes and never destroyed one by one");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Buffer() = default;
  Buffer(Buffer&& other) noexcept { swap(other); }
  Buffer& operator=(Buffer&& other) noexcept {
    Buffer(std::move(other)).swap(*this);
    return *this;
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

  void clear() { size_ = 0; }
  // Exactly this much room (never less than the size).
  void reserve(size_t n) {
    if (n <= capacity_) return;
    if (n > PTRDIFF_MAX / sizeof(T)) throw std::bad_alloc();
    std::unique_ptr<T[]> grown(new T[n]);
    if (size_) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
    data_ = std::move(grown);
    capacity_ = n;
  }
  // New elements are unset.
  void resize(size_t n) {
    if (n > capacity_) reserve(std::max(n, capacity_ + capacity_ / 2));
    size_ = n;
  }
  void append(const T* from, size_t n) {
    resize(size_ + n);
    if (n) std::memcpy(data_.get() + size_ - n, from, n * sizeof(T));
  }
  void append(size_t n, T value) {
    resize(size_ + n);
    std::fill_n(data_.get() + size_ - n, n, value);
  }
  void assign(const T* from, size_t n) {
    clear();
    append(from, n);
  }
  void assign(size_t n, T value) {
    clear();
    append(n, value);
  }
  void push_back(T value) { append(1, value); }
  void swap(Buffer& other) noexcept {
    data_.swap(other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  bool operator==(const Buffer& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

 private:
  std::unique_ptr<T[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The bytes of a file as read.
using TextBuffer = Buffer<char>;
// Offsets of the lines of a text, plus one end offset.
using LineStarts = Buffer<uint32_t>;

}  // namespace krv
