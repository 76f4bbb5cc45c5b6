#pragma once
// CMpegEncoderCore: the state of the MPEG encoder behind CMpegEncoder: the
// borrowed input queues and output, the video and audio elementary-stream
// writers with their rings, the unit lists towards the multiplexer, the
// stage timers and the MPEG-1/2 video encoder (headers and VLC coding, rate
// control with its VBV model, motion estimation, prediction, transform,
// quantisation, reconstruction and picture coding).
//
// One thread drives a core. The video encoder's rate-control values and
// search ranges are members, so two cores never disturb each other.
//
// Video use: SetupVideo (refuses settings whose fields do not fit the
// stream syntax), BeginVideoSequence, SubmitFrame per frame in display
// order, EndVideoSequence (or Finish). The coded stream collects in the video ring
// (GetVideoBuffer) and one VideoUnit per coded frame in the video unit list.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mpeg/encoder/audio_encoder.h"
#include "mpeg/encoder/elementary_stream_buffer.h"
#include "mpeg/encoder/encoder_kernels.h"
#include "mpeg/encoder/encoder_units.h"
#include "mpeg/encoder/mpeg_bit_writer.h"
#include "mpeg/encoder/multiplexer_interface.h"
#include "mpeg/encoder/rd_quantise.h"
#include "mpeg/encoder/video_encoder_types.h"

class CEncoderAudioQueue;
class CEncoderFrameQueue;
class CRowWorkers;

// Receives the program stream (the multiplexer side).
class CMuxOutput {
 public:
  virtual ~CMuxOutput() = default;
  virtual int Write(int size, const std::uint8_t* bytes) = 0;
  virtual void End() = 0;
};

class CMpegEncoderCore {
 public:
  CMpegEncoderCore(CEncoderAudioQueue* audioQueue = nullptr, CEncoderFrameQueue* frameQueue = nullptr,
                   CMuxOutput* output = nullptr);
  ~CMpegEncoderCore();
  CMpegEncoderCore(const CMpegEncoderCore&) = delete;
  CMpegEncoderCore& operator=(const CMpegEncoderCore&) = delete;

  // ---- Object ----
  int framesInSequence = 0;
  int pictureStartPosition = 0;
  int earlierFrames = 0;
  CEncoderAudioQueue* audioQueue;
  CEncoderFrameQueue* frameQueue;
  CMuxOutput* output;
  // Motion estimation, DCT, DCT type, transform, inverse quantisation,
  // inverse transform, picture output, video, audio, multiplexing (ms).
  std::array<int, 10> stageTimers{};
  int diagnostics = 0;

  CMpegBitWriter& VideoWriter() { return m_videoWriter; }
  CMpegBitWriter& AudioWriter() { return m_audioWriter; }
  CElementaryStreamBuffer* GetVideoBuffer() const { return m_videoBuffer.get(); }
  // For a core without a multiplexer: appends what the video ring holds to
  // `stream` and drops the video units.
  void TakeVideoStream(std::vector<std::uint8_t>* stream);
  CElementaryStreamBuffer* GetAudioBuffer() const { return m_audioBuffer.get(); }

  int QueueVideoUnit(int size, int pictureType, const MuxTimecode& dts, const MuxTimecode& pts);
  int QueueAudioUnit(int size, const MuxTimecode& pts);
  int PopVideoUnit(VideoUnit* unit) { return m_videoUnits.Pop(unit); }
  int PopAudioUnit(AudioUnit* unit) { return m_audioUnits.Pop(unit); }
  int GetVideoUnitCount() const { return m_videoUnits.GetCount(); }
  // The i-th queued video unit (0 the next to be popped), i < GetVideoUnitCount().
  const VideoUnit& GetVideoUnit(int i) const { return m_videoUnits[i]; }
  int GetAudioUnitCount() const { return m_audioUnits.GetCount(); }

