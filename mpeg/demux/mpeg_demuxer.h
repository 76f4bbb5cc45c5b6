#pragma once
// CMpegDemuxer: reads an MPEG-1 system stream, an MPEG-2 program stream or a
// bare video elementary stream from a CStream and hands the video decoder the
// video elementary stream with every pack and PES header taken out.
//
// The file is kept in one 40,960-byte block that moves forward or backward
// through the file on demand. Byte, word and 32-bit readers work forward and
// backward and can step from the payload of one video packet to the next.
// Audio packets met on the way go to the audio path (see "Audio path" below).
// The searches built on the readers (start codes, pictures, GOP time codes)
// are declared here too and live in mpeg_demuxer_navigation.cpp.
//
// Ownership and threads: one demuxer belongs to one reader object and serves
// exactly one video decoder. The owner creates the stream, the demuxer and
// the decoder in that order and destroys them in reverse order; the stream is
// not owned by the demuxer. Everything runs on the owner's thread.
//
// Errors: the readers throw EMyFileEnd when a block read returns no byte at
// all and EMyInternalError when the backward search for the previous video
// packet gives up (imaging/core/my_error.h). The searches document their
// own results. A damaged packet header or packet length does not end the
// stream: the packet is dropped and parsing resynchronises at the next pack
// or packet start code (NextPacket).
//
// Positions and sizes are 64-bit file offsets throughout, so files of 4 GB
// and more seek and measure correctly.
//
// ---------------------------------------------------------------------------
// What the video decoder uses
// ---------------------------------------------------------------------------
//   CMpegDemuxer demuxer(&stream);          // owner
//   decoder constructor:
//     demuxer.skipAudio = 1;
//     demuxer.SetReadOffset(-1);            // reads the first block
//     ... scan for the first sequence header; when a pack start code (0x1BA)
//     or a video PES start code (0x1E0) comes first:
//     demuxer.SetSystemStream();            // from now on ReadBitsDword and
//                                           // FindDword see only video data
//     demuxer.skipAudio = 0;
//   bit window refill:   uint32_t w = demuxer.ReadBitsDword();
//                        (most significant byte first. After the last video
//                        byte the decoder meets sequence_end_code 0x000001B7
//                        repeated for a while: the padding of the short last
//                        block of an elementary stream, kVideoEndPadding bytes
//                        in a system stream; then EMyFileEnd is thrown.)
//   group start search:  demuxer.FindDword(0x000001B8, lastThreeWindowBytes)
//                        (returns 1 with the read position just after the
//                        pattern; a pattern split between the caller's window
//                        bytes and the data, or over a block or packet
//                        boundary, is found)
//   GOP position:        demuxer.videoPacketPosition (file position of the
//                        start code of the current video packet; 0 in an
//                        elementary stream)
// After the owner repositions the demuxer (Seek, SeekStream, SeekToByte, ...)
// the decoder's own bit window must be emptied (ResetBitWindow).

#include <cstdint>
#include <memory>

#include "mpeg/audio/audio_decoder.h"
#include "platform/win/types.h"

class CStream;

class CMpegDemuxer {
 public:
  // Size of the block buffer.
  static constexpr int kBlockSize = 40960;
  // A PES packet length above this is not trusted.
  static constexpr int kMaxPesLength = 30720;
  // How far back the search for the previous video packet may go.
  static constexpr std::int64_t kMaxPacketSearchBack = 0x1400000;  // 20 MiB

  // Flags of EnsureVideoPayload.
  static constexpr int kPayloadBackward = 0x08;     // search back for 00 00 01 E0
  static constexpr int kPayloadToEnd = 0x04;        // then stand on the last payload byte
  static constexpr int kPayloadFirstMatch = 0x10;   // use the first match found backward
  static constexpr int kPayloadReturn = 0x20;       // then return to where the call started
  static constexpr int kFollowForward = 0x12;       // before each forward byte
  static constexpr int kFollowBackward = 0x0C;      // before each backward byte
  static constexpr int kFollowAround = 0x38;        // window around the current position

