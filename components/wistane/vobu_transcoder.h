#pragma once
// CVobuTranscoder: rewrites DVD-Video VOBUs at a lower video rate. Each VOBU
// (a NAV pack and the packs up to the next one) is taken apart: its video
// is decoded with the program's MPEG-2 decoder and coded again with the
// program's encoder at the source's rate times target / source, as one
// closed GOP of the same pictures with the same time stamps; audio and
// subpicture packs are copied, the packs of dropped streams left out; the
// packs are then built again with the NAV pack first and VOBU_EA set to the
// new end. A VOBU that would not come out smaller is kept as it came.
//
// The decoder's view of the stream carries over from one buffer to the
// next: the previous VOBU's video is decoded ahead of the current one, so
// the leading B pictures of an open GOP find their forward reference.
//
// VOBUs are coded by eight lanes, the n-th VOBU since Reset by lane n mod 8,
// each lane with an encoder whose rate control goes on from that lane's
// VOBU before. The VOBUs of one buffer on different lanes are coded at the
// same time; what comes out depends only on the VOBUs and their order, not
// on how they were cut into buffers or how many processors there are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class CMpegEncoderCore;

class CVobuTranscoder {
 public:
  static constexpr std::size_t kSector = 2048;
  static constexpr std::size_t kLanes = 8;

  CVobuTranscoder();
  ~CVobuTranscoder();
  CVobuTranscoder(const CVobuTranscoder&) = delete;
  CVobuTranscoder& operator=(const CVobuTranscoder&) = delete;

  // The sizes the rate follows (source bytes, target bytes); 0 for either
  // keeps every VOBU as it is.
  void SetSizes(std::uint64_t source, std::uint64_t target);
  // Forgets the previous VOBU (a new file or a seek).
  void Reset();
  void DropStream(std::uint8_t streamId, std::uint8_t substreamId);
  void ResetStreams() { dropped_.clear(); }

  // Rewrites the whole packs of `buffer` (one VOBU or more, the first pack
  // a NAV pack) in place; `*bytes` becomes the bytes now held, never more.
  // False, the buffer untouched, when it is not a run of whole packs
  // starting at a NAV pack.
  bool Transcode(std::uint8_t* buffer, std::size_t* bytes);

  // Counters for the tests and the benchmark.
  struct Stats {
    int vobus = 0;
    int reencoded = 0;  // VOBUs whose video was coded again
    int keptAsCame = 0;  // VOBUs whose video came out no smaller or did not decode whole
  };
  const Stats& GetStats() const { return stats_; }

  static bool IsNavPack(const std::uint8_t* pack);

  // A decoded picture (planes at the picture's size) with its GOP ordinal
  // and temporal_reference, and the form of the sequence it belongs to.
  struct SVobuFrame {
    int gop = 0;
    int temporalReference = 0;
    std::vector<std::uint8_t> y, cb, cr;
  };
  struct SSequenceKey {
    int width = 0, height = 0, aspect = 2, frameRateCode = 0;
    // From the decoded pictures: the field order and whether the sequence
    // is progressive, which the coded pictures keep.
    int topFieldFirst = 1, progressive = 0;
    // Every picture of the VOBU a frame picture coded with frame prediction
    // and frame DCT only (frame_pred_frame_dct), from its picture coding
    // extensions: the VOBU is coded so too. Set per VOBU, it leaves the
    // lane's encoder as it is.
    int frameCoded = 0;
    // The source VOBU's pictures' complexity by coding type (I, P, B; 0 for
    // a type it lacks), in the encoder's rate-control units: a lane's new
    // encoder starts from them instead of guessing from the rate. Set per
    // VOBU, it leaves the lane's encoder as it is.
    std::array<int, 3> sourceComplexity{};
  };

 private:
  // What one lane keeps from VOBU to VOBU: the encoder, whose rate control
  // learns the pictures and makes up for the misses of the lane's VOBUs
  // before (dropped by Reset and when a VOBU's sequence has another form),
  // and the decoded pictures' planes (the ring between the decoder and the
  // encoder; the whole VOBU's pictures for a stream decoded out of order).
  // Decoded pictures held between a lane's decoder and its encoder.
  static constexpr std::size_t kFrameRing = 4;
  struct SLane {
    std::unique_ptr<CMpegEncoderCore> encoder;
    SSequenceKey encoderKey;
    std::vector<SVobuFrame> frames;
  };
  // A VOBU's packs sorted by kind, with its video elementary stream.
  struct SVobuParts;
  enum class Outcome { kNoVideo, kKept, kReencoded };

  // Codes `count` frames (frameAt(i) the i-th in display order; null when
  // it could not be had) as one closed GOP at `bitRate` with the lane's
  // encoder (made again when the sequence's form changed); the elementary
  // stream, empty when the encoder failed.
  static std::vector<std::uint8_t> EncodeFrames(SLane& lane, std::size_t count,
                                                const std::function<const SVobuFrame*(std::size_t)>& frameAt,
                                                const SSequenceKey& key, double bitRate);
  // Decodes the VOBU's video (after `previous`) and codes its `wanted`
  // pictures at `bitRate`, the two overlapping; empty when a picture did not
  // decode or the encoder failed.
  static std::vector<std::uint8_t> DecodeAndEncode(SLane& lane, const std::vector<std::uint8_t>& previous,
                                                   const std::vector<std::uint8_t>& video, SSequenceKey sequence,
                                                   std::size_t wanted, double bitRate);
  SVobuParts SortPacks(const std::uint8_t* vobu, std::size_t count) const;
  // One VOBU coded on `lane`, `previous` the video of the VOBU before it;
  // the result's sectors.
  std::vector<std::uint8_t> TranscodeVobu(SLane& lane, const SVobuParts& parts, const std::vector<std::uint8_t>& previous,
                                          Outcome* outcome) const;
  bool Dropped(std::uint8_t streamId, std::uint8_t substreamId) const;

  double ratio_ = 1.0;
  bool active_ = false;
  std::array<SLane, kLanes> lanes_;
  std::uint64_t vobusSinceReset_ = 0;  // picks the next VOBU's lane
  std::set<std::pair<std::uint8_t, std::uint8_t>> dropped_;
  std::vector<std::uint8_t> previousVideo_;  // the last VOBU's video elementary stream
  Stats stats_;
};
