#include "mpeg/encoder/gop_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "mpeg/encoder/mpeg_encoder_core.h"

struct CGopLaneEncoder::SGop {
  std::vector<std::vector<std::uint8_t>> frames;  // Y, Cb, Cr one after the other
  std::vector<std::vector<std::uint8_t>> pictures;
  // The decoder buffer's planned levels (bits) before the GOP's first
  // picture and after its last, and its bytes (headers included): the
  // frames' arrival plus the levels' difference.
  double startLevel = 0;
  double endLevel = 0;
  std::int64_t budgetBytes = 0;
  // The rate the lane codes the GOP at: the stream's, or at a variable
  // rate the GOP's budget over its duration.
  double rate = 0;
  // By frame, how far the frame before does not predict it: the lane's
  // rate control shares the budget among the pictures by it.
  std::vector<double> unpredicted;
  // The first look's detail of the first frame and its count of frames
  // not predicted, once looked at.
  bool looked = false;
  double detail = 1;
  double moving = 0;
  std::size_t taken = 0;
  bool done = false;
  bool failed = false;
};

struct CGopLaneEncoder::SLane {
  std::unique_ptr<CMpegEncoderCore> encoder;
  std::shared_ptr<SGop> next;  // dispatched, not begun
  bool busy = false;            // coding a GOP
  std::thread thread;
};

namespace {

// The coded pictures of an elementary stream: each from its picture start
// code up to the next picture, sequence header, GOP header or sequence end.
std::vector<std::vector<std::uint8_t>> SplitPictures(const std::vector<std::uint8_t>& stream) {
  std::vector<std::vector<std::uint8_t>> pictures;
  std::size_t begin = std::string::npos;
  const auto close = [&](std::size_t end) {
    if (begin != std::string::npos) pictures.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(begin),
                                                          stream.begin() + static_cast<std::ptrdiff_t>(end));
    begin = std::string::npos;
  };
  for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
    if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
    const std::uint8_t code = stream[i + 3];
    if (code == 0x00 || code == 0xB3 || code == 0xB8 || code == 0xB7) {
      close(i);
      if (code == 0x00) begin = i;
    }
    i += 3;
  }
  close(stream.size());
  return pictures;
}

// A first look at what a GOP costs to code: the mean step between
// neighbours on a grid of every fourth sample and line of its first
// frame's luma (the detail an intra picture codes), and how much of each
// later frame the one before does not predict, on the luma at a quarter
// of its width and height (4 x 4 means), each 4 x 4 block of that (16 x 16
// samples) matched anywhere within 12 samples. Each later frame counts up
// to one as far as it is not predicted: a still photo costs its intra
// picture and little more, a pan or a zoom little more than its edges and
// its blur, a dissolve its whole difference in every picture. (A plain
// frame difference weighs a textured pan above a dissolve, which costs
// more: on the movie bench's storyboard it left dissolves without the bits
// the pans had taken.)
struct SFirstLook {
  double detail = 1;
  double moving = 0;
  // By frame: its mean difference from its best match in the frame before
  // over kUnpredicted (the first frame 0); the GOP's weight counts each
  // up to one.
  std::vector<double> unpredicted;
};

// The mean absolute difference at which a frame counts as not predicted.
constexpr double kUnpredicted = 4.0;

// Whether a GOP opens inside a transition: its first kHeadFrames later
// frames each not predicted by the one before, up to kBusyHead on the mean
// (each counted up to one). A pan's frames, a third to two thirds not
// predicted, do not count; a transition's frames, more than one, do.
constexpr std::size_t kHeadFrames = 3;
constexpr double kBusyHead = 0.9;

bool OpensBusy(const std::vector<double>& unpredicted) {
  const std::size_t n = std::min(kHeadFrames + 1, unpredicted.size());
  if (n < 2) return false;
  double head = 0;
  for (std::size_t i = 1; i < n; ++i) head += std::min(1.0, unpredicted[i]);
  return head / static_cast<double>(n - 1) >= kBusyHead;
}