  // Search words of the navigation (NextStartCode, ReadGopTimeCode,
  // FindPicture). FindPicture writes the coding type of the picture found
  // (1 I, 2 P, 3 B) into bits 16-31 of its word.
  static constexpr int kAcceptI = 0x01;
  static constexpr int kAcceptB = 0x02;
  static constexpr int kAcceptP = 0x04;
  static constexpr int kSearchBackward = 0x08;
  static constexpr int kFirstFieldOfPair = 0x10;  // same temporal reference: answer with the first field
  static constexpr int kFieldPairs = 0x20;        // read picture_structure, take fields in pairs

  // The stream is not owned; it must outlive the demuxer. The constructor
  // reads nothing (the decoder's constructor reads the first block).
  explicit CMpegDemuxer(CStream* stream);
  ~CMpegDemuxer();
  CMpegDemuxer(const CMpegDemuxer&) = delete;
  CMpegDemuxer& operator=(const CMpegDemuxer&) = delete;

  // ---- Reading --------------------------------------------------------------
  // Reads the block at the stream's current position; a short block is padded
  // with zero bytes up to a multiple of 4 and then 00 00 01 B7 repeated.
  // Throws EMyFileEnd when no byte could be read.
  void FillBuffer();
  // The next byte (0-255), reading further blocks as needed (no packet
  // following). Throws EMyFileEnd. When the stream was moved since the
  // block was read, the next block comes from the new stream position and
  // reading starts at its first byte (in a system stream the next video
  // read then enters the next video packet there).
  int ReadByteRefill();
  // The next two bytes, most significant first (no packet following).
  int ReadWord();
  // Stores the next byte; false only when out is null. With followPackets
  // (and pesAware) the read stays inside video payload.
  bool ReadByte(std::uint8_t* out, bool followPackets);
  // Stores the next four bytes, most significant first; returns 1 (0 when
  // out is null).
  int ReadDword(std::uint32_t* out, bool followPackets);
  // The next 32 bits of video data, most significant byte first: the refill
  // source of the decoder's bit window. In a system stream it follows the
  // video packets by the payload limit; after the last video packet it
  // delivers kVideoEndPadding bytes of sequence end codes 00 00 01 B7 (as
  // the padding of a short block does in an elementary stream), so that the
  // decoder finishes the last picture, and then throws EMyFileEnd.
  std::uint32_t ReadBitsDword();
  // Steps back one byte and stores it. False at the start of the file, when a
  // block read fails or when the search for the previous video packet fails;
  // never throws.
  bool ReadByteBackward(std::uint8_t* out, bool followPackets);
  // Searches the video data for a 4-byte pattern given in file order (for
  // example 0x000001B8 for 00 00 01 B8). window holds, in its low three bytes
  // and in file order, the bytes the caller's bit window held last, so that a
  // pattern starting there is found too. Returns 1 with the read position
  // just after the pattern; the end of the data throws EMyFileEnd.
  int FindDword(std::uint32_t pattern, std::uint32_t window);

  // ---- Position -------------------------------------------------------------
  // File position of the read pointer (kept in LastPosition()).
  std::int64_t Tell();
  // Moves the read position to a file position, reading a block if needed.
  // False when the position lies past the end of the file (or at it, unless
  // the block holds the end of the file: Seek(size) then stands after the
  // last byte, for reading backward from the end), when it is negative or
  // when a block read returns nothing; the state is then unchanged.
  // resetLimit puts the payload limit at the end of the block. The video
  // payload window is not changed (see SetPayloadLimit).
  bool Seek(std::int64_t position, bool resetLimit);
  // offset >= 0: read pointer at that offset into the block. -1: restart
  // reading at the stream's current position (in a system stream by entering
  // the next video packet).
  void SetReadOffset(std::int64_t offset);
  // Positions the stream and reads a block there; returns 0. In a system
  // stream the first video read then enters the next video packet.
  int SeekStream(std::int64_t position);
  // Restarts reading at a file position (in a system stream with the first
  // video packet at or after it).
  void SeekToByte(std::int64_t position);
  // Makes the video payload window the one that contains the position (the
  // read position is expected to be there). S_OK or E_FAIL.
  HRESULT SetPayloadLimit(std::int64_t position);
  // Keeps the read position inside video payload (flags above). Does nothing
  // unless pesAware is set. Throws EMyInternalError when the backward search
  // gives up (20 MiB or the start of the file).
  void EnsureVideoPayload(int flags);

