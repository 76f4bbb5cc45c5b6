#include "components/wistane/vobu_transcoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <stdexcept>

#include "imaging/core/my_error.h"
#include "dvdformat/streams/ps_fields.h"
#include "mpeg/demux/video_bit_source.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/vlc_tables.h"

namespace {

constexpr std::size_t kSector = CVobuTranscoder::kSector;
// DSI_GI fields (offsets in the NAV pack): VOBU_EA and the ends of the
// first three reference pictures, sectors relative to the NAV pack.
constexpr std::size_t kVobuEnd = 1039;
constexpr std::size_t kReferenceEnds[3] = {1043, 1047, 1051};
constexpr std::uint64_t kTimeMask = (std::uint64_t{1} << 33) - 1;

std::uint32_t Get32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

enum class PackKind { kNav, kVideo, kOther, kPadding, kDropped };

struct SPack {
  const std::uint8_t* data = nullptr;
  PackKind kind = PackKind::kOther;
};

struct SPesTime {
  std::size_t esOffset = 0;  // where the packet's payload begins in the VOBU's video
  std::size_t esEnd = 0;
  std::uint64_t pts = 0;
};

// The pictures of a video elementary stream: the offset of each picture
// start code with its GOP ordinal, temporal_reference and coding type.
struct SPicture {
  std::size_t offset = 0;
  int gop = 0;
  int temporalReference = 0;
  int type = 0;
};

std::vector<SPicture> ListPictures(const std::vector<std::uint8_t>& es, std::size_t from) {
  std::vector<SPicture> pictures;
  int gop = -1;
  const std::uint8_t* const data = es.data();
  const std::size_t size = es.size();
  // A start code's 0x01 is looked for with the library's byte search
  // (slices are long runs of bytes without a start code); the two bytes
  // before it are checked after.
  for (std::size_t i = from; i + 6 <= size; ++i) {
    const void* one = std::memchr(data + i + 2, 1, size - (i + 2));
    if (one == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(one) - data) - 2;
    if (i + 6 > size) break;
    if (es[i] != 0 || es[i + 1] != 0) continue;
    if (es[i + 3] == 0xB8) {
      ++gop;
    } else if (es[i + 3] == 0x00) {
      SPicture picture;
      picture.offset = i;
      picture.gop = std::max(gop, 0);
      picture.temporalReference = (es[i + 4] << 2) | (es[i + 5] >> 6);
      picture.type = (es[i + 5] >> 3) & 7;
      pictures.push_back(picture);
    }
    i += 3;
  }
  return pictures;
}

// Whether every picture of `es` was coded as a frame picture with frame
// prediction and frame DCT only (frame_pred_frame_dct in the picture coding
// extension that follows each picture header; an MPEG-1 picture, which has
// none, is frame coded). False for a picture whose extension is cut off.
bool FrameCodedOnly(const std::vector<std::uint8_t>& es, const std::vector<SPicture>& pictures) {
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    const std::size_t end = k + 1 < pictures.size() ? pictures[k + 1].offset : es.size();
    std::size_t i = pictures[k].offset + 4;
    while (i + 3 < end && !(es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1)) ++i;
    if (i + 3 >= end) return false;
    if (es[i + 3] != 0xB5) continue;  // no extension: MPEG-1
    if (i + 8 > end || (es[i + 4] >> 4) != 8) return false;
    const int pictureStructure = es[i + 6] & 3;
    const int framePredFrameDct = (es[i + 7] >> 6) & 1;
    if (pictureStructure != 3 || framePredFrameDct != 1) return false;
  }
  return !pictures.empty();
}

// The complexity of the pictures of `es` by coding type (I, P, B): the
// mean over the type's pictures of a twentieth of bits x quantiser_scale
// (the rate control's units), the quantiser being the mean of the
// picture's slice headers' (the macroblocks' own changes are not seen
// before decoding). 0 for a type without pictures.
std::array<int, 3> SourceComplexity(const std::vector<std::uint8_t>& es, const std::vector<SPicture>& pictures) {
  std::array<double, 3> sum{};
  std::array<int, 3> count{};
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    const int type = pictures[k].type;
    if (type < 1 || type > 3) continue;
    const std::size_t end = k + 1 < pictures.size() ? pictures[k + 1].offset : es.size();
    int qScaleType = 0;
    double scales = 0;
    int slices = 0;
    for (std::size_t i = pictures[k].offset + 4; i + 4 < end; ++i) {
      if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
      const std::uint8_t code = es[i + 3];
      if (code == 0xB5 && i + 8 <= end && (es[i + 4] >> 4) == 8) {
        qScaleType = (es[i + 7] >> 4) & 1;
      } else if (code >= 0x01 && code <= 0xAF) {
        const int scaleCode = es[i + 4] >> 3;
        scales += qScaleType ? kNonLinearQuantiserScale[scaleCode] : 2 * scaleCode;
        ++slices;
      }
      i += 3;
    }
    if (slices == 0) continue;
    sum[type - 1] += 0.05 * (scales / slices) * static_cast<double>(end - pictures[k].offset) * 8;
    ++count[type - 1];
  }
  std::array<int, 3> complexity{};
  for (int t = 0; t < 3; ++t) {
    complexity[t] = count[t] > 0 ? static_cast<int>(sum[t] / count[t] + 0.5) : 0;
  }
  return complexity;
}

