#pragma once
// The fuzz input as a memory stream, at its start, for the fuzzers of
// stream formats (the documents' node streams, the effects' streams).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"

inline CComPtr<IStream> MemoryStreamOver(const void* data, std::size_t size) {
  CComPtr<IStream> stream;
  if (FAILED(CreateMemoryStream(&stream))) std::abort();
  ULONG done = 0;
  if (size > 0 && (FAILED(stream->Write(data, static_cast<ULONG>(size), &done)) || done != size)) std::abort();
  if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr))) std::abort();
  return stream;
}