  // ---- Packets --------------------------------------------------------------
  // Parses system-layer packets from the read position. 0: stopped at the
  // payload of a video packet (0xE0); 1: stopped at an audio packet to be
  // taken (kind in audioPacketKind), right after its start code. A video
  // packet whose header is malformed or longer than the packet is dropped,
  // and a length that does not end at a start code is not followed (see
  // TrustedPacketLength): the search goes on at the next start code.
  int NextPacket();
  // Enters the next video packet; audio packets met on the way go to the
  // audio path. Returns 1.
  int NextVideoPacket();
  // Switches the video readers to following video packets (called by the
  // decoder when a pack or video PES start code precedes the first sequence
  // header). The next ReadBitsDword or FindDword enters the video packet
  // whose start code lies in the last kSystemSwitchRewind bytes read (the
  // decoder's read-ahead: the start code it just met plus its 64-bit window),
  // or the first video packet after that pack, so that from then on only
  // video payload is delivered. The decoder's window may still hold a few
  // bytes of the pack header; they hold no start code prefix. A second call
  // does nothing.
  void SetSystemStream();
  static constexpr int kSystemSwitchRewind = 12;
  // Sequence end code bytes shown after the last video byte of a system
  // stream (an elementary stream shows the padding of its last block).
  static constexpr int kVideoEndPadding = 256;

  // ---- Navigation (mpeg_demuxer_navigation.cpp) -----------------------------
  // Next start code value (0x100-0x1FF) in the search direction. Forward the
  // read position ends after the code byte; backward at the first byte of the
  // 00 00 01 prefix, and reaching the start of the file throws
  // EMyFileFormatError.
  int NextStartCode(int flags);
  // Next picture of the accepted coding types in the search direction. True
  // when found: its type in bits 16-31 of flags, the read position at the
  // first byte of its start code. False when a backward read reached the
  // start of the file or any exception occurred.
  bool FindPicture(int& flags);
  // GOP time code value (gop_time_code.h) of the next GOP in the search
  // direction; exceptions pass.
  int ReadGopTimeCode(int flags);
  // Time code value of the first GOP of the file; 0 on any failure.
  int FirstGopTimeCode();
  // Time code value of the last plausible GOP; picturesAfter receives the
  // number of picture start codes after it (15 when the search failed).
  int LastGopTimeCode(int& picturesAfter);
  // 1 when the read position stands just after the header of the first GOP
  // whose time code is at or after target, searching from the position and
  // stepping back 40,960 bytes at a time when the position is already past
  // the target; 0 otherwise.
  int SeekToTimeCode(std::int64_t position, int target);