// 16 times the 4 x 4 means of the luma.
std::vector<int> QuarterLuma(const std::uint8_t* luma, int width, int height) {
  const int w = width / 4, h = height / 4;
  std::vector<int> quarter(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int j = 0; j < 4; ++j) {
        const std::uint8_t* row = luma + static_cast<std::ptrdiff_t>(4 * y + j) * width + 4 * x;
        sum += row[0] + row[1] + row[2] + row[3];
      }
      quarter[static_cast<std::size_t>(y * w + x)] = sum;
    }
  }
  return quarter;
}

// The mean absolute difference (in samples) of `frame` from its best match
// in `before`, block by block (quarter lumas of w x h), over the blocks of
// one colour of a checkerboard: the look runs before a GOP goes to its
// lane, on the thread that feeds the lanes, and every block doubled its
// time for next to no change in the weights.
double UnpredictedPart(const std::vector<int>& before, const std::vector<int>& frame, int w, int h) {
  constexpr int kBlock = 4, kRange = 3;
  std::int64_t total = 0, samples = 0;
  for (int by = 0; by + kBlock <= h; by += kBlock) {
    for (int bx = (by / kBlock % 2) * kBlock; bx + kBlock <= w; bx += 2 * kBlock) {
      int best = 1 << 30;
      for (int dy = -kRange; dy <= kRange; ++dy) {
        if (by + dy < 0 || by + dy + kBlock > h) continue;
        for (int dx = -kRange; dx <= kRange; ++dx) {
          if (bx + dx < 0 || bx + dx + kBlock > w) continue;
          int sad = 0;
          for (int j = 0; j < kBlock && sad < best; ++j) {
            const int* a = &frame[static_cast<std::size_t>((by + j) * w + bx)];
            const int* b = &before[static_cast<std::size_t>((by + dy + j) * w + bx + dx)];
            for (int i = 0; i < kBlock; ++i) sad += std::abs(a[i] - b[i]);
          }
          best = std::min(best, sad);
        }
      }
      total += best;
      samples += kBlock * kBlock;
    }
  }
  return samples == 0 ? 0 : static_cast<double>(total) / 16 / static_cast<double>(samples);
}

SFirstLook LookAtGop(const std::vector<std::vector<std::uint8_t>>& frames, int width, int height) {
  SFirstLook look;
  look.unpredicted.assign(frames.size(), 0.0);
  if (frames.empty() || width < 32 || height < 32) return look;
  const std::uint8_t* first = frames.front().data();
  double detail = 0;
  std::int64_t samples = 0;
  for (int y = 0; y + 1 < height; y += 4) {
    const std::uint8_t* row = first + static_cast<std::ptrdiff_t>(y) * width;
    for (int x = 0; x + 1 < width; x += 4) {
      detail += std::abs(row[x] - row[x + 1]) + std::abs(row[x] - row[x + width]);
      ++samples;
    }
  }
  look.detail = detail / static_cast<double>(std::max<std::int64_t>(1, samples)) + 1;
  std::vector<int> before = QuarterLuma(first, width, height);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    std::vector<int> frame = QuarterLuma(frames[i].data(), width, height);
    look.unpredicted[i] = UnpredictedPart(before, frame, width / 4, height / 4) / kUnpredicted;
    look.moving += std::min(1.0, look.unpredicted[i]);
    before = std::move(frame);
  }
  return look;
}

}  // namespace

CGopLaneEncoder::CGopLaneEncoder(const SVideoEncoderSettings& settings, int lanes) : settings_(settings) {
  if (lanes < 1 || lanes > 64) throw std::invalid_argument("lanes");
  // One coded picture is one frame: field pictures would come in pairs.
  if (settings.fieldPictures != 0) throw std::invalid_argument("fieldPictures");
  settings_.threads = 1;
  settings_.suppressSequenceEnd = 1;
  frameBytes_ = static_cast<std::size_t>(settings.horizontalSize) * settings.verticalSize * 3 / 2;
  for (int i = 0; i < lanes; ++i) {
    auto lane = std::make_unique<SLane>();
    lane->encoder = std::make_unique<CMpegEncoderCore>();
    lane->encoder->SetupVideo(settings_);
    lanes_.push_back(std::move(lane));
  }
  for (auto& lane : lanes_) {
    SLane* raw = lane.get();
    raw->thread = std::thread([this, raw] { LaneThread(*raw); });
  }
}

