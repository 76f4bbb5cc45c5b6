/*
 * Builds two storyboard clip dialogs in code and writes the user's time changes back to the
 * project. SetClip picks the element first; OnInitDialog then creates the controls, reads the
 * element's data from the project and fills the text rows by control id. The picture dialog holds
 * its one duration back until OK, where Apply compares it with the stored one. The video dialog
 * has no such step: the validate callbacks of its two edits check a candidate time and trim the
 * clip while the dialog is still open. After a trim both refresh the strip's preview and mark the
 * project modified.
 */
#include "browser/dialogs/clips/media_clip_info_dlgs.h"

#include <algorithm>
#include <cstdio>

#include "browser/collection/collection_task_links.h"
#include "browser/dialogs/clips/clip_texts.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/edit.h"
#include "skin/controls/image_static.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr SIZE kImageDialogSize{360, 330};
constexpr SIZE kVideoDialogSize{400, 420};
constexpr int kLabelWidth = 100;
constexpr int kValueWidth = 200;
// Floor for the distance between a video's start and end, kept in addition to the project's own
// minimum clip duration.
constexpr int kMinimumSpanMs = 2000;
constexpr UINT kPixels = 24375;

// The format comes from the string table and must take exactly one int; 640 gives "640 Pixels".
// Text beyond 47 characters is cut by snprintf.
std::string Pixels(int value) {
  char text[48];
  std::snprintf(text, sizeof text, LoadSkinText(kPixels).c_str(), value);
  return text;
}

}  // namespace

// ---- the shared part ---------------------------------------------------------------------

CMediaClipInfoDlgBase::CMediaClipInfoDlgBase(UINT templateId, std::string_view caption, SIZE size,
                                             IStoryStripView& view)
    : CDialogBase(templateId, caption, size), m_view(view), m_project(view.GetStoryProject()) {}

// The picture control goes before the image it was given: m_effectPicture is declared after
// m_picture, so the implicit member destruction would free the image first.
CMediaClipInfoDlgBase::~CMediaClipInfoDlgBase() {
  DestroyWindow();
  m_picture.reset();
}

// Must succeed before the dialog is created, since OnInitDialog reads everything through m_index.
// A refusal leaves m_index as it was, -1 on a new dialog. With three clips, 0 to 2 pass and 3 is
// refused.
int CMediaClipInfoDlgBase::SetClip(int index) {
  if (m_project == nullptr || index < 0 || index >= m_project->GetClipCount()) return 0;
  m_index = index;
  return 1;
}

// The value starts where the label ends: at left 12 the label covers 12 to 112 and the value 112
// to 312. The value is created empty and filled later through its id, so a row must be added
// before its SetDlgItemText call.
void CMediaClipInfoDlgBase::AddField(const char* label, UINT valueId, int left, int top) {
  auto name = std::make_unique<CStaticText>();
  name->Create(this, WS_CHILD | WS_VISIBLE, RECT{left, top, left + kLabelWidth, top + 16}, 0, label);
  m_controls.push_back(std::move(name));
  auto value = std::make_unique<CStaticText>();
  value->Create(this, WS_CHILD | WS_VISIBLE, RECT{left + kLabelWidth, top, left + kLabelWidth + kValueWidth, top + 16},
                valueId, "");
  m_controls.push_back(std::move(value));
}

// The edit reaches to 12 pixels from the dialog's right side, 112 to 348 in the 360 pixel picture
// dialog, and stands 2 pixels above its label's top.
void CMediaClipInfoDlgBase::AddPathEdit(int top) {
  auto name = std::make_unique<CStaticText>();
  name->Create(this, WS_CHILD | WS_VISIBLE, RECT{12, top, 12 + kLabelWidth, top + 16}, 0, "Name:");
  m_controls.push_back(std::move(name));
  auto edit = std::make_unique<CEdit>();
  edit->Create(this, WS_CHILD | WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL,
               RECT{12 + kLabelWidth, top - 2, GetDialogSize().cx - 12, top + 18}, IDC_CLIP_PATH, "");
  // m_path does not own the edit. m_controls does, so clearing that list leaves m_path dangling
  // until this line sets it again.
  m_path = edit.get();
  m_controls.push_back(std::move(edit));
}

