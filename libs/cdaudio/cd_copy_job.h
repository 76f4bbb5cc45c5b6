#pragma once
// CCDCopyJob: the audio CD copy server's one class. It takes a folder of
// ripped tracks, the output kind (audio CD, WAV, MP3 or WMA files), the
// capacity of one output disc, the target and a volume name; Init makes
// the burn engine (CLSID_Tallyra, by class id) and the run and stop state.
//
// The job's worker reports only through WM_COPY_NOTIFY. Its destructor
// stops the worker and joins it (bounded, then a trace line) before the
// lists and settings it reads go.

#include <cstdint>
#include <vector>

#include "components/burnengine/tallyra.h"
#include "idl/merrat.h"
#include "libs/cdaudio/job_events.h"
#include "libs/cdaudio/split_plan.h"
#include "libs/copyengine/control/copy_notifier.h"
#include "libs/copyengine/control/copy_thread.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"

class CCDCopyJob final : public CComObjectBase<CCDCopyJob, IAudioCDCopyControl, IAudioCDCopyInfo> {
 public:
  CCDCopyJob();
  ~CCDCopyJob() override;

  // IAudioCDCopyControl
  HRESULT Start() override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT SetSourcePath(BSTR strPath) override;
  HRESULT SetNotifyWindow(HWND hWnd) override;
  HRESULT SetTargetPath(BSTR strPath) override;
  HRESULT SetSplitTime(double dTimeSecs) override;
  HRESULT Close() override;
  HRESULT Parse() override;
  HRESULT Init() override;
  HRESULT SetOption(AUDIOCD_COPYOPTION dwOption, LONG bCheck) override;
  HRESULT SetSourceByTimePieces(double* dTimePieces, int nCount) override;
  HRESULT SetSplitSize(LONGLONG llSize) override;
  HRESULT WaitForComplete(LONG bCloseAction) override;
  HRESULT SetBitrate(ULONG dwBitrate) override;
  HRESULT SetVolumeName(BSTR bstrVolumeName) override;

  // IAudioCDCopyInfo
  HRESULT GetNotifyWindow(HWND* hWnd) override;
  HRESULT GetSourcePath(BSTR* strPath) override;
  HRESULT GetSplitTime(double* dTimeSecs) override;
  HRESULT GetTargetPath(BSTR* strPath) override;
  HRESULT GetAudioTracksInfo(AudioTrackInfo** pTrackInfo, int* nTrackInfoCnt) override;
  HRESULT GetAudioTrackInfo(int nTrackIndex, AudioTrackInfo* pAudioTrackInfo) override;
  HRESULT GetAudioCDsInfo(AudioCDInfo** pAudioCDInfo, int* nAudioCDCnt) override;
  HRESULT GetAudioCDInfo(int nAudioCDIndex, AudioCDInfo* pAudioCDInfo) override;
  HRESULT GetSplittedAudioTracksInfo(SplittedAudioTrackInfo** pSplittedTracks, int* nSplittedCnt) override;
  HRESULT GetSplittedAudioTrackInfo(int nIndex, SplittedAudioTrackInfo* pTrackInfo) override;
  HRESULT GetBitrate(ULONG* dwBitrate) override;
  HRESULT GetWMABitrate(ULONG nSysProfileID, ULONG* pdwBitrate) override;

  // For tests and the job's own steps.
  std::uint32_t Options() const { return m_options; }
  AudioCopyOutput Output() const;
  LONGLONG SplitSize() const { return m_splitSize; }
  bool PiecesGiven() const { return m_piecesGiven; }
  // Notices go through `poster` instead of the host program's (a program
  // or test that links the job directly).
  void UsePoster(CopyNotifyPoster poster) { m_notifier = CCopyNotifier(std::move(poster)); }
  // The settings the plan and the part files read.
  PlanSettings Settings() const;

 private:
  HRESULT StorePath(BSTR path, CComBSTR& into);
  // The folder branch of Start: the files of every disc moved into
  // target/volume/ (folder_copy.cpp).
  HRESULT CopyToFolder();
  // The letter of the recorder the target names, 0 for a folder
  // (burn_worker.cpp).
  char TargetRecorderLetter();
  // The worker: every disc through the burn engine (burn_worker.cpp).
  void BurnWorker(char letter);
  // Close's clean-up by the options.
  void CleanUp();

  CCopyThread m_worker;
  CJobEvents m_events;
  CCopyNotifier m_notifier;
  bool m_initialised = false;
  HWND m_notifyWindow = nullptr;
  CComBSTR m_sourcePath;
  CComBSTR m_targetPath;
  CComBSTR m_volumeName;
  double m_splitTime = 4440.0;  // 74 minutes until a client says otherwise
  LONGLONG m_splitSize = 0;
  std::uint32_t m_options = 0;
  ULONG m_bitrate = 0;
  bool m_piecesGiven = false;
  bool m_partsWritten = false;  // the plan's pieces are on disk, not yet cleaned up
  CComPtr<ITallyra> m_engine;
  AudioCopyPlan m_plan;
};
