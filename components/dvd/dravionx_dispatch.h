#pragma once
// The DVD player control as the program reaches it: an in-process object
// made by class id (CLSID_DravionX) with one dispatch entry, Invoke (id,
// arguments, result), and an event connection. Arguments and results are
// VARIANTs: integers as VT_I4, BOOL as VT_BOOL, strings as VT_BSTR.
//
// Events are raised on the player's own threads and queued; the container
// gives a waker (called on those threads whenever an event was queued) that
// posts a call of DeliverEvents to its UI thread, where the sink is called.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr CLSID CLSID_DravionX = {0x527A01AE, 0x82EE, 0x4630, {0x9B, 0x42, 0x6E, 0xAE, 0xEB, 0x36, 0x4F, 0x34}};
inline constexpr IID IID_IDravionX = {0x7d1c4a52, 0x3b0e, 0x4f61, {0x9a, 0x27, 0x51, 0x0c, 0xd8, 0x44, 0x2e, 0x90}};

inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);

// The dispatch ids of the operations.
enum DravionXDispId : int {
  kDxPreviousChapter = 5,
  kDxNextChapter = 6,
  kDxStop = 7,
  kDxEject = 8,
  kDxToggleMute = 9,
  kDxPlay = 10,
  kDxPlayChapter = 11,
  kDxPlayAtTime = 13,
  kDxOpenDisc = 15,
  kDxPause = 17,
  kDxGetVolume = 22,
  kDxSetVolume = 23,
  kDxGetSourcePath = 30,
  kDxSetSourcePath = 31,
  kDxGetResumeMode = 42,
  kDxSetResumeMode = 43,
  kDxSaveSnapshot = 49,
  kDxSelectAudioStream = 57,
  kDxSelectSubtitleStream = 58,
  kDxSelectAngle = 60,
  kDxPlayTitle = 63,
  kDxShowMenu = 65,
  kDxGetStatus = 81,
  kDxGetAudioLanguageCount = 82,
  kDxGetAudioLanguageName = 83,
  kDxGetSubtitleLanguageCount = 84,
  kDxGetSubtitleLanguageName = 85,
  kDxGetDriveCount = 86,
  kDxGetDriveName = 87,
  kDxMenuUp = 94,
  kDxMenuDown = 95,
  kDxMenuLeft = 96,
  kDxMenuRight = 97,
  kDxCall102 = 102,
  kDxMenuSelect = 103,
  kDxGetSnapshotFileName = 109,
  kDxSetPlaySpeed = 111,
  kDxCheckSource = 112,
  kDxSetAudioEnvironment = 117,
  kDxGetSubtitleStreamCount = 119,
  kDxGetSubtitleStreamName = 120,
  kDxGetAudioStreamCount = 121,
  kDxGetAudioStreamName = 122,
  kDxGetAngleCount = 123,
  kDxGetAngleName = 124,
  kDxGetChapterCount = 125,
  kDxGetTitleCount = 127,
  kDxGetMenuAvailability = 131,
  kDxSetRepeatMode = 132,
  kDxEnablePlayer = 136,
  kDxGetTitleChapterCount = 178,
};

// Items of GetStatus.
enum DravionXStatusItem : int {
  kDxStatusPlayState = 3,
  kDxStatusChapter = 5,
  kDxStatusMenu = 7,
  kDxStatusOperations = 8,
  kDxStatusTitle = 9,
  kDxStatusMute = 12,
  kDxStatusRepeat = 13,
  kDxStatusSpeed = 39,
};

// Play states of item 3.
enum DravionXPlayState : int {
  kDxNoSource = -1,
  kDxPlaying = 0,
  kDxBackward = 1,
  kDxForward = 2,
  kDxPaused = 3,
  kDxStopped = 4,
};

// Event ids the control fires.
enum DravionXEventId : int {
  kDxEventChapter = 1,         // short chapter
  kDxEventTime = 2,            // long elapsed, long total (seconds)
  kDxEventSubtitle = 12,       // short stream, string name
  kDxEventAudioStream = 13,    // short stream, string name
  kDxEventActivity = 16,       // long, long, long
  kDxEventPlayState = 17,      // short state
  kDxEventFullScreen = 21,     // long, long, long
  kDxEventVolume = 23,         // long volume
  kDxEventMute = 28,           // BOOL
  kDxEventMouseMove = -606,    // short, short, long, long
};

class IDravionXEvents {
 public:
  virtual ~IDravionXEvents() = default;
  virtual void OnControlEvent(int id, const std::vector<CComVariant>& args) = 0;
};

// A shown picture: BGRA rows, width * 4 bytes each.
struct DravionXPicture {
  int width = 0;
  int height = 0;
  std::uint64_t serial = 0;  // counts the pictures shown since the control was made
  std::vector<std::uint8_t> bgra;
};

struct IDravionX : IUnknown {
  // One operation: DISP_E_MEMBERNOTFOUND for an unknown id, DISP_E_BADPARAMCOUNT
  // or DISP_E_TYPEMISMATCH for wrong arguments, E_FAIL when the player
  // refuses; `result` may be null.
  virtual HRESULT Invoke(int dispId, const std::vector<CComVariant>& args, CComVariant* result) = 0;
  // Connects the sink (null disconnects); `waker` may be empty.
  virtual HRESULT Advise(IDravionXEvents* sink, std::function<void()> waker) = 0;
  // Calls the sink with every queued event, in order, on the caller's thread.
  virtual void DeliverEvents() = 0;
  // Copies the picture on show; false when there is none. Called by the
  // window that shows the control, whenever the waker ran (the control
  // wakes its container for every new picture as for every event). A
  // picture fetched from this control before that still holds the serial on
  // show is left as it is (nothing copied).
  virtual bool GetPicture(DravionXPicture* picture) = 0;
  // The mouse over the picture at (x, y) in the picture's own pixels: on a
  // disc menu the button under it is highlighted, and with `activate` (a
  // click) it runs. S_OK when a button lies there, S_FALSE when none does.
  virtual HRESULT PointerAt(int x, int y, bool activate) = 0;
};
CORVALA_DECLARE_IID(IDravionX, IID_IDravionX);

// Registers the class for this process once (revoked as the process ends).
// `resolveDrive` gives the device node or image of a drive name ("E:");
// `drives` lists the drive names offered; `eject` empties a drive.
struct DravionXDrives {
  std::function<std::vector<std::string>()> list;
  std::function<std::string(const std::string& name)> resolve;
  std::function<bool(const std::string& name)> eject;
};
void SetDravionXDrives(DravionXDrives drives);
void RegisterDravionXClass();
// Where "DvdResume.cfg" lives (the program's settings folder); tests set a
// folder of their own.
void SetDravionXSettingsFolder(const std::string& folder);