// Needs the title and effect rows to exist already. -1 stands for no title or effect, also when
// there is no project, and is shown as "None"; 0 is a real effect, hence the >= 0 test below.
void CMediaClipInfoDlgBase::ShowTitleAndEffect(const RECT& pictureRect) {
  const int title = m_project != nullptr ? m_project->GetElementTitleStyle(m_index) : -1;
  const int effect = m_project != nullptr ? m_project->GetElementEffect(m_index) : -1;
  SetDlgItemText(IDC_CLIP_TITLE, TitleKindName(title));
  SetDlgItemText(IDC_CLIP_EFFECT, EffectName(effect));
  // The old control, if there is one, is replaced before m_effectPicture is, so it does not
  // outlive the image it shows.
  m_picture = std::make_unique<CImageStatic>();
  m_picture->Create(this, WS_CHILD | WS_VISIBLE, pictureRect, IDC_CLIP_EFFECT_PICTURE, "");
  if (effect >= 0) {
    m_effectPicture = LoadClipPackagePicture("EffectRes", effect);
    // The picture control gets a plain pointer; m_effectPicture keeps the ownership. A slot
    // missing from the package leaves the control empty.
    if (m_effectPicture) m_picture->SetImage(m_effectPicture.get(), FALSE);
  }
}

// ---- pictures ------------------------------------------------------------------------------

CImgClipInfoDlg::CImgClipInfoDlg(IStoryStripView& view, CWindow*)
    : CMediaClipInfoDlgBase(IDD_IMG_CLIP_INFO, "Image Information", kImageDialogSize, view) {}

// The window is taken down here, not just in the base destructor, because by then m_time and this
// class's overrides would be gone.
CImgClipInfoDlg::~CImgClipInfoDlg() {
  DestroyWindow();
  m_time.Destroy();
}

BOOL CImgClipInfoDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  AddPathEdit(14);
  AddField("Type:", IDC_CLIP_TYPE, 12, 40);
  AddField("Size:", IDC_IMG_CLIP_SIZE, 12, 60);
  AddField("Width:", IDC_IMG_CLIP_WIDTH, 12, 80);
  AddField("Height:", IDC_IMG_CLIP_HEIGHT, 12, 100);
  AddField("Effect:", IDC_CLIP_EFFECT, 12, 130);
  AddField("Title:", IDC_CLIP_TITLE, 12, 230);
  const RECT durationLabel{12, 260, 72, 276};
  auto label = std::make_unique<CStaticText>();
  label->Create(this, WS_CHILD | WS_VISIBLE, durationLabel, IDC_CLIP_DURATION_LABEL, "Duration:");
  m_controls.push_back(std::move(label));
  auto ok = std::make_unique<CButton>();
  ok->Create(this, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{260, 292, 348, 317}, IDC_CLIP_OK, "OK");
  m_controls.push_back(std::move(ok));

  // Without a project these defaults are what the dialog shows, with the edit running at 25 frames
  // per second.
  StoryPictureClipInfo info;
  StoryElementTiming timing;
  double rate = 25.0;
  if (m_project != nullptr) {
    m_project->GetPictureClipInfo(m_index, &info);
    // Both values are kept for Apply: m_duration to detect a change, m_start as the position to
    // preview afterwards.
    if (m_project->GetElementTiming(m_index, &timing)) {
      m_duration = timing.durationMs;
      m_start = timing.startMs;
    }
    m_minClipDuration = m_project->GetMinClipDuration(m_index);
    rate = m_project->GetClipFrameRate(m_index);
  }
  m_path->SetText(info.path);
  const int end = static_cast<int>(info.path.size());
  // An empty selection behind the last character puts the caret at the end of the path, where the
  // file name stands.
  m_path->SetSel(end, end);
  SetDlgItemText(IDC_CLIP_TYPE, PictureTypeName(info.imageType));
  SetDlgItemText(IDC_IMG_CLIP_SIZE, FormatClipKilobytes(info.sizeBytes));
  SetDlgItemText(IDC_IMG_CLIP_WIDTH, Pixels(info.width));
  SetDlgItemText(IDC_IMG_CLIP_HEIGHT, Pixels(info.height));
  ShowTitleAndEffect(RECT{112, 150, 208, 222});

  m_time.Create(this, durationLabel, IDC_CLIP_TIME_EDIT, IDC_CLIP_STEP_UP, IDC_CLIP_STEP_DOWN);
  if (CTimeCodeEdit* edit = m_time.GetEdit()) {
    // The range, 2 seconds to 10 minutes, has to be set before ShowDuration, which clamps to it.
    // The callback goes in last, so CheckTime is not asked about the stored duration, which may be
    // below the minimum.
    edit->SetFrameRate(rate);
    edit->SetMinTime(0, 0, 2, 0);
    edit->SetMaxTime(0, 10, 0, 0);
    m_time.ShowDuration(m_duration);
    edit->SetValidateCallback([this](CWindow*, int tested, int) { return CheckTime(tested); });
  }
  return TRUE;
}

