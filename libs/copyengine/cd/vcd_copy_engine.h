#pragma once
// CVCDCopyEngine: copies a Video CD or Super Video CD whole, raw sector by
// sector, from a CD drive to a CD recorder. The disc is recognised by its
// INFO file; its MPEG track files are offered as titles for information.
// When source and target are the same drive the disc is first read into a
// raw image in the staging folder ("RYX_TEMPmmddhhmm.RAW"), a blank disc is
// asked for (code 6) and, after Resume, the image is written. Before the
// write the target's disc is asked of the device control: a blank CD with
// room for the source is written, a rewritable one holding data erased
// first; anything else fails the copy.
//
// Threads: one copy thread at a time; Stop and the destructor set the
// state to "stop" and join it. Every failure and a stop end with code 3.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "components/drosk/drosk_cd_reader.h"
#include "components/drosk/drosk_devices.h"
#include "idl/disc_devices.h"
#include "libs/copyengine/control/copy_engine.h"
#include "libs/copyengine/control/copy_notifier.h"
#include "libs/copyengine/control/copy_thread.h"

// The disc kind of an INFO file's first bytes: type 1 for "VIDEO_CD",
// 2 for "HQ-VCD" or "SUPERVCD" (without regard to case), the version its
// byte 8; false for anything else.
bool VcdDiscKind(std::string_view info, ULONG* type, ULONG* version);

class CVCDCopyEngine : public CCopyEngine {
 public:
  enum : int { kRunning = 0, kStopAsked = 1, kWaitingForDisc = 2 };
  static constexpr int kMaxFiles = 99;

  explicit CVCDCopyEngine(CopyNotifyPoster poster = nullptr);
  ~CVCDCopyEngine() override;

  HRESULT SetSource(BSTR path) override;
  HRESULT SetTarget(BSTR path) override;
  HRESULT SetDiscVolumeName(BSTR name) override;
  HRESULT SetStagingDirectory(BSTR path) override;
  HRESULT GetDiscType(ULONG* type) override;
  HRESULT GetDiscVersion(ULONG* version) override;
  HRESULT GetReserved9(ULONG*) override { return E_NOTIMPL; }
  HRESULT GetDiscVolumeName(BSTR* name) override;
  HRESULT GetVolumeInfo(ULONG* volumeCount, ULONG* volumeNumber) override;
  HRESULT GetDiscLayout(ULONG* value) override;
  HRESULT GetTitleCount(ULONG* count) override;
  HRESULT GetChapterCount(ULONG, ULONG*) override { return S_OK; }
  HRESULT GetAngleCount(ULONG, ULONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetReserved16(ULONG*) override { return E_NOTIMPL; }
  HRESULT GetTotalSize(ULONGLONG* bytes) override;
  HRESULT GetVideoAttributes(ULONG, CopyVideoAttributes*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetAudioStreams(ULONG, ULONG*, CopyAudioStream*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetSubPictureStreams(ULONG, ULONG*, CopySubPictureStream*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetTitleDuration(ULONG title, ULONGLONG* milliseconds) override;
  HRESULT GetTitleSize(ULONG title, ULONGLONG* bytes) override;
  HRESULT GetChapterDuration(ULONG, ULONG, ULONGLONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetChapterSize(ULONG, ULONG, ULONGLONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT MarkTitle(ULONG title, BOOL state) override;
  HRESULT DeleteTitle(ULONG) override { return E_COPY_BAD_INDEX; }
  HRESULT MarkChapter(ULONG, ULONG, BOOL) override { return E_COPY_BAD_INDEX; }
  HRESULT MarkAngle(ULONG, ULONG, BOOL) override { return E_COPY_BAD_INDEX; }
  HRESULT MarkAudioStream(ULONG, ULONG, BOOL) override { return E_COPY_BAD_INDEX; }
  HRESULT MarkSubPictureStream(ULONG, ULONG, BOOL) override { return E_COPY_BAD_INDEX; }
  HRESULT GetTitleName(ULONG title, BSTR* name) override;
  HRESULT GetChapterName(ULONG, ULONG, BSTR*) override { return E_COPY_BAD_INDEX; }
  HRESULT SetTitleName(ULONG, BSTR) override { return E_COPY_BAD_INDEX; }
  HRESULT Reset(BOOL state) override;
  HRESULT Start() override;
  HRESULT StartEx() override { return Start(); }
  HRESULT Resume() override;
  HRESULT Stop() override;
  HRESULT Parse() override { return E_COPY_BAD_INDEX; }
  HRESULT GetMenuSize(ULONGLONG*, ULONGLONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT SetTitleQuality(ULONG, ULONG) override { return E_COPY_BAD_INDEX; }
  HRESULT GetTitleQuality(ULONG, ULONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT ResetTitleQuality() override { return E_COPY_BAD_INDEX; }
  HRESULT EnablePreview(BOOL, HWND) override { return E_COPY_BAD_INDEX; }

  // The raw image of a same-drive copy while it exists.
  const std::string& ImagePath() const { return m_imagePath; }
  // Why the last burn onto a drive of the machine failed, in words.
  std::string WriteFailure() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_writeFailure;
  }
  std::uint64_t ImageBytes() const { return m_imageBytes; }

 private:
  bool ValidTitle(ULONG title) const { return title >= 1 && static_cast<int>(title) <= m_fileCount; }
  std::string TitlePath(int number) const;
  void Run();
  // Copies every raw sector of `reader` into a new image; progress `code`.
  using SectorSource = std::function<bool(std::int32_t lsn, int count, std::uint8_t* buffer)>;
  // Copies the sectors 0 … leadOut − 1 of `read` into a new raw image
  // (`cuePath` empty: the bin alone); progress by `progressCode`.
  bool BurnPass(const SectorSource& read, const std::vector<CDroskCdxCDReader::RawTrack>& tracks, std::int32_t leadOut,
                const std::string& node);
  bool CopyPass(const SectorSource& read, const std::vector<CDroskCdxCDReader::RawTrack>& tracks,
                std::int32_t leadOut, const std::string& binPath, const std::string& cuePath,
                CopyNotifyCode startCode, CopyNotifyCode progressCode);
  bool WaitWhileWaitingForDisc();
  // The target drive's disc made ready for the copy (erased when it is a
  // rewritable disc holding data); false when it cannot take the copy.
  bool PrepareTarget();
  bool EraseTarget(IDeviceControl& control, BSTR target);

  CCopyNotifier m_notifier;
  std::unique_ptr<CDroskCdxDeviceMgr> m_devices;
  int m_sourceDevice = -1;
  int m_targetDevice = -1;
  char m_targetLetter = 0;
  std::uint64_t m_sourceBytes = 0;
  std::uint64_t m_imageBytes = 0;
  std::atomic<int> m_state{kStopAsked};
  std::mutex m_stateMutex;
  std::condition_variable m_stateChanged;
  bool m_sameDrive = false;
  std::string m_imagePath;
  std::string m_writeFailure;  // under m_stateMutex
  std::string m_sourceFolder;
  int m_fileCount = 0;
  int m_namePattern = -1;
  std::vector<bool> m_selected = std::vector<bool>(kMaxFiles, true);
  std::vector<std::uint64_t> m_fileSizes = std::vector<std::uint64_t>(kMaxFiles, 0);
  CCopyThread m_thread;  // last: joined first
};
