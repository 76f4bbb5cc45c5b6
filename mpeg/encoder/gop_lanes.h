#pragma once
// CGopLaneEncoder: codes raw frames as closed GOPs on several lanes at
// once. Frames come in display order and are cut into GOPs of N frames;
// the k-th GOP goes to lane k mod the lane count, whose encoder codes it as
// a closed sequence (one thread a lane) with its rate control started
// afresh for each GOP. The coded pictures come out in coding order, GOP
// after GOP, each from its picture start code up to the next picture or
// header (the sequence and GOP headers are left to whoever multiplexes
// them). What comes out depends only on the frames and the settings: not
// on the lane count, the number of processors or timing.
//
// The stream keeps its constant rate, every picture header telling its
// real vbv_delay, while the bits go where the pictures need them: the
// decoder's buffer lends them. Before a GOP goes to a lane, a first look
// at its frames (detail, and change from frame to frame) weighs its share
// of the rate against the GOPs before it, and its budget is that weighted
// share as far as the buffer's planned level between GOPs stays within a
// low level that still holds the next intra picture and the buffer's top:
// a still picture leaves the buffer fuller, a pan or a transition after it
// spends what was saved; a GOP waits for the first look at the next one,
// and borrows more when the next is not busy; one that opens inside a
// transition borrows all it may. The lane's rate control
// starts the GOP at the level planned before it and aims at the level
// planned after it; a GOP
// that comes out under its budget is made up to it with zero bytes, one
// that comes out over it is coded again more coarsely. Inside the GOP the
// lane's rate control shares the budget among the pictures by the same
// first look: a picture gets more as more of it its references do not
// predict, so the pictures of a transition that begins or ends inside the
// GOP get their bits before the complexities of the pictures coded before
// them have caught up. The last GOP (the
// one End makes) brings the buffer back to where the stream began as far
// as it can, so the stream's bytes are its frames' share of the rate.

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
  // Codings a GOP gets at most to come within its budget.
  static constexpr int kCodings = 3;
  // At a variable rate (PlanVariableRate): a GOP's rate is at most this
  // share of the peak; the stream runs at most kMostAhead seconds of the
  // average rate ahead of it; what the GOPs before spent ahead of it
  // scales a GOP's budget by e to the minus that over kPayBackSeconds of
  // the average rate; an intra picture counts kIntraFrames frames of the
  // average rate, a later frame kChangedFrames times its part not
  // predicted to the power kChangeExponent.
  static constexpr double kPeakShare = 0.95;
  static constexpr double kMostAhead = 2.0;
  static constexpr double kPayBackSeconds = 2.0;
  static constexpr double kIntraFrames = 4.5;
  static constexpr double kChangedFrames = 3.75;
  static constexpr double kChangeExponent = 1.5;

  // `settings` for every lane (N the GOP length); each lane codes on one
  // thread. Throws std::invalid_argument for settings an encoder refuses.
  explicit CGopLaneEncoder(const SVideoEncoderSettings& settings, int lanes = kLanes);
  ~CGopLaneEncoder();
  CGopLaneEncoder(const CGopLaneEncoder&) = delete;
  CGopLaneEncoder& operator=(const CGopLaneEncoder&) = delete;

  // Copies a frame (4:2:0 planes of the settings' size). The frame after
  // two whole GOPs sends the first to its lane, first waiting until the
  // lane has ended the GOP before.
  void Submit(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int lumaStep, int chromaStep);
  // Sends the last GOP (the frames after the last whole GOP are one of
  // their own).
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
  // Plans the budget of a whole GOP, with a first look at `next` (the GOP
  // after it, none when it is the last), and sends it to its lane.
  void Dispatch(std::unique_ptr<SGop> gop, SGop* next, bool last);
  // The budget and rate of a GOP of a variable-rate stream (`detail`: the
  // square root of its first frame's detail over the mean so far).
  void PlanVariableRate(SGop& gop, double detail, bool last);
  // The first look at a GOP's frames, once.
  void Look(SGop& gop) const;

  SVideoEncoderSettings settings_;
  std::size_t frameBytes_ = 0;
  std::vector<std::unique_ptr<SLane>> lanes_;
  std::unique_ptr<SGop> filling_;  // the GOP whose frames are coming in
  std::unique_ptr<SGop> waiting_;  // a whole GOP held until the one after it is seen
  std::int64_t gopsMade_ = 0;
  std::int64_t framesSubmitted_ = 0;
  std::int64_t framesTaken_ = 0;
  // The buffer plan (the submitting thread's): the frames of the GOPs
  // planned, the bytes of their budgets, and the sum of their first
  // frames' detail.
  std::int64_t plannedFrames_ = 0;
  std::int64_t plannedBytes_ = 0;
  double detailSum_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<SGop>> order_;  // GOPs in coding order, not yet taken whole
  std::vector<std::vector<std::uint8_t>> spareFrames_;  // buffers of frames already coded
  std::string failure_;
  bool stop_ = false;
};
