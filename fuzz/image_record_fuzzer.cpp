// Image records: records read one after another from a memory stream (and
// from a file descriptor) until a read gives no image without consuming
// anything. A damaged record gives no image and must never throw or read past
// the data. Every image read is written again and must read back with the
// same size, depth and pixels.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"

namespace {

// Caps the reads per input: the loops below go on after a read that gave no image but moved the
// position, so the end check alone does not bound them tightly.
constexpr int kMaxRecords = 64;

// Sizes, depth and row bytes are compared first, so the row loop can use a's height and row length
// for both images. Each row is found through its own buffer's pitch, and bytes between the row
// length and the pitch are not compared.
bool SameImage(CImageBuffer& a, CImageBuffer& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
      a.GetBitsPerPixel() != b.GetBitsPerPixel() || a.GetRowBytes() != b.GetRowBytes()) {
    return false;
  }
  for (int y = 0; y < a.GetHeight(); ++y) {
    if (std::memcmp(a.GetBits() + y * a.GetPitch(), b.GetBits() + y * b.GetPitch(),
                    static_cast<std::size_t>(a.GetRowBytes())) != 0) {
      return false;
    }
  }
  return true;
}

void RoundTrip(CImageBuffer& image) {
  CMemoryStream out(nullptr, 64);
  const std::int64_t written = WriteImageToStream(&image, out);
  // The writer must report the header plus the row bytes of every row, with nothing added between
  // rows.
  if (written != kImageRecordHeaderBytes + image.GetRowBytes() * image.GetHeight()) std::abort();
  // Writing leaves the position behind the record; without going back, the read would start after
  // it.
  out.Seek(0, 0);
  const std::unique_ptr<CImageBuffer> back = ReadImageFromStream(out);
  if (!back || !SameImage(image, *back)) std::abort();
}

void ReadFromStream(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
  for (int i = 0; i < kMaxRecords; ++i) {
    const std::int64_t before = stream.Tell();
    const std::unique_ptr<CImageBuffer> image = ReadImageFromStream(stream);
    // Checked after failed reads too: a damaged record must not move the position past the data.
    if (stream.Tell() > static_cast<std::int64_t>(size)) std::abort();
    if (image) RoundTrip(*image);
    if (!image && stream.Tell() == before) break;  // the end of the data
  }
}

// The same walk over a real file, rewritten for each input. Images are not written again here, as
// the stream pass does that.
void ReadFromDescriptor(const std::uint8_t* data, std::size_t size) {
  static const std::string path = (corvala::fuzz::ScratchDir() / "records.bin").string();
  if (!corvala::fuzz::WriteFileBytes(path, data, size)) std::abort();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  for (int i = 0; i < kMaxRecords; ++i) {
    // A seek by 0 from the current position only reports the offset.
    const off_t before = lseek(fd, 0, SEEK_CUR);
    const std::unique_ptr<CImageBuffer> image = ReadImageRecord(fd);
    if (lseek(fd, 0, SEEK_CUR) > static_cast<off_t>(size)) std::abort();
    if (!image && lseek(fd, 0, SEEK_CUR) == before) break;
  }
  close(fd);
}

// Puts five records into one stream. The one without an image comes fourth, so the tall picture is
// reached only by a reader that goes on past it.
void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  CMemoryStream out(nullptr, 256);
  for (const int bits : {24, 32, 16}) {
    CImageBuffer image(3, 2, bits);
    // Byte values wrap at 256: index 6 gives 222, index 7 gives 259, stored as 3.
    for (std::int64_t i = 0; i < image.GetImageSize(); ++i) image.GetBits()[i] = static_cast<BYTE>(i * 37);
    WriteImageToStream(&image, out);
  }
  WriteImageToStream(nullptr, out);
  CImageBuffer tall(1, 5, 24);
  std::memset(tall.GetBits(), 0x5A, static_cast<std::size_t>(tall.GetImageSize()));
  WriteImageToStream(&tall, out);
  void* block = nullptr;
  const std::int64_t length = out.GetBuffer(&block);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  add("records.bin", corvala::fuzz::SeedBytes(bytes, bytes + length));
  add("empty_records.bin", corvala::fuzz::SeedBytes{0, 0, 0xFF, 0xFF, 5, 0, 0, 0});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

// No exception is caught, so one thrown by either reader ends the run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadFromStream(data, size);
  ReadFromDescriptor(data, size);
  return 0;
}
