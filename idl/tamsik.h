#pragma once
// The disc copy server's ids, interfaces, result codes and notice codes.
//
// A client makes CLSID_TamsikControl by class id, calls Open, gives it a
// notify window and a source, reads the source through ICopyInfoQuery,
// sets the target and selection, calls Start and learns what happens from
// WM_COPY_NOTIFY (idl/messages.h) posted to its window: wParam one of the
// CopyNotifyCode values below, lParam a plain integer (never a pointer).
//
// Interfaces list their methods in slot order; the order is the binary
// contract with clients and must not change.

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

inline constexpr CLSID CLSID_TamsikControl = MakeGuid("{C1853E3A-C543-49A1-ACC9-3A3E6B5E6A1C}");
inline constexpr GUID LIBID_TAMSIKLib = MakeGuid("{A44E475C-B057-434B-8001-6FD3EC0A5E72}");
inline constexpr IID IID_ITamsikControl = MakeGuid("{9826717B-AA90-43B5-B298-BBBEC97B89C4}");
inline constexpr IID IID_ICopyInfoQuery = MakeGuid("{B856DFCD-033D-445D-ACA5-DF1FC91937CE}");
inline constexpr IID IID_IDiscLookup = MakeGuid("{C30D1B8C-AD0A-4D61-A089-D8B5BA8F32C8}");

inline constexpr const char kTamsikClassName[] = "TamsikControl Class";
inline constexpr const char kTamsikProgId[] = "Tamsik.TamsikControl.1";
inline constexpr const char kTamsikVersionIndependentProgId[] = "Tamsik.TamsikControl";
// String 100 of the server's string table: the project name.
inline constexpr unsigned kTamsikProjectNameId = 100;
inline constexpr const char kTamsikProjectName[] = "Tamsik";

// ---- result codes (facility 4) -----------------------------------------------------------------
// The source drive holds no medium that can be identified.
inline constexpr HRESULT E_COPY_NO_MEDIUM = static_cast<HRESULT>(0x80041003u);
// A title, track or chapter number is 0 or past the last, or the engine
// has nothing to give for the query.
inline constexpr HRESULT E_COPY_BAD_INDEX = static_cast<HRESULT>(0x80041004u);
// The medium did not become ready within 30,000 ms.
inline constexpr HRESULT E_COPY_MEDIUM_UNREADABLE = static_cast<HRESULT>(0x80041008u);
// The source drive cannot be opened for reading.
inline constexpr HRESULT E_COPY_READER_OPEN = static_cast<HRESULT>(0x80041009u);
// The table of contents cannot be read.
inline constexpr HRESULT E_COPY_NO_TOC = static_cast<HRESULT>(0x8004100Au);
// A file the engine needs cannot be opened on the source.
inline constexpr HRESULT E_COPY_NO_SOURCE_FILE = static_cast<HRESULT>(0x8004100Fu);

// ---- the kind of an accepted source (GetDiscType) ----------------------------------------------
enum CopyDiscType : ULONG {
  COPY_DISC_DVD_VIDEO = 0,
  COPY_DISC_VCD = 1,
  COPY_DISC_SVCD = 2,
  COPY_DISC_VCD_NONE = 3,          // the VCD engine before a source is accepted
  COPY_DISC_DVD_VIDEO_FOLDER = 5,  // an authoring folder that must be parsed first
  COPY_DISC_DVD_VR = 6,
  COPY_DISC_AUDIO_CD = 7,
  COPY_DISC_VCD_UNKNOWN = 0xFFFF,  // a VCD source whose INFO file is missing or foreign
};

// ---- the menu TV system ------------------------------------------------------------------------
enum VIDEO_TV_SYSTEM : std::int32_t {
  VIDEO_TV_SYSTEM_NTSC = 0,
  VIDEO_TV_SYSTEM_PAL = 1,
};