CGopLaneEncoder::~CGopLaneEncoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // A lane ends the GOP it is coding (a fraction of a second) and stops.
  for (auto& lane : lanes_) {
    if (lane->thread.joinable()) lane->thread.join();
  }
}

void CGopLaneEncoder::Submit(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int lumaStep,
                             int chromaStep) {
  // A whole GOP waits until the GOP after it is whole too and a frame
  // comes after that: then it is known not to be the last, and its plan
  // looks at the GOP after it.
  if (filling_ && static_cast<int>(filling_->frames.size()) >= settings_.gopSize) {
    if (waiting_) Dispatch(std::move(waiting_), filling_.get(), false);
    waiting_ = std::move(filling_);
  }
  if (!filling_) filling_ = std::make_unique<SGop>();
  // A frame's buffer comes from those of GOPs already coded: fresh
  // megabytes for every frame would be zeroed and faulted in anew.
  std::vector<std::uint8_t> frame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spareFrames_.empty()) {
      frame = std::move(spareFrames_.back());
      spareFrames_.pop_back();
    }
  }
  frame.resize(frameBytes_);
  const int width = settings_.horizontalSize;
  const int height = settings_.verticalSize;
  std::uint8_t* at = frame.data();
  for (int row = 0; row < height; ++row, at += width) std::memcpy(at, y + static_cast<std::ptrdiff_t>(row) * lumaStep, width);
  for (const std::uint8_t* plane : {cb, cr}) {
    for (int row = 0; row < height / 2; ++row, at += width / 2) {
      std::memcpy(at, plane + static_cast<std::ptrdiff_t>(row) * chromaStep, width / 2);
    }
  }
  filling_->frames.push_back(std::move(frame));
  ++framesSubmitted_;
}

void CGopLaneEncoder::End() {
  const bool more = filling_ && !filling_->frames.empty();
  if (waiting_) Dispatch(std::move(waiting_), more ? filling_.get() : nullptr, !more);
  if (more) Dispatch(std::move(filling_), nullptr, true);
}

void CGopLaneEncoder::Look(SGop& gop) const {
  if (gop.looked) return;
  SFirstLook look = LookAtGop(gop.frames, settings_.horizontalSize, settings_.verticalSize);
  gop.detail = look.detail;
  gop.moving = look.moving;
  gop.unpredicted = std::move(look.unpredicted);
  gop.looked = true;
}

void CGopLaneEncoder::PlanVariableRate(SGop& gop, double detail, bool last) {
  // At a variable rate the decoder's buffer fills at the peak rate while
  // below its top, so a GOP may draw up to the peak for its whole length
  // while the GOPs around it pay back. The budget follows what the first
  // look says the GOP costs: its intra picture (kIntraFrames frames' worth
  // of the average rate, by its detail against the stream's so far) and
  // each later frame kChangedFrames times its part not predicted, to the
  // power kChangeExponent (a transition's frame, nothing of it predicted,
  // costs nearly an intra picture; a pan's, a third of it not predicted,
  // an eighth of that; a still one nothing). It is scaled down by what the
  // GOPs before spent ahead of the average (up by what they saved), by
  // e to the power of that over kPayBackSeconds of the average rate, and
  // bounded by the peak and by how far ahead of the average the stream
  // may run. (On the movie bench's storyboard, with a quarter of an intra
  // picture a frame as the constant rate's plan weighs them, 20 pictures
  // under 40 dB; so, 12.) Each GOP is coded as a constant-rate GOP at its
  // own rate from and back to the same level: the buffer, filling at the
  // peak, at least that rate, is at least as full as that GOP's model all
  // through.
  const double perFrame = settings_.bitRate / settings_.frameRate;
  const auto frames = static_cast<double>(gop.frames.size());
  const double arrival = frames * perFrame;
  const double debt = 8.0 * static_cast<double>(plannedBytes_) - static_cast<double>(plannedFrames_) * perFrame;
  const double most = std::min(kPeakShare * frames * settings_.maxBitRate / settings_.frameRate,
                               arrival + kMostAhead * settings_.bitRate - debt);
  double units = kIntraFrames * detail;
  for (std::size_t i = 1; i < gop.unpredicted.size(); ++i) {
    units += kChangedFrames * std::pow(std::min(1.0, gop.unpredicted[i]), kChangeExponent);
  }
  double budget = arrival * std::clamp(units / frames, 0.25, 3.0) *
                  std::exp(-debt / (kPayBackSeconds * settings_.bitRate));
  // The last GOP pays back what is owed, as far as a quarter of its share
  // still codes it.
  if (last) budget = arrival - debt;
  budget = std::max(0.25 * arrival, std::min(budget, most));
  gop.budgetBytes = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(budget / 8)));
  gop.rate = std::clamp(8.0 * static_cast<double>(gop.budgetBytes) * settings_.frameRate / frames, 400.0,
                        settings_.maxBitRate);
  gop.startLevel = gop.endLevel = static_cast<double>(static_cast<std::int64_t>(settings_.vbvBufferSize) * 114688 / 8);
}