  // ---- Encoder flow (audio, coded pictures, the multiplexer pump) ----
  // Audio set-up: the encoder's settings (throws std::invalid_argument like
  // CMpegAudioEncoder::Setup). PCM then enters in slots of the audio queue.
  void SetupAudio(const SAudioEncoderSettings& settings);
  // The multiplexer that packs the two elementary streams.
  void SetMultiplexer(std::unique_ptr<CMultiplexerInterface> multiplexer) { m_multiplexer = std::move(multiplexer); }
  CMultiplexerInterface* GetMultiplexer() const { return m_multiplexer.get(); }
  // Frame rate for the audio time stamps when no video set-up was made.
  void SetVideoFrameRate(double frameRate) { m_frameRate = frameRate; }

  // Result of the entry points: 1 while the stream goes on, 0 once the
  // multiplexer has stopped, kRefused when the input was not taken (audio
  // queue full, a slot larger than the queue's slot, a unit list full, a
  // coded picture or raw frame before the video set-up): nothing of a
  // refused input reaches a ring.
  static constexpr int kRefused = -1;
  int EncodeAudio(const std::uint8_t* bytes, int size, bool coded);
  int AddCodedPicture(const std::uint8_t* bytes, int size);
  // Multiplexes everything queued; the stream goes on. Always 1.
  int Finish(bool restart);
  // Ends the stream (flush, end code), frees the buffers and writes the
  // timing report. Called once by the front object's destructor.
  void Close();
  int RunMultiplexer();
  // Encodes one audio frame from the queue: samples taken, 0 when the unit
  // list was full (nothing then leaves the queue or enters the ring).
  int EncodeAudioFrame();
  int AddCodedAudioFrame(const std::uint8_t* bytes, int size);
  void DrainMultiplexer();
  void FlushMultiplexer();
  // The lines of the timing report (also written to the trace).
  std::vector<std::string> TimingReport() const;
  int GetAudioFrameCounter() const { return m_audioFrameCounter; }
  const CMpegAudioEncoder* GetAudioEncoder() const { return m_audioEncoder.get(); }
  int videoEncoderUsed = 0;
  int audioAccepted = 0;
  int multiplexerRunning = 1;

  // Most threads an encoder uses for the rows of a picture.
  static constexpr int kMaxEncoderThreads = 16;

