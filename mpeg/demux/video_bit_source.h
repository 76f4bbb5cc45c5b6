#pragma once
// What the video decoder needs of the reader below it: the video elementary
// stream 32 bits at a time, a forward search for a 4-byte pattern, and the
// few switches of the demultiplexer that the header reading uses.
//
// The demultiplexer of program streams serves the decoder through an
// adapter of this interface; tests and the benchmark feed elementary streams
// from memory with CMemoryVideoSource.

#include <cstddef>
#include <cstdint>
#include <vector>

class CVideoBitSource {
 public:
  virtual ~CVideoBitSource() = default;

  // The next 32 bits of video data as ReadBitsDword gives them: taken
  // straight from the source's buffer while four bytes are there, so that
  // the decoder's bit window calls the source only at its buffer's end.
  std::uint32_t NextDword() {
    if (m_direct.data != nullptr) {
      const std::int64_t at = *m_direct.readPointer;
      if (at >= 0 && m_direct.size - at >= 4 &&
          (m_direct.limit == nullptr || *m_direct.limitInForce == 0 || *m_direct.limit - at >= 4)) {
        const std::uint8_t* p = m_direct.data + at;
        *m_direct.readPointer = at + 4;
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
      }
    }
    return ReadBitsDword();
  }

  // The bytes NextDword would now take straight from the source's buffer,
  // [*next, *end), at least four of them; both null when there are none. A
  // reader that takes words from them itself (four bytes at a time, while
  // four are left, as NextDword would) hands the position back with
  // SetDirectPosition before the source is called or read otherwise.
  void DirectBytes(const std::uint8_t** next, const std::uint8_t** end) const {
    *next = nullptr;
    *end = nullptr;
    if (m_direct.data == nullptr) {
      return;
    }
    const std::int64_t at = *m_direct.readPointer;
    std::int64_t stop = m_direct.size;
    if (m_direct.limit != nullptr && *m_direct.limitInForce != 0 && *m_direct.limit < stop) {
      stop = *m_direct.limit;
    }
    if (at >= 0 && stop - at >= 4) {
      *next = m_direct.data + at;
      *end = m_direct.data + stop;
    }
  }
  // next: a position inside the bytes DirectBytes gave, the next byte to
  // read.
  void SetDirectPosition(const std::uint8_t* next) { *m_direct.readPointer = next - m_direct.data; }

  // Restarts reading at the first byte of the data (the demultiplexer's
  // SetReadOffset(-1)).
  virtual void Restart() = 0;
  // While set, audio packets met on the way are skipped rather than decoded.
  virtual void SetSkipAudio(bool skip) = 0;
  // A pack or video packet start code came before the first sequence
  // header: from now on only the payload of the video packets is delivered.
  virtual void SetSystemStream() = 0;
  // The next 32 bits of video data, first byte most significant. At the end
  // of the data the source delivers sequence_end_code words for a while and
  // then throws EMyFileEnd.
  virtual std::uint32_t ReadBitsDword() = 0;
  // Searches the video data from the read position for the 4 bytes of
  // pattern (first byte most significant). window holds, in its low three
  // bytes, the last bytes the caller consumed, so that a pattern that began
  // there is found too. True with the read position just after the pattern.
  virtual bool FindDword(std::uint32_t pattern, std::uint32_t window) = 0;
  // File position of the video packet being read (0 for elementary streams).
  virtual std::int64_t GetVideoPacketPosition() const = 0;

 protected:
  // Where NextDword reads directly: the bytes at data + *readPointer are
  // the next video bytes while *readPointer >= 0, *readPointer + 4 <= size
  // and (with a limit in force: limit set and *limitInForce not 0)
  // *readPointer + 4 <= *limit; reading advances
  // *readPointer. The owner of the buffer keeps these pointing at its own
  // state, so that every other reader sees the position moved. No data: the
  // source is always called.
  struct SDirectBytes {
    const std::uint8_t* data = nullptr;
    std::int64_t* readPointer = nullptr;
    std::int64_t size = 0;
    const std::int64_t* limit = nullptr;
    const int* limitInForce = nullptr;
  };
  SDirectBytes m_direct;
};

// An elementary stream held in memory. After the data it delivers
// kEndPaddingBytes of sequence_end_code words (as the demultiplexer pads a
// short last block) and then throws EMyFileEnd.
class CMemoryVideoSource : public CVideoBitSource {
 public:
  static constexpr std::size_t kEndPaddingBytes = 256;

  CMemoryVideoSource(const std::uint8_t* data, std::size_t size);
  explicit CMemoryVideoSource(std::vector<std::uint8_t> data);
  CMemoryVideoSource(const CMemoryVideoSource&) = delete;
  CMemoryVideoSource& operator=(const CMemoryVideoSource&) = delete;

  void Restart() override { m_position = 0; }
  void SetSkipAudio(bool) override {}
  void SetSystemStream() override { m_systemStreamSet = true; }
  std::uint32_t ReadBitsDword() override;
  bool FindDword(std::uint32_t pattern, std::uint32_t window) override;
  std::int64_t GetVideoPacketPosition() const override { return 0; }

  // Byte offset of the next byte to deliver (may pass the data size while
  // the end padding is delivered).
  std::size_t GetPosition() const { return static_cast<std::size_t>(m_position); }
  bool WasSetToSystemStream() const { return m_systemStreamSet; }

 private:
  std::uint8_t ByteAt(std::size_t position) const;
  void SetDirectBytes();

  std::vector<std::uint8_t> m_data;
  std::int64_t m_position = 0;
  bool m_systemStreamSet = false;
};
