// The guide's block file.

#include "libs/teletext/guide/epg_block_file.h"

#include <unistd.h>

#include <cstring>
#include <limits>

#include "libs/teletext/guide/epg_records.h"

namespace {

void EncodeBlock(const tEPGFileBlock& block, BYTE* out) {
  std::memset(out, 0, kEpgBlockHeaderBytes);
  PutLE32(out, block.synch);
  PutLE32(out + 4, block.id);
  PutLE32(out + 8, block.zero);
  PutLE32(out + 12, block.length);
  PutLE32(out + 16, block.offset);
}

tEPGFileBlock DecodeBlock(const BYTE* in) {
  tEPGFileBlock block;
  block.synch = GetLE32(in);
  block.id = GetLE32(in + 4);
  block.zero = GetLE32(in + 8);
  block.length = GetLE32(in + 12);
  block.offset = GetLE32(in + 16);
  return block;
}

}  // namespace

CEPGBlockFile::~CEPGBlockFile() {
  AbandonWrite();
  if (m_readFile) std::fclose(m_readFile);
  m_readFile = nullptr;
}

void CEPGBlockFile::AbandonWrite() {
  if (m_writeFile) std::fclose(m_writeFile);
  m_writeFile = nullptr;
  if (!m_scratchPath.empty()) ::unlink(m_scratchPath.c_str());
  m_scratchPath.clear();
  m_writePath.clear();
  m_stack.clear();
  m_image.clear();
}

void CEPGBlockFile::TakeHeaderImage(const BYTE* bytes) {
  std::memcpy(m_text, bytes, kEpgFileTextBytes);
  m_rootCount = GetLE32(bytes + kEpgFileTextBytes);
  m_totalLength = GetLE32(bytes + kEpgFileTextBytes + 4);
}

HRESULT CEPGBlockFile::EPG_FileClearHeader() {
  std::memset(m_text, 0, sizeof m_text);
  m_rootCount = 0;
  m_totalLength = 0;
  return S_OK;
}

// ---- writing -------------------------------------------------------------------------------------
// The file is put together in memory, block headers patched in place, and
// written out whole when it is closed.

HRESULT CEPGBlockFile::EPG_FileWrite(const char* path, DWORD) {
  if (!path || !*path) return S_FALSE;
  if (m_writeFile) {
    EpgTrace("EPG_FileWrite: Warning - Already had a file handle!");
    AbandonWrite();
  }
  EPG_FileClearHeader();
  std::string scratch = std::string(path) + ".XXXXXX";
  const int descriptor = ::mkstemp(scratch.data());
  if (descriptor < 0) return E_FAIL;
  m_writeFile = ::fdopen(descriptor, "wb");
  if (!m_writeFile) {
    ::close(descriptor);
    ::unlink(scratch.c_str());
    return E_FAIL;
  }
  m_scratchPath = scratch;
  m_writePath = path;
  std::memcpy(m_text, kEpgFileText, sizeof kEpgFileText - 1);
  m_totalLength = kEpgFileHeaderBytes;
  m_rootCount = 0;
  m_image.assign(kEpgFileHeaderBytes, 0);
  std::memcpy(m_image.data(), m_text, kEpgFileTextBytes);
  return S_OK;
}

HRESULT CEPGBlockFile::WriteHeaderAt(const tEPGFileBlock& block) {
  if (block.offset > m_image.size() || m_image.size() - block.offset < kEpgBlockHeaderBytes) return E_FAIL;
  EncodeBlock(block, m_image.data() + block.offset);
  return S_OK;
}

