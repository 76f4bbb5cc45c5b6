#pragma once
// The guide's block file: a 76-byte text header, then nested blocks, each
// a 28-byte header (synchronisation word, id, length counting the header
// and everything inside, the header's own offset) followed by its content
// (child blocks or data). Little-endian. Writing keeps a stack of open
// blocks and patches each header when its block closes; reading walks the
// headers one by one.
//
// A file is read through a window that moves on with the blocks. A file is
// written through a buffer to a scratch file beside its path (each header
// patched in the buffer when its block closes, or in the file when it went
// there before), and put in the path's place only when all of it was
// written: a failed save leaves the previous file as it was.
//
// Results: 0 done; E_FAIL a failure of the file or of the stack; 1 a
// missing argument or a block id that is not the open block's.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

constexpr std::size_t kEpgFileHeaderBytes = 76;
constexpr std::size_t kEpgFileTextBytes = 68;
constexpr std::size_t kEpgBlockHeaderBytes = 28;
constexpr DWORD kEpgBlockSynch = 0xFCDE0203;
constexpr DWORD kEpgBlockFileHeader = 0x32030120;  // the pseudo id of the file header
constexpr DWORD kEpgBlockRoot = 0x32030121;
constexpr char kEpgFileText[] = "Brannock EPG Scheduler Data";

// A block header as it is written (28 bytes).
struct tEPGFileBlock {
  DWORD synch = kEpgBlockSynch;
  DWORD id = 0;
  DWORD zero = 0;
  DWORD length = 0;  // this header, the nested blocks and the data
  DWORD offset = 0;  // of this header in the file
};

class CEPGBlockFile {
 public:
  CEPGBlockFile() = default;
  CEPGBlockFile(const CEPGBlockFile&) = delete;
  CEPGBlockFile& operator=(const CEPGBlockFile&) = delete;
  // Abandons an unfinished write (the scratch file goes) and closes the
  // read file.
  virtual ~CEPGBlockFile();

  // Reads the block at the read offset whole: its id (in `id`), its data
  // (length - 28 bytes) and their count. The file header itself is the
  // pseudo id 0x32030120 (76 bytes).
  virtual HRESULT EPG_FileBlockRead(DWORD& id, std::unique_ptr<BYTE[]>& data, DWORD& length);
  // The same without a copy: `data` points into the read window, valid
  // until the next read of the file.
  HRESULT EPG_FileBlockView(DWORD& id, const BYTE*& data, DWORD& length);
  // Peeks at the next block header: its length, and its id when `id` is 0
  // (another id must match). The position stays after the header, so a
  // second peek steps into a group.
  virtual HRESULT EPG_FileBlockReadHeader(DWORD& id, DWORD& length);
  // Writes the innermost open block's header over its placeholder;
  // unless `keepOpen`, the block is closed.
  virtual HRESULT EPG_FileBlockClose(DWORD id, bool keepOpen);
  // Writes data into the innermost open block (`id` must be its id);
  // without data, `length` zero bytes.
  virtual HRESULT EPG_FileBlockWrite(DWORD id, const void* data, DWORD length);
  // Opens a block inside the innermost open one (or at the top).
  virtual HRESULT EPG_FileBlockOpen(DWORD id);
  // A block of data alone, as EPG_FileBlockOpen, EPG_FileBlockWrite (when
  // `length` is not 0) and EPG_FileBlockClose would write it, in one step.
  HRESULT EPG_FileBlockLeaf(DWORD id, const void* data, DWORD length);
  virtual HRESULT EPG_FileClearHeader();
  virtual HRESULT EPG_FileRead(const char* path);
  virtual HRESULT EPG_FileReadClose();
  virtual HRESULT EPG_FileWrite(const char* path, DWORD unused);
  // Closes every block still open (with a warning each), writes the file
  // header and puts the file in place.
  virtual HRESULT EPG_FileWriteClose();

  DWORD RootCount() const { return m_rootCount; }
  DWORD TotalLength() const { return m_totalLength; }
  std::size_t OpenDepth() const { return m_stack.size(); }

 protected:
  // Fills the header image from the first 76 bytes of a file.
  void TakeHeaderImage(const BYTE* bytes);

 private:
  HRESULT WriteHeaderAt(const tEPGFileBlock& block);
  // The block header at `offset`; false when it does not lie in the file
  // or cannot be read. The read position goes behind it.
  bool ReadHeaderAt(DWORD offset, tEPGFileBlock& block);
  // `length` bytes of the file at `offset` in the read window (moved and
  // filled when they are not in it); null past the file's end or on a
  // failed read.
  const BYTE* ReadWindow(DWORD offset, DWORD length);
  // The end of the innermost group being read that contains `offset`.
  DWORD EnclosingEnd(DWORD offset);
  void AbandonWrite();

  // Writes the buffer to the scratch file when it holds
  // kEpgWriteFlushBytes, or `always`; a short write fails the file.
  void FlushImage(bool always);
  // The offset in the file behind everything written so far.
  std::size_t WriteEnd() const { return m_imageBase + m_image.size(); }

  // What the write buffer holds before it goes to the file.
  static constexpr std::size_t kEpgWriteFlushBytes = 256 * 1024;
  // A header that lies in the file already, put there when it closes.
  struct SPatch {
    DWORD offset = 0;
    std::vector<BYTE> bytes;
  };

  // What the read window takes of the file at a time.
  static constexpr std::size_t kEpgReadWindowBytes = 64 * 1024;
  static constexpr DWORD kReadPositionUnknown = 0xFFFFFFFF;
  // The file being read, the window on it, and where reading stands.
  std::FILE* m_readFile = nullptr;
  std::vector<BYTE> m_readWindow;
  DWORD m_windowBase = 0;       // the file offset of m_readWindow[0]
  std::size_t m_windowFill = 0;  // the bytes of the window that hold the file
  DWORD m_fileAt = 0;           // the stream's position (kReadPositionUnknown after a failed read)
  DWORD m_readPosition = 0;
  DWORD m_readOffset = 0;
  DWORD m_readLength = 0;
  std::vector<tEPGFileBlock> m_stack;
  std::vector<DWORD> m_readGroups;  // ends of the groups stepped into
  std::FILE* m_writeFile = nullptr;  // the scratch file
  std::vector<BYTE> m_image;          // the file being written, from m_imageBase on
  std::size_t m_imageBase = 0;        // the file offset of m_image[0]
  std::vector<SPatch> m_patches;
  bool m_writeFailed = false;
  std::string m_writePath;
  std::string m_scratchPath;
  char m_text[kEpgFileTextBytes] = {};
  DWORD m_rootCount = 0;
  DWORD m_totalLength = 0;
};
