// A bump allocator owned by one macro call. Everything a call makes that
// must outlive a function (identifier texts, parse nodes) lives here and is
// released at once when the call ends.
#pragma once

#include <cstddef>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zv {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (char* b : blocks_) delete[] b;
  }

  void* allocate(std::size_t size, std::size_t align) {
    std::size_t p = (used_ + align - 1) & ~(align - 1);
    if (!cur_ || p + size > cap_) {
      grow(size + align);
      p = (used_ + align - 1) & ~(align - 1);
    }
    used_ = p + size;
    return cur_ + p;
  }

  // Nodes are never destroyed one by one, so only trivially destructible
  // types may live here.
  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  template <class T>
  T* make_array(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    T* p = static_cast<T*>(allocate(sizeof(T) * (n ? n : 1), alignof(T)));
    for (std::size_t i = 0; i < n; ++i) new (p + i) T{};
    return p;
  }

  std::string_view store(std::string_view s) {
    char* p = static_cast<char*>(allocate(s.size() ? s.size() : 1, 1));
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = s[i];
    return {p, s.size()};
  }

 private:
  void grow(std::size_t at_least) {
    std::size_t cap = next_cap_ < at_least ? at_least : next_cap_;
    if (next_cap_ < (std::size_t{1} << 24)) next_cap_ *= 2;
    blocks_.reserve(blocks_.size() + 1);  // so that push_back cannot throw
    blocks_.push_back(new char[cap]);
    cur_ = blocks_.back();
    cap_ = cap;
    used_ = 0;
  }

  std::vector<char*> blocks_;  // owned
  char* cur_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t used_ = 0;
  std::size_t next_cap_ = 4096;
};

}  // namespace zv