// 90 kHz ticks per frame by frame_rate_code (0: unknown).
int FramePeriod(int code) {
  switch (code) {
    case 1: return 3754;  // 23.976
    case 2: return 3750;
    case 3: return 3600;
    case 4: return 3003;
    case 5: return 3000;
    case 6: return 1800;
    case 7: return 1502;
    case 8: return 1500;
    default: return 0;
  }
}

constexpr double kMaxVideoRate = 9800000.0;

double FrameRate(int code) {
  static const double rates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
  return code >= 1 && code <= 8 ? rates[code] : 0;
}

using SFrame = CVobuTranscoder::SVobuFrame;
using SSequence = CVobuTranscoder::SSequenceKey;

bool ReadSequenceHeader(const std::vector<std::uint8_t>& es, SSequence* sequence) {
  if (es.size() < 12 || es[0] != 0 || es[1] != 0 || es[2] != 1 || es[3] != 0xB3) return false;
  sequence->width = (es[4] << 4) | (es[5] >> 4);
  sequence->height = ((es[5] & 0x0F) << 8) | es[6];
  sequence->aspect = es[7] >> 4;
  sequence->frameRateCode = es[7] & 0x0F;
  return sequence->width > 0 && sequence->height > 0 && sequence->width % 2 == 0 && sequence->height % 2 == 0 &&
         FramePeriod(sequence->frameRateCode) != 0;
}

// Decodes the `wanted` pictures of `current` (after `previous`, whose
// pictures only prime the decoder), the n-th one (0 first) into the frame
// `slotFor(n)` answers (which may wait until that frame is free; nullptr
// stops the decoding); the frames' planes are reused at their size. The
// pictures come in the decoder's output order; `published(n)` is called
// once the first n are in. Stops early once `stop` is set. False when a
// picture of `current` did not decode cleanly, when other than `wanted`
// came, when a slot was refused, or, with `inDisplayOrder`, when they did
// not come in display order.
bool DecodeVobuVideo(const std::vector<std::uint8_t>& previous, const std::vector<std::uint8_t>& current,
                     SSequence& sequence, std::size_t wanted, bool inDisplayOrder,
                     const std::function<SFrame*(std::size_t)>& slotFor,
                     const std::function<void(std::size_t)>& published, const std::atomic<bool>& stop) {
  std::vector<std::uint8_t> stream;
  stream.reserve(previous.size() + current.size() + 4);
  stream.insert(stream.end(), previous.begin(), previous.end());
  stream.insert(stream.end(), current.begin(), current.end());
  static const std::uint8_t kEnd[4] = {0, 0, 1, 0xB7};
  stream.insert(stream.end(), kEnd, kEnd + 4);
  std::vector<SPicture> pictures = ListPictures(stream, 0);
  std::size_t decoded = 0;
  int lastGop = 0, lastTemporalReference = 0;
  const std::size_t lumaBytes = static_cast<std::size_t>(sequence.width) * sequence.height;
  try {
    CMemoryVideoSource source(std::move(stream));
    CMpegVideoDecoder decoder(source);
    decoder.SetOutputScale(0, kOutputPlanar, 0);
    // The previous VOBU's B pictures are passed over: only its reference
    // pictures are needed, for the current VOBU's leading B pictures.
    while (decoder.NextPicture(source.GetPosition() < previous.size() ? 5 : 0, false) == 1) {
      // The header just read is the last picture start code the source
      // has passed (the bit window reads at most eight bytes ahead, less
      // than a picture's headers and first slice).
      const std::size_t position = source.GetPosition();
      auto it = std::upper_bound(pictures.begin(), pictures.end(), position,
                                 [](std::size_t at, const SPicture& p) { return at < p.offset + 4; });
      std::uint8_t* planes[3] = {};
      decoder.DecodeToPlanes(&planes[0], &planes[1], &planes[2]);
      if (it == pictures.begin()) continue;
      const SPicture& picture = *(it - 1);
      if (picture.offset < previous.size()) continue;
      if (decoder.fault != 0 || decoder.outputWidth < sequence.width || decoder.horizontal_size != sequence.width ||
          decoder.vertical_size != sequence.height || decoded == wanted || stop.load()) {
        return false;
      }
      if (inDisplayOrder && decoded > 0 &&
          (picture.gop < lastGop || (picture.gop == lastGop && picture.temporalReference <= lastTemporalReference))) {
        return false;
      }
      lastGop = picture.gop;
      lastTemporalReference = picture.temporalReference;
      if (decoded == 0) {
        // The sequence's form, from its first picture.
        sequence.topFieldFirst = decoder.top_field_first != 0 ? 1 : 0;
        sequence.progressive = decoder.progressive_sequence != 0 ? 1 : 0;
      }
      SFrame* slot = slotFor(decoded);
      if (slot == nullptr) return false;
      SFrame& frame = *slot;
      frame.gop = picture.gop;
      frame.temporalReference = picture.temporalReference;
      frame.y.resize(lumaBytes);
      frame.cb.resize(lumaBytes / 4);
      frame.cr.resize(lumaBytes / 4);
      const int store = decoder.outputWidth;
      const std::size_t width = static_cast<std::size_t>(sequence.width);
      for (int row = 0; row < sequence.height; ++row) {
        std::memcpy(frame.y.data() + row * width, planes[0] + static_cast<std::ptrdiff_t>(row) * store, width);
      }
      for (int row = 0; row < sequence.height / 2; ++row) {
        const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(row) * (store / 2);
        std::memcpy(frame.cb.data() + row * (width / 2), planes[1] + from, width / 2);
        std::memcpy(frame.cr.data() + row * (width / 2), planes[2] + from, width / 2);
      }
      published(++decoded);
    }
  } catch (const EMyFileEnd&) {
  } catch (const std::exception&) {  // a damaged picture or a size the decoder refuses
    return false;
  }
  return decoded == wanted && decoded != 0;
}