  // ---- Audio path (mpeg_demuxer_audio.cpp) ---------------------------------
  // Audio is taken from MPEG audio stream 0xC0 and from private stream 1
  // sub-streams 0x80 (AC-3) and 0xA0 (LPCM, 16-bit big-endian samples);
  // every other audio stream is passed over. Compressed payloads go through
  // a CAudioDecoder (16-bit stereo PCM), LPCM samples are byte-swapped, and
  // the PCM is kept in a ring from which the player takes fixed blocks.
  static constexpr int kAudioLead = 6144;  // bytes the video may run past the last audio packet
  // Parses the PES header of the audio packet NextPacket stopped at (kind
  // 1 private stream 1, 2 MPEG audio). 1: the payload that follows is to
  // be decoded (in probe mode: the format was read and the packet passed
  // over); 0: the packet is not taken. A PES length above kMaxPesLength is
  // left to the packet search; a header longer than its packet is not taken.
  int ParseAudioHeader(int kind);
  // Decodes the payloadRemaining bytes at the read position into the ring.
  void DecodeAudioPayload();
  // Reads ahead until the ring holds more than one block, then (unless
  // audioOnly) returns to the video position, payload window and PTS.
  // EMyFileEnd passes to the caller, with the video position restored.
  void FillAudio();
  // Copies one block (pcmBlockSamples samples) to out and removes it from
  // the ring: 0; E_FAIL when the ring holds less.
  HRESULT TakePcm(std::int16_t* out);
  // A ring of blockSamples x factor x 40 samples (samples held are kept when
  // they fit, else dropped); 0.
  HRESULT SetPcmLayout(int blockSamples, int factor);
  // 1 while the ring holds less than a block or the read position is not
  // more than kAudioLead bytes past the end of the last audio packet.
  int NeedsAudio();
  // Empties the ring, forgets the last audio packet and resets the audio
  // decoder (called after every seek).
  void ResetAudio();
  // Resets the audio decoder only (the next payload does not continue the
  // previous one).
  void ResetAudioDecoder();
  // Finds the first audio packet of the file and reports its format: kind 1
  // AC-3, 2 MPEG audio, 3 LPCM (0 and E_FAIL when the file holds no usable
  // audio). Leaves the reader at the start of the file with audio skipped.
  HRESULT ProbeAudioFormat(int& kind, int& rate, int& layer, int& bitRate, int& channels);
  // Searches count bytes for an MPEG audio frame header: 1 with the rate in
  // Hz, layer 1-3, bit rate in kbit/s and channels (1 or 2); 0 when none.
  static int ParseMpegAudioHeader(const std::uint8_t* from, int count, int& rate, int& layer, int& bitRate,
                                  int& channels);

  int audioKind = 0;         // last audio payload parsed: 1 AC-3, 2 MPEG audio, 3 LPCM
  int privateStreamPts = 0;  // ms, last private stream 1 PTS
  int mpegAudioPts = 0;      // ms, last MPEG audio PTS
  int pcmBlockSamples = 0;   // samples (all channels) in one block for the player
  int pcmFactor = 0;
  int pcmFill = 0;           // samples held, from the start of the ring
  int pcmCapacity = 0;       // samples the ring holds
  int audioSampleRate = 0, audioLayer = 0, audioBitRate = 0, audioChannels = 0;  // probe results
  const std::int16_t* PcmRing() const { return m_pcmRing.get(); }
  CAudioDecoder* AudioDecoder() const { return m_audioDecoder.get(); }

  // ---- Inspection -----------------------------------------------------------
  CStream* GetStream() const { return m_stream; }
  const std::uint8_t* Block() const { return m_block.get(); }
  // For direct reads of video words by the decoder's source: the read
  // pointer (advanced by the reader) and the payload limit that bounds it in
  // a system stream. A word is read directly exactly when ReadBitsDword
  // would take it from the block at once.
  std::int64_t* VideoReadPointer() { return &m_readPointer; }
  const std::int64_t* VideoPayloadLimit() const { return &m_payloadLimit; }
  // Offset of the read pointer from the start of the block; may lie past the
  // end of the block after a skip.
  std::int64_t ReadOffset() const { return m_readPointer; }
  // Offset of the end of the current video payload from the start of the
  // block; may lie before or beyond the block.
  std::int64_t PayloadLimitOffset() const { return m_payloadLimit; }
  std::int64_t BlockPosition() const { return m_blockPosition; }
  std::int64_t BlockValid() const { return m_blockValid; }
  std::int64_t LastPosition() const { return m_lastPosition; }

