// The guide's block file.

#include "libs/teletext/guide/epg_block_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "libs/teletext/guide/epg_records.h"

namespace {

// The fields are stored one by one in little-endian order, so the bytes in the file depend on
// neither the host's byte order nor the padding of the struct. Clearing first leaves zeros in
// whatever part of the header the five fields do not cover.
void EncodeBlock(const tEPGFileBlock& block, BYTE* out) {
  std::memset(out, 0, kEpgBlockHeaderBytes);
  PutLE32(out, block.synch);
  PutLE32(out + 4, block.id);
  PutLE32(out + 8, block.zero);
  PutLE32(out + 12, block.length);
  PutLE32(out + 16, block.offset);
}

// The inverse of EncodeBlock. It checks nothing: the two reading methods compare synch and length
// themselves before they rely on the result.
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

// A write still open here is thrown away, not completed: only EPG_FileWriteClose gives the file
// its final name.
CEPGBlockFile::~CEPGBlockFile() {
  AbandonWrite();
  if (m_readFile) std::fclose(m_readFile);
  m_readFile = nullptr;
}

// Drops an unfinished write and its scratch file; whatever already lies under the target path is
// not touched. It serves the destructor, a second EPG_FileWrite and a failed EPG_FileWriteClose.
// After a successful close m_scratchPath is empty, so nothing is unlinked.
void CEPGBlockFile::AbandonWrite() {
  if (m_writeFile) std::fclose(m_writeFile);
  m_writeFile = nullptr;
  if (!m_scratchPath.empty()) ::unlink(m_scratchPath.c_str());
  m_scratchPath.clear();
  m_writePath.clear();
  m_stack.clear();
  m_image.clear();
  m_imageBase = 0;
  m_patches.clear();
  m_writeFailed = false;
}

// The layout is the text, then the root count and the total length as 32-bit little-endian values,
// the same as EPG_FileWriteClose puts together. `bytes` must therefore reach 8 bytes past the
// text.
void CEPGBlockFile::TakeHeaderImage(const BYTE* bytes) {
  std::memcpy(m_text, bytes, kEpgFileTextBytes);
  m_rootCount = GetLE32(bytes + kEpgFileTextBytes);
  m_totalLength = GetLE32(bytes + kEpgFileTextBytes + 4);
}

// Text, root count and total length are one set of members for both directions, so starting a
// write also wipes what TakeHeaderImage stored.
HRESULT CEPGBlockFile::EPG_FileClearHeader() {
  std::memset(m_text, 0, sizeof m_text);
  m_rootCount = 0;
  m_totalLength = 0;
  return S_OK;
}

// ---- writing -------------------------------------------------------------------------------------
// The file is put together in a buffer that goes to the scratch file
// whenever it holds kEpgWriteFlushBytes. A block's length is what the file
// grew by while it was open; its header is written when it closes, in the
// buffer while it is there, else kept and put in the file when the file is
// closed (as is the file header).

HRESULT CEPGBlockFile::EPG_FileWrite(const char* path, DWORD) {
  if (!path || !*path) return S_FALSE;
  if (m_writeFile) {
    EpgTrace("EPG_FileWrite: Warning - Already had a file handle!");
    AbandonWrite();
  }
  EPG_FileClearHeader();
  // The scratch file sits beside the target, which keeps the rename at the end within one
  // directory. mkstemp needs the six X at the end and overwrites them in `scratch` with the name
  // it chose.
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
  // The terminating zero is left out; the rest of m_text is zero already from EPG_FileClearHeader.
  std::memcpy(m_text, kEpgFileText, sizeof kEpgFileText - 1);
  m_totalLength = kEpgFileHeaderBytes;
  m_rootCount = 0;
  m_image.reserve(kEpgWriteFlushBytes + kEpgWriteFlushBytes / 4);
  // The file header takes its place at offset 0 now, so that the first block gets its right
  // offset. Root count and total length stay zero here until EPG_FileWriteClose knows them.
  m_image.assign(kEpgFileHeaderBytes, 0);
  m_imageBase = 0;
  m_patches.clear();
  m_writeFailed = false;
  std::memcpy(m_image.data(), m_text, kEpgFileTextBytes);
  return S_OK;
}

// The buffer goes out whole or not at all. As a block header is added to it in one piece before
// any flush, a header is either entirely in the buffer or entirely in the file, which
// WriteHeaderAt relies on.
void CEPGBlockFile::FlushImage(bool always) {
  if (m_image.empty() || (!always && m_image.size() < kEpgWriteFlushBytes)) return;
  const std::size_t written = std::fwrite(m_image.data(), 1, m_image.size(), m_writeFile);
  if (written != m_image.size()) {
    EpgTrace("EPG_FileBlockWrite: Warning - Did not write the correct no. of bytes. %i bytes written, should have "
             "been %i.",
             static_cast<int>(written), static_cast<int>(m_image.size()));
    // The failure is only remembered, as the method returns nothing; EPG_FileWriteClose turns it
    // into E_FAIL.
    m_writeFailed = true;
  }
  // The base moves by the full size even after a short write, so offsets of open and later blocks
  // stay consistent until the close gives up the file.
  m_imageBase += m_image.size();
  m_image.clear();
}

// Puts a finished header over its placeholder. With m_imageBase at 1000, a block at offset 1200 is
// encoded at index 200 of the buffer, while one at offset 900 becomes a patch.
HRESULT CEPGBlockFile::WriteHeaderAt(const tEPGFileBlock& block) {
  if (block.offset > WriteEnd() || WriteEnd() - block.offset < kEpgBlockHeaderBytes) return E_FAIL;
  if (block.offset >= m_imageBase) {
    EncodeBlock(block, m_image.data() + (block.offset - m_imageBase));
  } else {
    // Already in the file: put there when the file is closed.
    SPatch patch;
    patch.offset = block.offset;
    patch.bytes.resize(kEpgBlockHeaderBytes);
    EncodeBlock(block, patch.bytes.data());
    m_patches.push_back(std::move(patch));
  }
  return S_OK;
}

// Blocks nest: each open pushes onto m_stack, and only the innermost one can be written to or
// closed. E_FAIL comes when no file is being written or when the total length would pass 32 bits.
HRESULT CEPGBlockFile::EPG_FileBlockOpen(DWORD id) {
  if (!m_writeFile) return E_FAIL;
  if (m_totalLength > std::numeric_limits<DWORD>::max() - kEpgBlockHeaderBytes) return E_FAIL;
  tEPGFileBlock block;
  block.id = id;
  // Taken before the placeholder is added, so it is the offset of the header, not of the data.
  block.offset = static_cast<DWORD>(WriteEnd());
  m_image.resize(m_image.size() + kEpgBlockHeaderBytes, 0);  // the placeholder, written when the block closes
  m_stack.push_back(block);
  m_totalLength += kEpgBlockHeaderBytes;
  if (id == kEpgBlockRoot) ++m_rootCount;
  FlushImage(false);
  return S_OK;
}

// Open, write and close in one step, for a block without children. The length is known at once, so
// the final header is written directly and neither the stack nor a patch is needed. An enclosing
// block still counts these bytes, since its length comes from the end of the file when it closes.
HRESULT CEPGBlockFile::EPG_FileBlockLeaf(DWORD id, const void* data, DWORD length) {
  if (!m_writeFile) return E_FAIL;
  if (m_totalLength > std::numeric_limits<DWORD>::max() - kEpgBlockHeaderBytes ||
      m_totalLength + kEpgBlockHeaderBytes > std::numeric_limits<DWORD>::max() - length) {
    // Past what a file can hold: the three steps, with their failures.
    bool failed = FAILED(EPG_FileBlockOpen(id));
    // Each call stands to the left of `||`, so an earlier failure does not keep the later steps
    // from running.
    if (length) failed = FAILED(EPG_FileBlockWrite(id, data, length)) || failed;
    failed = FAILED(EPG_FileBlockClose(id, false)) || failed;
    return failed ? E_FAIL : S_OK;
  }
  tEPGFileBlock block;
  block.id = id;
  block.offset = static_cast<DWORD>(WriteEnd());
  block.length = static_cast<DWORD>(kEpgBlockHeaderBytes) + length;
  const std::size_t at = m_image.size();
  // The new bytes are zero, so with a null `data` the block carries `length` zeros, as in
  // EPG_FileBlockWrite.
  m_image.resize(at + block.length);
  EncodeBlock(block, m_image.data() + at);
  if (length && data) std::memcpy(m_image.data() + at + kEpgBlockHeaderBytes, data, length);
  m_totalLength += block.length;
  if (id == kEpgBlockRoot) ++m_rootCount;
  FlushImage(false);
  return S_OK;
}

// Appends to the innermost open block and may be called repeatedly. `id` must be that block's; a
// wrong id, no open block or a length of 0 gives S_FALSE and writes nothing. A null `data` stands
// for `length` zero bytes.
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
  if (data) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    m_image.insert(m_image.end(), bytes, bytes + length);
  } else {
    m_image.resize(m_image.size() + length, 0);
  }
  m_totalLength += length;
  FlushImage(false);
  return S_OK;
}