// One video pack: the pack header of the pack it replaces (its SCR and mux
// rate, no stuffing), a PES packet with the time stamps `flags` asks for
// (2 PTS, 3 PTS and DTS) and `bytes` of the coded stream; a short packet is
// made up by stuffing bytes in its header when the gap is too small for a
// padding packet, by a padding packet otherwise. `bytes` fits the pack.
void WriteVideoPack(std::uint8_t* sector, const std::uint8_t* original, const std::uint8_t* payload, std::size_t bytes,
                    int flags, std::uint64_t pts, std::uint64_t dts) {
  std::memset(sector, 0, kSector);
  std::memcpy(sector, original, 13);
  sector[13] = 0xF8;
  std::uint8_t* p = sector + 14;
  p[2] = 1;
  p[3] = 0xE0;
  const std::size_t timeBytes = flags == 3 ? 10 : flags == 2 ? 5 : 0;
  const std::size_t space = kSector - 14 - 9 - timeBytes;
  std::size_t stuffing = 0;
  std::size_t padding = 0;
  if (bytes < space && space - bytes < 7) {
    stuffing = space - bytes;
  } else if (bytes < space) {
    padding = space - bytes;
  }
  const std::size_t headerData = timeBytes + stuffing;
  const std::size_t pesLength = 3 + headerData + bytes;
  p[4] = static_cast<std::uint8_t>(pesLength >> 8);
  p[5] = static_cast<std::uint8_t>(pesLength);
  p[6] = 0x81;
  p[7] = static_cast<std::uint8_t>(flags << 6);
  p[8] = static_cast<std::uint8_t>(headerData);
  std::uint8_t* field = p + 9;
  if (flags >= 2) {
    PsWriteTimeStamp(field, pts);
    field[0] |= flags == 3 ? 0x30 : 0x20;
    field += 5;
  }
  if (flags == 3) {
    PsWriteTimeStamp(field, dts);
    field[0] |= 0x10;
    field += 5;
  }
  std::memset(field, 0xFF, stuffing);
  field += stuffing;
  std::memcpy(field, payload, bytes);
  field += bytes;
  if (padding > 0) {
    const std::size_t length = padding - 6;
    field[2] = 1;
    field[3] = 0xBE;
    field[4] = static_cast<std::uint8_t>(length >> 8);
    field[5] = static_cast<std::uint8_t>(length);
    std::memset(field + 6, 0xFF, length);
  }
}

}  // namespace

bool CVobuTranscoder::IsNavPack(const std::uint8_t* pack) {
  static const std::uint8_t pci[6] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4};
  return pack[0] == 0 && pack[1] == 0 && pack[2] == 1 && pack[3] == 0xBA && std::memcmp(pack + 38, pci, sizeof pci) == 0;
}

void CVobuTranscoder::SetSizes(std::uint64_t source, std::uint64_t target) {
  active_ = source > 0 && target > 0 && target < source;
  ratio_ = active_ ? static_cast<double>(target) / static_cast<double>(source) : 1.0;
}

void CVobuTranscoder::Reset() {
  previousVideo_.clear();
  for (SLane& lane : lanes_) lane.encoder.reset();
  vobusSinceReset_ = 0;
  stats_ = Stats{};
}

void CVobuTranscoder::DropStream(std::uint8_t streamId, std::uint8_t substreamId) {
  dropped_.insert({streamId, substreamId});
}

bool CVobuTranscoder::Dropped(std::uint8_t streamId, std::uint8_t substreamId) const {
  if (streamId == 0xBD) return dropped_.count({streamId, substreamId}) != 0;
  return std::any_of(dropped_.begin(), dropped_.end(), [&](const auto& entry) { return entry.first == streamId; });
}

CVobuTranscoder::CVobuTranscoder() = default;
CVobuTranscoder::~CVobuTranscoder() = default;