  // ---- State set or read by the owner, the decoder and the audio path --------
  int probeMode = 0;   // 1 while the audio format is probed
  int skipAudio = 0;   // 1: NextPacket passes over audio packets
  int audioOnly = 0;   // 1: the audio read-ahead stays where it stopped
  int systemStream = 0;  // set once by SetSystemStream
  std::int64_t savedVideoPacketPosition = 0;  // kept by the audio read-ahead
  int payloadRemaining = 0;  // bytes still to come in the packet being parsed
  int audioPacketKind = 0;   // what NextPacket found: 1 private stream 1, 2 MPEG audio
  int videoPts = 0;  // ms, PTS of the last MPEG-2 video PES header that had one
  // Payload window of the current video PES packet; empty at construction.
  std::int64_t videoPayloadStart = 0xFFFFFFFF;
  std::int64_t videoPayloadEnd = 0;
  std::uint8_t audioStreamNumber = 0;  // stored by the owner, read by nothing
  std::int64_t videoPacketPosition = 0;  // start code of the current video packet
  std::int64_t audioPacketPosition = 0;  // start code of the last audio packet taken
  int audioPacketLength = 0;             // its PES length
  // The navigation and ReadByte/ReadDword follow video packets when set; the
  // owner copies the decoder's system-stream flag into it.
  std::uint8_t pesAware = 1;
  std::uint8_t navPacketsSeen = 0;  // a private stream 2 packet (0xBF) was met
  std::uint8_t isMpeg2 = 0;         // copied from the decoder by the owner

 private:
  // Reads up to a block at the stream's position into the buffer, pads a
  // short read and records the block's position and valid count. Returns the
  // count; on 0 nothing changes.
  std::int64_t LoadBlock();
  // Moves the block forward while the read pointer lies past its end, as the
  // byte readers do (the payload limit moves along; see ReadByteRefill for a
  // stream that was moved). Throws EMyFileEnd.
  void RefillWhilePastEnd();
  // The length of the packet whose length field was just read, checked
  // against the start code that must follow it (see the definition).
  int TrustedPacketLength(int length) const;
  // Skips count bytes (the read pointer may go past the block).
  void Skip(std::int64_t count) { m_readPointer += count; }
  // The next byte of video data, following the payload limit in a system
  // stream.
  int ReadVideoByte();
  // Moves to a position and, in a program stream, re-enters the video packet
  // holding it so that packet-following reads go on from there.
  void SeekIntoVideo(std::int64_t position);
  // Every repositioning clears the scan window and the end of the video
  // data of a system stream.
  void Repositioned() {
    m_scanBits = 0;
    m_scanBitCount = 0;
    m_videoEndPadding = -1;
  }

  CStream* m_stream;
  std::unique_ptr<std::uint8_t[]> m_block;
  std::int64_t m_readPointer = 0;
  std::int64_t m_payloadLimit = 0;
  std::int64_t m_blockPosition = 0;
  std::int64_t m_blockValid = 0;
  // Bytes the last block read took from the stream (blockValid may be less
  // after a backward read): the stream stands at blockPosition + this unless
  // it was moved since.
  std::int64_t m_blockLoaded = 0;
  std::int64_t m_lastPosition = 0;
  // The scan window of SeekToTimeCode; every repositioning clears it.
  std::uint64_t m_scanBits = 0;
  int m_scanBitCount = 0;
  // After the last video byte of a system stream the video readers deliver
  // kVideoEndPadding bytes of sequence end codes before EMyFileEnd: bytes
  // still to deliver, or -1 while video data lasts.
  int m_videoEndPadding = -1;

  // Audio path.
  struct PcmRingFree {
    void operator()(std::int16_t* ring) const;
  };
  std::unique_ptr<std::int16_t[], PcmRingFree> m_pcmRing;
  std::unique_ptr<CAudioDecoder> m_audioDecoder;
};