// ---- notice codes (wParam of WM_COPY_NOTIFY) ---------------------------------------------------
// 7 and 18 are never posted.
enum CopyNotifyCode : std::uint32_t {
  COPY_NOTIFY_STARTED = 0,
  COPY_NOTIFY_PROGRESS = 1,
  COPY_NOTIFY_COMPLETED = 2,
  COPY_NOTIFY_FAILED = 3,  // final
  COPY_NOTIFY_IMAGE_STARTED = 4,
  COPY_NOTIFY_IMAGE_PROGRESS = 5,
  COPY_NOTIFY_INSERT_DISC = 6,
  COPY_NOTIFY_IMAGE_DONE = 8,
  COPY_NOTIFY_DVD_ERASE_STARTED = 9,
  COPY_NOTIFY_DVD_ERASE_PROGRESS = 10,
  COPY_NOTIFY_DVD_ERASE_DONE = 11,
  COPY_NOTIFY_WRITE_STARTED = 12,
  COPY_NOTIFY_WRITE_PROGRESS = 13,
  COPY_NOTIFY_WRITE_DONE = 14,
  COPY_NOTIFY_ERASE_STARTED = 15,
  COPY_NOTIFY_ERASE_PROGRESS = 16,
  COPY_NOTIFY_ERASE_DONE = 17,
  COPY_NOTIFY_SUCCEEDED = 19,  // final
  COPY_NOTIFY_STOPPED = 20,    // final
  COPY_NOTIFY_PARSE_STARTED = 21,
  COPY_NOTIFY_PARSE_PROGRESS = 22,
  COPY_NOTIFY_PARSE_DONE = 23,
  COPY_NOTIFY_STAGE_STARTED = 24,
  COPY_NOTIFY_STAGE_PROGRESS = 25,
  COPY_NOTIFY_STAGE_DONE = 26,
  COPY_NOTIFY_SECTORS = 27,
  COPY_NOTIFY_COLLECTION_STARTED = 28,
  COPY_NOTIFY_COLLECTION_PROGRESS = 29,
  COPY_NOTIFY_COLLECTION_DONE = 30,
  COPY_NOTIFY_LAYER = 31,
  COPY_NOTIFY_CD_READ_STARTED = 32,
  COPY_NOTIFY_CD_READ_PROGRESS = 33,
  COPY_NOTIFY_CD_READ_DONE = 34,
};

// True for the codes that end a job (the first one a client sees is the
// outcome; what follows it is ignored).
constexpr bool IsFinalCopyNotify(std::uint32_t code) {
  return code == COPY_NOTIFY_FAILED || code == COPY_NOTIFY_SUCCEEDED || code == COPY_NOTIFY_STOPPED;
}

// ---- records behind ICopyInfoQuery's record pointers -------------------------------------------
// Their layouts belong to the engines that fill them (CD tracks, DVD-Video
// titles); the control passes the pointers through untouched.
struct CopyVideoAttributes;
struct CopyAudioStream;
struct CopySubPictureStream;
struct CopyPlaybackType;

// ---- interfaces --------------------------------------------------------------------------------
struct ITamsikControl : IUnknown {
  virtual HRESULT Open(ULONG dwASPIMode) = 0;                                        // 1
  virtual HRESULT Close() = 0;                                                       // 2
  virtual HRESULT SetSource(BSTR bstrPathName) = 0;                                  // 3
  virtual HRESULT SetTarget(BSTR bstrPathName) = 0;                                  // 4
  virtual HRESULT SetDiscVolumeName(BSTR bstrVolumeName) = 0;                        // 5
  virtual HRESULT SetStagingDirectory(BSTR bstrStagingPath) = 0;                     // 6
  virtual HRESULT MarkTitle(ULONG ulTitle, LONG bState) = 0;                         // 7
  virtual HRESULT DeleteTitle(ULONG ulTitle) = 0;                                    // 8
  virtual HRESULT MarkChapter(ULONG ulTitle, ULONG ulChapter, LONG bState) = 0;      // 9
  virtual HRESULT MarkAngle(ULONG ulTitle, ULONG ulAngle, LONG bState) = 0;          // 10
  virtual HRESULT MarkAudioStream(ULONG ulTitle, ULONG ulAudio, LONG bState) = 0;    // 11
  virtual HRESULT MarkSubPictureStream(ULONG ulTitle, ULONG ulSubPicture, LONG bState) = 0;  // 12
  virtual HRESULT SetOption(ULONG ulOption, LONG bState) = 0;                        // 13
  virtual HRESULT SetNotifyWindow(HWND hNotifyWnd) = 0;                              // 14
  virtual HRESULT SetTitleName(ULONG ulTitle, BSTR bstrTitleName) = 0;               // 15
  virtual HRESULT SetTitleQuality(ULONG ulTitle, ULONG dwQualityLevel) = 0;          // 16
  virtual HRESULT ResetTitleQuality() = 0;                                           // 17
  virtual HRESULT ResetBitrate() = 0;                                                // 18
  virtual HRESULT SetBitrate(ULONG ulTitle, ULONG ulChapter, ULONG dwBitrate) = 0;   // 19
  virtual HRESULT SetPartitionSize(ULONGLONG ullPartitionSize) = 0;                  // 20
  virtual HRESULT SetMenuTVSystem(VIDEO_TV_SYSTEM tvSystem) = 0;                     // 21
  virtual HRESULT Reset(LONG bState) = 0;                                            // 22
  virtual HRESULT Start() = 0;                                                       // 23
  virtual HRESULT StartEx() = 0;                                                     // 24
  virtual HRESULT Resume() = 0;                                                      // 25
  virtual HRESULT Stop() = 0;                                                        // 26
  virtual HRESULT Parse() = 0;                                                       // 27
  virtual HRESULT EnablePreview(LONG bEnable, HWND hPreviewWnd) = 0;                 // 28
  virtual HRESULT SetFileSystem(ULONG dwFileSystem) = 0;                             // 29
};
CORVALA_DECLARE_IID(ITamsikControl, IID_ITamsikControl);

