// The MPV document's "MpvNodeProp" stream: the input is loaded from a
// memory stream into a document of an MPV project. A damaged stream must be
// refused or loaded in part, never crash or read past its bytes; whatever
// loaded must save again, and the saved stream must load into a second
// document giving the same items, members and background files.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "burning/project/mpv_document.h"
#include "fuzz/stream_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CBurnProject project;
  CMpvDocument document(&project);
  document.LoadStream(MemoryStreamOver(data, size));
  document.GetSize();

  CComPtr<IStream> saved;
  if (FAILED(CreateMemoryStream(&saved)) || FAILED(document.SaveStream(saved))) std::abort();
  if (FAILED(saved->Seek(0, STREAM_SEEK_SET, nullptr))) std::abort();
  CMpvDocument again(&project);
  if (again.LoadStream(saved) != S_OK) std::abort();
  if (again.GetFileCount() != document.GetFileCount() || again.GetCompositeCount() != document.GetCompositeCount() ||
      again.GetBackgroundCount() != document.GetBackgroundCount()) {
    std::abort();
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(document.GetFileCount()); ++i) {
    if (again.GetItemPath(i) != document.GetItemPath(i) || again.GetItemDiscName(i) != document.GetItemDiscName(i)) {
      std::abort();
    }
  }
  for (std::size_t c = 0; c < document.GetCompositeCount(); ++c) {
    for (std::size_t m = 0; !document.GetMemberPath(c, m).empty() || !document.GetMemberDiscName(c, m).empty(); ++m) {
      if (again.GetMemberPath(c, m) != document.GetMemberPath(c, m)) std::abort();
    }
  }
  for (std::size_t i = 0; i < document.GetBackgroundCount(); ++i) {
    if (again.GetBackgroundPath(i) != document.GetBackgroundPath(i)) std::abort();
  }
  if (again.GetSize() != document.GetSize()) std::abort();
  return 0;
}
