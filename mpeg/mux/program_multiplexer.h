#pragma once
// CProgramMultiplexer: interleaves the encoder core's video and audio
// elementary streams into an MPEG-1 system stream or an MPEG-2 program
// stream of fixed-size sectors. It models the decoder's video and audio
// buffers, chooses sector by sector which stream goes next from the buffer
// room and from how close each stream's next unit is to being due, and
// writes pack headers with the SCR and mux rate, system headers, PES
// packets with time stamps, padding and (type 4) navigation packs.
//
// Mux types: 0 MPEG-1 system stream; 1 MPEG-1 with the Video CD
// conventions; 2 MPEG-2 program stream; 3 MPEG-2 with original_or_copy set;
// 4 MPEG-2 with DVD-Video navigation packs.
//
// The mux rate is a whole number of sectors a second: enough packets for
// each stream's bytes at its payload, plus a sector per GOP for the
// navigation pack (type 4) and one for the packet cut short before an I
// picture (I-picture alignment), GOPs per second from the core's video
// set-up; then times the mux-rate factor. Unless set, both delays are the
// time the first units take to send or, when longer, the wait the first
// picture header asks for (vbv_delay) after it arrives.
//
// With audioAbsent set the stream has video only: the multiplexer starts
// from the first video unit without waiting for sound, counts no sound in
// its rate and writes system headers that describe the video stream alone
// (audio_bound 0); the audio layer and rate settings are not looked at.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "mpeg/encoder/encoder_units.h"
#include "mpeg/encoder/multiplexer_interface.h"
#include "mpeg/mux/packet_layout.h"

class CMpegEncoderCore;

struct SMuxSettings {
  int muxType = 2;
  int sectorSize = 2048;
  int packetsPerPack = 1;
  int audioBufferKb = 4;
  int videoBufferKb = 224;
  int systemHeaderEveryPack = 0;
  int zeroStuffing = 0;
  int iPictureAlignment = 0;
  int timestampPolicy = 0;  // 0 I, P, B; 1 I and P; 2 I only
  int navigationPacks = 1;
  int variableRate = 0;
  double muxRateFactor = 1.0;
  int startSector = 0;
  int videoDelayMs = 0, audioDelayMs = 0;
  double videoBitRate = 0;
  int audioLayerCode = 2;  // 3 Layer I, 2 Layer II, 1 Layer III, 0 private stream 1
  int audioBitRateIndex = 8;
  int audioAbsent = 0;  // 1: a stream of video only

  static SMuxSettings Dvd(double videoBitRate, int audioBitRateIndex);
  static SMuxSettings VideoCd(double videoBitRate, int audioBitRateIndex);
};

// A model of a decoder buffer: bytes in flight with the time they leave.
class CDecoderBufferModel {
 public:
  static constexpr std::size_t kMaxEntries = 1 << 16;
  void Init(int size) {
    m_size = size;
    m_entries.clear();
    m_used = 0;
  }
  // false when the model holds kMaxEntries already.
  bool Queue(int bytes, const MuxTimecode& leaves);
  // Drops the entries whose time is at most scr.
  void Clean(double scrTicks);
  int Space() const { return m_size - m_used; }
  void Free() { Init(m_size); }

 private:
  struct SEntry {
    int bytes;
    double leaves;
  };
  int m_size = 0;
  int m_used = 0;
  std::deque<SEntry> m_entries;
};

class CProgramMultiplexer : public CMultiplexerInterface {
 public:
  // Throws std::invalid_argument for settings that cannot give a stream
  // (mux-rate factor not positive, sectors past the sector buffer, ...).
  CProgramMultiplexer(CMpegEncoderCore& core, const SMuxSettings& settings);

  int Start() override;
  bool IsStarted() const override { return m_started; }
  bool IsEnded() const override { return m_ended; }
  void LoadCurrentUnits() override;
  int WriteSector() override;
  int VideoPayload() const override { return m_videoPayload; }
  int AudioPayload() const override { return m_audioPayload; }
  int CurrentVideoBytes() const override { return m_videoLeft; }
  int CurrentAudioBytes() const override { return m_audioLeft; }
  void DropCurrentVideo() override { m_videoLeft = 0, m_videoLoaded = false; }
  void DropCurrentAudio() override { m_audioLeft = 0, m_audioLoaded = false; }
  void FinishStream() override;
  bool AudioAbsent() const override { return m_settings.audioAbsent != 0; }