// Where a method calls two or more engine operations their results are
// combined by bitwise OR, so any failure makes the result a failure.
struct ICopyInfoQuery : IUnknown {
  virtual HRESULT GetDiscType(ULONG* type, ULONG* version) = 0;                                  // 1
  virtual HRESULT GetDiscInfo(BSTR* volumeName, ULONG* volumeCount, ULONG* volumeNumber, ULONG* layout,
                              ULONG* titleCount) = 0;                                            // 2
  virtual HRESULT GetChapterCount(ULONG title, ULONG* count) = 0;                                // 3
  virtual HRESULT GetAngleCount(ULONG title, ULONG* count) = 0;                                  // 4
  virtual HRESULT GetVideoAttributes(ULONG title, CopyVideoAttributes* attributes) = 0;          // 5
  virtual HRESULT GetAudioStreams(ULONG title, ULONG* count, CopyAudioStream* streams) = 0;      // 6
  virtual HRESULT GetSubPictureStreams(ULONG title, ULONG* count, CopySubPictureStream* streams) = 0;  // 7
  virtual HRESULT GetTitleName(ULONG title, BSTR* name) = 0;                                     // 8
  virtual HRESULT GetChapterName(ULONG title, ULONG chapter, BSTR* name) = 0;                    // 9
  virtual HRESULT GetReserved(ULONG* first, ULONG* second) = 0;                                  // 10
  virtual HRESULT GetTitleInfo(ULONG title, ULONGLONG* duration, ULONGLONG* size) = 0;           // 11
  virtual HRESULT GetChapterInfo(ULONG title, ULONG chapter, ULONGLONG* duration, ULONGLONG* size) = 0;  // 12
  virtual HRESULT GetTotalSize(ULONGLONG* bytes) = 0;                                            // 13
  virtual HRESULT GetTitleQuality(ULONG title, ULONG* quality) = 0;                              // 14
  virtual HRESULT GetBitrate(ULONG title, ULONG chapter, ULONG* bitrate) = 0;                    // 15
  virtual HRESULT GetPartitionSize(ULONGLONG* bytes) = 0;                                        // 16
  virtual HRESULT GetMenuSize(ULONGLONG* first, ULONGLONG* bytes) = 0;                           // 17
  virtual HRESULT GetTitleSetSizes(ULONG titleSet, ULONGLONG* sourceBytes, ULONGLONG* targetBytes) = 0;  // 18
  virtual HRESULT GetTitlePlaybackType(ULONG title, CopyPlaybackType* playbackType) = 0;         // 19
};
CORVALA_DECLARE_IID(ICopyInfoQuery, IID_ICopyInfoQuery);

struct IDiscLookup : IUnknown {
  // a: the callback's address; b to e: values handed back to it. Pointer-sized,
  // so a callback and a record pointer fit.
  virtual HRESULT StartDiscLookup(ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d, ULONG_PTR e) = 0;  // 1
};
CORVALA_DECLARE_IID(IDiscLookup, IID_IDiscLookup);
