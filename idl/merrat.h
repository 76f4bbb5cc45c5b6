#pragma once
// The audio CD copy server's ids, interfaces, options and records.
//
// A client makes CLSID_AudioCDCopyControl by class id, points it at a
// folder of ripped tracks, chooses the output kind and disc capacity, calls
// Init and Start and learns the rest from WM_COPY_NOTIFY (idl/messages.h,
// codes in idl/tamsik.h). The record layouts are part of the interface:
// the Info methods copy whole entries.

#include <cstddef>
#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

inline constexpr CLSID CLSID_AudioCDCopyControl = MakeGuid("{1835668D-5EF0-47C4-B26C-C6F40C646E33}");
inline constexpr GUID LIBID_RYXAUDIOCOPYLib = MakeGuid("{32E4CFBC-ABAC-43F3-AB5C-D2433257ADD5}");
inline constexpr IID IID_IAudioCDCopyControl = MakeGuid("{15AB72E4-11F3-4B15-BB30-D736217BDF4A}");
inline constexpr IID IID_IAudioCDCopyInfo = MakeGuid("{9A095E04-CEB8-49AC-85C4-0E9B98FE12C0}");
// Declared by the type library only; no class implements them.
inline constexpr CLSID CLSID_ryxAudioCopy = MakeGuid("{DE559783-8BFC-4121-A4EA-DB50F65EBB5F}");
inline constexpr IID IID_IAudioCopyControl = MakeGuid("{F884683C-A536-4AA1-BAC0-59DAA55642A1}");

inline constexpr const char kMerratClassName[] = "AudioCDCopyControl Class";
inline constexpr const char kMerratProgId[] = "Merrat.AudioCDCopyControl.1";
inline constexpr const char kMerratVersionIndependentProgId[] = "Merrat.AudioCDCopyControl";
inline constexpr unsigned kMerratProjectNameId = 100;
inline constexpr const char kMerratProjectName[] = "Merrat";

// The low nibble: independent flags; the high nibble: the output kind, one
// at a time (none counts as OPTION_AUDIOCD).
enum AUDIOCD_COPYOPTION : std::uint32_t {
  OPTION_REALTIME = 1,
  OPTION_TEMPSOURCE = 2,        // Close deletes the tracks, pieces and the source folder
  OPTION_KEEPINTERMEDIATE = 4,  // split tracks' unsplit files are deleted once cut
  OPTION_CANRETRY = 8,          // a failed job does not clean up
  OPTION_AUDIOCD = 16,
  OPTION_WAV = 32,
  OPTION_MP3 = 64,
  OPTION_WMA = 128,
};
inline constexpr std::uint32_t kAudioCopyOutputMask = 0xF0;

#pragma pack(push, 2)
// The first 16 bytes of a wave format block.
struct AudioFormatRecord {
  std::int16_t wformattag;
  std::uint16_t wchannels;
  std::uint32_t dwsamplespersec;
  std::uint32_t dwavgbytespersec;
  std::uint16_t wblockalign;
  std::uint16_t wbitspersample;
};
#pragma pack(pop)
static_assert(sizeof(AudioFormatRecord) == 16);

// One entry of the track list (328 bytes).
struct AudioTrackInfo {
  char szFileName[260];            // full path, UTF-8, NUL-terminated
  std::int32_t bAudioCDBorder;     // the last entry of an output disc
  std::int32_t bNewFile;           // a piece made by splitting
  std::uint16_t usMainOrd;         // the track number
  std::uint16_t usSubOrd;          // second number in the name, 0xFFFF none
  std::int64_t nActualDataSize;    // bytes of audio data
  std::int64_t llFileSize;
  double dDuration;                // seconds
  std::uint32_t nFmtHeadSize;      // body of the WAV "fmt " chunk
  std::uint32_t nOrgIndex;         // position as scanned, before splitting
  std::uint16_t usSplittedIndex;   // first and last piece: index in the split list
  AudioFormatRecord cFmtInfo;
  std::uint8_t padding[6];
};
static_assert(sizeof(AudioTrackInfo) == 328);
static_assert(offsetof(AudioTrackInfo, bAudioCDBorder) == 260);
static_assert(offsetof(AudioTrackInfo, bNewFile) == 264);
static_assert(offsetof(AudioTrackInfo, usMainOrd) == 268);
static_assert(offsetof(AudioTrackInfo, usSubOrd) == 270);
static_assert(offsetof(AudioTrackInfo, nActualDataSize) == 272);
static_assert(offsetof(AudioTrackInfo, llFileSize) == 280);
static_assert(offsetof(AudioTrackInfo, dDuration) == 288);
static_assert(offsetof(AudioTrackInfo, nFmtHeadSize) == 296);
static_assert(offsetof(AudioTrackInfo, nOrgIndex) == 300);
static_assert(offsetof(AudioTrackInfo, usSplittedIndex) == 304);
static_assert(offsetof(AudioTrackInfo, cFmtInfo) == 306);

// One entry of the split list (344 bytes).
struct SplittedAudioTrackInfo {
  AudioTrackInfo cSplittedTrack;   // the track before splitting
  std::uint16_t nFirstTrackIndex;  // the pieces' first and last index in the track list
  std::uint16_t nLastTrackIndex;
  std::int32_t TracksCnt;
  std::int32_t bDeleted;           // the unsplit file was to go and could not be deleted
  std::uint8_t padding[4];
};
static_assert(sizeof(SplittedAudioTrackInfo) == 344);
static_assert(offsetof(SplittedAudioTrackInfo, nFirstTrackIndex) == 328);
static_assert(offsetof(SplittedAudioTrackInfo, nLastTrackIndex) == 330);
static_assert(offsetof(SplittedAudioTrackInfo, TracksCnt) == 332);
static_assert(offsetof(SplittedAudioTrackInfo, bDeleted) == 336);

