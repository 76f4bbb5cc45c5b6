/*
 * Decides which tracks go on which disc and where a track is cut. PlanSplits walks the tracks in
 * order, adds up what the current disc holds (bytes for MP3, seconds otherwise) and marks the last
 * track of each disc with bAudioCDBorder. A track that does not fit goes to a SplitTrack function,
 * which either closes the disc with it or has ReplaceByPieces put pieces in its place and record
 * the original in plan.splits. BuildDiscList then turns the borders into disc records, so it must
 * run after PlanSplits.
 */
#include "libs/cdaudio/split_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "libs/cdaudio/track_list.h"

namespace {

constexpr double kCdGapSeconds = 2.0;       // the pause before every audio CD track
constexpr double kCdBytesPerSecond = 176400.0;
constexpr std::size_t kCdMaxTracks = 99;
constexpr double kShortestRoomSeconds = 10.0;
constexpr std::size_t kMostPieces = 0xFFFF;  // indices in the records are 16-bit

// One piece of a cut: its length and its bytes.
struct Piece {
  double seconds = 0;
  std::int64_t bytes = 0;
};

// The number of pieces of a track of `duration` whose first piece takes
// `room` and every further piece at most `per`: no empty last piece when
// the rest is an exact multiple of `per`. 0 when it cannot be counted.
std::size_t PieceCount(double duration, double room, double per) {
  if (!(per > 0)) return 0;
  // With a duration of 10000, a room of 1000 and 4440 per piece the rest is ceil(9000 / 4440) = 3,
  // which makes 4 pieces of 1000, 4440, 4440 and 120. A track no longer than its room gives 0, and
  // the test below is written so that a NaN gives 0 too.
  const double rest = std::ceil((duration - room) / per);
  if (!(rest >= 1) || rest + 1 > static_cast<double>(kMostPieces)) return 0;
  return static_cast<std::size_t>(rest) + 1;
}

// Puts `pieces` in place of entry `index`, as the cut's records say.
bool ReplaceByPieces(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index, const std::vector<Piece>& pieces,
                     const char* extension, std::uint32_t fmtHeadSize, std::int64_t headerBytes) {
  // A copy, because the insert below may move the storage of plan.tracks; that also ends the
  // callers' references into it.
  const AudioTrackInfo original = plan.tracks[index];
  const std::size_t n = pieces.size();
  std::string name;
  if (!settings.piecesGiven) {
    const std::string folder = FolderOfPath(original.szFileName);
    if (folder.empty()) return false;
    // All pieces get the same name for now; the final ones are settled when the files are written.
    name = folder + settings.volumeName + "_" + std::to_string(original.usMainOrd) + extension;
  }
  std::vector<AudioTrackInfo> made(n, original);
  for (std::size_t k = 0; k < n; ++k) {
    AudioTrackInfo& piece = made[k];
    piece.dDuration = pieces[k].seconds;
    piece.nActualDataSize = pieces[k].bytes;
    piece.llFileSize = pieces[k].bytes + headerBytes;
    if (fmtHeadSize != 0) piece.nFmtHeadSize = fmtHeadSize;
    piece.usSubOrd = static_cast<std::uint16_t>(original.usSubOrd + 1 + k);
    piece.bNewFile = 1;
    // The last piece stays without a border: PlanSplits steps over the bordered ones and then
    // fills a new disc starting with the last piece.
    piece.bAudioCDBorder = k + 1 < n ? 1 : 0;
    piece.usSplittedIndex = 0;
    if (!settings.piecesGiven && !SetTrackPath(piece, name)) return false;
  }
  const auto splitIndex = static_cast<std::uint16_t>(plan.splits.size());
  // Only the first and last piece point at the split entry, which is pushed at this index further
  // down; middle pieces keep 0.
  made.front().usSplittedIndex = splitIndex;
  made.back().usSplittedIndex = splitIndex;
  plan.tracks.insert(plan.tracks.begin() + static_cast<std::ptrdiff_t>(index), made.begin(), made.end());
  // Later entries of the same track follow on in sub number; the first of
  // them still sees the unsplit track before it.
  for (std::size_t j = index + n + 1; j < plan.tracks.size(); ++j) {
    if (plan.tracks[j].usMainOrd == plan.tracks[j - 1].usMainOrd) {
      plan.tracks[j].usSubOrd = static_cast<std::uint16_t>(plan.tracks[j - 1].usSubOrd + 1);
    }
  }
  // The insert moved the original to index + n. It goes only now, after the renumbering above has
  // read its sub number.
  plan.tracks.erase(plan.tracks.begin() + static_cast<std::ptrdiff_t>(index + n));
  SplittedAudioTrackInfo split{};
  split.cSplittedTrack = original;
  split.nFirstTrackIndex = static_cast<std::uint16_t>(index);
  split.nLastTrackIndex = static_cast<std::uint16_t>(index + n - 1);
  split.TracksCnt = static_cast<std::int32_t>(n);
  split.bDeleted = 0;
  plan.splits.push_back(split);
  return true;
}

// A track that fits its room exactly closes the disc without a cut.
bool EndsTheDisc(AudioCopyPlan& plan, std::size_t index, double duration, double room) {
  if (duration > room) return false;
  plan.tracks[index].bAudioCDBorder = 1;
  return true;
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SplitTrackWav(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index, double room) {
  if (index >= plan.tracks.size()) return false;
  const AudioTrackInfo& track = plan.tracks[index];
  const bool audioCd = settings.output == AudioCopyOutput::AudioCd;
  // WAV files have no gap: the room the plan keeps for one is theirs, and
  // a track that fills it exactly closes the disc uncut.
  if (EndsTheDisc(plan, index, track.dDuration, audioCd ? room : room + kCdGapSeconds)) return true;
  // On an audio CD every further disc also loses 2 seconds to the gap: a splitTime of 4440 leaves
  // 4438 per piece.
  const double per = audioCd ? settings.splitTime - kCdGapSeconds : settings.splitTime;
  const std::size_t n = PieceCount(track.dDuration, room, per);
  if (n < 2) return false;
  // Entries given as durations have no format: their pieces get durations only.
  const double a = track.cFmtInfo.dwavgbytespersec;
  const double b = track.cFmtInfo.wblockalign;
  const bool sized = a > 0 && b > 0;
  const auto whole = [&](double seconds) {
    // Rounded down to a whole sample block: at 176400 bytes a second and a block of 4, 10.00001
    // seconds come to 1764001.76 bytes and give 1764000.
    return sized ? static_cast<std::int64_t>(std::floor(seconds * a / b) * b) : std::int64_t{0};
  };
  const std::int64_t total = sized ? track.nActualDataSize : 0;
  std::vector<Piece> pieces(n);
  pieces[0] = {room, whole(room)};
  for (std::size_t k = 1; k + 2 < n; ++k) pieces[k] = {per, whole(per)};
  Piece& last = pieces[n - 1];
  if (n == 2) {
    last.seconds = track.dDuration - room;
    last.bytes = total - pieces[0].bytes;
  } else {
    last.seconds = track.dDuration - room - per * static_cast<double>(n - 2);
    last.bytes = whole(last.seconds);
    // With three or more pieces the last is sized from its own seconds and the one before it takes
    // whatever bytes remain, so the rounding is absorbed there and the sizes still add up to
    // total.
    std::int64_t rest = total;
    for (std::size_t k = 0; k < n; ++k) {
      if (k != n - 2) rest -= pieces[k].bytes;
    }
    pieces[n - 2] = {per, rest};
  }
  for (const Piece& piece : pieces) {
    if (piece.bytes < 0) return false;
  }
  return ReplaceByPieces(plan, settings, index, pieces, ".wav", 16, sized ? 44 : 0);
}

bool SplitTrackMp3(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index, double room) {
  if (index >= plan.tracks.size() || settings.bitrate == 0 || settings.splitSize <= 0) return false;
  const AudioTrackInfo& track = plan.tracks[index];
  const double bytesPerSecond = settings.bitrate / 8.0;
  // For MP3 the room is in bytes, so the duration is turned into bytes by the set bitrate: 60
  // seconds at 128000 are 960000.
  const double planned = settings.bitrate * track.dDuration / 8.0;
  if (EndsTheDisc(plan, index, planned, room)) return true;
  const std::size_t n = PieceCount(planned, room, static_cast<double>(settings.splitSize));
  if (n < 2) return false;
  const std::int64_t total = settings.piecesGiven ? static_cast<std::int64_t>(planned) : track.nActualDataSize;
  // Where each piece begins, the track's end last.
  std::vector<std::int64_t> starts{0};
  std::int64_t dropped = 0;  // the information frame left out of the first piece
  if (settings.piecesGiven) {
    // Without a file to look into, cuts fall on multiples of a computed frame size: at 128000 the
    // frame is 384 bytes, and a room of 1000000 holds 2604 of them, or 999936 bytes.
    const std::uint32_t frame = std::max<std::uint32_t>(1, settings.bitrate * 144u / 48000u);
    const std::int64_t firstBytes = static_cast<std::int64_t>(frame) * static_cast<std::int64_t>(room / frame);
    const std::int64_t middleBytes = static_cast<std::int64_t>(frame) * (settings.splitSize / frame);
    for (std::size_t k = 1; k < n; ++k) starts.push_back(firstBytes + static_cast<std::int64_t>(k - 1) * middleBytes);
  } else {
    // In a file every piece starts on a frame: each cut goes back to the
    // last frame that begins within the piece's room, so that no piece
    // passes its disc, and the next piece's room counts from there.
    FileByteSource source(track.szFileName);
    if (!source.Ok()) return false;
    const std::optional<Mp3ByteRange> info = FindMp3InfoFrame(source);
    std::int64_t capacity = static_cast<std::int64_t>(room);
    if (info) dropped = static_cast<std::int64_t>(info->bytes);
    // The first piece may reach further into the file by the dropped bytes, because they are not
    // written. With a 417-byte frame and a capacity of 1000000 the first cut may lie as far as
    // 1000417, a later one at most splitSize after the cut before it.
    while (total - starts.back() - (starts.size() == 1 ? dropped : 0) > capacity) {
      const std::int64_t from = starts.back();
      const std::int64_t upTo = from + capacity + (starts.size() == 1 ? dropped : 0);
      const auto cut = static_cast<std::int64_t>(
          LastMp3FrameAtOrBefore(source, static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(upTo)));
      // A cut that makes no progress would keep the loop going for ever, and more pieces than
      // kMostPieces would not fit the 16-bit indices.
      if (cut <= from || starts.size() > kMostPieces) return false;  // no frame fits the room
      // The first piece must hold the whole information frame, since its size is reduced by all of
      // that frame's bytes.
      if (starts.size() == 1 && info && cut < static_cast<std::int64_t>(info->offset + info->bytes)) return false;
      starts.push_back(cut);
      capacity = settings.splitSize;
    }
  }
  starts.push_back(total);
  std::vector<Piece> pieces(starts.size() - 1);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::int64_t bytes = starts[k + 1] - starts[k] - (k == 0 ? dropped : 0);
    if (bytes <= 0) return false;
    pieces[k] = {static_cast<double>(bytes) / bytesPerSecond, bytes};
  }
  if (pieces.size() < 2) return false;
  return ReplaceByPieces(plan, settings, index, pieces, ".mp3", 0, 0);
}

bool SplitTrackWma(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index, double room) {
  if (index >= plan.tracks.size()) return false;
  const AudioTrackInfo& track = plan.tracks[index];
  if (EndsTheDisc(plan, index, track.dDuration, room)) return true;
  const std::size_t n = PieceCount(track.dDuration, room, settings.splitTime);
  if (n < 2) return false;
  const auto estimate = [&](double seconds) {
    // An estimate only: 0.1275 is 2% over the 0.125 that turns bits into bytes, so 60 seconds at
    // 64000 give 489600 rather than 480000.
    return static_cast<std::int64_t>(settings.bitrate * seconds * 0.1275);
  };
  std::vector<Piece> pieces(n);
  pieces[0] = {room, estimate(room)};
  for (std::size_t k = 1; k + 1 < n; ++k) pieces[k] = {settings.splitTime, estimate(settings.splitTime)};
  const double last = track.dDuration - room - settings.splitTime * static_cast<double>(n - 2);
  pieces[n - 1] = {last, estimate(last)};
  return ReplaceByPieces(plan, settings, index, pieces, ".wma", 16, 0);
}

HRESULT PlanSplits(AudioCopyPlan& plan, const PlanSettings& settings) {
  const bool mp3 = settings.output == AudioCopyOutput::Mp3;
  const bool audioCd = settings.output == AudioCopyOutput::AudioCd;
  const double capacity = mp3 ? static_cast<double>(settings.splitSize) : settings.splitTime;
  std::size_t count = 0;
  double start = 0;
  double end = 0;
  std::size_t i = 0;
  while (i < plan.tracks.size()) {
    const AudioTrackInfo& track = plan.tracks[i];
    // A border already set, as on the middle pieces of a cut, means that this entry completes a
    // disc, so counting starts afresh.
    if (track.bAudioCDBorder) {
      count = 0;
      start = end = 0;
      ++i;
      continue;
    }
    // start is what the disc held before this track and end what it holds with it, so room further
    // down is the space the track finds. With 99 tracks on an audio CD nothing is added and the
    // disc is closed below.
    if (mp3 ? start < capacity : end < capacity) {
      if ((audioCd && count < kCdMaxTracks) || settings.output == AudioCopyOutput::Wav ||
          settings.output == AudioCopyOutput::Wma) {
        start = end;
        end += track.dDuration + (audioCd ? kCdGapSeconds : 0.0);
      } else if (mp3) {
        start = end;
        end += settings.bitrate * track.dDuration * 0.125;
      }
    }
    if (end < capacity && (!audioCd || count < kCdMaxTracks)) {
      ++count;
      ++i;
      continue;
    }
    const double room = capacity - start;
    // For MP3 the ten seconds are counted in bytes: 160000 at a bitrate of 128000.
    const bool small = mp3 ? room <= static_cast<double>(static_cast<std::uint32_t>(settings.bitrate * 10u) / 8u)
                           : room <= kShortestRoomSeconds;
    // A disc that holds nothing yet takes a cut instead, whatever its room.
    if ((small || (audioCd && count >= kCdMaxTracks)) && i != 0 && count > 0) {
      // i does not move, so the same track is measured again on an empty disc; count is then 0,
      // which keeps this branch from being taken twice in a row.
      plan.tracks[i - 1].bAudioCDBorder = 1;
      count = 0;
      start = end = 0;
      continue;
    }
    bool cut = false;
    switch (settings.output) {
      case AudioCopyOutput::AudioCd:
      case AudioCopyOutput::Wav: cut = SplitTrackWav(plan, settings, i, room - kCdGapSeconds); break;
      case AudioCopyOutput::Wma: cut = SplitTrackWma(plan, settings, i, room); break;
      case AudioCopyOutput::Mp3: cut = SplitTrackMp3(plan, settings, i, room); break;
      case AudioCopyOutput::Other: cut = false; break;
    }
    if (!cut) return E_FAIL;
    count = 0;
    start = end = 0;
    ++i;
  }
  // BuildDiscList makes a disc only at a border, so without this the tracks of the last disc would
  // be left out.
  if (!plan.tracks.empty()) plan.tracks.back().bAudioCDBorder = 1;
  return S_OK;
}

void BuildDiscList(AudioCopyPlan& plan, const PlanSettings& settings) {
  plan.discs.clear();
  std::uint64_t size = 0;
  double duration = 0;
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    const AudioTrackInfo& track = plan.tracks[i];
    if (settings.output == AudioCopyOutput::AudioCd) {
      // A track of 180 seconds takes 182 with its gap, or 32104800 bytes.
      size += static_cast<std::uint64_t>((track.dDuration + kCdGapSeconds) * kCdBytesPerSecond);
    } else {
      const std::uint64_t bitrate = settings.output == AudioCopyOutput::Wav ? 1411200u : settings.bitrate;
      size += (static_cast<std::uint64_t>(track.dDuration) * bitrate) >> 3;
      if (settings.output == AudioCopyOutput::Wav) size += 44;
    }
    if (!track.bAudioCDBorder) {
      duration += track.dDuration;
      continue;
    }
    AudioCDInfo disc{};
    disc.nLastIndex = static_cast<std::uint16_t>(i);
    disc.nFirstIndex = plan.discs.empty() ? 0 : static_cast<std::uint16_t>(plan.discs.back().nLastIndex + 1);
    disc.nTrackNs = static_cast<std::uint16_t>(i - disc.nFirstIndex + 1);
    // A sum beyond 32 bits is held at the largest value instead of wrapping round.
    disc.ulSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
    disc.dDuration = duration + track.dDuration;
    // The scanned tracks the disc holds.
    bool haveFirst = false;
    bool haveLast = false;
    std::uint32_t first = 0xFFFF;
    std::uint32_t last = 0xFFFF;
    std::uint32_t previous = plan.tracks[disc.nFirstIndex].nOrgIndex;
    for (std::size_t j = disc.nFirstIndex; j <= i; ++j) {
      const AudioTrackInfo& entry = plan.tracks[j];
      if (!haveFirst) {
        // On every disc but the first, pieces that open the disc with the same nOrgIndex are
        // passed over. A second disc with the end of track 3 followed by whole tracks 4 and 5 thus
        // gets 4 and 5, and one with nothing but pieces of track 3 keeps 0xFFFF for both.
        if (entry.bNewFile == 0 || entry.nOrgIndex != previous || plan.discs.empty()) {
          first = entry.nOrgIndex;
          haveFirst = true;
        }
        previous = entry.nOrgIndex;
      } else if (!haveLast && (entry.bNewFile != 0 || j == i)) {
        last = entry.nOrgIndex;
        haveLast = true;
      }
    }
    if (haveFirst && !haveLast) last = first;
    disc.nOrgFirstIndex = static_cast<std::uint16_t>(first);
    disc.nOrgLastIndex = static_cast<std::uint16_t>(last);
    plan.discs.push_back(disc);
    size = 0;
    duration = 0;
  }
}
