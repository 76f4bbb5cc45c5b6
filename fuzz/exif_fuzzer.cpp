// Fuzz target of the Exif reader: CExifInfo::Load on a memory stream (the
// marker walk to the APP1 segment, then libexif), every query, the APP1
// segment written back and loaded again, a text tag set and written, and
// the date parser on the input as text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/image_fuzz_seeds.h"
#include "fuzz/image_fuzz_support.h"
#include "imaging/codecs/exif_info.h"
#include "platform/win/time.h"

namespace {

// Every query of a loaded block.
void QueryAll(const CExifInfo& info) {
  std::string text;
  for (int kind = kExifMakeModel; kind <= kExifXpComment; ++kind) info.GetTagText(kind, &text);
  for (int tag : {270, 271, 306, 36867, 36868, 37510, 40091}) info.GetTagText(tag, &text);
  std::string all;
  info.FormatAllTags(&all);
  SYSTEMTIME date{};
  info.GetDateTaken(&date);
}

// The APP1 segment `info` writes, wrapped in SOI ... EOI; empty when it
// writes none.
image_fuzz::Bytes WrittenFile(const CExifInfo& info) {
  CMemoryStream out(nullptr, 256);
  const std::uint8_t soi[2] = {0xFF, 0xD8};
  const std::uint8_t eoi[2] = {0xFF, 0xD9};
  out.Write(soi, 2);
  if (!info.WriteApp1(out)) return {};
  out.Write(eoi, 2);
  void* block = nullptr;
  const std::int64_t written = out.GetBuffer(&block);
  const auto* p = static_cast<const BYTE*>(block);
  return image_fuzz::Bytes(p, p + written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  image_fuzz::SeedEmptyCorpus(*argc, *argv, "exif");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image_fuzz::Bytes bytes = image_fuzz::CopyOf(data, size);
  {
    auto stream = image_fuzz::StreamOver(bytes);
    auto info = CExifInfo::Load(nullptr, stream.get());
    if (info && info->HasData()) {
      QueryAll(*info);
      image_fuzz::Bytes again = WrittenFile(*info);
      if (!again.empty()) {
        auto reread = image_fuzz::StreamOver(again);
        auto second = CExifInfo::Load(nullptr, reread.get());
        if (second) QueryAll(*second);
      }
      info->SetTextTag(kExifXpTitle, "fuzz \xC3\xA9t\xC3\xA9");
      info->SetTextTag(kExifXpComment, "");
      WrittenFile(*info);
      QueryAll(*info);
    }
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  SYSTEMTIME date{};
  ParseExifDate(text.c_str(), &date);
  return 0;
}