  int MuxRate() const { return m_muxRate; }
  int MuxBytesPerSecond() const { return m_muxBytesPerSecond; }
  double TicksPerSector() const { return m_ticksPerSector; }
  int SectorsWritten() const { return m_sectorsWritten; }
  std::int64_t BytesWritten() const { return m_bytesWritten; }
  int VideoUnderflows() const { return m_videoUnderflows; }
  int AudioUnderflows() const { return m_audioUnderflows; }
  // The last diagnostic texts formatted (rates, underflows, the end), at
  // most kKeptMessages of them, oldest first: a long stream that keeps
  // underflowing formats a line per packet, so older lines make room.
  static constexpr std::size_t kKeptMessages = 64;
  const std::deque<std::string>& Messages() const { return m_messages; }
  // How many texts were formatted in all, the dropped ones included.
  std::int64_t MessageCount() const { return m_messageCount; }

 private:
  bool Mpeg1() const { return m_settings.muxType <= 1; }
  // The system header's streams: 3 video and audio, 1 video alone.
  int StreamsKind() const { return m_settings.audioAbsent ? 1 : 3; }
  // Bytes of a system header describing the stream's own streams.
  int SystemHeaderBytes() const { return m_settings.audioAbsent ? 15 : 18; }
  int PackHeaderAndSystem(std::uint8_t* pack, std::uint8_t* system, int systemKind, bool paddingSector);
  int WriteVideoSector(int payload);
  // An I picture always starts a video packet (I-picture alignment, and
  // type 4, whose navigation packs go right before it).
  bool AlignsIPictures() const;
  // Bytes of the video stream from the read position to the start of the
  // next I picture after the current unit, or `limit` when that is at
  // least `limit` bytes away or no queued unit is an I picture.
  int BytesBeforeNextIPicture(int limit) const;
  int WriteAudioSector(int payload);
  int WritePaddingSector(int size);
  int WriteNavigation();
  bool NextVideoUnit(int bytes);
  bool NextAudioUnit(int bytes);
  bool PopVideo();
  bool PopAudio();
  EStamp VideoStamps(int* underflow);
  void Emit(const SSector& sector);
  void Note(const char* format, ...);
  int EndOfData();
  // Sectors one second of the stream fills (the core's video set-up gives
  // the GOPs per second).
  double StreamSectorsPerSecond() const;
  // The vbv_delay (90 kHz) of the first picture header of the current video
  // unit; -1 when there is none or it is 0xFFFF.
  int FirstPictureVbvDelay() const;

  CMpegEncoderCore& m_core;
  SMuxSettings m_settings;
  bool m_started = false, m_ended = false;
  SSector m_sector;
  CDecoderBufferModel m_videoModel, m_audioModel;

  int m_audioStreamId = 0xC0, m_audioScale = 0, m_audioSizeField = 0;
  int m_videoBufferBytes = 0, m_audioBufferBytes = 0;
  int m_videoByteRate = 0, m_audioByteRate = 0, m_totalRate = 0;
  int m_muxRate = 0, m_muxBytesPerSecond = 0;
  int m_payloadPerSector = 0, m_videoPayload = 0, m_audioPayload = 0;
  int m_sectorsPerSecond = 0;
  double m_ticksPerSector = 0;
  double m_scr = 0, m_audioReference = 0, m_videoReference = 0, m_extraDelay = 0;
  double m_videoDelay = 0, m_audioDelay = 0;
  int m_packetsLeft = 0;
  bool m_startOfPack = false;
  bool m_systemHeaderPending = true;
  bool m_firstAudioPacket = true, m_firstVideoPacket = true;
  bool m_newVideoUnit = false, m_newAudioUnit = false;
  bool m_audioNotDue = false, m_videoNotDue = false;
  bool m_navigationPending = false, m_fourthSector = false;
  int m_sectorsWritten = 0;
  std::int64_t m_bytesWritten = 0;
  int m_audioPackets = 0, m_videoPackets = 0, m_paddingPackets = 0;
  int m_videoUnitsTaken = 0, m_audioUnitsTaken = 0;
  int m_videoUnderflows = 0, m_audioUnderflows = 0;

  VideoUnit m_video;
  AudioUnit m_audio;
  int m_videoLeft = 0, m_audioLeft = 0;
  bool m_videoLoaded = false, m_audioLoaded = false;
  std::deque<std::string> m_messages;
  std::int64_t m_messageCount = 0;
};