  // ---- Video set-up and sequence ----
  // Validates and takes the settings, allocates the frame stores. Throws
  // std::invalid_argument naming the first field that does not fit.
  void SetupVideo(const SVideoEncoderSettings& settings);
  static void ValidateVideoSettings(const SVideoEncoderSettings& settings);
  const SVideoEncoderSettings& GetVideoSettings() const { return m_settings; }
  // Writes the sequence header (and MPEG-2 extensions) and starts the rate control.
  void BeginVideoSequence();
  // Begins a sequence of `frames` frames coded as one closed GOP at
  // `bitRate` (ending an open one first), for a stream cut into
  // independently decodable pieces of known length. After an earlier
  // sequence of the same core the rate control goes on from where it was:
  // each picture type's complexity, virtual buffer and quantiser level, the
  // activity, the VBV fullness and the bits the last GOP left over or
  // overspent carry into this one, so a piece neither starts from the
  // defaults nor loses what the piece before missed by. The GOP's budget
  // covers exactly these frames (also the rest after a scene cut). With
  // `continueRateControl` false the rate control starts afresh instead, as
  // in a new core (for pieces that are not the ones before them in the
  // stream). Throws std::invalid_argument for frames outside 1..1023 or a
  // rate outside 400..maxBitRate; std::logic_error before SetupVideo.
  void BeginClosedSequence(int frames, double bitRate, bool continueRateControl = true);
  // The decoder buffer's planned levels (bits) for the closed sequences
  // begun afresh from now on: the level its first picture finds and the
  // level its last picture leaves for the sequence after it, so that the
  // sequence aims at its frames' arrival plus the difference and every
  // vbv_delay tells the level it is planned at. Negative: seven eighths of
  // the buffer (the level a new core starts at and keeps), as before any
  // call.
  void PlanBufferLevels(double startFullness, double endFullness) {
    m_planStartFullness = startFullness;
    m_planEndFullness = endFullness;
  }
  // For the closed sequences begun afresh from now on, by display index:
  // how much of each frame the frame before it does not predict (0 still,
  // 1 and over nothing predicted; entry 0 unused), from a look at the
  // frames before they are coded. Frame pictures only. The rate control then
  // shares the sequence's bits among its pictures by their type's
  // complexity scaled by how much of each the references do not predict,
  // rather than by the complexities of the pictures before, which lag a
  // transition that begins or ends inside the sequence. Empty (or of
  // another length than the sequence): the complexities alone.
  void PlanPictureUnpredicted(std::vector<double> byDisplay) { m_planUnpredicted = std::move(byDisplay); }
  // The frame_pred_frame_dct flags (by picture type - 1: I, P, B) of the
  // frame pictures coded from now on, in place of the set-up's
  // framePredFrameDct (called between sequences, it sets the next one's);
  // 1 codes them with frame prediction and frame DCT only. Field pictures
  // keep 0 and MPEG-1 pictures 1. Throws std::invalid_argument for a flag
  // other than 0 or 1.
  void SetFramePredFrameDct(const std::array<int, 3>& flags);
  // Raw frames, in display order (planes of horizontal x vertical size,
  // 4:2:0): the frame is copied into the frame queue with its tag and
  // counted, then every frame whose references are in is coded (a B picture
  // waits for the reference displayed after it) and the multiplexer pump
  // runs. kRefused, with nothing queued or coded, before the video set-up,
  // when the frame queue holds no free slot (every slot waits to be coded)
  // or when the planes are missing or narrower than the picture. Otherwise the pump's result; 0 also when a
  // picture stopped on an intra block out of range (the error text says why).
  // Opens a sequence when none is open.
  int SubmitFrame(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int lumaStep, int chromaStep,
                  int tag = 0);
  bool CanSubmitFrame() const;
  int GetFramesSubmitted() const { return m_framesSubmitted; }
  // The tag of the frame coded last.
  int GetCurrentTag() const { return m_currentTag; }
  // Codes the picture framesInSequence of the coding order from the frame
  // queue: I, P or B by its place in the GOP, reference rotation, f codes,
  // GOP rate control and headers, temporal reference, then the picture and
  // its unit. ending: the sequence ends, so a reference that was never
  // submitted is replaced by the last frame submitted.
  void EncodeNextFrame(bool ending);
  // Codes every frame submitted and not yet coded.
  void CodeSubmittedFrames();
  // Codes the frames still waiting, writes the sequence end code and flushes.
  int EndVideoSequence();
  const std::string& GetErrorText() const { return m_errorText; }

  // ---- Headers (video writer) ----
  void WriteSequenceHeader();
  void WriteSequenceExtension();
  void WriteSequenceDisplayExtension();
  void WriteGopHeader(int frameNumber, int closedGop, int brokenLink);
  std::uint32_t MakeTimeCode(int frameNumber) const;
  void WritePictureHeader();
  void WritePictureCodingExtension();
  void WriteSequenceEnd();

  // ---- Macroblock layer codes ----
  void WriteAddressIncrement(int n);
  void WriteMacroblockType(int pictureType, int flags);
  void WriteCodedBlockPattern(int pattern);
  void WriteMotionCode(int code);
  void WriteMotionDelta(int delta, int fCode);
  void WriteDualPrimeDelta(int d);
  void WriteMotionVectors(const MacroblockInfo& record, int PMV[2][2][2], int direction, int motionType,
                          int horizontalFCode, int verticalFCode);
  int WriteIntraBlock(const std::int16_t* block, int component);
  void WriteInterBlock(const std::int16_t* block);
  void WriteDcDifference(int chroma, int difference);
  void WriteLumaDc(int difference) { WriteDcDifference(0, difference); }
  void WriteChromaDc(int difference) { WriteDcDifference(1, difference); }
  int WriteRunLevel(int run, int signedLevel, int table);
  void WriteFirstRunLevel(int run, int signedLevel);