// Runs on OK. Nothing is written when the time equals the stored duration, or when it is a clamped
// value nobody touched: a 12 minute picture shows 600000 and keeps its 12 minutes. Otherwise the
// picture is trimmed from 0 to the new time, so that time is its new length.
void CImgClipInfoDlg::Apply() {
  CTimeCodeEdit* edit = m_time.GetEdit();
  if (m_project == nullptr || edit == nullptr) return;
  const int time = edit->GetTimeMs();
  if (m_time.ShowsUntouchedClamp(time)) return;
  if (static_cast<std::uint32_t>(time) == m_duration) return;
  m_project->TrimClip(m_index, 0, static_cast<std::uint32_t>(time));
  m_view.RefreshPreview(m_start);
  m_project->SetModified(true);
}

BOOL CImgClipInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // This button has its own id instead of IDOK, so the dialog must be ended here. Apply comes
  // first because it reads the edit.
  if (LOWORD(wParam) == IDC_CLIP_OK) {
    Apply();
    EndDialog(IDOK);
    return TRUE;
  }
  if (m_time.Step(LOWORD(wParam))) return TRUE;
  return CDialogBase::OnCommand(wParam, lParam);
}

void CImgClipInfoDlg::OnPaint(CDC& dc) {
  // The base paints first; the frames would otherwise be covered by whatever it draws.
  CDialogBase::OnPaint(dc);
  m_time.PaintFrames(dc);
}

// ---- videos --------------------------------------------------------------------------------

CVideoClipInfoDlg::CVideoClipInfoDlg(IStoryStripView& view, CWindow*)
    : CMediaClipInfoDlgBase(IDD_VIDEO_CLIP_INFO, "Dialog", kVideoDialogSize, view) {}

// As in the picture dialog, the window goes while both time controls still exist.
CVideoClipInfoDlg::~CVideoClipInfoDlg() {
  DestroyWindow();
  m_startTime.Destroy();
  m_endTime.Destroy();
}

