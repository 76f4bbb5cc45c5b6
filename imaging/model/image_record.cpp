#include "imaging/model/image_record.h"

#include <limits>
#include <new>

#include "imaging/core/file_descriptor.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"

namespace {

using I64 = std::int64_t;

// What the record code needs of a stream or a descriptor.
class RecordIo {
 public:
  virtual ~RecordIo() = default;
  // Bytes transferred (fewer on a short read or a failed write).
  virtual I64 Read(void* buffer, I64 count) = 0;
  virtual I64 Write(const void* buffer, I64 count) = 0;
  // Bytes left after the position; -1 when unknown.
  virtual I64 Remaining() = 0;
};

class StreamIo : public RecordIo {
 public:
  explicit StreamIo(CStream& stream) : m_stream(stream) {}
  I64 Read(void* buffer, I64 count) override { return m_stream.Read(buffer, count); }
  I64 Write(const void* buffer, I64 count) override { return m_stream.Write(buffer, count); }
  I64 Remaining() override {
    const I64 size = m_stream.GetSize();
    const I64 position = m_stream.Tell();
    if (size < 0 || position < 0) return -1;
    return size > position ? size - position : 0;
  }

 private:
  CStream& m_stream;
};

class DescriptorIo : public RecordIo {
 public:
  explicit DescriptorIo(int fd) : m_fd(fd) {}
  I64 Read(void* buffer, I64 count) override {
    const I64 got = FdReadBytes(m_fd, buffer, static_cast<std::size_t>(count));
    return got < 0 ? 0 : got;
  }
  I64 Write(const void* buffer, I64 count) override {
    const I64 put = FdWriteBytes(m_fd, buffer, static_cast<std::size_t>(count));
    return put < 0 ? 0 : put;
  }
  I64 Remaining() override {
    const I64 length = FdLength64(m_fd);
    const I64 position = FdTell64(m_fd);
    if (length < 0 || position < 0) return -1;
    return length > position ? length - position : 0;
  }

 private:
  int m_fd;
};

std::uint16_t Word(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void PutWord(BYTE* p, std::uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

void PutDword(BYTE* p, std::uint32_t v) {
  PutWord(p, v);
  PutWord(p + 2, v >> 16);
}

I64 WriteEmpty(RecordIo& io) {
  const BYTE zero[2] = {0, 0};
  return io.Write(zero, 2) == 2 ? 2 : -1;
}

I64 WriteRecord(CBaseImage* image, RecordIo& io) {
  if (!image) return WriteEmpty(io);
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  if (width <= 0 || height <= 0 || width >= kImageRecordMaxSide || height >= kImageRecordMaxSide) {
    return WriteEmpty(io);
  }
  const int bits = image->GetBitsPerPixel();
  if (bits < 0 || bits > 0xFFFF) return -1;  // does not fit its u16 field
  // A planar YUV image is stored as its plane block; every other image as
  // its rows, packed.
  const bool planar = image->GetFormat() == kImageFormatYuvMemory;
  const I64 rowBytes = image->GetRowBytes();
  const I64 count = planar ? image->GetImageSize() : rowBytes * height;
  if (count < 0 || count > std::numeric_limits<std::int32_t>::max()) return -1;

  CImageLock lock(*image);
  if (!lock) return WriteEmpty(io);

  BYTE header[kImageRecordHeaderBytes];
  PutWord(header, static_cast<std::uint32_t>(width));
  PutWord(header + 2, static_cast<std::uint32_t>(height));
  PutWord(header + 4, static_cast<std::uint32_t>(bits));
  PutDword(header + 6, static_cast<std::uint32_t>(count));
  if (io.Write(header, sizeof(header)) != static_cast<I64>(sizeof(header))) return -1;

  const I64 pitch = image->GetPitch();
  if (planar || pitch == rowBytes) {
    if (io.Write(lock.Bits(), count) != count) return -1;
  } else {
    for (int y = 0; y < height; ++y) {
      if (io.Write(lock.Bits() + y * pitch, rowBytes) != rowBytes) return -1;
    }
  }
  return count + kImageRecordHeaderBytes;
}

std::unique_ptr<CImageBuffer> ReadRecord(RecordIo& io) {
  // Every way out below that is not a complete image gives no image: the
  // callers walk records until there is none, and a damaged record must
  // never be read past its data nor turned into a picture.
  BYTE header[kImageRecordHeaderBytes];
  if (io.Read(header, 2) != 2) return nullptr;  // the end of the data, or cut short
  const int width = Word(header);
  if (width == 0 || width == 0xFFFF) return nullptr;

  if (io.Read(header + 2, 2) != 2) return nullptr;
  const int height = Word(header + 2);
  if (height == 0) return nullptr;

  if (io.Read(header + 4, 6) != 6) return nullptr;
  const int bits = Word(header + 4);
  const std::int32_t count = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(Word(header + 6)) | (static_cast<std::uint32_t>(Word(header + 8)) << 16));
  if (width >= kImageRecordMaxSide || height >= kImageRecordMaxSide || bits < 16 || bits > 32) {
    return nullptr;
  }

  // The count must be the size of the image the header describes, and the
  // data must hold it, before anything is allocated.
  const I64 expected = CImageBuffer::RowBytesFor(width, bits) * height;
  if (count != expected) return nullptr;
  const I64 remaining = io.Remaining();
  if (remaining < 0 || count > remaining) return nullptr;

  auto image = std::make_unique<CImageBuffer>(width, height, bits, false);
  if (!image->GetBits()) throw std::bad_alloc();
  if (io.Read(image->GetBits(), count) != count) return nullptr;
  return image;
}

}  // namespace

std::int64_t WriteImageToStream(CBaseImage* image, CStream& stream) {
  StreamIo io(stream);
  return WriteRecord(image, io);
}

std::unique_ptr<CImageBuffer> ReadImageFromStream(CStream& stream) {
  StreamIo io(stream);
  return ReadRecord(io);
}

std::int64_t WriteImageRecord(CBaseImage* image, int fd) {
  if (fd < 1) return -1;
  DescriptorIo io(fd);
  return WriteRecord(image, io);
}

std::unique_ptr<CImageBuffer> ReadImageRecord(int fd) {
  if (fd < 1) return nullptr;
  DescriptorIo io(fd);
  return ReadRecord(io);
}
