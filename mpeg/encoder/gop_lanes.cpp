#include "mpeg/encoder/gop_lanes.h"

#include <cstring>
#include <exception>
#include <stdexcept>

#include "mpeg/encoder/mpeg_encoder_core.h"

struct CGopLaneEncoder::SGop {
  std::vector<std::vector<std::uint8_t>> frames;  // Y, Cb, Cr one after the other
  std::vector<std::vector<std::uint8_t>> pictures;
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
  if (static_cast<int>(filling_->frames.size()) >= settings_.gopSize) Dispatch();
}

void CGopLaneEncoder::End() {
  if (filling_ && !filling_->frames.empty()) Dispatch();
}

void CGopLaneEncoder::Dispatch() {
  std::shared_ptr<SGop> gop(filling_.release());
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
      // lanes-1 GOPs earlier in the movie, another scene; and since every
      // GOP is made up to its share of the rate, its buffer model's
      // surplus is already spent in the stream's stuffing: carried over, it
      // let the next GOP overspend its share (the movie bench's video came
      // out at 3.55 Mbit/s for 3.3) while the scene's quantiser levels and
      // complexities of four seconds before set its first pictures.
      core.BeginClosedSequence(static_cast<int>(gop->frames.size()), settings_.bitRate, false);
      for (const std::vector<std::uint8_t>& frame : gop->frames) {
        if (core.SubmitFrame(frame.data(), frame.data() + luma, frame.data() + luma * 5 / 4, width, width / 2) != 1) {
          throw std::runtime_error(core.GetErrorText().empty() ? "a frame was not coded" : core.GetErrorText());
        }
        drain();
      }
      core.EndVideoSequence();
      drain();
    } catch (const std::exception& error) {
      failure = error.what();
    }
    std::vector<std::vector<std::uint8_t>> pictures = SplitPictures(stream);
    if (failure.empty() && pictures.size() != gop->frames.size()) failure = "a GOP came out with another number of pictures";
    if (failure.empty()) {
      // A GOP that came out under its share of the rate (a still picture, a
      // lane's first GOP whose buffer model starts low) is made up to it
      // with zero bytes after its last picture, so that the stream keeps
      // its constant rate as one encoder's buffer model would.
      const double budget = settings_.bitRate * static_cast<double>(gop->frames.size()) / settings_.frameRate / 8;
      std::size_t bytes = 0;
      for (const auto& picture : pictures) bytes += picture.size();
      if (static_cast<double>(bytes) < budget) {
        pictures.back().resize(pictures.back().size() + static_cast<std::size_t>(budget - static_cast<double>(bytes)), 0);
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
