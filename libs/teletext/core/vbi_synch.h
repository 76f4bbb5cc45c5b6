#pragma once
// The VBI sampling clock: the layout of raw VBI buffers (lines and samples
// per line), the sampling clock behind them and from it the width of a
// teletext bit and of a VPS bit in samples (16.16 fixed point), the
// teletext slicer, and a clock thread that can search the best teletext
// bit width over a capture of ten frames.
//
// Threads: the decoding thread sets formats and slices; the host may give
// a VBI format, store a capture and request a search from its own thread;
// the clock thread runs the search. Everything the clock thread touches
// lives in a block it shares with this object (steps and state are
// atomics, the format and the capture are copied under a lock), so a
// search never sees a format change half done and never outlives what it
// reads. A format change aborts a running search and waits for its end; a
// search's result is dropped when the format changed meanwhile.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "idl/teletext.h"
#include "libs/teletext/core/decoder_parts.h"

struct v4l2_vbi_format;

// The VBI format of a V4L2 VBI device (8-bit samples): the sampling rate,
// the samples per line (also the stride), the first field's start and end
// line (the second field's when the first has none) and the size of a
// buffer of both fields. The other fields are 0.
tVbiFormat VbiFormatFromV4l2(const v4l2_vbi_format& format);

// Clock classes and their steps (samples per bit as 16.16 fixed point).
constexpr int kClockClass27MHz = 16;      // 27 MHz: 1440 or 1600 samples a line
constexpr int kClockClass35MHz = 64;      // 35.46895 MHz: 2000, 2048 or 2375 samples
constexpr DWORD kTeletextStep27MHz = 255058;  // 3.8919 samples per bit
constexpr DWORD kVpsStep27MHz = 353894;       // 5.4
constexpr DWORD kTeletextStep35MHz = 335061;  // 5.1126
constexpr DWORD kVpsStep35MHz = 464898;       // 7.0938

// The slicer's output: run-in (2 bytes), framing code, 42 packet bytes.
constexpr std::size_t kSlicedLineBytes = 45;
// Frames in a capture for the clock search.
constexpr int kClockCaptureFrames = 10;

class CVBISynch : public IClockPart {
 public:
  // States of the clock thread.
  enum EState : int {
    kNoThread = 0,
    kIdle,
    kSearchRequested,
    kSearching,
    kAbortRequested,
    kStopRequested,
  };

  CVBISynch();
  // Stops the thread (bounded) and frees the capture.
  ~CVBISynch() override;
  CVBISynch(const CVBISynch&) = delete;
  CVBISynch& operator=(const CVBISynch&) = delete;

  // The body of the clock thread: idle until a search is requested, runs
  // it, back to idle; ends at a stop request. 0.
  virtual HRESULT SYNCH_Thread();
  // Derives lines, samples per line and the steps from the VBI format the
  // host gave, for a buffer of `size` bytes, and consumes the format: 0;
  // E_FAIL without a usable format (none given, no line length dividing
  // the size, a sampling rate whose steps are 0 or do not fit 32 bits).
  HRESULT SYNCH_UpdateFromVbi(DWORD size) override;
  // The index (5-39) of the first of bytes 5-39 with even parity; 0 when
  // all have odd parity.
  virtual BYTE SYNCH_FirstParityError(const BYTE* bytes);
  // Keeps the host's VBI format (44 bytes); null forgets it and sets lines
  // and samples per line to 0. 0.
  virtual HRESULT SYNCH_SetVbiFormat(const tVbiFormat* format);
  // Aborts a search and clears the search-pending word. 0.
  virtual HRESULT SYNCH_Reset();
  // Idle becomes search requested: 0; E_FAIL in any other state (no
  // thread, a search pending or running).
  virtual HRESULT SYNCH_RequestSearch();
  // Aborts a requested or running search and waits for its end (bounded):
  // 0; E_FAIL when the search did not end within the bound.
  HRESULT SYNCH_AbortSearch() override;
  // Sets the format; class 0 is derived from the samples (1440, 1600: 16;
  // 2000, 2048, 2375: 64). The same format again changes nothing;
  // otherwise a search is aborted, the steps follow the class, the
  // search-pending word is cleared and the capture dropped. 0.
  HRESULT SYNCH_SetFormat(WORD lines, WORD samplesPerLine, int clockClass) override;
  // Aborts a search, asks the thread to stop and joins it within a bound:
  // 0; E_FAIL when the thread did not end within the bound (it is left to
  // end on its own; it touches nothing of this object).
  HRESULT SYNCH_Stop() override;
  // Sets the 27 MHz steps and starts the clock thread (once). 0.
  HRESULT SYNCH_Start() override;
  // The hill climb on the teletext bit width over the capture, on this
  // thread; the capture must hold ten frames of `lines` x `samples`.
  // The last slicer result; E_FAIL without such a capture.
  virtual HRESULT SYNCH_ClockSearch(WORD lines, WORD samplesPerLine, int clockClass);
  // Slices one raw line of `length` samples into 45 bytes; `step` 0 uses
  // the current teletext step. 0 found, 1 not teletext (also a null line
  // and a line too short for the samples the slicer measures), E_FAIL for
  // a null output.
  HRESULT SYNCH_SliceTeletext(const BYTE* line, BYTE out[kSlicedLineBytes], std::size_t length, DWORD step) override;
  // Eight bits, least significant first, from the 16.16 `position` on
  // (advanced by 8 steps): a bit is 1 when the average of the sample at
  // the position and the next one, plus `offset`, is 128 or more. 0xFF,
  // the position unchanged, when a sample would lie past the line.
  virtual BYTE SYNCH_ReadByte(const BYTE* line, DWORD& position, int offset, std::size_t length, DWORD step);

  // Stores ten frames of the current raw format (lines x samples x 10
  // bytes) for the clock search: 0; E_INVALIDARG for another size or
  // without a raw format.
  HRESULT SYNCH_StoreCapture(const BYTE* frames, std::size_t size);

  // ---- IClockPart ----
  WORD Lines() const override;
  WORD SamplesPerLine() const override;
  DWORD VpsStep() const override;

  // Called by the clock search after each pass with the pass's step and
  // its count of clean lines (diagnostics); set before the search starts.
  using SearchObserver = std::function<void(DWORD step, long clean)>;
  void SetSearchObserver(SearchObserver observer);

  DWORD TeletextStep() const;
  int ClockClass() const;
  EState State() const;
  bool SearchPending() const;

  // The slicer and its byte reader without an object, as the clock thread
  // uses them; same results as the members.
  static HRESULT SliceLine(const BYTE* line, BYTE out[kSlicedLineBytes], std::size_t length, DWORD step);
  static BYTE ReadByteAt(const BYTE* line, DWORD& position, int offset, std::size_t length, DWORD step);
  static BYTE FirstParityError(const BYTE* bytes);

  // How long SYNCH_AbortSearch and SYNCH_Stop wait for the clock thread.
  static constexpr int kJoinBoundMs = 5000;

 private:
  struct SShared;
  static void RunThread(const std::shared_ptr<SShared>& shared);
  static HRESULT RunSearch(SShared& shared, WORD lines, WORD samples, int clockClass,
                           const std::shared_ptr<const std::vector<BYTE>>& capture, unsigned generation);
  HRESULT AbortAndWait();

  std::shared_ptr<SShared> m_shared;
  std::thread m_thread;
};
