#pragma once
// CDVDVRCopyEngine: the copy engine of DVD-VR discs and folders (disc type
// 6). It accepts a source holding DVD_RTAV/VR_MANGR.IFO, shows the programs
// of its main program chain as titles and their entry points as chapters,
// and copies the kept chapters to a DVD-RW, DVD-RAM or blank DVD-R: a new
// manager for the selection, the kept VOBs and still groups packed in the
// manager's table order, in a UDF 2.00 volume written sector by sector —
// directly, or through a staged image when source and target are the same
// drive. Progress goes to the notify window as WM_COPY_NOTIFY codes.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "idl/disc_devices.h"
#include "libs/copyengine/control/copy_engine.h"
#include "libs/copyengine/control/copy_notifier.h"
#include "libs/copyengine/control/copy_thread.h"
#include "libs/copyengine/dvdvr/engine/vro_reader.h"
#include "libs/copyengine/dvdvr/vr_manager.h"
#include "libs/copyengine/dvdvr/vr_selection.h"
#include "platform/com/com_ptr.h"

class CDVDVRCopyEngine : public CCopyEngine {
 public:
  // Copy states, shared by the client and the copy thread.
  enum : int { kRunning = 0, kStopRequested = 1, kWaitingForDisc = 2 };
  static constexpr ULONG kCapacitySectors = 0x230000;
  static constexpr ULONG kLargeCapacitySectors = 0x3FB000;  // with option bit 0x10
  static constexpr ULONG kLargeCapacityOption = 0x10;

  explicit CDVDVRCopyEngine(CopyNotifyPoster poster = nullptr);
  ~CDVDVRCopyEngine() override;

  HRESULT SetSource(BSTR path) override;
  HRESULT SetTarget(BSTR path) override;
  HRESULT SetDiscVolumeName(BSTR name) override;
  HRESULT SetStagingDirectory(BSTR path) override;
  HRESULT GetDiscType(ULONG* type) override;
  HRESULT GetDiscVersion(ULONG* version) override;
  HRESULT GetReserved9(ULONG* value) override;
  HRESULT GetDiscVolumeName(BSTR* name) override;
  HRESULT GetVolumeInfo(ULONG* volumeCount, ULONG* volumeNumber) override;
  HRESULT GetDiscLayout(ULONG* value) override;
  HRESULT GetTitleCount(ULONG* count) override;
  HRESULT GetChapterCount(ULONG title, ULONG* count) override;
  HRESULT GetAngleCount(ULONG title, ULONG* count) override;
  HRESULT GetReserved16(ULONG* value) override;
  HRESULT GetTotalSize(ULONGLONG* bytes) override;
  HRESULT GetVideoAttributes(ULONG title, CopyVideoAttributes* attributes) override;
  HRESULT GetAudioStreams(ULONG title, ULONG* count, CopyAudioStream* streams) override;
  HRESULT GetSubPictureStreams(ULONG title, ULONG* count, CopySubPictureStream* streams) override;
  HRESULT GetTitleDuration(ULONG title, ULONGLONG* milliseconds) override;
  HRESULT GetTitleSize(ULONG title, ULONGLONG* bytes) override;
  HRESULT GetChapterDuration(ULONG title, ULONG chapter, ULONGLONG* milliseconds) override;
  HRESULT GetChapterSize(ULONG title, ULONG chapter, ULONGLONG* bytes) override;
  HRESULT MarkTitle(ULONG title, BOOL state) override;
  HRESULT DeleteTitle(ULONG title) override;
  HRESULT MarkChapter(ULONG title, ULONG chapter, BOOL state) override;
  HRESULT MarkAngle(ULONG title, ULONG angle, BOOL state) override;
  HRESULT MarkAudioStream(ULONG title, ULONG audio, BOOL state) override;
  HRESULT MarkSubPictureStream(ULONG title, ULONG subPicture, BOOL state) override;
  HRESULT GetTitleName(ULONG title, BSTR* name) override;
  HRESULT GetChapterName(ULONG title, ULONG chapter, BSTR* name) override;
  HRESULT SetTitleName(ULONG title, BSTR name) override;
  HRESULT Reset(BOOL state) override;
  HRESULT Start() override;
  HRESULT StartEx() override;
  HRESULT Resume() override;
  HRESULT Stop() override;
  HRESULT Parse() override;
  HRESULT GetMenuSize(ULONGLONG* first, ULONGLONG* bytes) override;
  HRESULT SetTitleQuality(ULONG title, ULONG quality) override;
  HRESULT GetTitleQuality(ULONG title, ULONG* quality) override;
  HRESULT ResetTitleQuality() override;
  HRESULT EnablePreview(BOOL enable, HWND window) override;
  HRESULT GetTitlePlaybackType(ULONG title, CopyPlaybackType* record) override;

  // For the tests: the working manager of the last preparation, and the
  // copy state.
  const CVrManager* WorkingManager() const { return working_.get(); }
  int CopyState() const { return copyState_.load(); }

 private:
  // The medium in `drive` (word 0 of the disc information), 0 when unknown.
  std::uint32_t TargetMedium() const;
  bool SuitableTarget(const DiscInfoRecord& info) const;
  // The source's streams of a title (1 to the program count).
  bool TitleStreams(ULONG title, VrTitleStreams* streams) const;
  void CloseSource();
  bool Stopping() const;
  void Post(CopyNotifyCode code, std::uint32_t value = 0) const;
  std::uint64_t TotalBytes(std::uint32_t medium) const;

  // The copy run (dvdvr_copy_run.cpp), on the copy thread.
  friend class CVrCopyRun;
  void Run();

  CCopyNotifier notifier_;
  std::string source_, target_, staging_;
  bool sameDrive_ = false;
  DiscInfoRecord sourceInfo_{};
  std::unique_ptr<CVrManager> sourceManager_;
  std::unique_ptr<CVrManager> working_;
  std::unique_ptr<CVrSelection> selection_;
  std::uint64_t audioBytes_ = 0;
  std::uint64_t managerBytes_ = 0;
  std::array<BOOL, 2> audioMarks_{};
  BOOL subPictureMark_ = 0;
  ULONG capacity_ = kCapacitySectors;
  std::atomic<int> copyState_{kStopRequested};
  std::atomic<bool> runEnded_{true};  // set by the run once it let go of everything
  CComPtr<IDiscControl> disc_;
  std::array<std::unique_ptr<CVroReader>, 3> readers_;
  CCopyThread thread_;
};
