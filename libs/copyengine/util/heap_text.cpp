#include "libs/copyengine/util/heap_text.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/win/text.h"

namespace {
// Each block starts with its size; the caller's pointer lies behind it,
// aligned as malloc aligns.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::size_t* HeaderOf(void* block) { return reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kHeader); }
}  // namespace

void* HeapAllocZero(std::size_t bytes) {
  if (bytes > SIZE_MAX - kHeader) return nullptr;
  void* raw = std::calloc(1, kHeader + bytes);
  if (raw == nullptr) return nullptr;
  *static_cast<std::size_t*>(raw) = bytes;
  return static_cast<char*>(raw) + kHeader;
}

void* HeapReAllocZero(void* block, std::size_t bytes) {
  if (block == nullptr) {
    void* fresh = HeapAllocZero(bytes);
    if (fresh == nullptr) throw std::bad_alloc();
    return fresh;
  }
  if (bytes > SIZE_MAX - kHeader) throw std::bad_alloc();
  const std::size_t old = *HeaderOf(block);
  void* raw = std::realloc(HeaderOf(block), kHeader + bytes);
  if (raw == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(raw) = bytes;
  char* data = static_cast<char*>(raw) + kHeader;
  if (bytes > old) std::memset(data + old, 0, bytes - old);
  return data;
}

bool HeapFreeSafe(void* block) {
  if (block == nullptr) return false;
  std::free(HeaderOf(block));
  return true;
}

std::size_t HeapBlockSize(const void* block) {
  return block == nullptr ? 0 : *HeaderOf(const_cast<void*>(block));
}

char* WideToAnsi(const char16_t* wide) {
  if (wide == nullptr) return nullptr;
  const std::string text = Utf16ToUtf8(std::u16string_view(wide));
  char* out = static_cast<char*>(HeapAllocZero(text.size() + 2));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  return out;
}
