// The HighMAT document's "HighMATNodeProp" stream: the input is loaded
// from a memory stream into a document of a HighMAT project. A damaged
// stream must be refused or loaded in part, never crash or read past its
// bytes; whatever loaded must save again, and the saved stream must load
// into a second document giving the same items, playlists and settings.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "burning/project/highmat_document.h"
#include "fuzz/stream_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CBurnProject project;
  CHighMATDocument document(&project);
  document.LoadStream(MemoryStreamOver(data, size));
  document.GetSize();

  CComPtr<IStream> saved;
  if (FAILED(CreateMemoryStream(&saved)) || FAILED(document.SaveStream(saved))) std::abort();
  if (FAILED(saved->Seek(0, STREAM_SEEK_SET, nullptr))) std::abort();
  CHighMATDocument again(&project);
  if (again.LoadStream(saved) != S_OK) std::abort();
  if (again.GetFileCount() != document.GetFileCount() || again.GetPlaylistCount() != document.GetPlaylistCount() ||
      again.GetLocales() != document.GetLocales() || again.GetWorkFolder() != document.GetWorkFolder()) {
    std::abort();
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(document.GetFileCount()); ++i) {
    if (again.GetFile(i)->discPath != document.GetFile(i)->discPath || again.GetFile(i)->kind != document.GetFile(i)->kind)
      std::abort();
  }
  for (int kind : {kHighMatAudio, kHighMatPicture, kHighMatVideo}) {
    if (again.GetCount(kind) != document.GetCount(kind)) std::abort();
  }
  for (std::size_t p = 0; p < document.GetPlaylistCount(); ++p) {
    if (again.GetGroupCount(p) != document.GetGroupCount(p)) std::abort();
  }
  if (again.GetSize() != document.GetSize()) std::abort();
  return 0;
}