HRESULT CEPGBlockFile::EPG_FileBlockOpen(DWORD id) {
  if (!m_writeFile) return E_FAIL;
  if (m_totalLength > std::numeric_limits<DWORD>::max() - kEpgBlockHeaderBytes) return E_FAIL;
  tEPGFileBlock block;
  block.id = id;
  block.offset = static_cast<DWORD>(m_image.size());
  m_image.resize(m_image.size() + kEpgBlockHeaderBytes, 0);  // the placeholder
  m_stack.push_back(block);
  if (EPG_FileBlockClose(id, true) != S_OK) {
    m_stack.pop_back();
    m_image.resize(block.offset);
    return E_FAIL;
  }
  for (tEPGFileBlock& open : m_stack) open.length += kEpgBlockHeaderBytes;
  m_totalLength += kEpgBlockHeaderBytes;
  if (id == kEpgBlockRoot) ++m_rootCount;
  return S_OK;
}

HRESULT CEPGBlockFile::EPG_FileBlockWrite(DWORD id, const void* data, DWORD length) {
  if (m_stack.empty() || length == 0 || !m_writeFile) return S_FALSE;
  if (id != m_stack.back().id) {
    EpgTrace("EPG_FileBlockWrite: Error - attempting to write with an incorrect BlockID 0x%08x, should be 0x%08x!", id,
             m_stack.back().id);
    return S_FALSE;
  }
  if (m_totalLength > std::numeric_limits<DWORD>::max() - length) {
    EpgTrace("EPG_FileBlockWrite: Warning - Did not write the correct no. of bytes. %i bytes written, should have "
             "been %i.",
             0, static_cast<int>(length));
    return E_FAIL;
  }
  const std::size_t at = m_image.size();
  m_image.resize(at + length, 0);
  if (data) std::memcpy(m_image.data() + at, data, length);
  for (tEPGFileBlock& open : m_stack) open.length += length;
  m_totalLength += length;
  return S_OK;
}

HRESULT CEPGBlockFile::EPG_FileBlockClose(DWORD id, bool keepOpen) {
  if (m_stack.empty() || !m_writeFile) return S_FALSE;
  if (id != m_stack.back().id) {
    EpgTrace("EPG_FileBlockClose: Error - attempting to close an incorrect BlockID 0x%08x, should be 0x%08x!", id,
             m_stack.back().id);
    return S_FALSE;
  }
  const HRESULT written = WriteHeaderAt(m_stack.back());
  if (!keepOpen) m_stack.pop_back();
  return written;
}

HRESULT CEPGBlockFile::EPG_FileWriteClose() {
  if (!m_writeFile) return E_FAIL;
  bool good = true;
  while (!m_stack.empty()) {
    EpgTrace("EPG_FileWriteClose: Warning - Block ID 0x%08x was not properly closed!", m_stack.back().id);
    if (EPG_FileBlockClose(m_stack.back().id, false) != S_OK) good = false;
  }
  std::memcpy(m_image.data(), m_text, kEpgFileTextBytes);
  PutLE32(m_image.data() + kEpgFileTextBytes, m_rootCount);
  PutLE32(m_image.data() + kEpgFileTextBytes + 4, m_totalLength);
  const std::size_t written = std::fwrite(m_image.data(), 1, m_image.size(), m_writeFile);
  if (written != m_image.size()) {
    EpgTrace("EPG_FileBlockWrite: Warning - Did not write the correct no. of bytes. %i bytes written, should have "
             "been %i.",
             static_cast<int>(written), static_cast<int>(m_image.size()));
    good = false;
  }
  if (std::fflush(m_writeFile) != 0 || ::fsync(::fileno(m_writeFile)) != 0) good = false;
  if (std::fclose(m_writeFile) != 0) good = false;
  m_writeFile = nullptr;
  m_image.clear();
  m_image.shrink_to_fit();
  if (good && std::rename(m_scratchPath.c_str(), m_writePath.c_str()) == 0) {
    m_scratchPath.clear();
    m_writePath.clear();
    return S_OK;
  }
  AbandonWrite();
  return E_FAIL;
}

// ---- reading -------------------------------------------------------------------------------------