void CGopLaneEncoder::Dispatch(std::unique_ptr<SGop> whole, SGop* next, bool last) {
  std::shared_ptr<SGop> gop(whole.release());
  {
    // The buffer plan. Levels in bits, as the rate control's model counts
    // them: a stream starts at seven eighths of the buffer.
    const double B = settings_.vbvBufferSize * 16384.0;
    const double first = static_cast<double>(static_cast<std::int64_t>(settings_.vbvBufferSize) * 114688 / 8);
    const double perFrame = settings_.bitRate / settings_.frameRate;
    const auto frames = static_cast<std::int64_t>(gop->frames.size());
    const double before = first + static_cast<double>(plannedFrames_) * perFrame - 8.0 * static_cast<double>(plannedBytes_);
    const double arrival = static_cast<double>(frames) * perFrame;
    // The GOP's weight: each later picture that codes something costs a
    // quarter of the intra picture, against a GOP half of whose pictures
    // do; and its detail against the GOPs' so far (the square root: the
    // bits of a picture grow slower than its detail at a like quality).
    Look(*gop);
    const SGop& look = *gop;
    detailSum_ += look.detail;
    const double meanDetail = detailSum_ / static_cast<double>(gopsMade_ + 1);
    const double usual = 1 + 0.25 * 0.5 * static_cast<double>(std::max(settings_.gopSize - 1, 1));
    const double weight = (1 + 0.25 * look.moving) / usual * std::sqrt(look.detail / meanDetail);
    double nextWeight = 0;
    if (next != nullptr) {
      Look(*next);
      nextWeight = (1 + 0.25 * next->moving) / usual *
                   std::sqrt(next->detail / ((detailSum_ + next->detail) / static_cast<double>(gopsMade_ + 2)));
    }
    gop->rate = settings_.bitRate;
    if (settings_.variableRate) {
      PlanVariableRate(*gop, std::sqrt(look.detail / meanDetail), last);
    } else {
      const double wanted = arrival * std::clamp(weight, 0.3, 3.0);
      // The buffer's top leaves the rate control's own margin against
      // overflow, and a vbv_delay's 16 bits of 90 kHz ticks can tell it (never
      // under where the stream starts); its low level keeps a fifth of a
      // whole GOP's share (more than an intra picture takes on the movie
      // bench's storyboard) above the rate control's margin against
      // underflow under a plan (0.15 of the buffer), never above where the
      // stream starts. (From a fifth of the buffer and a quarter of a share
      // to these, the storyboard's pictures under 40 dB went from 92 to 87.)
      const double top = std::max(first, std::min(0.96875 * B, 0.98 * 65535 / 90000 * settings_.bitRate));
      // Nor does it fall further below where the stream started than a whole
      // last GOP pays back coding with a quarter of its share.
      const double low = std::max(std::min(first, 0.15 * B + 0.2 * perFrame * settings_.gopSize),
                                  first - 0.75 * perFrame * settings_.gopSize);
      // A GOP borrows at most three fifths of what is left above the low
      // level, so that the next busy GOP (a transition spans two) finds some
      // too, and saves at most three tenths of its share, so that a still
      // picture after a busy GOP keeps bits for its intra picture. (On the
      // movie bench's storyboard each of the two limits took a tenth off the
      // pictures under 40 dB.)
      double after = std::clamp(before + arrival - wanted, low, top);
      // (Four fifths when the first look at the next GOP finds it no busier
      // than usual: nothing need be kept for it.)
      const double borrow = next != nullptr && nextWeight <= 1 ? 0.8 : 0.6;
      after = std::max(after, before - borrow * std::max(0.0, before - low));
      after = std::min(after, before + 0.3 * arrival);
      // A GOP whose first frames are a transition's (one that began in the
      // GOP before, or begins with it) borrows all it may: weighed by its
      // frames as a whole (still ones after a transition's last), it would
      // save bits while the transition's pictures go short. (On the movie
      // bench's storyboard, 46 pictures under 40 dB where 47 were: the intra
      // picture opening the tail of the hardest transition went from 38.9 to
      // 40.1 dB.)
      if (OpensBusy(look.unpredicted)) after = std::min(after, before - borrow * std::max(0.0, before - low));
      if (!last) {
        // The way the buffer goes through the GOP when its budget is shared
        // as the first look weighs its frames: the intra picture first, each
        // later frame a quarter of it as far as it is not predicted. Where
        // that way climbs over the buffer's top, the pictures before the
        // climb are made to spend what the buffer cannot hold, and those
        // after it (a transition that begins at the GOP's end) go short by
        // as much: the GOP ends lower by three quarters of it instead, within
        // the limit on borrowing. (On the movie bench's storyboard, with the
        // four fifths above, 47 pictures under 40 dB where 49 were at none
        // of it; a quarter left the hardest transition's first P pictures
        // at 37.9 and 33.6 dB. Since a GOP that opens inside a transition
        // borrows all it may, three quarters raise them to 39.2 and 36.4 dB,
        // the lowest picture to 35.8, and leave 47 under 40 dB, one more than
        // a quarter: a B picture at 39.9 dB; the whole of it lent, 35.7 dB
        // and 47.)
        const double budget = before + arrival - after;
        double units = 1;
        for (std::size_t i = 1; i < look.unpredicted.size(); ++i) units += 0.25 * std::min(1.0, look.unpredicted[i]);
        double level = before, peak = before, excess = 0;
        for (std::size_t i = 0; i < look.unpredicted.size(); ++i) {
          const double share = i == 0 ? 1.0 : 0.25 * std::min(1.0, look.unpredicted[i]);
          level += perFrame - budget * share / units;
          peak = std::max(peak, level);
          excess = std::max(excess, peak - std::max(top, level));
        }
        after = std::max(after - 0.75 * excess, std::min(after, before - borrow * std::max(0.0, before - low)));
      }
      // The last GOP pays back what the GOPs before it borrowed (or spends
      // what they saved), coding with no less than a quarter of its share.
      if (last) after = std::clamp(std::min(first, before + 0.75 * arrival), std::min(low, before), top);
      gop->budgetBytes = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor((before + arrival - after) / 8)));
      gop->startLevel = before;
      gop->endLevel = before + arrival - 8.0 * static_cast<double>(gop->budgetBytes);
    }
    plannedFrames_ += frames;
    plannedBytes_ += gop->budgetBytes;
  }
  SLane& lane = *lanes_[static_cast<std::size_t>(gopsMade_ % static_cast<std::int64_t>(lanes_.size()))];
  ++gopsMade_;
  std::unique_lock<std::mutex> lock(mutex_);
  // A lane takes its next GOP once it has ended the one before: the frames
  // in memory stay within a GOP a lane and the one filling.
  changed_.wait(lock, [&] { return (!lane.next && !lane.busy) || stop_; });
  lane.next = gop;
  order_.push_back(std::move(gop));
  changed_.notify_all();
}

