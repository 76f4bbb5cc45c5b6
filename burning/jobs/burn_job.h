#pragma once
// CBurnJob: one write of the open project, a disc or an image file. The
// burn manager makes the job of the project's kind (CreateJob) and drives
// it: Prepare hands the disc parameters and, through AddContent, every
// folder, file and track to the engine; Burn starts writing; Abort stops;
// End closes the engine's write after success, failure or abort;
// WriteImage writes an image file instead of a disc. The job waits for
// nothing: the burning status dialog polls the engine.
//
// Plain C++; UI thread only.

#include <cstdint>
#include <string>

#include "components/burnengine/tallyra.h"

class CBurnManager;
class CBurnProject;

// Image formats of WriteImage.
inline constexpr int kImageFormatIso = 0;
inline constexpr int kImageFormatCdi = 1;

// The disc of a multisession write is not the one whose session was imported.
inline constexpr HRESULT BURN_E_NOT_PREVIOUS_DISC = static_cast<HRESULT>(0x80041000u);

// Failure reasons kept in the project for the burning status dialog.
inline constexpr int kFailureFileTooLarge = 0;
inline constexpr int kFailureNotPreviousDisc = 1;
inline constexpr int kFailureFileStatus = 2;

class CBurnJob {
 public:
  explicit CBurnJob(CBurnManager& manager) : m_manager(manager) {}
  virtual ~CBurnJob();
  CBurnJob(const CBurnJob&) = delete;
  CBurnJob& operator=(const CBurnJob&) = delete;

  virtual HRESULT Burn(int unused) = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT Prepare() = 0;
  virtual HRESULT AddContent() = 0;
  virtual HRESULT WriteImage(int format, const std::string& path, int* out) = 0;

 protected:
  // The engine, fetched from the device manager once; E_FAIL without one.
  HRESULT AcquireEngine();
  // The device key of the current recorder (0 for the image recorder).
  std::uint32_t DeviceKey() const;
  CBurnProject& Project() const;
  // SetFileDate with the current local time (date mode 1) or the
  // project's stored date.
  HRESULT ApplyFileDate();

  CBurnManager& m_manager;
  ITallyra* m_engine = nullptr;
};
