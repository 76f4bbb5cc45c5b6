/*
 * Reads back the size of a heap block and copies UTF-16 text into a new UTF-8 block.
 */
#include "libs/copyengine/util/heap_text.h"

#include <cstring>
#include <string>

#include "imaging/core/memory_blocks.h"
#include "platform/win/text.h"

std::size_t HeapBlockSize(const void* block) { return block == nullptr ? 0 : AlignedBlockSize(block); }

char* WideToAnsi(const char16_t* wide) {
  if (wide == nullptr) return nullptr;
  const std::string text = Utf16ToUtf8(std::u16string_view(wide));
  // The two extra bytes stay zero from the allocation and terminate the text, since memcpy copies
  // no terminator.
  char* out = static_cast<char*>(HeapAllocZero(text.size() + 2));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  return out;
}