  // ---- Rate control and VBV model ----
  void StartRateControl(double sequenceStartBits = 0);
  // The buffer levels the rate control plans a sequence with
  // (PlanBufferLevels', or seven eighths of the buffer), and the planned
  // level at the picture about to be coded: the way from the one to the
  // other in proportion to the sequence's frames coded.
  bool Planned() const;  // PlanBufferLevels set levels for this sequence
  double PlannedStartFullness() const;
  double PlannedEndFullness() const;
  double PlannedFullness() const;
  // Goes on after a sequence at a new bit rate: the state stays, the
  // virtual buffers scaled to the new reaction parameter so that they
  // stand for the same quantiser offsets.
  void ContinueRateControl();
  void ResetRateControl();
  // The complexity the targets of a picture type (1 I, 2 P, 3 B) are
  // planned with.
  double PlanningComplexity(int type) const;
  void StartGopRateControl(int np, int nb);
  void StartPictureRateControl();
  void ComputePictureActivity();
  void CheckActivityChange();
  int ComputeVbvDelay();
  void ApplyVbvBounds();
  void UpdateCoefficientWeighting();
  void BuildCoefficientWeights();
  int StartSliceQuantiser();
  int ComputeMacroblockQuantiser(int k);
  void MarkPictureEnd();
  void EndPictureRateControl();
  void RedistributeBufferFullness();
  // The picture type whose rate-control state a picture uses: its own, but
  // 1 for a P or B picture that motion estimation found mostly intra (a
  // scene cut), so that it is given an intra picture's bits and quantiser.
  int RateControlType() const;
  // The virtual-buffer fullness that stands for the quantiser the current
  // picture's rate-control type started from.
  double QuantiserBaseFullness() const;
  // The quantiser_scale_code of a scale under the non-linear table.
  static int NonLinearCode(int scale);

  // ---- Motion estimation ----
  void EstimateMotion(bool secondField, bool iThenP);

  // ---- Prediction, transform, quantisation, reconstruction ----
  void PredictPicture(bool secondField);
  void ChooseDctTypes();
  // The three stages of a macroblock's blocks. The transform (prediction
  // error or samples, forward DCT, weighting) and the reconstruction
  // (inverse quantisation, inverse DCT, prediction added) run for rows on
  // any thread; the quantisation runs in the coding order, as its scale
  // comes from the bits written before the macroblock. Blocks of 64
  // coefficients, blockCount of them. QuantiseMacroblock returns the coded
  // block pattern (every block for intra).
  void TransformMacroblock(int x, int y, const MacroblockInfo& record, std::int16_t* coefficients);
  int QuantiseMacroblock(MacroblockInfo& record, const std::int16_t* coefficients, std::int16_t* levels) const;
  // QuantiseMacroblock's work by rate and distortion (rd_quantise.cpp;
  // MPEG-2 with rdLevelLambda set), lambda from the macroblock's quantiser.
  int RdQuantiseMacroblock(MacroblockInfo& record, const std::int16_t* coefficients, std::int16_t* levels) const;
  void ReconstructMacroblock(int x, int y, const MacroblockInfo& record, const std::int16_t* levels);
  // The transform of every macroblock of the picture (or field), and the
  // reconstruction of its first codedMacroblocks, by rows on the threads
  // (none for a B picture unless an observer is set).
  void TransformPicture();
  void ReconstructPicture(int codedMacroblocks);
  // The number of threads for rows of a picture: the settings' (0: every
  // core), at most kMaxEncoderThreads and the rows.
  int RowThreads(int rows) const;
  // Calls row(r) once for every r in [0, rows), on the kept threads and
  // this one, and returns when all are done. Rows are handed out in
  // increasing order: a row may wait for rows above it (never below), and
  // its results must not depend on which thread runs it.
  void RunRows(int rows, const std::function<void(int)>& row);
  void LoadIntraBlock(const std::uint8_t* source, int lineStep, std::int16_t* block) const;
  void StoreIntraBlock(std::uint8_t* destination, int lineStep, const std::int16_t* block) const;
  void WeightCoefficients(std::int16_t* block) const;
  void MaybeWeightCoefficients(std::int16_t* block) const;

