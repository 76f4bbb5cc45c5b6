#pragma once
// CTamsikControl: the disc copy server's one class. It owns at most one
// copy engine and forwards nearly every call to it; SetSource picks the
// engine by trying the engine classes of its probe list in order and
// keeping the first that accepts the source.
//
// The object is called from one client thread at a time and takes no lock;
// the engines' threads report only by posting WM_COPY_NOTIFY. Its
// reference count is atomic (the class is registered "Both").

#include <functional>
#include <memory>
#include <vector>

#include "idl/tamsik.h"
#include "libs/copyengine/control/copy_engine.h"
#include "platform/com/server.h"

// Makes one engine class's object; null when it cannot be made.
using CopyEngineMaker = std::function<std::unique_ptr<CCopyEngine>()>;

// The engine classes the server probes, in order: audio CD, disc image,
// DVD-Video, DVD-VR, VCD/SVCD (each present once its engine is built).
std::vector<CopyEngineMaker> TamsikEngineProbeList();

class CTamsikControl final : public CComObjectBase<CTamsikControl, ITamsikControl, ICopyInfoQuery, IDiscLookup> {
 public:
  CTamsikControl();
  explicit CTamsikControl(std::vector<CopyEngineMaker> probeList);
  ~CTamsikControl() override;

  // ITamsikControl
  HRESULT Open(ULONG dwASPIMode) override;
  HRESULT Close() override;
  HRESULT SetSource(BSTR bstrPathName) override;
  HRESULT SetTarget(BSTR bstrPathName) override;
  HRESULT SetDiscVolumeName(BSTR bstrVolumeName) override;
  HRESULT SetStagingDirectory(BSTR bstrStagingPath) override;
  HRESULT MarkTitle(ULONG ulTitle, LONG bState) override;
  HRESULT DeleteTitle(ULONG ulTitle) override;
  HRESULT MarkChapter(ULONG ulTitle, ULONG ulChapter, LONG bState) override;
  HRESULT MarkAngle(ULONG ulTitle, ULONG ulAngle, LONG bState) override;
  HRESULT MarkAudioStream(ULONG ulTitle, ULONG ulAudio, LONG bState) override;
  HRESULT MarkSubPictureStream(ULONG ulTitle, ULONG ulSubPicture, LONG bState) override;
  HRESULT SetOption(ULONG ulOption, LONG bState) override;
  HRESULT SetNotifyWindow(HWND hNotifyWnd) override;
  HRESULT SetTitleName(ULONG ulTitle, BSTR bstrTitleName) override;
  HRESULT SetTitleQuality(ULONG ulTitle, ULONG dwQualityLevel) override;
  HRESULT ResetTitleQuality() override;
  HRESULT ResetBitrate() override;
  HRESULT SetBitrate(ULONG ulTitle, ULONG ulChapter, ULONG dwBitrate) override;
  HRESULT SetPartitionSize(ULONGLONG ullPartitionSize) override;
  HRESULT SetMenuTVSystem(VIDEO_TV_SYSTEM tvSystem) override;
  HRESULT Reset(LONG bState) override;
  HRESULT Start() override;
  HRESULT StartEx() override;
  HRESULT Resume() override;
  HRESULT Stop() override;
  HRESULT Parse() override;
  HRESULT EnablePreview(LONG bEnable, HWND hPreviewWnd) override;
  HRESULT SetFileSystem(ULONG dwFileSystem) override;

  // ICopyInfoQuery
  HRESULT GetDiscType(ULONG* type, ULONG* version) override;
  HRESULT GetDiscInfo(BSTR* volumeName, ULONG* volumeCount, ULONG* volumeNumber, ULONG* layout,
                      ULONG* titleCount) override;
  HRESULT GetChapterCount(ULONG title, ULONG* count) override;
  HRESULT GetAngleCount(ULONG title, ULONG* count) override;
  HRESULT GetVideoAttributes(ULONG title, CopyVideoAttributes* attributes) override;
  HRESULT GetAudioStreams(ULONG title, ULONG* count, CopyAudioStream* streams) override;
  HRESULT GetSubPictureStreams(ULONG title, ULONG* count, CopySubPictureStream* streams) override;
  HRESULT GetTitleName(ULONG title, BSTR* name) override;
  HRESULT GetChapterName(ULONG title, ULONG chapter, BSTR* name) override;
  HRESULT GetReserved(ULONG* first, ULONG* second) override;
  HRESULT GetTitleInfo(ULONG title, ULONGLONG* duration, ULONGLONG* size) override;
  HRESULT GetChapterInfo(ULONG title, ULONG chapter, ULONGLONG* duration, ULONGLONG* size) override;
  HRESULT GetTotalSize(ULONGLONG* bytes) override;
  HRESULT GetTitleQuality(ULONG title, ULONG* quality) override;
  HRESULT GetBitrate(ULONG title, ULONG chapter, ULONG* bitrate) override;
  HRESULT GetPartitionSize(ULONGLONG* bytes) override;
  HRESULT GetMenuSize(ULONGLONG* first, ULONGLONG* bytes) override;
  HRESULT GetTitleSetSizes(ULONG titleSet, ULONGLONG* sourceBytes, ULONGLONG* targetBytes) override;
  HRESULT GetTitlePlaybackType(ULONG title, CopyPlaybackType* playbackType) override;

  // IDiscLookup
  HRESULT StartDiscLookup(ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d, ULONG_PTR e) override;

  // For tests: the current engine, null when there is none.
  CCopyEngine* Engine() const { return m_engine.get(); }

 private:
  // True when an engine exists and answers `required` as its disc type.
  bool DiscTypeIs(ULONG required) const;

  std::vector<CopyEngineMaker> m_probeList;
  std::unique_ptr<CCopyEngine> m_engine;
  HWND m_notifyWindow = nullptr;
  ULONG m_aspiMode = 0;
};