// With `keepOpen` the header gets the length so far and the block stays on the stack; a later
// close writes the header again with the larger length. Patches are applied in the order they were
// added, so the last one counts.
HRESULT CEPGBlockFile::EPG_FileBlockClose(DWORD id, bool keepOpen) {
  if (m_stack.empty() || !m_writeFile) return S_FALSE;
  if (id != m_stack.back().id) {
    EpgTrace("EPG_FileBlockClose: Error - attempting to close an incorrect BlockID 0x%08x, should be 0x%08x!", id,
             m_stack.back().id);
    return S_FALSE;
  }
  tEPGFileBlock& block = m_stack.back();
  // The length includes the block's own header and all blocks nested in it: opened at offset 100
  // with the file now ending at 160, it is 60.
  block.length = static_cast<DWORD>(WriteEnd() - block.offset);
  const HRESULT written = WriteHeaderAt(block);
  if (!keepOpen) m_stack.pop_back();
  return written;
}

// Completes the file: open blocks are closed, the buffer is flushed, the patches are applied, and
// the scratch file is renamed to the target. On failure the scratch file is removed and the target
// stays as it was.
HRESULT CEPGBlockFile::EPG_FileWriteClose() {
  if (!m_writeFile) return E_FAIL;
  bool good = true;
  // The id passed is that of the top block and `keepOpen` is false, so every round pops one block
  // and the loop ends, innermost block first.
  while (!m_stack.empty()) {
    EpgTrace("EPG_FileWriteClose: Warning - Block ID 0x%08x was not properly closed!", m_stack.back().id);
    if (EPG_FileBlockClose(m_stack.back().id, false) != S_OK) good = false;
  }
  SPatch header;
  header.offset = 0;
  header.bytes.resize(kEpgFileHeaderBytes);
  std::memcpy(header.bytes.data(), m_text, kEpgFileTextBytes);
  PutLE32(header.bytes.data() + kEpgFileTextBytes, m_rootCount);
  PutLE32(header.bytes.data() + kEpgFileTextBytes + 4, m_totalLength);
  // While nothing has been flushed the file header is still at the start of the buffer and can be
  // filled in there; otherwise it becomes the last patch.
  if (m_imageBase == 0 && m_image.size() >= kEpgFileHeaderBytes) {
    std::memcpy(m_image.data(), header.bytes.data(), kEpgFileHeaderBytes);
  } else {
    m_patches.push_back(std::move(header));
  }
  // This must come before the patches: they seek back into the file, and the buffered rest has to
  // be appended at the end first.
  FlushImage(true);
  if (m_writeFailed) good = false;
  for (const SPatch& patch : m_patches) {
    if (!good) break;
    if (std::fseek(m_writeFile, static_cast<long>(patch.offset), SEEK_SET) != 0 ||
        std::fwrite(patch.bytes.data(), 1, patch.bytes.size(), m_writeFile) != patch.bytes.size()) {
      good = false;
    }
  }
  // The data are forced to disk before the rename, so that the target name does not come to stand
  // for a file whose contents were not yet stored.
  if (std::fflush(m_writeFile) != 0 || ::fsync(::fileno(m_writeFile)) != 0) good = false;
  if (std::fclose(m_writeFile) != 0) good = false;
  m_writeFile = nullptr;
  m_image.clear();
  m_image.shrink_to_fit();
  m_patches.clear();
  if (good && std::rename(m_scratchPath.c_str(), m_writePath.c_str()) == 0) {
    m_scratchPath.clear();
    m_writePath.clear();
    return S_OK;
  }
  // m_writeFile is null by now, so this does not close the file twice; it removes the scratch file
  // and clears the paths.
  AbandonWrite();
  return E_FAIL;
}