std::vector<std::uint8_t> CVobuTranscoder::EncodeFrames(SLane& lane, std::size_t count,
                                                       const std::function<const SVobuFrame*(std::size_t)>& frameAt,
                                                       const SSequenceKey& key, double bitRate) {
  std::vector<std::uint8_t> stream;
  try {
    const SSequenceKey& had = lane.encoderKey;
    const bool sameSequence = lane.encoder != nullptr && key.width == had.width && key.height == had.height &&
                              key.aspect == had.aspect && key.frameRateCode == had.frameRateCode &&
                              key.topFieldFirst == had.topFieldFirst && key.progressive == had.progressive;
    if (!sameSequence) {
      lane.encoder.reset();
      SVideoEncoderSettings settings;
      settings.horizontalSize = key.width;
      settings.verticalSize = key.height;
      settings.aspectRatioInformation = key.aspect;
      settings.frameRateCode = key.frameRateCode;
      settings.frameRate = FrameRate(key.frameRateCode);
      settings.bitRate = bitRate;
      settings.maxBitRate = kMaxVideoRate;
      // The DVD's decoder buffer (224 KB): the rate control carries its
      // fullness from VOBU to VOBU.
      settings.vbvBufferSize = 112;
      settings.gopSize = std::max(static_cast<int>(count), settings.referenceDistance);
      settings.topFieldFirst = key.topFieldFirst;
      settings.progressiveSequence = key.progressive;
      settings.suppressSequenceEnd = 1;
      // The linear quantiser scale: at a shrink's rates the quantisers stay
      // within its steps, and under it the rate control's reaction to the
      // bits of each macroblock is about half as strong, so the quantiser
      // swings less within a picture (on the bench's title +0.25 dB mean
      // PSNR-Y and +2.3 dB on the lowest picture at the same size).
      settings.qScaleType = {0, 0, 0};
      settings.coefficientWeighting = 0;
      // One coding thread: a VOBU's pictures are small work items, and the
      // encoder's row threads hand off several times a picture and wait
      // macroblock by macroblock, which here doubled the CPU time without
      // shortening the copy (the decoder already runs on its own thread
      // beside the encoder). The stream is the same with any thread count.
      settings.threads = 1;
      // Two B pictures between references: with the levels chosen by rate
      // and distortion, on the bench's title 0.15 dB more at the same size
      // than one.
      settings.referenceDistance = 3;
      // The decoded pictures carry the source's coding noise in its frame
      // blocks: field vectors and field DCT only where they are a fifth
      // better than frame ones (on the bench's title 0.7 dB more at the
      // same size; coding from a raw source keeps the plain choice).
      settings.fieldMarginPercent = 20;
      // B pictures nearly as fine as the references: a re-coded picture's
      // references gain little from bits taken from the B pictures, and a
      // flat quality costs the fewest bits for the fidelity (+0.1 dB).
      settings.bQuantiserRatio = 1.1;
      // Levels chosen by rate and distortion (least error + lambda x bits,
      // lambda a fifth of the squared quantiser): a level, or a last
      // coefficient, is coded only where the error it saves is worth its
      // bits (on the bench's title +0.45 dB at the same size; lambda at a
      // tenth of the squared quantiser gave +0.3, at 0.3 and 0.45 less
      // than at a fifth).
      settings.rdLevelLambda = 0.2;
      // Predicted macroblocks only: on the bench's title the intra blocks'
      // choice gave 0.01 dB for a third of the choice's CPU time.
      settings.rdLevelIntra = 0;
      // The intra coefficient table made for intra blocks (B.15): +0.07 dB.
      settings.intraVlcFormat = {1, 1, 1};
      // A lane's new encoder starts from the source VOBU's complexities
      // (bits x quantiser of its pictures, by type) at the quantiser they
      // give for each picture's target instead of the rate's guesses, which
      // spent the first VOBU of each lane on its I picture and coded its
      // first B pictures at twice the quantiser they needed.
      const std::array<int, 3>& source = key.sourceComplexity;
      if (source[0] > 0 && (source[1] > 0 || source[2] > 0)) {
        settings.initialXI = source[0];
        // A source without B pictures (or without P pictures) gives the
        // other type at the rate control's own ratio of the two (42 to 60).
        settings.initialXP = source[1] > 0 ? source[1] : source[2] * 60 / 42;
        settings.initialXB = source[2] > 0 ? source[2] : source[1] * 42 / 60;
        // No starting fullness: the planned quantiser alone.
        settings.initialD0I = settings.initialD0P = settings.initialD0B = 1;
      }
      // Each picture starts three quarters of the way from its type's last
      // quantiser to the one its type's complexity gives for its target
      // (the VOBU's targets are met along it, not by squeezing its last
      // pictures; 0.5 and 1 gave 0.05-0.1 dB less on the lowest picture),
      // and an I picture is never planned as cheaper than a P picture: the
      // lane's first VOBU, an easy one coded at a fine quantiser, had left
      // the I picture eight VOBUs on with half the bits it needed. Together
      // with the source's complexities: +0.2 dB mean, +0.6 dB on the
      // lowest picture.
      settings.plannedLevelWeight = 0.75;
      settings.orderedComplexities = 1;
      auto encoder = std::make_unique<CMpegEncoderCore>();
      encoder->SetupVideo(settings);
      lane.encoder = std::move(encoder);
      lane.encoderKey = key;
    }
    CMpegEncoderCore& core = *lane.encoder;
    const auto drain = [&] { core.TakeVideoStream(&stream); };
    // A source coded with frame prediction and frame DCT only is coded the
    // same way: its pictures' coding noise lies in frame blocks, where
    // field choices would only requantise it in another shape (on the
    // bench's title +0.1 dB at the same size, and a sixth less CPU). A
    // source that used field prediction or field DCT keeps the choice.
    const int frameOnly = key.frameCoded;
    core.SetFramePredFrameDct({frameOnly, frameOnly, frameOnly});
    // Each VOBU is a sequence of its own (a closed GOP after a sequence
    // header), the rate control going on from the VOBU before.
    core.BeginClosedSequence(static_cast<int>(count), bitRate);
    for (std::size_t i = 0; i < count; ++i) {
      const SVobuFrame* frame = frameAt(i);
      if (frame == nullptr) throw std::runtime_error("frame not decoded");
      if (core.SubmitFrame(frame->y.data(), frame->cb.data(), frame->cr.data(), key.width, key.width / 2) != 1) {
        throw std::runtime_error("frame not coded");
      }
      drain();
    }
    core.EndVideoSequence();
    drain();
  } catch (const std::exception&) {
    // The encoder's state is unknown: the lane's next VOBU starts afresh.
    lane.encoder.reset();
    return {};
  }
  return stream;
}