  // ---- Picture coding ----
  void StartIntraPicture();
  void SetupBPicture();
  void SetupPPicture();
  void SetPulldownFlags();
  int CodeFramePicture(int* size);
  int CodeFieldPictures(int* size);
  void QueueCodedPicture(int size, int pictureType);
  void QueueExternalPicture(int size, int pictureType, int temporalReference, int picturesSinceGop);
  int CodePicture();

  // ---- Video coding state (public for the tests of the writers) ----
  int mpegVersion = 2;
  int picture_coding_type = 1;
  int temporal_reference = 0;
  int picture_structure = 3;
  int top_field_first = 1;
  int repeat_first_field = 0;
  int progressive_frame = 0;
  int f_code[2][2] = {{15, 15}, {15, 15}};
  int frame_pred_frame_dct = 1;
  int q_scale_type = 0;
  int intra_vlc_format = 0;
  int alternate_scan = 0;
  int intra_dc_precision = 0;
  int displayFrameNumber = 0;
  double twoFieldDuration = 0.0333667, threeFieldDuration = 0.05005;
  int searchRange[4] = {};  // forward x, forward y, backward x, backward y
  int dcPredictor[3] = {};
  bool sequenceHeaderWritten = false;
  // Set by a finish without restart: the next GOP header carries broken_link.
  int brokenLinkPending = 0;

  // Rate control state.
  double R = 0, T = 0, d = 0, S = 0;
  double pictureEndBits = 0, minimumBits = 0, maximumBits = 0;
  int N_P = 0, N_B = 0;
  // Rate-control type of the picture being coded (RateControlType) and, by
  // type (I, P, B), the mean quantiser scale of the last picture: the level
  // the next picture of the type starts from.
  int rateType = 1;
  double quantiserBase[3] = {};
  // The level the picture being coded starts from: its type's last mean
  // quantiser or, with plannedLevelWeight, a blend towards the quantiser at
  // which its type's complexity makes its target.
  double pictureBase = 0;
  int X_I = 0, X_P = 0, X_B = 0;
  int d0_I = 0, d0_P = 0, d0_B = 0;
  int reaction = 0;
  double averageActivity = 0, totalActivity = 0;
  // The picture's target shared among its macroblocks (bitShareExponent):
  // the shares so far and in all.
  double shareSoFar = 0, totalShare = 0;
  double decodingTime = 0;
  double vbvFullness = 0, arrivalAccumulator = 0, arrivalBooked = 0, arrivalPerPicture = 0;
  int Tmin = 0;
  int quantiserSum = 0;
  int bufferLow = 0;
  int picturesSinceReset = 0;
  double savedActivity[3] = {};  // I, P, B
  double currentSavedActivity = 0;
  int weightingStrength = 0;
  int weightingShift = 0;
  std::array<int, 64> weights{};
  // The last ten frames' quantisers (half scales) since the rate control
  // started, at (frame - quantiserRingOrigin) mod 10; frame counts as
  // earlierFrames + framesInSequence.
  float quantiserRing[10] = {};
  int quantiserRingOrigin = 0;
  float quantiserMean = 0, lastPScale = 0, lastBScale = 0;
  int vbvOverflows = 0, vbvUnderflows = 0;
  int stuffingBits = 0;

  // Geometry.
  int codedWidth = 0, codedHeight = 0, mbColumns = 0, mbRows = 0, chromaWidth = 0, chromaHeight = 0;
  int blockCount = 6;
  std::vector<MacroblockInfo> macroblocks;
  // The records of the picture being coded: macroblocks[mbBase .. mbBase + mbCount).
  int mbBase = 0, mbCount = 0;