// ---- reading -------------------------------------------------------------------------------------
// The file is read through a window of kEpgReadWindowBytes (or of a block
// that is larger) that moves on as the blocks are taken.

HRESULT CEPGBlockFile::EPG_FileRead(const char* path) {
  if (!path || !*path) return S_FALSE;
  if (m_readFile) {
    EpgTrace("EPG_FileRead: Warning - Already had a file handle!");
    EPG_FileReadClose();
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
  m_windowBase = 0;
  // An empty window makes the first ReadWindow go to the file, whose position is 0 as m_fileAt
  // says.
  m_windowFill = 0;
  m_fileAt = 0;
  return S_OK;
}

// Frees the window, so pointers handed out by EPG_FileBlockView end here.
HRESULT CEPGBlockFile::EPG_FileReadClose() {
  if (!m_readFile) return E_FAIL;
  std::fclose(m_readFile);
  m_readFile = nullptr;
  m_readWindow.clear();
  m_readWindow.shrink_to_fit();
  m_windowFill = 0;
  m_readGroups.clear();
  return S_OK;
}

// Returns `length` bytes of the file at `offset`, or null when they reach past its end or cannot
// be read. The pointer holds only until the next call, which may refill or reallocate the window.
const BYTE* CEPGBlockFile::ReadWindow(DWORD offset, DWORD length) {
  if (std::size_t{offset} + length > m_readLength) return nullptr;
  if (offset >= m_windowBase && std::size_t{offset} + length <= std::size_t{m_windowBase} + m_windowFill) {
    return m_readWindow.data() + (offset - m_windowBase);
  }
  // The window moves to `offset` and takes as much of the file as it holds.
  const std::size_t bytes = std::min<std::size_t>(std::max<std::size_t>(kEpgReadWindowBytes, length),
                                                  m_readLength - offset);
  if (m_readWindow.size() < bytes) m_readWindow.resize(bytes);
  // The old contents are about to be overwritten; with the fill at 0, a failure below cannot leave
  // a later call to find stale bytes.
  m_windowFill = 0;
  // Blocks taken in sequence usually find the file already at `offset`, and the seek is spared.
  if ((offset != m_fileAt && std::fseek(m_readFile, static_cast<long>(offset), SEEK_SET) != 0)) return nullptr;
  const std::size_t read = std::fread(m_readWindow.data(), 1, bytes, m_readFile);
  m_fileAt = offset + static_cast<DWORD>(read);
  if (read < length) {
    // After a short read the position is not relied on, which makes the next refill seek.
    m_fileAt = kReadPositionUnknown;
    return nullptr;
  }
  m_windowBase = offset;
  m_windowFill = read;
  return m_readWindow.data();
}

bool CEPGBlockFile::ReadHeaderAt(DWORD offset, tEPGFileBlock& block) {
  const BYTE* bytes = ReadWindow(offset, static_cast<DWORD>(kEpgBlockHeaderBytes));
  if (!bytes) return false;
  block = DecodeBlock(bytes);
  m_readPosition = offset + static_cast<DWORD>(kEpgBlockHeaderBytes);
  return true;
}

// The end of the innermost group around `offset`. Groups that end at or before it are dropped for
// good, so offsets must not go backwards. Outside any group the answer is the largest DWORD, which
// sets no limit.
DWORD CEPGBlockFile::EnclosingEnd(DWORD offset) {
  while (!m_readGroups.empty() && m_readGroups.back() <= offset) m_readGroups.pop_back();
  return m_readGroups.empty() ? std::numeric_limits<DWORD>::max() : m_readGroups.back();
}

// Peeks at the next header and moves m_readPosition just past it. Another peek then enters the
// block and finds its first child, while EPG_FileBlockView takes the same block whole. An `id` of
// 0 accepts any block and receives the id found; another value must match.
HRESULT CEPGBlockFile::EPG_FileBlockReadHeader(DWORD& id, DWORD& length) {
  if (!m_readFile) return E_FAIL;
  m_readOffset = m_readPosition;
  if (m_readOffset >= m_readLength) {
    if (m_readOffset > m_readLength) EpgTrace("EPG_FileBlockReadHeader - WENT PAST THE END OF THE FILE!");
    return E_FAIL;
  }
  // The file header has no block header to check, so only its size is reported and no mark moves
  // past it; EPG_FileBlockView with the same id consumes it.
  if (id == kEpgBlockFileHeader) {
    length = kEpgFileHeaderBytes;
    return S_OK;
  }
  tEPGFileBlock block;
  if (!ReadHeaderAt(m_readOffset, block)) {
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
  // In a group ending at 160, a block at 120 may have at most 40 bytes; a length of 50 is refused.
  // The check also keeps the sum pushed below from wrapping.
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

// Like EPG_FileBlockView, but the caller owns a copy that outlives further reading. On failure
// `data` is empty and `length` unchanged.
HRESULT CEPGBlockFile::EPG_FileBlockRead(DWORD& id, std::unique_ptr<BYTE[]>& data, DWORD& length) {
  data.reset();
  const BYTE* view = nullptr;
  DWORD bytes = 0;
  const HRESULT read = EPG_FileBlockView(id, view, bytes);
  if (read != S_OK) return read;
  // An empty block still yields a buffer, of one zero byte, so success always comes with a
  // non-null pointer.
  auto buffer = std::make_unique<BYTE[]>(bytes ? bytes : 1);
  if (bytes) std::memcpy(buffer.get(), view, bytes);
  data = std::move(buffer);
  length = bytes;
  return S_OK;
}

// Takes the block at m_readOffset whole, children included, and gives its data without the header.
// `data` points into the read window and holds only until the next read or close. `id` is only an
// output here, except for the file header's: a different block id is not refused.
HRESULT CEPGBlockFile::EPG_FileBlockView(DWORD& id, const BYTE*& data, DWORD& length) {
  data = nullptr;
  if (!m_readFile) return E_FAIL;
  if (id == kEpgBlockFileHeader) {
    const DWORD position = m_readPosition;
    if (position >= m_readLength) return E_FAIL;
    if (std::size_t{position} + kEpgFileHeaderBytes > m_readLength) {
      EpgTrace("EPG_FileBlockRead - WENT PAST THE END OF THE FILE!");
      return E_FAIL;
    }
    const BYTE* bytes = ReadWindow(position, static_cast<DWORD>(kEpgFileHeaderBytes));
    if (!bytes) return E_FAIL;
    m_readPosition = position + static_cast<DWORD>(kEpgFileHeaderBytes);
    m_readOffset = position + static_cast<DWORD>(kEpgFileHeaderBytes);
    data = bytes;
    length = kEpgFileHeaderBytes;
    return S_OK;
  }
  if (m_readOffset >= m_readLength) {
    if (m_readOffset > m_readLength) EpgTrace("EPG_FileBlockRead - WENT PAST THE END OF THE FILE!");
    return E_FAIL;
  }
  tEPGFileBlock block;
  // The header is read again even after a peek; this also sets m_readPosition to the start of the
  // block's data, wherever earlier peeks had left it.
  if (!ReadHeaderAt(m_readOffset, block)) {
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
  // The data lie within the file and within the group around the block.
  const DWORD enclosing = std::min(EnclosingEnd(m_readOffset), m_readLength);
  if (block.length < kEpgBlockHeaderBytes || block.length > enclosing - m_readOffset) {
    EpgTrace("EPG_FileBlockRead: Failed to alloc the buffer! dwSynch = 0x%08x dwBlockID = 0x%08x dwBlockSize = "
             "0x%08x.",
             block.synch, block.id, block.length);
    return E_FAIL;
  }
  const DWORD bytes = block.length - static_cast<DWORD>(kEpgBlockHeaderBytes);
  // An empty block gets the address of this byte, because a null view means a failed read.
  static const BYTE kNoData = 0;
  const BYTE* view = bytes ? ReadWindow(m_readPosition, bytes) : &kNoData;
  if (!view) return E_FAIL;
  data = view;
  // Both marks now stand at the end of the block: for one at 100 with length 60, at 160, where the
  // next peek or view begins.
  m_readPosition += bytes;
  m_readOffset += block.length;
  id = block.id;
  length = bytes;
  return S_OK;
}