HRESULT CEPGBlockFile::EPG_FileRead(const char* path) {
  if (!path || !*path) return S_FALSE;
  if (m_readFile) {
    EpgTrace("EPG_FileRead: Warning - Already had a file handle!");
    std::fclose(m_readFile);
    m_readFile = nullptr;
  }
  m_readGroups.clear();
  m_readOffset = 0;
  m_readLength = 0;
  m_readFile = std::fopen(path, "rb");
  if (!m_readFile) return E_FAIL;
  long length = -1;
  if (std::fseek(m_readFile, 0, SEEK_END) == 0) length = std::ftell(m_readFile);
  if (length < 0 || static_cast<unsigned long>(length) > std::numeric_limits<DWORD>::max() ||
      std::fseek(m_readFile, 0, SEEK_SET) != 0) {
    std::fclose(m_readFile);
    m_readFile = nullptr;
    return E_FAIL;
  }
  m_readLength = static_cast<DWORD>(length);
  m_readPosition = 0;
  m_headerOffset = kReadPositionUnknown;
  return S_OK;
}

HRESULT CEPGBlockFile::EPG_FileReadClose() {
  if (!m_readFile) return E_FAIL;
  std::fclose(m_readFile);
  m_readFile = nullptr;
  m_readGroups.clear();
  return S_OK;
}

bool CEPGBlockFile::ReadHeaderAt(long offset, tEPGFileBlock& block, bool& pastEnd) {
  pastEnd = false;
  if (offset < 0 || static_cast<unsigned long>(offset) + kEpgBlockHeaderBytes > m_readLength) {
    pastEnd = true;
    return false;
  }
  const DWORD at = static_cast<DWORD>(offset);
  if (at == m_headerOffset && m_readPosition == at + kEpgBlockHeaderBytes) {
    block = m_header;
    return true;
  }
  BYTE bytes[kEpgBlockHeaderBytes];
  m_headerOffset = kReadPositionUnknown;
  if ((at != m_readPosition && std::fseek(m_readFile, offset, SEEK_SET) != 0) ||
      std::fread(bytes, 1, sizeof bytes, m_readFile) != sizeof bytes) {
    m_readPosition = kReadPositionUnknown;
    pastEnd = true;
    return false;
  }
  m_readPosition = at + kEpgBlockHeaderBytes;
  block = DecodeBlock(bytes);
  m_headerOffset = at;
  m_header = block;
  return true;
}

DWORD CEPGBlockFile::EnclosingEnd(DWORD offset) {
  while (!m_readGroups.empty() && m_readGroups.back() <= offset) m_readGroups.pop_back();
  return m_readGroups.empty() ? std::numeric_limits<DWORD>::max() : m_readGroups.back();
}

HRESULT CEPGBlockFile::EPG_FileBlockReadHeader(DWORD& id, DWORD& length) {
  if (!m_readFile) return E_FAIL;
  const long position = m_readPosition != kReadPositionUnknown ? static_cast<long>(m_readPosition) : std::ftell(m_readFile);
  if (position < 0) return E_FAIL;
  m_readOffset = static_cast<DWORD>(position);
  if (m_readOffset >= m_readLength) {
    if (m_readOffset > m_readLength) EpgTrace("EPG_FileBlockReadHeader - WENT PAST THE END OF THE FILE!");
    return E_FAIL;
  }
  if (id == kEpgBlockFileHeader) {
    length = kEpgFileHeaderBytes;
    return S_OK;
  }
  tEPGFileBlock block;
  bool pastEnd = false;
  if (!ReadHeaderAt(position, block, pastEnd)) {
    EpgTrace("EPG_FileBlockReadHeader - WENT PAST THE END OF THE FILE!");
    return E_FAIL;
  }
  if (block.synch != kEpgBlockSynch || (id != 0 && block.id != id)) {
    EpgTrace("EPG_FileBlockRead Failed! dwSynch = 0x%08x dwBlockID = 0x%08x dwBlockSize = 0x%08x.", block.synch,
             block.id, block.length);
    return E_FAIL;
  }
  // A block shorter than its header, or reaching past the group it lies
  // in, is refused: its length cannot be right.
  const DWORD enclosing = EnclosingEnd(m_readOffset);
  if (block.length < kEpgBlockHeaderBytes || block.length > enclosing - m_readOffset) {
    EpgTrace("EPG_FileBlockReadHeader - block 0x%08x at 0x%08x has a bad length 0x%08x.", block.id, m_readOffset,
             block.length);
    return E_FAIL;
  }
  m_readGroups.push_back(m_readOffset + block.length);
  if (id == 0) id = block.id;
  length = block.length;
  return S_OK;
}

