/*
 * Generates small sample images for a named format and stores them as starting inputs for a
 * fuzzer. SeedEmptyCorpus finds the corpus folder among the arguments and, when it is empty, has
 * WriteImageSeeds fetch the format's files from SeedsOf and write them. SeedsOf draws synthetic
 * pictures and runs them through the project's own encoders; for "exif" it also splices a libexif
 * block into a finished JPEG. A failed encode travels as an empty byte vector, which
 * WriteImageSeeds reports instead of writing.
 */
#include "fuzz/image_fuzz_seeds.h"

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-mem.h>
#include <libexif/exif-utils.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>

#include "fuzz/image_fuzz_support.h"
#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/gif_encoder.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/pcx_codec.h"
#include "imaging/codecs/png_codec.h"
#include "imaging/codecs/tga_codec.h"
#include "imaging/codecs/tiff_codec.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"

namespace image_fuzz {

namespace fs = std::filesystem;

namespace {

// A picture with smooth gradients, a few hard edges and, at 32 bits, an
// alpha ramp; at 8 bits a grey ramp of indices with a matching palette.
std::unique_ptr<CImageBuffer> MakePicture(int width, int height, int bits) {
  auto image = std::make_unique<CImageBuffer>(width, height, bits);
  const int bytes = bits / 8;
  for (int y = 0; y < height; ++y) {
    // Each row starts at a multiple of the pitch, not of width * bytes, since rows may be padded.
    // The cast keeps the product out of int arithmetic.
    BYTE* p = image->GetBits() + static_cast<std::int64_t>(y) * image->GetPitch();
    for (int x = 0; x < width; ++x, p += bytes) {
      // A checkerboard of 4x4 pixel squares: at y = 0, x = 3 gives 0 and the value 200, x = 4
      // gives 1 and the value 30.
      const bool edge = (x / 4 + y / 4) % 2 == 0;
      p[0] = static_cast<BYTE>(x * 255 / width);
      if (bytes >= 2) p[1] = static_cast<BYTE>(y * 255 / height);
      if (bytes >= 3) p[2] = static_cast<BYTE>(edge ? 200 : 30);
      if (bytes == 4) p[3] = static_cast<BYTE>((x + y) * 255 / (width + height));
    }
  }
  // Only an image with a palette enters here. Entries take four bytes, and the cast wraps the
  // third: i = 100 gives 300, stored as 44.
  if (BYTE* palette = image->GetPalette()) {
    for (int i = 0; i < kPaletteEntries; ++i) {
      palette[i * 4 + 0] = static_cast<BYTE>(i);
      palette[i * 4 + 1] = static_cast<BYTE>(255 - i);
      palette[i * 4 + 2] = static_cast<BYTE>(i * 3);
      palette[i * 4 + 3] = 0;
    }
  }
  return image;
}

bool WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A file that cannot be opened reads as empty, the same value a failed encode gives.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Encodes through a new codec of the type into a memory stream.
template <typename Codec>
Bytes Encode(CBaseImage& image) {
  Codec codec;
  CMemoryStream stream(nullptr, 256);
  // Either failure returns an empty vector, so SeedsOf can list the result unchecked. On success
  // the bytes are copied out while the stream still exists.
  if (!codec.Open(nullptr, kCodecWrite, &stream) || codec.Encode(image, 0) == 0) return {};
  void* block = nullptr;
  const std::int64_t written = stream.GetBuffer(&block);
  const auto* p = static_cast<const BYTE*>(block);
  return Bytes(p, p + written);
}

// An Exif block (the APP1 payload, "Exif\0\0" first) with camera fields,
// dates and a Windows text tag, in the given byte order.
Bytes MakeExifPayload(ExifByteOrder order) {
  ExifData* data = exif_data_new();
  ExifMem* mem = exif_mem_new_default();
  // This sets the order for the block's own structure only. Entry data is stored as raw bytes, so
  // the numbers below must be encoded with the same order or they would read back swapped.
  exif_data_set_byte_order(data, order);
  auto add = [&](ExifIfd ifd, int tag, ExifFormat format, unsigned long components,
                 const void* bytes, std::size_t size) {
    ExifEntry* e = exif_entry_new_mem(mem);
    e->tag = static_cast<ExifTag>(tag);
    e->format = format;
    e->components = components;
    e->size = static_cast<unsigned int>(size);
    // The data comes from the same allocator as the entry, because libexif releases it through
    // that allocator when the entry dies.
    e->data = static_cast<unsigned char*>(exif_mem_alloc(mem, static_cast<ExifLong>(size)));
    std::memcpy(e->data, bytes, size);
    exif_content_add_entry(data->ifd[ifd], e);
    // The content took its own reference when the entry was added, so this drops only the local
    // one.
    exif_entry_unref(e);
  };
  auto ascii = [&](ExifIfd ifd, int tag, const char* text) {
    // The terminating NUL counts as a component: "Seedcam S1" has 10 characters and is stored as
    // 11.
    add(ifd, tag, EXIF_FORMAT_ASCII, std::strlen(text) + 1, text, std::strlen(text) + 1);
  };
  ascii(EXIF_IFD_0, EXIF_TAG_MAKE, "Seedcam ");
  ascii(EXIF_IFD_0, EXIF_TAG_MODEL, "Seedcam S1");
  ascii(EXIF_IFD_0, EXIF_TAG_DATE_TIME, "2004:05:06 07:08:09");
  ascii(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2003:02:01 10:11:12");
  unsigned char rational[8];
  exif_set_rational(rational, order, ExifRational{56, 10});
  add(EXIF_IFD_EXIF, EXIF_TAG_FNUMBER, EXIF_FORMAT_RATIONAL, 1, rational, 8);
  exif_set_rational(rational, order, ExifRational{1, 125});
  add(EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME, EXIF_FORMAT_RATIONAL, 1, rational, 8);
  unsigned char shortValue[2];
  exif_set_short(shortValue, order, 200);
  add(EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS, EXIF_FORMAT_SHORT, 1, shortValue, 2);
  // Two bytes per character, low byte first, with a zero pair at the end; this layout stays the
  // same in both byte orders.
  const BYTE title[] = {'S', 0, 'e', 0, 'e', 0, 'd', 0, 0, 0};
  add(EXIF_IFD_0, 40091, EXIF_FORMAT_BYTE, sizeof(title), title, sizeof(title));
  // The explicit size keeps the embedded zeros and leaves out the literal's own terminator.
  add(EXIF_IFD_GPS, 0, EXIF_FORMAT_BYTE, 4, "\x02\x02\x00\x00", 4);

  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  // libexif allocates the output and the caller must free it. If saving fails, the null pointer
  // and zero size make an empty vector.
  exif_data_save_data(data, &bytes, &size);
  Bytes out(bytes, bytes + size);
  std::free(bytes);
  exif_data_unref(data);
  exif_mem_unref(mem);
  return out;
}

// `jpeg` with an APP1 segment of `payload` right after its SOI.
Bytes WithApp1(const Bytes& jpeg, const Bytes& payload) {
  // A segment's length field counts its own two bytes but not the marker, and is stored high byte
  // first: a payload of 300 gives 302, written as 01 2E. The payload must therefore not exceed
  // 65533 bytes.
  const std::size_t length = payload.size() + 2;
  const BYTE marker[] = {0xFF, 0xE1, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)};
  Bytes out;
  out.reserve(jpeg.size() + sizeof marker + payload.size());
  // The first two bytes are the SOI marker, so `jpeg` must hold at least those; SeedsOf calls this
  // only with a non-empty encode.
  out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), std::begin(marker), std::end(marker));
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// The files of one format, by name.
std::vector<std::pair<std::string, Bytes>> SeedsOf(std::string_view format) {
  auto grey8 = MakePicture(9, 7, 8);
  auto rgb24 = MakePicture(13, 9, 24);
  auto rgba32 = MakePicture(11, 6, 32);
  auto wide24 = MakePicture(40, 3, 24);
  std::vector<std::pair<std::string, Bytes>> seeds;
  if (format == "bmp") {
    // Core header (8 and 24 bits) from WriteBmpFile, info header from the codec.
    CFuzzFile scratch("bmp_seed");
    for (auto [name, image] : {std::pair{"core8.bmp", grey8.get()}, std::pair{"core24.bmp", rgb24.get()}}) {
      // Both images share one scratch path, so each is read back before the next overwrites it. A
      // failed write merely leaves that seed out, whereas a failed codec encode is listed empty
      // and reported later.
      if (WriteBmpFile(*image, scratch.Path())) seeds.emplace_back(name, ReadBytes(scratch.Path()));
    }
    seeds.emplace_back("info32.bmp", Encode<CBmpCodec>(*rgba32));
    seeds.emplace_back("info8.bmp", Encode<CBmpCodec>(*grey8));
  } else if (format == "tga") {
    seeds.emplace_back("rgb24.tga", Encode<CTgaCodec>(*rgb24));
    seeds.emplace_back("rgba32.tga", Encode<CTgaCodec>(*rgba32));
  } else if (format == "pcx") {
    seeds.emplace_back("rgb24.pcx", Encode<CPcxCodec>(*rgb24));
    seeds.emplace_back("wide24.pcx", Encode<CPcxCodec>(*wide24));
  } else if (format == "gif") {
    seeds.emplace_back("rgb24.gif", Encode<CGifCodec>(*rgb24));
    seeds.emplace_back("wide24.gif", Encode<CGifCodec>(*wide24));
  } else if (format == "png") {
    seeds.emplace_back("rgb24.png", Encode<CPngCodec>(*rgb24));
    seeds.emplace_back("rgba32.png", Encode<CPngCodec>(*rgba32));
  } else if (format == "tiff") {
    seeds.emplace_back("palette8.tif", Encode<CTiffCodec>(*grey8));
    seeds.emplace_back("rgb24.tif", Encode<CTiffCodec>(*rgb24));
  } else if (format == "jpeg" || format == "exif") {
    Bytes colour;
    Bytes grey;
    EncodeJpegToMemory(rgb24.get(), 75, &colour);
    EncodeJpegToMemory(grey8.get(), 75, &grey);
    if (format == "jpeg") {
      seeds.emplace_back("colour420.jpg", colour);
      // Without a grey JPEG the "exif" list stays empty, which WriteImageSeeds treats as failure.
      seeds.emplace_back("grey.jpg", grey);
    } else if (!grey.empty()) {
      seeds.emplace_back("intel.jpg", WithApp1(grey, MakeExifPayload(EXIF_BYTE_ORDER_INTEL)));
      seeds.emplace_back("motorola.jpg", WithApp1(grey, MakeExifPayload(EXIF_BYTE_ORDER_MOTOROLA)));
    }
  }
  return seeds;
}

}  // namespace

bool WriteImageSeeds(std::string_view format, const fs::path& folder) {
  const auto seeds = SeedsOf(format);
  // An unknown format yields no seeds and so returns false. One bad seed also makes the result
  // false, but the remaining ones are still written.
  bool ok = !seeds.empty();
  for (const auto& [name, bytes] : seeds) {
    if (bytes.empty() || !WriteBytes(folder / name, bytes)) {
      std::fprintf(stderr, "cannot write the seed %s\n", (folder / name).c_str());
      ok = false;
    }
  }
  return ok;
}

void SeedEmptyCorpus(int argc, char** argv, std::string_view format) {
  // libFuzzer takes every argument that is not a flag as a corpus folder or
  // an input file; only the first folder receives what the fuzzer finds.
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    std::error_code error;
    const fs::path folder(argv[i]);
    // The error_code overload does not throw, so a missing path or an input file is just skipped.
    if (!fs::is_directory(folder, error)) continue;
    if (fs::is_empty(folder, error) && !error) WriteImageSeeds(format, folder);
    // The search ends at the first folder even if it already has files: with "-runs=10 corpus
    // extra", `extra` is never seeded.
    return;
  }
}

}  // namespace image_fuzz