 private:
  struct SFrameStore {
    std::vector<std::uint8_t> plane[3];
    // By macroblock of a reconstruction: the quantiser its prediction
    // error was last coded at, where it was predicted (its reconstruction
    // is then within that step of its source, in the inter steps), or
    // kUnsettledLevel (intra, field pictures, nothing coded yet).
    std::vector<int> level;
    std::uint8_t* P(int c) { return plane[c].data(); }
  };
  static constexpr int kUnsettledLevel = 1 << 20;
  // Whether the reference of `direction` holds in its source frame the
  // same samples as the current frame at the macroblock at (x, y).
  bool SameSourceMacroblock(int direction, int x, int y) const;
  // Picks, for a macroblock of a P or B frame picture, a settled reference
  // whose source is the same there (the finer level; forward on a tie)
  // and sets it up as a zero-vector prediction from it. False when there
  // is none (the motion search then runs).
  bool PredictFromSameSource(int x, int y, MacroblockInfo& mb);
  // For a macroblock of a P or B frame picture whose source differs from
  // every reference's source at the same place by a flat offset only (a
  // fade) and that no displacement the predictive search tries matches
  // closer: zero vectors, the prediction (or intra) chosen without the
  // half-sample, window and field searches. False otherwise.
  struct SSearchSeeds;
  bool PredictFlatChange(int x, int y, MacroblockInfo& mb, SSearchSeeds& seeds);

  // Sequence driver. The picture coded `codingIndex`-th in a sequence: a
  // B picture (the others references, the first the I picture), and its
  // display index, a reference past the sequence's `frames` being its last
  // frame.
  bool CodesBPicture(int codingIndex) const;
  int NextDisplayIndex(int codingIndex) const;
  int CodedDisplayIndex(int codingIndex, int frames) const;
  int LowestUncodedDisplay() const;
  void AllocateStore(SFrameStore& store) const;
  // The frame stores, the blocks' buffers and a frame queue of its own,
  // made when the first raw frame arrives: a core that only multiplexes
  // coded pictures never touches them (some 10 MB for a DVD picture, whose
  // fresh pages cost the remultiplexer a fifth of its time).
  void EnsurePictureStores();
  void NotifyReconstruction(int displayIndex);
  // Opens a GOP with the I picture being coded (displayed at display): its
  // first displayed frame follows previousReference; GOP rate control and
  // the headers.
  void OpenGop(int previousReference, int display);
  // Opens the sequence: its headers, the rate control started or carried on.
  void OpenSequence(bool carryRateControl);
  // Searches the P picture about to be coded (its first field for field
  // pictures) and tells whether most of its macroblocks are intra: a scene
  // cut. Otherwise the search is kept for the coding.
  bool FindSceneCut();