BOOL CVideoClipInfoDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  AddPathEdit(14);
  AddField("Type:", IDC_CLIP_TYPE, 12, 40);
  AddField("Size:", IDC_VIDEO_CLIP_SIZE, 12, 60);
  AddField("Original Duration:", IDC_VIDEO_CLIP_LENGTH, 12, 80);
  AddField("Resolution:", IDC_VIDEO_CLIP_RESOLUTION, 12, 104);
  AddField("Frame rate:", IDC_VIDEO_CLIP_FRAME_RATE, 12, 124);
  AddField("Format:", IDC_VIDEO_CLIP_AUDIO_FORMAT, 12, 148);
  AddField("Attributes:", IDC_VIDEO_CLIP_AUDIO_ATTRIBUTES, 12, 168);
  AddField("Effect:", IDC_CLIP_EFFECT, 12, 192);
  AddField("Title:", IDC_CLIP_TITLE, 12, 290);
  const RECT startLabel{12, 320, 82, 336};
  const RECT endLabel{12, 350, 82, 366};
  const struct {
    UINT id;
    const char* text;
    RECT rect;
  } labels[] = {{IDC_VIDEO_START_LABEL, "Start time:", startLabel}, {IDC_VIDEO_END_LABEL, "End time:", endLabel}};
  for (const auto& spec : labels) {
    auto label = std::make_unique<CStaticText>();
    label->Create(this, WS_CHILD | WS_VISIBLE, spec.rect, spec.id, spec.text);
    m_controls.push_back(std::move(label));
  }
  auto ok = std::make_unique<CButton>();
  // This button carries IDOK, which OnCommand passes on to the base. There is nothing left to
  // apply at that point.
  ok->Create(this, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{300, 382, 388, 407}, IDOK, "OK");
  m_controls.push_back(std::move(ok));

  StoryVideoClipInfo info;
  StoryClipTrim trim;
  if (m_project != nullptr) {
    m_project->GetVideoClipInfo(m_index, &info);
    m_project->GetClipTrim(m_index, &trim);
    m_minClipDuration = m_project->GetMinClipDuration(m_index);
  }
  // The upper limit for CheckEnd. A source length of 0 counts as unknown and the clip's current
  // length takes its place. The "Original Duration" row shows the length from the clip info
  // instead, a separate value.
  m_sourceLength = trim.sourceLengthMs != 0 ? trim.sourceLengthMs : trim.lengthMs;
  m_path->SetText(info.path);
  const int end = static_cast<int>(info.path.size());
  m_path->SetSel(end, end);
  SetDlgItemText(IDC_VIDEO_CLIP_LENGTH, FormatClipSourceLength(info.sourceLengthMs));
  SetDlgItemText(IDC_CLIP_TYPE, VideoTypeName(info.typeCode, info.mpegVariant, info.isScene));
  SetDlgItemText(IDC_VIDEO_CLIP_SIZE, FormatClipKilobytes(info.sizeBytes));
  char text[64];
  std::snprintf(text, sizeof text, "%d X %d", info.width, info.height);
  SetDlgItemText(IDC_VIDEO_CLIP_RESOLUTION, text);
  std::snprintf(text, sizeof text, LoadSkinText(24386).c_str(), info.frameRate);
  SetDlgItemText(IDC_VIDEO_CLIP_FRAME_RATE, text);
  SetDlgItemText(IDC_VIDEO_CLIP_AUDIO_FORMAT, AudioFormatName(info.audioFormat));
  SetDlgItemText(IDC_VIDEO_CLIP_AUDIO_ATTRIBUTES,
                 AudioAttributesText(info.sampleRate, info.bitsPerSample, info.channels));
  ShowTitleAndEffect(RECT{112, 212, 208, 284});

  // Both edits run at 25 frames per second whatever the clip's own rate,
  // over the edit's own range.
  m_startTime.Create(this, startLabel, IDC_CLIP_TIME_EDIT, IDC_CLIP_STEP_UP, IDC_CLIP_STEP_DOWN);
  // The second control needs its own command ids; OnCommand finds the stepped edit by id alone.
  m_endTime.Create(this, endLabel, IDC_CLIP_END_TIME_EDIT, IDC_CLIP_END_STEP_UP, IDC_CLIP_END_STEP_DOWN);
  // Each edit gets its time before its callback, so opening the dialog does not trim.
  if (CTimeCodeEdit* start = m_startTime.GetEdit()) {
    start->SetFrameRate(m_frameRate);
    start->SetTimeMs(static_cast<int>(trim.inPointMs), FALSE);
    start->SetValidateCallback([this](CWindow*, int tested, int) { return CheckStart(tested); });
  }
  if (CTimeCodeEdit* finish = m_endTime.GetEdit()) {
    finish->SetFrameRate(m_frameRate);
    // The end is a position in the source, not a length: in-point 1000 and length 20000 show
    // 21000.
    finish->SetTimeMs(static_cast<int>(trim.inPointMs + trim.lengthMs), FALSE);
    finish->SetValidateCallback([this](CWindow*, int tested, int) { return CheckEnd(tested); });
  }
  return TRUE;
}

