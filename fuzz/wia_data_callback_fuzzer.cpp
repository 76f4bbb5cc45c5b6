// The camera import's data callback under any sequence of banded-transfer
// messages, as a device may send them: headers of any format and announced
// size, data blocks at any offset and length, status, new pages and
// terminations. Each input byte chooses the next message; the values and
// block bytes come from the input. The callback must never write outside a
// stream, must store exactly one stream per count, and a bitmap stored with
// header room must start with its file header.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "import/devices/wia_callbacks.h"

namespace {

// Pictures of the fuzzer stay small; the limit is part of what is tested.
constexpr std::uint64_t kFuzzStreamLimit = 1u << 20;

class CWiaFuzzInput {
 public:
  CWiaFuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_pos >= m_size; }
  std::uint32_t Take(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | (m_pos < m_size ? m_data[m_pos++] : 0);
    return value;
  }
  // The next `length` bytes (as many as are left).
  std::vector<std::uint8_t> Block(std::size_t length) {
    std::size_t count = std::min(length, m_size - std::min(m_pos, m_size));
    std::vector<std::uint8_t> block(m_data + m_pos, m_data + m_pos + count);
    m_pos += count;
    return block;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CWiaFuzzInput input(data, size);
  LONG count = 0;
  std::vector<CComPtr<IStream>> streams;
  CWiaDataCallback* callback = new CWiaDataCallback(&count, &streams, kFuzzStreamLimit);
  callback->AddRef();
  std::vector<bool> withRoom;  // whether each stored stream was a memory bitmap
  bool memoryBitmap = false;
  const GUID formats[] = {WiaImgFmt_JPEG, WiaImgFmt_MEMORYBMP, WiaImgFmt_BMP, WiaImgFmt_PNG};
  for (int messages = 0; !input.Empty() && messages < 256; ++messages) {
    std::uint32_t op = input.Take(1) % 6;
    std::size_t before = streams.size();
    if (op == 0) {
      WIA_DATA_CALLBACK_HEADER header;
      header.lSize = sizeof(header);
      header.guidFormatID = formats[input.Take(1) % 4];
      header.lBufferSize = static_cast<LONG>(input.Take(3)) - 16;
      LONG length = input.Take(1) & 1 ? sizeof(header) : static_cast<LONG>(input.Take(1) % sizeof(header));
      callback->BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, length, 0, 0, reinterpret_cast<BYTE*>(&header));
      // A whole header switches the format even when its announced size is refused.
      if (length == static_cast<LONG>(sizeof(header))) memoryBitmap = header.guidFormatID == WiaImgFmt_MEMORYBMP;
    } else if (op == 1 || op == 2) {
      LONG offset = static_cast<LONG>(input.Take(op == 1 ? 1 : 3)) - 2;
      std::vector<std::uint8_t> block = input.Block(input.Take(2) % 2048);
      callback->BandedDataCallback(IT_MSG_DATA, 0, 0, offset, static_cast<LONG>(block.size()), 0, 0,
                                   block.empty() ? nullptr : block.data());
    } else if (op == 3) {
      callback->BandedDataCallback(IT_MSG_STATUS, 0, 50, 0, 0, 0, 0, nullptr);
    } else {
      callback->BandedDataCallback(op == 4 ? IT_MSG_TERMINATION : IT_MSG_NEW_PAGE, 0, 100, 0, 0, 0, 0, nullptr);
    }
    if (streams.size() != static_cast<std::size_t>(count)) std::abort();
    if (streams.size() > before + 1) std::abort();
    if (streams.size() == before + 1) withRoom.push_back(memoryBitmap);
  }
  callback->Release();
  for (std::size_t i = 0; i < streams.size(); ++i) {
    STATSTG stat;
    if (FAILED(streams[i]->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize > kFuzzStreamLimit) std::abort();
    std::uint64_t position = 1;
    streams[i]->Seek(0, STREAM_SEEK_CUR, &position);
    if (position != 0) std::abort();  // stored rewound
    if (withRoom[i] && stat.cbSize >= 2) {
      char type[2] = {};
      ULONG done = 0;
      streams[i]->Read(type, 2, &done);
      if (done != 2 || type[0] != 'B' || type[1] != 'M') std::abort();
    }
  }
  return 0;
}