  // Motion estimation helpers.
  // A full-sample displacement a block search of a macroblock found and its
  // distance (negative: that search did not run).
  struct SFoundVector {
    std::int16_t dx = 0, dy = 0;
    int distance = -1;
  };
  // By direction (forward, backward) and search (see SSearchSeeds).
  static constexpr int kSearchesPerDirection = 6;
  using SFoundVectors = std::array<SFoundVector, 2 * kSearchesPerDirection>;
  void EstimateFrameMacroblock(int i, int j, MacroblockInfo& mb, SSearchSeeds& seeds);
  void EstimateFieldMacroblock(int i, int j, MacroblockInfo& mb, bool secondField, bool iThenP,
                               SSearchSeeds& seeds);
  struct SFrameFieldResult;
  struct SFieldPictureResult;
  int SeededSearch(SSearchSeeds& seeds, int direction, int search, const std::uint8_t* srcRef,
                   const std::uint8_t* recRef, const std::uint8_t* block, int lineStep, int x, int y, int rangeX,
                   int rangeY, int blockHeight, int planeWidth, int planeHeight, int* outX, int* outY);
  // SeededSearch in its stages: the full-sample predictive search, the
  // half-sample step (then, with window, the window search where the
  // prediction is not close), and the window search on its own. Each
  // leaves its vector and distance in the seeds (FinishBlock).
  struct SBlockSearch;
  void PredictBlock(SSearchSeeds& seeds, SBlockSearch& s);
  int RefineBlock(SSearchSeeds& seeds, SBlockSearch& s, bool window = true);
  int WindowBlock(SSearchSeeds& seeds, SBlockSearch& s);
  int FinishBlock(SSearchSeeds& seeds, const SBlockSearch& s, int distance);
  void SearchFrameFieldVectors(SSearchSeeds& seeds, int direction, const std::uint8_t* srcRef,
                               const std::uint8_t* recRef, const std::uint8_t* cur, int i, int j, int sx, int sy,
                               SFrameFieldResult& out);
  void SearchFieldPictureVectors(SSearchSeeds& seeds, int direction, const std::uint8_t* topSrc,
                                 const std::uint8_t* topRec, const std::uint8_t* bottomSrc,
                                 const std::uint8_t* bottomRec, const std::uint8_t* cur, int i, int j, int sx, int sy,
                                 bool forbidTop, bool forbidBottom, SFieldPictureResult& out);
  void SearchDualPrimeFrame(const std::uint8_t* rec, const std::uint8_t* cur, int i, int j,
                            const SFrameFieldResult& fields, int* bestMV, int* bestDelta, int* distance,
                            int* variance);
  void SearchDualPrimeField(const std::uint8_t* sameRec, const std::uint8_t* oppositeRec, const std::uint8_t* cur,
                            int i, int j, int mvx, int mvy, int* bestDelta, int* distance, int* variance);
  void DualPrimeVectors(const int mv[2], int derived[2][2]) const;

  // Prediction helpers.
  void PredictComponent(const std::uint8_t* reference, int referenceStep, std::uint8_t* destination,
                        int destinationStep, int width, int height, int x, int y, int dx, int dy, bool average);
  void PredictMacroblock(std::uint8_t* const fwd[3], std::uint8_t* const bwd[3], std::uint8_t* const cur[3],
                         int bx, int by, MacroblockInfo& mb, bool secondField);
  void PredictDirection(std::uint8_t* const ref[3], std::uint8_t* const cur[3], int bx, int by,
                        const MacroblockInfo& mb, int direction, bool average, bool secondField);
  void BlockOrigin(int block, int x, int y, int dctType, int plane, std::int64_t* offset, int* lineStep) const;

  // Picture coding helpers.
  int QuantiserCode(int quantiser) const;

  // Flow state.
  int TakeUnitsBytes(bool video) const;
  double AudioPts() const;
  std::unique_ptr<CMpegAudioEncoder> m_audioEncoder;
  std::unique_ptr<CMultiplexerInterface> m_multiplexer;
  int m_audioFrameCounter = 0;
  double m_audioBitsBeforeFrame = 0;
  int m_picturesSinceGop = 0;
  double m_frameRate = 25.0;
  bool m_closed = false;
  // A restart wrote sequence headers that the next picture's unit takes in.
  bool m_headerPending = false;

  SVideoEncoderSettings m_settings;
  std::unique_ptr<CElementaryStreamBuffer> m_videoBuffer;
  std::unique_ptr<CElementaryStreamBuffer> m_audioBuffer;
  CMpegBitWriter m_videoWriter;
  CMpegBitWriter m_audioWriter;
  CUnitList<VideoUnit> m_videoUnits;
  CUnitList<AudioUnit> m_audioUnits;
  std::string m_errorText;
  const SEncoderKernels* m_kernels = nullptr;
  std::array<std::uint8_t, 64> m_intraMatrix{};
  std::array<std::uint8_t, 64> m_nonIntraMatrix{};
  // The rate-distortion level choice for intra [0] and inter [1] blocks,
  // its tables kept while the quantiser stays.
  mutable CRdQuantiser m_rdQuantisers[2];

