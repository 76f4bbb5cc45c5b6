#pragma once
// The storyboard clip information dialogs. The strip view constructs one
// for the element under its selection, calls SetClip, shows it modally only
// when SetClip answers non-zero, and deletes it afterwards:
// - CClipInfoDlg (212): a transition ("Transition Effect", 24366: its name,
//   picture and duration at 25 frames per second, 2 frames to 5 minutes,
//   within the transition's limits) or a text clip ("Clip Info", 24365: its
//   name and duration at the clip's frame rate, 2 seconds to 10 minutes, at
//   least the minimum clip duration). OK (1219) applies a time that differs
//   by at least one frame interval.
// - CImgClipInfoDlg (213) and CVideoClipInfoDlg (214): media_clip_info_dlgs.h.
//
// A duration the edit cannot show (outside its range) is shown clamped;
// OK then changes nothing unless the user changed the time: the project is
// never trimmed to a time the user did not see.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "browser/dialogs/clips/clip_time_control.h"
#include "platform/ui/dialogs/dialog.h"

class CBaseImage;
class CImageStatic;
class IStoryProject;
class IStoryStripView;

constexpr UINT IDD_CLIP_INFO = 212;
constexpr UINT IDD_IMG_CLIP_INFO = 213;
constexpr UINT IDD_VIDEO_CLIP_INFO = 214;
constexpr UINT IDC_CLIP_NAME_LABEL = 1175;
constexpr UINT IDC_CLIP_DURATION_LABEL = 1176;
constexpr UINT IDC_CLIP_PICTURE_PLACE = 1177;
constexpr UINT IDC_CLIP_OK = 1219;
constexpr UINT IDC_CLIP_NAME = 1223;
// The time edits (their ids are the dialogs' own) and the step commands.
constexpr UINT IDC_CLIP_TIME_EDIT = 1401;
constexpr UINT IDC_CLIP_END_TIME_EDIT = 1402;
constexpr UINT IDC_CLIP_STEP_UP = 100;
constexpr UINT IDC_CLIP_STEP_DOWN = 101;
constexpr UINT IDC_CLIP_END_STEP_UP = 102;
constexpr UINT IDC_CLIP_END_STEP_DOWN = 103;

// Ranges of the clip dialogs' edits (ms).
inline constexpr int kClipMinimumMs = 2000;
inline constexpr int kClipMaximumMs = 10 * 60 * 1000;
inline constexpr int kTransitionMaximumMs = 5 * 60 * 1000;
inline constexpr double kTransitionFrameRate = 25.0;

class CClipInfoDlg : public CDialogBase {
 public:
  CClipInfoDlg(IStoryStripView& view, CWindow* parent);
  ~CClipInfoDlg() override;

  // The element at the index of the main track (an index equal to the
  // number of clips: the transition after the last clip); 1.
  int SetClip(int index, int transitionForm);

  bool IsTransitionForm() const { return m_transitionForm != 0; }
  CClipTimeControl& GetTimeControl() { return m_time; }
  CImageStatic* GetPicture() const { return m_picture.get(); }
  int GetTransition() const { return m_transition; }
  // The transition's picture from the package (kept while the dialog lives).
  CBaseImage* GetTransitionPicture() const { return m_transitionPicture.get(); }
  // The check of a candidate time: non-zero accepts.
  int CheckTime(int ms);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint(CDC& dc) override;

 private:
  int FindTransition() const;
  void Apply();

  IStoryStripView& m_view;
  IStoryProject* m_project;
  CClipTimeControl m_time;
  std::unique_ptr<CImageStatic> m_picture;
  std::vector<std::unique_ptr<CWindow>> m_controls;
  double m_frameRate = kTransitionFrameRate;
  std::uint32_t m_minClipDuration = 0;
  int m_index = -1;
  int m_transitionForm = 0;
  std::unique_ptr<CBaseImage> m_transitionPicture;
  int m_transition = -1;
  int m_transitionType = -1;
  std::uint32_t m_duration = 0;
  std::uint32_t m_start = 0;
};