void CGopLaneEncoder::LaneThread(SLane& lane) {
  CMpegEncoderCore& core = *lane.encoder;
  const int width = settings_.horizontalSize;
  const std::size_t luma = static_cast<std::size_t>(width) * settings_.verticalSize;
  while (true) {
    std::shared_ptr<SGop> gop;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || lane.next; });
      if (stop_) return;
      gop = std::move(lane.next);
      lane.busy = true;
    }
    std::vector<std::uint8_t> stream;
    std::string failure;
    const auto drain = [&] { core.TakeVideoStream(&stream); };
    try {
      // Each GOP's rate control starts afresh. The lane's GOP before is
      // lanes-1 GOPs earlier in the movie, another scene: carried over, its
      // buffer model and the scene's quantiser levels and complexities of
      // four seconds before would set the GOP's first pictures. It starts
      // at the buffer level planned before it and aims at the level
      // planned after it, a fiftieth of its budget lower (the rate control
      // comes out a little over its aim as often as not); one that comes
      // out over its budget is coded again aiming lower by what it
      // overspent.
      double aim = gop->endLevel + 0.16 * static_cast<double>(gop->budgetBytes);
      for (int attempt = 0; attempt < kCodings; ++attempt) {
        stream.clear();
        core.PlanBufferLevels(gop->startLevel, aim);
        core.PlanPictureUnpredicted(gop->unpredicted);
        core.BeginClosedSequence(static_cast<int>(gop->frames.size()), gop->rate, false);
        for (const std::vector<std::uint8_t>& frame : gop->frames) {
          if (core.SubmitFrame(frame.data(), frame.data() + luma, frame.data() + luma * 5 / 4, width, width / 2) != 1) {
            throw std::runtime_error(core.GetErrorText().empty() ? "a frame was not coded" : core.GetErrorText());
          }
          drain();
        }
        core.EndVideoSequence();
        drain();
        const auto over = static_cast<double>(stream.size()) - static_cast<double>(gop->budgetBytes);
        if (over <= 0) break;
        aim += 8 * over * (attempt + 1.5);
      }
    } catch (const std::exception& error) {
      failure = error.what();
    }
    std::vector<std::vector<std::uint8_t>> pictures = SplitPictures(stream);
    if (failure.empty() && pictures.size() != gop->frames.size()) failure = "a GOP came out with another number of pictures";
    if (failure.empty()) {
      // A GOP that came out under its budget (a still picture) is made up
      // to it with zero bytes after its last picture, so that the buffer
      // is at the planned level when the next GOP begins and the stream
      // keeps its constant rate (at a variable rate, its planned average).
      // The budget counts the headers before the pictures, which whoever
      // multiplexes them writes alike.
      const auto bytes = static_cast<std::int64_t>(stream.size());
      if (bytes < gop->budgetBytes) {
        pictures.back().resize(pictures.back().size() + static_cast<std::size_t>(gop->budgetBytes - bytes), 0);
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::vector<std::uint8_t>& frame : gop->frames) spareFrames_.push_back(std::move(frame));
      gop->frames.clear();
      if (failure.empty()) {
        gop->pictures = std::move(pictures);
      } else {
        gop->failed = true;
        if (failure_.empty()) failure_ = failure;
      }
      gop->done = true;
      lane.busy = false;
    }
    changed_.notify_all();  // the GOP's pictures, and a place for the lane's next GOP
  }
}

bool CGopLaneEncoder::HasPicture(bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    while (!order_.empty() && order_.front()->done && !order_.front()->failed &&
           order_.front()->taken == order_.front()->pictures.size()) {
      order_.pop_front();
    }
    if (order_.empty() || !failure_.empty()) return false;
    if (order_.front()->done) return true;
    if (!wait) return false;
    changed_.wait(lock, [&] { return order_.front()->done; });
  }
}

bool CGopLaneEncoder::TakePicture(std::vector<std::uint8_t>* picture) {
  if (!HasPicture(false)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  SGop& gop = *order_.front();
  *picture = std::move(gop.pictures[gop.taken++]);
  ++framesTaken_;
  return true;
}

std::int64_t CGopLaneEncoder::FramesInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return framesSubmitted_ - framesTaken_;
}

std::string CGopLaneEncoder::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}
