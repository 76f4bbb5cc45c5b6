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

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class CVobuTranscoder {
 public:
  static constexpr std::size_t kSector = 2048;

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

 private:
  // One VOBU out of `packs` sectors at `vobu`; the result's sectors.
  std::vector<std::uint8_t> TranscodeVobu(const std::uint8_t* vobu, std::size_t packs);
  bool Dropped(std::uint8_t streamId, std::uint8_t substreamId) const;

  double ratio_ = 1.0;
  double yield_ = 1.0;  // bits the encoder gave per bit asked, over the VOBUs before
  bool active_ = false;
  std::set<std::pair<std::uint8_t, std::uint8_t>> dropped_;
  std::vector<std::uint8_t> previousVideo_;  // the last VOBU's video elementary stream
  Stats stats_;
};