std::vector<std::uint8_t> CVobuTranscoder::DecodeAndEncode(SLane& lane, const std::vector<std::uint8_t>& previous,
                                                          const std::vector<std::uint8_t>& video, SSequenceKey sequence,
                                                          std::size_t wanted, double bitRate) {
  std::vector<SVobuFrame>& frames = lane.frames;
  // The decoder runs on a thread of its own, a few pictures ahead of the
  // encoder, through a ring of kFrameRing frames: the encoder copies each
  // picture into its own queue, after which its frame takes a later
  // picture. The ring's frames stay in the processor's caches and are
  // faulted in once per lane, where a frame per picture of the VOBU took
  // megabytes a lane. A stream whose pictures do not come out in display
  // order is decoded whole first and put in order.
  if (frames.size() < kFrameRing) frames.resize(kFrameRing);
  struct SHandOver {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t ready = 0;     // pictures decoded
    std::size_t consumed = 0;  // pictures the encoder is done with
    bool ended = false, failed = false, stopped = false;
    SSequenceKey form;
  } handOver;
  std::atomic<bool> stop{false};
  bool outOfOrder = false;
  std::thread decoding([&] {
    SSequenceKey form = sequence;
    const bool ok = DecodeVobuVideo(
        previous, video, form, wanted, true,
        [&](std::size_t n) -> SVobuFrame* {
          std::unique_lock<std::mutex> lock(handOver.mutex);
          handOver.changed.wait(lock, [&] { return n < handOver.consumed + kFrameRing || handOver.stopped; });
          return handOver.stopped ? nullptr : &frames[n % kFrameRing];
        },
        [&](std::size_t n) {
          std::lock_guard<std::mutex> lock(handOver.mutex);
          if (n == 1) handOver.form = form;
          handOver.ready = n;
          handOver.changed.notify_all();
        },
        stop);
    std::lock_guard<std::mutex> lock(handOver.mutex);
    handOver.ended = true;
    handOver.failed = !ok;
    handOver.changed.notify_all();
  });
  // Picture i is asked for once the encoder is done with every picture
  // before it (EncodeFrames takes them in order, each copied before the next
  // is asked for).
  const auto frameAt = [&](std::size_t i) -> const SVobuFrame* {
    std::unique_lock<std::mutex> lock(handOver.mutex);
    if (i > handOver.consumed) {
      handOver.consumed = i;
      handOver.changed.notify_all();
    }
    handOver.changed.wait(lock, [&] { return handOver.ready > i || handOver.ended; });
    if (handOver.ready > i && !handOver.failed) return &frames[i % kFrameRing];
    return nullptr;
  };
  std::vector<std::uint8_t> coded;
  if (frameAt(0) != nullptr) {
    SSequenceKey form;
    {
      std::lock_guard<std::mutex> lock(handOver.mutex);
      form = handOver.form;
    }
    coded = EncodeFrames(lane, wanted, frameAt, form, bitRate);
  }
  {
    std::lock_guard<std::mutex> lock(handOver.mutex);
    handOver.stopped = true;
    handOver.changed.notify_all();
  }
  stop.store(true);
  decoding.join();
  if (handOver.failed || coded.empty()) {
    // A sequence left half coded leaves the rate control's state unknown.
    if (handOver.ready > 0) lane.encoder.reset();
    if (!handOver.failed) return {};
    outOfOrder = true;
  }
  if (!outOfOrder) return coded;
  // Again, decoded whole and sorted into display order before coding.
  if (frames.size() < wanted) frames.resize(wanted);
  const std::atomic<bool> never{false};
  if (!DecodeVobuVideo(
          previous, video, sequence, wanted, false, [&](std::size_t n) { return &frames[n]; }, [](std::size_t) {},
          never)) {
    return {};
  }
  std::stable_sort(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(wanted),
                   [](const SVobuFrame& a, const SVobuFrame& b) {
                     return a.gop != b.gop ? a.gop < b.gop : a.temporalReference < b.temporalReference;
                   });
  return EncodeFrames(
      lane, wanted, [&](std::size_t i) { return &frames[i]; }, sequence, bitRate);
}