  // Frame stores: forward and backward reference (source and reconstruction),
  // the B picture (source and reconstruction) and the prediction.
  SFrameStore m_forwardSource, m_forwardRecon, m_backwardSource, m_backwardRecon, m_bSource, m_bRecon,
      m_prediction;
  // The planes of the picture being coded.
  std::uint8_t* m_refSrc[2][3] = {};  // [direction][plane]
  std::uint8_t* m_refRec[2][3] = {};
  std::uint8_t* m_curSrc[3] = {};
  std::uint8_t* m_curRec[3] = {};
  // The levels (SFrameStore::level) of the references and of the picture
  // being coded.
  const int* m_refLevel[2] = {};
  int* m_curLevel = nullptr;
  // By macroblock of the picture being coded, blockCount x 64 each: the
  // transformed blocks, then the quantised ones.
  std::vector<std::int16_t> m_coefficients;
  std::vector<std::int16_t> m_levels;
  // Whether the stores and buffers above hold the current set-up's sizes.
  bool m_pictureStoresReady = false;

  // Sequence driver state.
  // The frame queue of its own when the owner lends none.
  std::unique_ptr<CEncoderFrameQueue> m_ownFrameQueue;
  // The motion search's kept threads (made on the first picture that shares
  // its rows; stopped and joined with the core).
  std::unique_ptr<CRowWorkers> m_rowWorkers;
  // The vectors the motion search found, by macroblock of the picture (or
  // field) being searched, and those of the last picture searched before it
  // (the co-located candidates).
  std::vector<SFoundVectors> m_foundVectors;
  std::vector<SFoundVectors> m_colocatedVectors;
  // Macroblocks of each row the motion search has finished in the current
  // picture: a row's search waits for the row above to pass its next
  // macroblock, whose vectors it takes as candidates.
  std::unique_ptr<std::atomic<int>[]> m_rowProgress;
  int m_rowProgressRows = 0;
  int m_framesSubmitted = 0;  // frames submitted since the sequence began
  int m_lastReferenceDisplay = -1;
  // The reference displayed before the one being coded.
  int m_previousReferenceDisplay = -1;
  int m_gopFirstDisplay = 0;
  // GOP boundaries fall every N frames from here: 0, or the last scene cut.
  int m_gopOrigin = 0;
  // The motion search of the picture (or first field) about to be coded is
  // done (by the scene-cut check).
  bool m_motionReady = false;
  int m_currentTag = 0;
  bool m_sequenceOpen = false;
  int m_status = 1;
  // Frames of the sequence begun by BeginClosedSequence (0: a sequence of
  // GOPs of N frames).
  int m_closedSequenceFrames = 0;
  // The rate control has run for an earlier sequence of this core.
  bool m_rateControlStarted = false;
  // PlanBufferLevels' levels (negative: the default level).
  double m_planStartFullness = -1;
  double m_planEndFullness = -1;
  // PlanPictureUnpredicted's figures, and from them, for the sequence
  // being coded (empty when it is planned by complexities alone), by
  // display index: the picture type the sequence driver gives the frame
  // and how much of the picture its references do not predict. By
  // rate-control type - 1: that figure of the last picture of the type
  // whose complexity was learnt (negative: none yet, the set-up's).
  std::vector<double> m_planUnpredicted;
  std::vector<int> m_plannedTypes;
  std::vector<double> m_pictureUnpredicted;
  double m_learntUnpredicted[3] = {-1, -1, -1};
  // By rate-control type - 1: a picture of the type has set its
  // complexity since the last reset.
  bool m_learnt[3] = {false, false, false};
  // Sets m_plannedTypes and m_pictureUnpredicted for a closed sequence
  // begun afresh.
  void PlanPictureShares();
  // The current picture's share weight against the others left in the
  // sequence (complexity / type ratio x unpredicted scale), for a planned
  // sequence: the picture's target is R times its weight over the sum.
  double PictureShareWeight(int type, int display) const;
  // The ratio of a B picture's quantiser to its references' the shares
  // are planned with.
  double BPictureRatio(int display) const;
  bool SharesPlanned() const { return !m_pictureUnpredicted.empty(); }
};
