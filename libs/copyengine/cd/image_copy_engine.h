#pragma once
// CImageCopyEngine: writes a finished movie file, or the volumes of a
// ".lst" volume list, onto a blank or rewritable data CD or DVD. The
// image control builds the file system into sectors 0-511; the files'
// data follows from sector 512 on, each file after the previous one's last
// sector. A single file goes into a folder named after it, as name.wmv;
// list volumes go into the root under their own names.
//
// Threads: at most one copy thread; Stop and the destructor set the stop
// flag and join it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/copyengine/control/copy_engine.h"
#include "libs/copyengine/control/copy_notifier.h"
#include "libs/copyengine/control/copy_thread.h"

class CImageCopyEngine : public CCopyEngine {
 public:
  static constexpr std::uint32_t kFileSystemSectors = 512;

  explicit CImageCopyEngine(CopyNotifyPoster poster = nullptr);
  ~CImageCopyEngine() override;

  HRESULT SetSource(BSTR path) override;
  HRESULT SetTarget(BSTR path) override;
  HRESULT SetDiscVolumeName(BSTR name) override;
  HRESULT SetStagingDirectory(BSTR path) override;
  HRESULT GetDiscType(ULONG*) override { return E_NOTIMPL; }
  HRESULT GetDiscVersion(ULONG*) override { return E_NOTIMPL; }
  HRESULT GetReserved9(ULONG*) override { return E_NOTIMPL; }
  HRESULT GetDiscVolumeName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetVolumeInfo(ULONG*, ULONG*) override { return E_NOTIMPL; }
  HRESULT GetDiscLayout(ULONG*) override { return E_NOTIMPL; }
  HRESULT GetTitleCount(ULONG*) override { return E_NOTIMPL; }
  HRESULT GetChapterCount(ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT GetAngleCount(ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT GetReserved16(ULONG*) override { return E_NOTIMPL; }
  HRESULT GetTotalSize(ULONGLONG*) override { return E_NOTIMPL; }
  HRESULT GetVideoAttributes(ULONG, CopyVideoAttributes*) override { return E_NOTIMPL; }
  HRESULT GetAudioStreams(ULONG, ULONG*, CopyAudioStream*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetSubPictureStreams(ULONG, ULONG*, CopySubPictureStream*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetTitleDuration(ULONG, ULONGLONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetTitleSize(ULONG, ULONGLONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetChapterDuration(ULONG, ULONG, ULONGLONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetChapterSize(ULONG, ULONG, ULONGLONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT MarkTitle(ULONG, BOOL) override { return E_COPY_BAD_INDEX; }
  HRESULT DeleteTitle(ULONG) override { return E_COPY_BAD_INDEX; }
  HRESULT MarkChapter(ULONG, ULONG, BOOL) override { return E_COPY_BAD_INDEX; }
  HRESULT MarkAngle(ULONG, ULONG, BOOL) override { return E_COPY_BAD_INDEX; }
  HRESULT MarkAudioStream(ULONG, ULONG, BOOL) override { return E_COPY_BAD_INDEX; }
  HRESULT MarkSubPictureStream(ULONG, ULONG, BOOL) override { return E_COPY_BAD_INDEX; }
  HRESULT GetTitleName(ULONG, BSTR*) override { return E_COPY_BAD_INDEX; }
  HRESULT GetChapterName(ULONG, ULONG, BSTR*) override { return E_COPY_BAD_INDEX; }
  HRESULT SetTitleName(ULONG, BSTR) override { return E_COPY_BAD_INDEX; }
  HRESULT Reset(BOOL) override { return E_COPY_BAD_INDEX; }
  HRESULT Start() override;
  HRESULT StartEx() override { return Start(); }
  HRESULT Resume() override { return E_COPY_BAD_INDEX; }
  HRESULT Stop() override;
  // Sets the stop flag without waiting (Stop sets it and joins the thread).
  void RequestStop() { m_stopFlag.exchange(1); }
  HRESULT Parse() override { return E_COPY_BAD_INDEX; }
  HRESULT GetMenuSize(ULONGLONG*, ULONGLONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT SetTitleQuality(ULONG, ULONG) override { return E_COPY_BAD_INDEX; }
  HRESULT GetTitleQuality(ULONG, ULONG*) override { return E_COPY_BAD_INDEX; }
  HRESULT ResetTitleQuality() override { return E_COPY_BAD_INDEX; }
  HRESULT EnablePreview(BOOL, HWND) override { return E_COPY_BAD_INDEX; }
  HRESULT SetFileSystem(ULONG fileSystem) override;

  struct Volume {
    std::string path;  // the file on the hard disk
    int fd = -1;       // open for reading, -1 when it did not open
    std::uint64_t bytes = 0;
  };
  // The volumes in writing order (the single file, or the list's from the
  // first that opened).
  std::vector<const Volume*> VolumesToWrite() const;
  // The path each volume takes on the disc.
  std::string DiscPathOf(const Volume& volume) const;
  int FirstVolume() const { return m_firstVolume; }

 private:
  void CloseVolumes();
  void Run(bool dvd);

  CCopyNotifier m_notifier;
  std::vector<Volume> m_volumes;  // [0] a single file; [1 … count] a list
  bool m_list = false;
  int m_volumeCount = 0;
  int m_firstVolume = 0;
  ULONG m_fileSystem = 512;
  std::atomic<int> m_stopFlag{1};
  CCopyThread m_thread;  // last: joined first
};
