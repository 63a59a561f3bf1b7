#pragma once
// Bytes and text that must not outlive their use: a password and the keys
// derived from it. Each wipes its memory when it is destroyed, moved from
// or reassigned, through writes the compiler may not drop, so that a
// password read for one run does not linger in freed memory. (What the
// system swaps out, or what a library copies for itself, is beyond this.)
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mervane::jet {

// Overwrites the bytes with zeros.
void wipe(void* data, std::size_t length);
inline void wipe(std::string& text) {
  wipe(text.data(), text.size());
  text.clear();
}

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  ~SecretBytes() { clear(); }
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.clear(); }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      clear();
      bytes_ = std::move(other.bytes_);
      other.clear();
    }
    return *this;
  }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  std::span<const std::uint8_t> span() const { return bytes_; }
  std::span<std::uint8_t> writable() { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  // Growing never leaves a copy behind: the room is reserved first.
  void resize(std::size_t size, std::uint8_t fill = 0) {
    reserve(size);
    if (size < bytes_.size()) wipe(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size, fill);
  }
  void push_back(std::uint8_t b) {
    reserve(bytes_.size() + 1);
    bytes_.push_back(b);
  }
  void append(std::span<const std::uint8_t> more) {
    reserve(bytes_.size() + more.size());
    bytes_.insert(bytes_.end(), more.begin(), more.end());
  }
  void clear() {
    wipe(bytes_.data(), bytes_.size());
    bytes_.clear();
  }

 private:
  void reserve(std::size_t size) {
    if (size <= bytes_.capacity()) return;
    std::vector<std::uint8_t> larger;
    larger.reserve(std::max(size, 2 * bytes_.capacity()));
    larger.assign(bytes_.begin(), bytes_.end());
    clear();
    bytes_ = std::move(larger);
  }
  std::vector<std::uint8_t> bytes_;
};

// A password, UTF-8. Copied, never moved, between strings: a short
// string moved leaves its characters behind in the one moved from.
class Secret {
 public:
  Secret() = default;
  // Takes the text; the caller's string is wiped and left empty.
  explicit Secret(std::string&& text) : text_(text) { wipe(text); }
  ~Secret() { wipe(text_); }
  Secret(Secret&& other) noexcept : text_(other.text_) { wipe(other.text_); }
  Secret& operator=(Secret&& other) noexcept {
    if (this != &other) {
      wipe(text_);
      text_ = other.text_;
      wipe(other.text_);
    }
    return *this;
  }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace mervane::jet