struct CVobuTranscoder::SVobuParts {
  std::size_t count = 0;
  std::vector<SPack> packs;
  std::vector<std::uint8_t> video;
  std::vector<SPesTime> times;
  std::vector<std::size_t> videoPacks;
};

bool CVobuTranscoder::Transcode(std::uint8_t* buffer, std::size_t* bytes) {
  if (buffer == nullptr || bytes == nullptr || *bytes < kSector || *bytes % kSector != 0 || !IsNavPack(buffer)) {
    return false;
  }
  const std::size_t packs = *bytes / kSector;
  for (std::size_t i = 0; i < packs; ++i) {
    const std::uint8_t* p = buffer + i * kSector;
    if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA || (p[4] & 0xC0) != 0x40) return false;
  }
  std::vector<SVobuParts> vobus;
  for (std::size_t first = 0; first < packs;) {
    std::size_t end = first + 1;
    while (end < packs && !IsNavPack(buffer + end * kSector)) ++end;
    vobus.push_back(SortPacks(buffer + first * kSector, end - first));
    first = end;
  }
  // Each VOBU's video is decoded after the video of the VOBU before it,
  // without the sequence end between them.
  const auto withoutSequenceEnd = [](std::vector<std::uint8_t> video) {
    static const std::uint8_t kSequenceEnd[4] = {0, 0, 1, 0xB7};
    if (video.size() >= 4 && std::memcmp(video.data() + video.size() - 4, kSequenceEnd, 4) == 0) video.resize(video.size() - 4);
    return video;
  };
  std::vector<std::vector<std::uint8_t>> previous(vobus.size());
  previous[0] = std::move(previousVideo_);
  for (std::size_t k = 1; k < vobus.size(); ++k) previous[k] = withoutSequenceEnd(vobus[k - 1].video);
  previousVideo_ = withoutSequenceEnd(vobus.back().video);

  // Each lane codes its VOBUs in order; lanes run side by side.
  std::vector<std::vector<std::uint8_t>> results(vobus.size());
  std::vector<Outcome> outcomes(vobus.size(), Outcome::kNoVideo);
  std::array<std::exception_ptr, kLanes> failures{};
  const auto runLane = [&](std::size_t lane) {
    try {
      for (std::size_t k = 0; k < vobus.size(); ++k) {
        if ((vobusSinceReset_ + k) % kLanes != lane) continue;
        results[k] = TranscodeVobu(lanes_[lane], vobus[k], previous[k], &outcomes[k]);
      }
    } catch (...) {
      failures[lane] = std::current_exception();
    }
  };
  const std::size_t busy = std::min(vobus.size(), kLanes);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < busy; ++i) threads.emplace_back(runLane, (vobusSinceReset_ + i) % kLanes);
  runLane(vobusSinceReset_ % kLanes);
  for (std::thread& thread : threads) thread.join();
  vobusSinceReset_ += vobus.size();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }

  std::size_t total = 0;
  for (std::size_t k = 0; k < vobus.size(); ++k) {
    ++stats_.vobus;
    if (outcomes[k] == Outcome::kKept) ++stats_.keptAsCame;
    if (outcomes[k] == Outcome::kReencoded) ++stats_.reencoded;
    total += results[k].size();
  }
  if (total > *bytes) return false;
  // The results are copies of their own: each goes straight into its place
  // in the buffer (no joined copy, megabytes of fresh pages a call).
  std::uint8_t* at = buffer;
  for (const std::vector<std::uint8_t>& result : results) {
    if (result.empty()) continue;
    std::memcpy(at, result.data(), result.size());
    at += result.size();
  }
  *bytes = total;
  return true;
}

CVobuTranscoder::SVobuParts CVobuTranscoder::SortPacks(const std::uint8_t* vobu, std::size_t count) const {
  SVobuParts parts;
  parts.count = count;
  std::vector<SPack>& packs = parts.packs;
  std::vector<std::uint8_t>& video = parts.video;
  std::vector<SPesTime>& times = parts.times;
  std::vector<std::size_t>& videoPacks = parts.videoPacks;
  packs.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = vobu + i * kSector;
    packs[i].data = p;
    if (i == 0) {
      packs[i].kind = PackKind::kNav;
      continue;
    }
    std::size_t at = 14 + (p[13] & 7);
    if (at + 6 <= kSector && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1 && p[at + 3] == 0xBB) {
      at += 6 + ((std::size_t{p[at + 4]} << 8) | p[at + 5]);
    }
    if (at + 9 > kSector || p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1) continue;  // copied as it is
    const std::uint8_t id = p[at + 3];
    const std::size_t end = at + 6 + ((std::size_t{p[at + 4]} << 8) | p[at + 5]);
    if (end > kSector) continue;
    if (id == 0xBE) {
      packs[i].kind = PackKind::kPadding;
      continue;
    }
    if (id == 0xBF) continue;
    const std::size_t payload = at + 9 + p[at + 8];
    if (payload > end) continue;
    if (id == 0xE0) {
      packs[i].kind = PackKind::kVideo;
      videoPacks.push_back(i);
      if ((p[at + 7] & 0x80) && at + 14 <= payload) {
        SPesTime time;
        time.esOffset = video.size();
        time.esEnd = video.size() + (end - payload);
        PsReadTimeStamp(p + at + 9, &time.pts);
        times.push_back(time);
      }
      video.insert(video.end(), p + payload, p + end);
    } else if ((id == 0xBD && payload < end && Dropped(id, p[payload])) || (id >= 0xC0 && id <= 0xDF && Dropped(id, 0))) {
      packs[i].kind = PackKind::kDropped;
    }
  }
  return parts;
}

