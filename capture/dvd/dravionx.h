#pragma once
// CDravionX: the window that hosts the DVD player control and wraps its
// dispatch entry. Each operation is one Invoke with the operation's fixed
// dispatch id and argument types; a call the control fails throws
// EDispatchError, which ends the handler it happened in. The window shows
// the control's pictures and hands its events to the container's sink on
// the UI thread.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/base/optical_drive_list.h"
#include "components/dvd/dravionx_dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/window/window.h"

// A dispatch call that the control failed.
class EDispatchError : public std::runtime_error {
 public:
  EDispatchError(int dispId, HRESULT result);
  int DispId() const { return m_dispId; }
  HRESULT Result() const { return m_result; }

 private:
  int m_dispId;
  HRESULT m_result;
};

// The message the control's waker posts: its events and pictures are due.
inline constexpr UINT WM_DRAVIONX_PENDING = 0x8000 + 0x0177;  // WM_APP + 0x177

class CDravionX : public CWindow, public IDvdDriveSource, private IDravionXEvents {
 public:
  CDravionX();
  ~CDravionX() override;

  // Makes the control by class id and this window as a child of `parent`
  // with the name, style, rectangle and control id. FALSE when the class
  // is not registered or the window cannot be made.
  BOOL Create(const std::string& windowName, DWORD style, const RECT& rect, CWindow* parent, UINT id);
  // The same over a control made by the caller (tests with a scriptable one).
  BOOL Create(CComPtr<IDravionX> control, const std::string& windowName, DWORD style, const RECT& rect,
              CWindow* parent, UINT id);
  IDravionX* GetControl() const { return m_control.Get(); }
  UINT GetControlId() const { return m_controlId; }
  // The container's sink of the control's events (null: none).
  void SetEventSink(IDravionXEvents* sink) { m_sink = sink; }
  // Delivers the queued events and shows a new picture (WM_DRAVIONX_PENDING).
  void DeliverPending();

  // The source kind taken after each SetSourcePath.
  int GetSourceKind() const { return m_sourceKind; }

  void PreviousChapter();
  void NextChapter();
  void Stop();
  void Eject();
  void ToggleMute();
  void Play();
  BOOL PlayChapter(short chapter);
  BOOL PlayAtTime(long seconds);
  BOOL OpenDisc();
  void Pause();
  long GetVolume();
  void SetVolume(long volume);
  std::string GetSourcePath();
  void SetSourcePath(const std::string& path);
  short GetResumeMode();
  void SetResumeMode(short mode);
  void SaveSnapshot(const std::string& folder);
  void SelectAudioStream(short stream);
  void SelectSubtitleStream(short stream);
  void SelectAngle(short angle);
  void PlayTitle(short title);
  void ShowMenu(short kind);
  long GetStatus(short item);
  short GetAudioLanguageCount();
  std::string GetAudioLanguageName(short index);
  short GetSubtitleLanguageCount();
  std::string GetSubtitleLanguageName(short index);
  short GetDriveCountShort();
  std::string GetDriveNameShort(short index);
  short MenuUp();
  short MenuDown();
  short MenuLeft();
  short MenuRight();
  BOOL CallControl102(long a, long b);
  short MenuSelect();
  std::string GetSnapshotFileName();
  BOOL SetPlaySpeed(long speed);
  short CheckSource(const std::string& path);
  void SetAudioEnvironment(short environment);
  short GetSubtitleStreamCount();
  std::string GetSubtitleStreamName(short entry);
  short GetAudioStreamCount();
  std::string GetAudioStreamName(short stream);
  short GetAngleCount();
  std::string GetAngleName(short index);
  short GetChapterCount();
  short GetTitleCount(BOOL all);
  short GetMenuAvailability();
  short SetRepeatMode(short mode);
  void EnablePlayer(BOOL enable);
  short GetTitleChapterCount(short title);
  // The operations the program does not call, by dispatch id: one call
  // with the given arguments, the result as it came.
  CComVariant InvokeOther(int dispId, const std::vector<CComVariant>& args);

  // IDvdDriveSource: the DVD drive list is built from these.
  int GetDriveCount() override { return GetDriveCountShort(); }
  std::string GetDriveName(int index) override { return GetDriveNameShort(static_cast<short>(index)); }
  int GetDiscType(const std::string& driveName) override { return CheckSource(driveName); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint(CDC& dc) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnRButtonUp(UINT flags, POINT point) override;
  void OnDestroy() override;

 private:
  void OnControlEvent(int id, const std::vector<CComVariant>& args) override;
  // A point of the client area in the shown picture's pixels (the picture
  // is stretched over the client area); false before the first picture.
  bool ToPicturePoint(POINT point, int* x, int* y) const;
  CComVariant Call(int dispId, std::vector<CComVariant> args = {});
  long CallLong(int dispId, std::vector<CComVariant> args = {});
  std::string CallString(int dispId, std::vector<CComVariant> args = {});

  CComPtr<IDravionX> m_control;
  IDravionXEvents* m_sink = nullptr;
  UINT m_controlId = 0;
  int m_sourceKind = -1;
  std::uint64_t m_shownSerial = 0;
  DravionXPicture m_picture;
  // Set while a WM_DRAVIONX_PENDING is on its way.
  struct PendingFlag;
  std::shared_ptr<PendingFlag> m_pending;
};
