#pragma once
// CGopLaneEncoder: codes raw frames as closed GOPs on several lanes at
// once. Frames come in display order and are cut into GOPs of N frames;
// the k-th GOP goes to lane k mod the lane count, whose encoder codes it as
// a closed sequence (one thread a lane) with its rate control started
// afresh for each GOP. The coded pictures come out in coding order, GOP
// after GOP, each from its picture start code up to the next picture or
// header (the sequence and GOP headers are left to whoever multiplexes
// them). What comes out depends only on the frames, the settings and the
// lane count: not on the number of processors or on timing.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mpeg/encoder/video_encoder_types.h"

class CGopLaneEncoder {
 public:
  static constexpr int kLanes = 8;

  // `settings` for every lane (N the GOP length); each lane codes on one
  // thread. Throws std::invalid_argument for settings an encoder refuses.
  explicit CGopLaneEncoder(const SVideoEncoderSettings& settings, int lanes = kLanes);
  ~CGopLaneEncoder();
  CGopLaneEncoder(const CGopLaneEncoder&) = delete;
  CGopLaneEncoder& operator=(const CGopLaneEncoder&) = delete;

  // Copies a frame (4:2:0 planes of the settings' size). A frame that
  // ends a GOP waits until the GOP's lane has ended the GOP before.
  void Submit(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int lumaStep, int chromaStep);
  // The frames after the last whole GOP become a GOP of their own.
  void End();
  // Whether the next picture in coding order is coded; with `wait`, waits
  // until it is or nothing more can come.
  bool HasPicture(bool wait);
  // Takes the next coded picture; false when none is ready.
  bool TakePicture(std::vector<std::uint8_t>* picture);
  // Frames submitted whose pictures have not been taken.
  std::int64_t FramesInFlight() const;
  // The text of the first failure, empty while none.
  std::string Failure() const;

 private:
  struct SGop;
  struct SLane;
  void LaneThread(SLane& lane);
  void Dispatch();

  SVideoEncoderSettings settings_;
  std::size_t frameBytes_ = 0;
  std::vector<std::unique_ptr<SLane>> lanes_;
  std::unique_ptr<SGop> filling_;  // the GOP whose frames are coming in
  std::int64_t gopsMade_ = 0;
  std::int64_t framesSubmitted_ = 0;
  std::int64_t framesTaken_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<SGop>> order_;  // GOPs in coding order, not yet taken whole
  std::vector<std::vector<std::uint8_t>> spareFrames_;  // buffers of frames already coded
  std::string failure_;
  bool stop_ = false;
};