// One output disc (32 bytes).
struct AudioCDInfo {
  std::uint16_t nTrackNs;
  std::uint16_t nFirstIndex;
  std::uint16_t nLastIndex;
  std::uint32_t ulSize;
  double dDuration;
  std::uint16_t nOrgFirstIndex;  // 0xFFFF when none
  std::uint16_t nOrgLastIndex;
  std::uint8_t padding[4];
};
static_assert(sizeof(AudioCDInfo) == 32);
static_assert(offsetof(AudioCDInfo, ulSize) == 8);
static_assert(offsetof(AudioCDInfo, dDuration) == 16);
static_assert(offsetof(AudioCDInfo, nOrgFirstIndex) == 24);
static_assert(offsetof(AudioCDInfo, nOrgLastIndex) == 26);

// Argument of IAudioCopyControl::SetSourceByPieces (declared only).
struct MediaPiece {
  std::int64_t rtPieceDuration;
  std::uint32_t dwBitrate;
  std::uint32_t dwOrder;
  AudioFormatRecord wfPiece;
};
static_assert(sizeof(MediaPiece) == 32);
static_assert(offsetof(MediaPiece, wfPiece) == 16);

struct IAudioCDCopyControl : IUnknown {
  virtual HRESULT Start() = 0;                                                 // 1
  virtual HRESULT Stop() = 0;                                                  // 2
  virtual HRESULT Pause() = 0;                                                 // 3
  virtual HRESULT SetSourcePath(BSTR strPath) = 0;                             // 4
  virtual HRESULT SetNotifyWindow(HWND hWnd) = 0;                              // 5
  virtual HRESULT SetTargetPath(BSTR strPath) = 0;                             // 6
  virtual HRESULT SetSplitTime(double dTimeSecs) = 0;                          // 7
  virtual HRESULT Close() = 0;                                                 // 8
  virtual HRESULT Parse() = 0;                                                 // 9
  virtual HRESULT Init() = 0;                                                  // 10
  virtual HRESULT SetOption(AUDIOCD_COPYOPTION dwOption, LONG bCheck) = 0;     // 11
  virtual HRESULT SetSourceByTimePieces(double* dTimePieces, int nCount) = 0;  // 12
  virtual HRESULT SetSplitSize(LONGLONG llSize) = 0;                           // 13
  virtual HRESULT WaitForComplete(LONG bCloseAction) = 0;                      // 14
  virtual HRESULT SetBitrate(ULONG dwBitrate) = 0;                             // 15
  virtual HRESULT SetVolumeName(BSTR bstrVolumeName) = 0;                      // 16
};
CORVALA_DECLARE_IID(IAudioCDCopyControl, IID_IAudioCDCopyControl);

struct IAudioCDCopyInfo : IUnknown {
  virtual HRESULT GetNotifyWindow(HWND* hWnd) = 0;                                                  // 1
  virtual HRESULT GetSourcePath(BSTR* strPath) = 0;                                                 // 2
  virtual HRESULT GetSplitTime(double* dTimeSecs) = 0;                                              // 3
  virtual HRESULT GetTargetPath(BSTR* strPath) = 0;                                                 // 4
  virtual HRESULT GetAudioTracksInfo(AudioTrackInfo** pTrackInfo, int* nTrackInfoCnt) = 0;          // 5
  virtual HRESULT GetAudioTrackInfo(int nTrackIndex, AudioTrackInfo* pAudioTrackInfo) = 0;          // 6
  virtual HRESULT GetAudioCDsInfo(AudioCDInfo** pAudioCDInfo, int* nAudioCDCnt) = 0;                // 7
  virtual HRESULT GetAudioCDInfo(int nAudioCDIndex, AudioCDInfo* pAudioCDInfo) = 0;                 // 8
  virtual HRESULT GetSplittedAudioTracksInfo(SplittedAudioTrackInfo** pSplittedTracks, int* nSplittedCnt) = 0;  // 9
  virtual HRESULT GetSplittedAudioTrackInfo(int nIndex, SplittedAudioTrackInfo* pTrackInfo) = 0;    // 10
  virtual HRESULT GetBitrate(ULONG* dwBitrate) = 0;                                                 // 11
  virtual HRESULT GetWMABitrate(ULONG nSysProfileID, ULONG* pdwBitrate) = 0;                        // 12
};
CORVALA_DECLARE_IID(IAudioCDCopyInfo, IID_IAudioCDCopyInfo);

// Declared only: no class of the server implements it.
struct IAudioCopyControl : IUnknown {
  virtual HRESULT Init() = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Parse() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT SetOption(AUDIOCD_COPYOPTION dwOption, LONG bCheck) = 0;
  virtual HRESULT SetSource(BSTR strPath) = 0;
  virtual HRESULT SetSourceByPieces(MediaPiece* pPieces, int nCount, LONG bSimulated) = 0;
  virtual HRESULT SetNotifyWindow(HWND hWnd) = 0;
  virtual HRESULT SetTargetPath(BSTR strPath) = 0;
  virtual HRESULT SetMediumSplitByTime(LONGLONG rtSplitTime) = 0;
  virtual HRESULT SetMediumSplitBySize(ULONG dwDiscSize) = 0;
};
CORVALA_DECLARE_IID(IAudioCopyControl, IID_IAudioCopyControl);