std::vector<std::uint8_t> CVobuTranscoder::TranscodeVobu(SLane& lane, const SVobuParts& parts,
                                                         const std::vector<std::uint8_t>& previousVideo,
                                                         Outcome* outcome) const {
  const std::size_t count = parts.count;
  const std::vector<SPack>& packs = parts.packs;
  const std::vector<std::uint8_t>& video = parts.video;
  const std::vector<SPesTime>& times = parts.times;
  const std::vector<std::size_t>& videoPacks = parts.videoPacks;
  *outcome = videoPacks.empty() ? Outcome::kNoVideo : Outcome::kKept;

  // The VOBU with only the dropped packs left out, its NAV pack's addresses
  // moved down past them: what is written when the video stays as it is.
  const auto keepVideo = [&]() {
    std::vector<std::uint8_t> result;
    std::vector<std::size_t> newIndex(count, 0);
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i) {
      newIndex[i] = written > 0 ? written - 1 : 0;
      if (packs[i].kind == PackKind::kDropped) continue;
      result.insert(result.end(), packs[i].data, packs[i].data + kSector);
      newIndex[i] = written++;
    }
    if (written != count) {
      Put32(result.data() + kVobuEnd, static_cast<std::uint32_t>(written - 1));
      for (std::size_t field : kReferenceEnds) {
        const std::uint32_t old = Get32(packs[0].data + field);
        if (old != 0 && old < count) Put32(result.data() + field, static_cast<std::uint32_t>(newIndex[old]));
      }
    }
    return result;
  };

  // The VOBU before is decoded ahead only for leading pictures that need it.
  static const std::vector<std::uint8_t> kNothing;
  const std::vector<std::uint8_t>* previous = &previousVideo;
  SSequence sequence;
  if (!active_ || videoPacks.empty() || times.empty() || !ReadSequenceHeader(video, &sequence)) {
    return keepVideo();
  }
  const std::vector<SPicture> pictures = ListPictures(video, 0);
  sequence.frameCoded = FrameCodedOnly(video, pictures) ? 1 : 0;
  sequence.sourceComplexity = SourceComplexity(video, pictures);
  // A first GOP that is closed needs nothing of the VOBU before it.
  bool closedFirstGop = false;
  for (std::size_t i = 0; i + 8 <= video.size(); ++i) {
    if (video[i] == 0 && video[i + 1] == 0 && video[i + 2] == 1 && video[i + 3] == 0xB8) {
      closedFirstGop = (video[i + 7] & 0x40) != 0;
      break;
    }
  }
  // Nor does one that opens with its I picture first in display order (no
  // leading B pictures).
  const bool noLeadingPictures = !pictures.empty() && pictures[0].type == 1 && pictures[0].temporalReference == 0;
  if (closedFirstGop || noLeadingPictures) previous = &kNothing;
  if (pictures.empty()) {
    return keepVideo();
  }
  // Display order: by GOP, then temporal_reference.
  std::vector<std::size_t> displayOrder(pictures.size());
  for (std::size_t i = 0; i < displayOrder.size(); ++i) displayOrder[i] = i;
  std::stable_sort(displayOrder.begin(), displayOrder.end(), [&](std::size_t a, std::size_t b) {
    return pictures[a].gop != pictures[b].gop ? pictures[a].gop < pictures[b].gop
                                              : pictures[a].temporalReference < pictures[b].temporalReference;
  });

  // The display time of the VOBU's first picture, from the first time
  // stamp whose picture is known.
  const int period = FramePeriod(sequence.frameRateCode);
  bool anchored = false;
  std::uint64_t anchor = 0;
  for (const SPesTime& time : times) {
    auto it = std::find_if(pictures.begin(), pictures.end(),
                           [&](const SPicture& p) { return p.offset >= time.esOffset && p.offset < time.esEnd; });
    if (it == pictures.end()) continue;
    const std::size_t index = static_cast<std::size_t>(it - pictures.begin());
    const auto display = std::find(displayOrder.begin(), displayOrder.end(), index);
    anchor = (time.pts - static_cast<std::uint64_t>(display - displayOrder.begin()) * period) & kTimeMask;
    anchored = true;
    break;
  }
  if (!anchored) {
    return keepVideo();
  }

  const double seconds = static_cast<double>(pictures.size()) * period / 90000.0;
  // The VOBU as a whole is to come out at target / source of its size; the
  // packs copied as they are (NAV, audio, subpictures) keep theirs, so the
  // video takes what is left, in the payload of its packs (at least a fifth
  // of what it had: a VOBU that is mostly sound shrinks less). That share
  // over the VOBU's time is the rate asked of the encoder, whose rate
  // control carries what a VOBU missed by into the next.
  const std::size_t copiedPacks = static_cast<std::size_t>(std::count_if(
      packs.begin(), packs.end(), [](const SPack& p) { return p.kind == PackKind::kNav || p.kind == PackKind::kOther; }));
  const double videoPacketBytes = kSector - 14 - 9 - 10;
  const double share = std::max(static_cast<double>(video.size()) * 0.2,
                                (ratio_ * static_cast<double>(count) - static_cast<double>(copiedPacks)) * videoPacketBytes);
  const double bitRate = std::clamp(share * 8 / seconds, 100000.0, kMaxVideoRate);
  const std::vector<std::uint8_t> coded = DecodeAndEncode(lane, *previous, video, sequence, pictures.size(), bitRate);
  const std::vector<SPicture> codedPictures = ListPictures(coded, 0);
  if (coded.empty() || codedPictures.size() != pictures.size()) {
    return keepVideo();
  }
  // Display indexes of the coded pictures (coding order).
  std::vector<int> displayIndex(codedPictures.size());
  {
    std::vector<std::size_t> order(codedPictures.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const SPicture& pa = codedPictures[a];
      const SPicture& pb = codedPictures[b];
      return pa.gop != pb.gop ? pa.gop < pb.gop : pa.temporalReference < pb.temporalReference;
    });
    for (std::size_t d = 0; d < order.size(); ++d) displayIndex[order[d]] = static_cast<int>(d);
  }

  // Cut the coded stream into video packs.
  struct SNewPack {
    std::size_t from = 0, to = 0;
    int picture = -1;  // the picture whose time stamps the packet carries
  };
  std::vector<SNewPack> newPacks;
  {
    std::size_t at = 0;
    std::size_t nextPicture = 0;
    while (at < coded.size()) {
      // The header with PTS and DTS takes 9 + 10 bytes, the pack header 14.
      const std::size_t room = kSector - 14 - 9 - 10;
      SNewPack pack;
      pack.from = at;
      pack.to = std::min(coded.size(), at + room);
      while (nextPicture < codedPictures.size() && codedPictures[nextPicture].offset < at) ++nextPicture;
      if (nextPicture < codedPictures.size() && codedPictures[nextPicture].offset < pack.to) {
        pack.picture = static_cast<int>(nextPicture);
      }
      newPacks.push_back(pack);
      at = pack.to;
    }
  }
  if (newPacks.size() >= videoPacks.size() || copiedPacks + newPacks.size() >= count) {
    return keepVideo();
  }

  std::vector<std::uint8_t> result;
  result.reserve((copiedPacks + newPacks.size()) * kSector);
  std::vector<std::size_t> packSector(newPacks.size(), 0);
  std::size_t next = 0;
  std::size_t videoOrdinal = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const SPack& pack = packs[i];
    if (pack.kind == PackKind::kNav || pack.kind == PackKind::kOther) {
      result.insert(result.end(), pack.data, pack.data + kSector);
      continue;
    }
    if (pack.kind != PackKind::kVideo) continue;
    // New video pack j goes where original video pack j * old / new was,
    // with that pack's SCR: the new packs spread over the old ones' times.
    const std::size_t ordinal = videoOrdinal++;
    if (next >= newPacks.size() || next * videoPacks.size() / newPacks.size() != ordinal) continue;
    const SNewPack& piece = newPacks[next];
    packSector[next] = result.size() / kSector;
    ++next;
    int flags = 0;
    std::uint64_t pts = 0, dts = 0;
    if (piece.picture >= 0) {
      const int index = piece.picture;
      pts = (anchor + static_cast<std::uint64_t>(displayIndex[static_cast<std::size_t>(index)]) * period) & kTimeMask;
      dts = (anchor + static_cast<std::uint64_t>(index) * period - period) & kTimeMask;
      flags = pts == dts ? 2 : 3;
    }
    std::uint8_t sector[kSector];
    WriteVideoPack(sector, pack.data, coded.data() + piece.from, piece.to - piece.from, flags, pts, dts);
    result.insert(result.end(), sector, sector + kSector);
  }
  if (next != newPacks.size()) {
    return keepVideo();
  }

  // The NAV pack's VOBU end and the ends of the first reference pictures.
  std::uint8_t* nav = result.data();
  Put32(nav + kVobuEnd, static_cast<std::uint32_t>(result.size() / kSector - 1));
  std::size_t field = 0;
  for (std::size_t i = 0; i < codedPictures.size() && field < 3; ++i) {
    if (codedPictures[i].type != 1 && codedPictures[i].type != 2) continue;
    const std::size_t endByte = i + 1 < codedPictures.size() ? codedPictures[i + 1].offset - 1 : coded.size() - 1;
    std::size_t pack = 0;
    while (pack + 1 < newPacks.size() && newPacks[pack].to <= endByte) ++pack;
    Put32(nav + kReferenceEnds[field++], static_cast<std::uint32_t>(packSector[pack]));
  }
  *outcome = Outcome::kReencoded;
  return result;
}