HRESULT CEPGBlockFile::EPG_FileBlockRead(DWORD& id, std::unique_ptr<BYTE[]>& data, DWORD& length) {
  data.reset();
  if (!m_readFile) return E_FAIL;
  if (id == kEpgBlockFileHeader) {
    const long position =
        m_readPosition != kReadPositionUnknown ? static_cast<long>(m_readPosition) : std::ftell(m_readFile);
    if (position < 0 || static_cast<unsigned long>(position) >= m_readLength) return E_FAIL;
    if (static_cast<unsigned long>(position) + kEpgFileHeaderBytes > m_readLength) {
      EpgTrace("EPG_FileBlockRead - WENT PAST THE END OF THE FILE!");
      return E_FAIL;
    }
    auto bytes = std::make_unique<BYTE[]>(kEpgFileHeaderBytes);
    if (std::fread(bytes.get(), 1, kEpgFileHeaderBytes, m_readFile) != kEpgFileHeaderBytes) {
      m_readPosition = kReadPositionUnknown;
      return E_FAIL;
    }
    m_readPosition = static_cast<DWORD>(position) + kEpgFileHeaderBytes;
    m_readOffset = static_cast<DWORD>(position) + kEpgFileHeaderBytes;
    data = std::move(bytes);
    length = kEpgFileHeaderBytes;
    return S_OK;
  }
  if (m_readOffset >= m_readLength) {
    if (m_readOffset > m_readLength) EpgTrace("EPG_FileBlockRead - WENT PAST THE END OF THE FILE!");
    return E_FAIL;
  }
  tEPGFileBlock block;
  bool pastEnd = false;
  if (!ReadHeaderAt(static_cast<long>(m_readOffset), block, pastEnd)) {
    EpgTrace("EPG_FileBlockRead - WENT PAST THE END OF THE FILE!");
    return E_FAIL;
  }
  if (block.synch != kEpgBlockSynch) {
    EpgTrace("EPG_FileBlockRead Failed! dwSynch = 0x%08x dwBlockID = 0x%08x dwBlockSize = 0x%08x.", block.synch,
             block.id, block.length);
    return E_FAIL;
  }
  // The block read whole is no group: its own end (left by its peek) goes.
  if (!m_readGroups.empty() && m_readGroups.back() == m_readOffset + block.length) m_readGroups.pop_back();
  // Checked before anything is allocated: the data lie within the file
  // and within the group around the block.
  const DWORD enclosing = std::min(EnclosingEnd(m_readOffset), m_readLength);
  if (block.length < kEpgBlockHeaderBytes || block.length > enclosing - m_readOffset) {
    EpgTrace("EPG_FileBlockRead: Failed to alloc the buffer! dwSynch = 0x%08x dwBlockID = 0x%08x dwBlockSize = "
             "0x%08x.",
             block.synch, block.id, block.length);
    return E_FAIL;
  }
  const DWORD bytes = block.length - static_cast<DWORD>(kEpgBlockHeaderBytes);
  auto buffer = std::make_unique<BYTE[]>(bytes ? bytes : 1);
  if (bytes && std::fread(buffer.get(), 1, bytes, m_readFile) != bytes) {
    m_readPosition = kReadPositionUnknown;
    return E_FAIL;
  }
  m_readPosition += bytes;
  m_readOffset += block.length;
  id = block.id;
  data = std::move(buffer);
  length = bytes;
  return S_OK;
}
