// Owners of the handles and sockets of this process (os::UniqueHandle in
// kernel.h, os::UniqueSocket in net.h): move-only, closing what they hold
// when they go or take another; release() hands it on unclosed. Records that
// other processes see, or that cross a library boundary, keep raw values.
#pragma once

#include <utility>

namespace os {

// T is the raw value, kEmpty the value of none, Close closes a value.
template <typename T, T kEmpty, typename Close>
class UniqueValue {
 public:
  UniqueValue() = default;
  explicit UniqueValue(T value, Close close = Close()) : value_(value), close_(std::move(close)) {}
  UniqueValue(UniqueValue&& other) noexcept : close_(other.close_) { value_ = other.release(); }
  UniqueValue& operator=(UniqueValue&& other) noexcept {
    Close close = other.close_;
    reset(other.release());
    close_ = std::move(close);
    return *this;
  }
  ~UniqueValue() { reset(); }
  UniqueValue(const UniqueValue&) = delete;
  UniqueValue& operator=(const UniqueValue&) = delete;

  T get() const { return value_; }
  explicit operator bool() const { return value_ != kEmpty; }
  [[nodiscard]] T release() {
    const T value = value_;
    value_ = kEmpty;
    return value;
  }
  // Closes the value held (if any, and not value itself) and takes value.
  void reset(T value = kEmpty) {
    const T old = value_;
    value_ = value;
    if (old != kEmpty && old != value) close_(old);
  }

 private:
  T value_ = kEmpty;
  [[no_unique_address]] Close close_{};
};

}  // namespace os