// Both minimums must hold, so the larger decides: with a minimum clip duration of 2500, a span of
// 2000 fails and 2500 passes.
bool CVideoClipInfoDlg::IsAcceptableSpan(int start, int end) const {
  if (end < start) return false;
  const int span = end - start;
  return span >= static_cast<int>(m_minClipDuration) && span >= kMinimumSpanMs;
}

// The callers have checked m_project and the span. The timing is read after the trim because the
// preview position has to match the new length.
void CVideoClipInfoDlg::Trim(std::uint32_t start, std::uint32_t end, bool atEnd) {
  m_project->TrimClip(m_index, start, end);
  if (!atEnd) m_view.RefreshScroll();
  StoryElementTiming timing;
  m_project->GetElementTiming(m_index, &timing);
  if (atEnd) {
    const std::uint32_t tail = timing.startMs + timing.durationMs;
    // Previews a little before the clip's end: start 8000, duration 20000 and a minimum transition
    // of 500 give 27500. The comparison keeps the unsigned subtraction from wrapping.
    const std::uint32_t minimum = m_project->GetMinTransitionLength();
    m_view.RefreshPreview(tail > minimum ? tail - minimum : 0);
  } else {
    m_view.RefreshPreview(timing.startMs);
  }
  m_project->SetModified(true);
}

// Serves as the start edit's validate callback, so accepting has a side effect: a changed time is
// trimmed before 1 is returned. The end comes from the other edit; without that edit every start
// is refused.
int CVideoClipInfoDlg::CheckStart(int start) {
  CTimeCodeEdit* finish = m_endTime.GetEdit();
  if (m_project == nullptr || finish == nullptr || start < 0) return 0;
  const int end = finish->GetTimeMs();
  if (!IsAcceptableSpan(start, end)) return 0;
  StoryClipTrim trim;
  m_project->GetClipTrim(m_index, &trim);
  // An unchanged pair is accepted without a trim, which keeps the project from being marked
  // modified. Length and in-point are both compared, since moving both edits can keep the length.
  if (static_cast<std::uint32_t>(end - start) == trim.lengthMs && static_cast<std::uint32_t>(start) == trim.inPointMs) {
    return 1;
  }
  Trim(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), false);
  return 1;
}

// Mirrors CheckStart with one more limit: the end may equal the source length but not pass it. For
// a 60000 ms source, 60000 is accepted and 60001 refused.
int CVideoClipInfoDlg::CheckEnd(int end) {
  CTimeCodeEdit* start = m_startTime.GetEdit();
  if (m_project == nullptr || start == nullptr || end < 0) return 0;
  const int from = start->GetTimeMs();
  if (!IsAcceptableSpan(from, end) || static_cast<std::uint32_t>(end) > m_sourceLength) return 0;
  StoryClipTrim trim;
  m_project->GetClipTrim(m_index, &trim);
  if (static_cast<std::uint32_t>(end - from) == trim.lengthMs && static_cast<std::uint32_t>(from) == trim.inPointMs) {
    return 1;
  }
  Trim(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(end), true);
  return 1;
}

BOOL CVideoClipInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT command = LOWORD(wParam);
  // Step returns false for ids that are not its own, so a command is offered to the start, then
  // the end, then the base class.
  if (m_startTime.Step(command) || m_endTime.Step(command)) return TRUE;
  return CDialogBase::OnCommand(wParam, lParam);
}

void CVideoClipInfoDlg::OnPaint(CDC& dc) {
  CDialogBase::OnPaint(dc);
  m_startTime.PaintFrames(dc);
  m_endTime.PaintFrames(dc);
}
