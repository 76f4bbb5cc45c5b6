#pragma once
// The picture and video clip dialogs of the storyboard:
// - CImgClipInfoDlg ("Image Information", 213): the picture's path, type,
//   size ("%d KB", rounded up), width and height ("%d Pixels"), title kind,
//   effect name and picture; its duration at the clip's frame rate, 2
//   seconds to 10 minutes and at least the minimum clip duration. OK (1219)
//   applies a time that differs from the stored duration at all.
// - CVideoClipInfoDlg (214): the video's path, type, size, source length,
//   resolution, frame rate, audio format and attributes, title and effect;
//   start and end edits at 25 frames per second whose accepted times trim
//   the clip at once (the end within the source, at least 2 seconds and
//   the minimum clip duration apart).
// SetClip refuses (0) an index outside the main track.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "browser/dialogs/clips/clip_info_dlg.h"

class CEdit;

// Control ids of the two templates.
constexpr UINT IDC_CLIP_PATH = 1194;
constexpr UINT IDC_CLIP_TYPE = 1181;
constexpr UINT IDC_IMG_CLIP_SIZE = 1183;
constexpr UINT IDC_IMG_CLIP_WIDTH = 1185;
constexpr UINT IDC_IMG_CLIP_HEIGHT = 1186;
constexpr UINT IDC_CLIP_EFFECT = 1188;
constexpr UINT IDC_CLIP_TITLE = 1190;
constexpr UINT IDC_VIDEO_CLIP_SIZE = 1192;
constexpr UINT IDC_VIDEO_CLIP_LENGTH = 1196;
constexpr UINT IDC_VIDEO_CLIP_RESOLUTION = 1197;
constexpr UINT IDC_VIDEO_CLIP_FRAME_RATE = 1200;
constexpr UINT IDC_VIDEO_CLIP_AUDIO_FORMAT = 1204;
constexpr UINT IDC_VIDEO_CLIP_AUDIO_ATTRIBUTES = 1208;
constexpr UINT IDC_VIDEO_START_LABEL = 1211;
constexpr UINT IDC_VIDEO_END_LABEL = 1215;
constexpr UINT IDC_CLIP_EFFECT_PICTURE = 1227;

// What the two dialogs share: the view, the element, its effect picture
// and the text fields.
class CMediaClipInfoDlgBase : public CDialogBase {
 public:
  CMediaClipInfoDlgBase(UINT templateId, std::string_view caption, SIZE size, IStoryStripView& view);
  ~CMediaClipInfoDlgBase() override;

  // 0 for an index outside the main track (the dialog is not shown), else 1.
  int SetClip(int index);
  CImageStatic* GetPicture() const { return m_picture.get(); }
  CEdit* GetPathEdit() const { return m_path; }
  CBaseImage* GetEffectPicture() const { return m_effectPicture.get(); }

 protected:
  // A label and its value text at a row.
  void AddField(const char* label, UINT valueId, int left, int top);
  void AddPathEdit(int top);
  // The title kind, the effect name and the effect picture.
  void ShowTitleAndEffect(const RECT& pictureRect);

  IStoryStripView& m_view;
  IStoryProject* m_project;
  int m_index = -1;
  std::vector<std::unique_ptr<CWindow>> m_controls;
  std::unique_ptr<CImageStatic> m_picture;
  std::unique_ptr<CBaseImage> m_effectPicture;
  CEdit* m_path = nullptr;
};

class CImgClipInfoDlg : public CMediaClipInfoDlgBase {
 public:
  CImgClipInfoDlg(IStoryStripView& view, CWindow* parent);
  ~CImgClipInfoDlg() override;

  CClipTimeControl& GetTimeControl() { return m_time; }
  int CheckTime(int ms) const { return static_cast<std::uint32_t>(ms) >= m_minClipDuration ? 1 : 0; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint(CDC& dc) override;

 private:
  void Apply();

  CClipTimeControl m_time;
  std::uint32_t m_minClipDuration = 0;
  std::uint32_t m_duration = 0;
  std::uint32_t m_start = 0;
};

class CVideoClipInfoDlg : public CMediaClipInfoDlgBase {
 public:
  CVideoClipInfoDlg(IStoryStripView& view, CWindow* parent);
  ~CVideoClipInfoDlg() override;

  CClipTimeControl& GetStartControl() { return m_startTime; }
  CClipTimeControl& GetEndControl() { return m_endTime; }
  // The checks of a candidate start or end; an accepted time that changes
  // the length trims the clip at once. Non-zero accepts.
  int CheckStart(int start);
  int CheckEnd(int end);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint(CDC& dc) override;

 private:
  // Refusals common to both checks.
  bool IsAcceptableSpan(int start, int end) const;
  void Trim(std::uint32_t start, std::uint32_t end, bool atEnd);

  CClipTimeControl m_startTime;
  CClipTimeControl m_endTime;
  double m_frameRate = 25.0;
  std::uint32_t m_minClipDuration = 0;
  std::uint32_t m_sourceLength = 0;
};
