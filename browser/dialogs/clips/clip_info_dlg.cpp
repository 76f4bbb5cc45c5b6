/*
 * Shows the name and duration of one storyboard element, a clip or a transition, and writes a
 * changed duration back to the project. SetClip must run before the dialog is shown: it reads the
 * duration, start and transition that OnInitDialog displays. While the dialog is open, the edit
 * asks CheckTime about candidate times and the step buttons arrive through OnCommand. OK runs
 * Apply, which compares the edit with the duration SetClip read and changes the project when they
 * differ enough.
 */
#include "browser/dialogs/clips/clip_info_dlg.h"

#include <algorithm>
#include <cstdlib>

#include "browser/collection/collection_task_links.h"
#include "browser/dialogs/clips/clip_texts.h"
#include "imaging/model/image_buffer.h"
#include "skin/controls/image_static.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr SIZE kDialogSize{300, 200};
constexpr UINT kClipInfoTitle = 24365;
constexpr UINT kTransitionTitle = 24366;
// Also the anchor for the time control: with right 72 and top 44 the edit lands at x 78 to 178, y
// 44 to 64.
constexpr RECT kDurationLabel{12, 44, 72, 60};

}  // namespace

CClipInfoDlg::CClipInfoDlg(IStoryStripView& view, CWindow*)
    : CDialogBase(IDD_CLIP_INFO, "Clip Information", kDialogSize), m_view(view), m_project(view.GetStoryProject()) {}

CClipInfoDlg::~CClipInfoDlg() {
  DestroyWindow();
  m_time.Destroy();
  // The picture control was given a bare pointer to m_transitionPicture. That member is declared
  // after m_picture and would be destroyed first, so the control is released here while its image
  // still exists.
  m_picture.reset();
}

int CClipInfoDlg::FindTransition() const {
  if (m_project == nullptr) return -1;
  const int count = m_project->GetClipCount();
  // An index past the last clip means the transition behind it: with 3 clips, index 3 asks for the
  // out transition of clip 2.
  return m_index < count ? m_project->GetInTransition(m_index) : m_project->GetOutTransition(count - 1);
}

int CClipInfoDlg::SetClip(int index, int transitionForm) {
  m_index = index;
  m_transitionForm = transitionForm;
  if (m_project == nullptr) return 1;
  const int count = m_project->GetClipCount();
  // Keeps the timing lookup on an existing clip when the index equals the count: with 3 clips,
  // index 3 reads element 2.
  const int element = index >= count ? count - 1 : index;
  if (transitionForm != 0) {
    m_transition = FindTransition();
    StoryElementTiming timing;
    // If the lookup fails, the type, duration and start keep their earlier values. A type still at
    // -1 then yields no picture, which OnInitDialog allows for.
    if (m_project->GetTransitionInfo(m_transition, &m_transitionType, &timing)) {
      m_duration = timing.durationMs;
      m_start = timing.startMs;
    }
    m_transitionPicture = LoadClipPackagePicture("TransRes", m_transitionType);
  } else {
    StoryElementTiming timing;
    if (m_project->GetElementTiming(element, &timing)) {
      m_duration = timing.durationMs;
      m_start = timing.startMs;
    }
  }
  return 1;
}

BOOL CClipInfoDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  const struct {
    UINT id;
    const char* text;
    RECT rect;
  } labels[] = {{IDC_CLIP_NAME_LABEL, "Name:", RECT{12, 14, 72, 30}},
                {IDC_CLIP_DURATION_LABEL, "Duration:", kDurationLabel},
                {IDC_CLIP_NAME, "", RECT{78, 14, 288, 30}}};
  for (const auto& spec : labels) {
    auto label = std::make_unique<CStaticText>();
    label->Create(this, WS_CHILD | WS_VISIBLE, spec.rect, spec.id, spec.text);
    m_controls.push_back(std::move(label));
  }
  auto ok = std::make_unique<CButton>();
  ok->Create(this, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{200, 160, 288, 185}, IDC_CLIP_OK, "OK");
  m_controls.push_back(std::move(ok));

  m_time.Create(this, kDurationLabel, IDC_CLIP_TIME_EDIT, IDC_CLIP_STEP_UP, IDC_CLIP_STEP_DOWN);
  CTimeCodeEdit* edit = m_time.GetEdit();
  if (IsTransitionForm()) {
    SetWindowText(LoadSkinText(kTransitionTitle));
    SetDlgItemText(IDC_CLIP_NAME, TransitionName(m_transitionType));
    m_picture = std::make_unique<CImageStatic>();
    m_picture->Create(this, WS_CHILD | WS_VISIBLE, RECT{12, 76, 108, 148}, IDC_CLIP_PICTURE_PLACE, "");
    if (m_transitionPicture) m_picture->SetImage(m_transitionPicture.get(), FALSE);
    m_frameRate = kTransitionFrameRate;
    if (edit != nullptr) {
      edit->SetFrameRate(m_frameRate);
      // Two frames at 25 per second are 80 ms. The frame rate is set first because the last
      // argument counts frames.
      edit->SetMinTime(0, 0, 0, 2);
      edit->SetMaxTime(0, 5, 0, 0);
    }
  } else {
    SetWindowText(LoadSkinText(kClipInfoTitle));
    if (m_project != nullptr) {
      SetDlgItemText(IDC_CLIP_NAME, m_project->GetClipName(m_index));
      m_minClipDuration = m_project->GetMinClipDuration(m_index);
      m_frameRate = m_project->GetClipFrameRate(m_index);
    }
    if (edit != nullptr) {
      edit->SetFrameRate(m_frameRate);
      edit->SetMinTime(0, 0, 2, 0);
      edit->SetMaxTime(0, 10, 0, 0);
    }
  }
  if (edit != nullptr) {
    // Needs the range set above, since ShowDuration clamps to the edit's minimum and maximum. The
    // callback may capture this because m_time, a member of the dialog, owns the edit.
    m_time.ShowDuration(m_duration);
    edit->SetValidateCallback([this](CWindow*, int tested, int) { return CheckTime(tested); });
  }
  return TRUE;
}

int CClipInfoDlg::CheckTime(int ms) {
  // Negative times must be refused before the casts below, which would turn them into huge
  // unsigned values.
  if (m_project == nullptr || ms < 0) return 0;
  if (IsTransitionForm()) {
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    // The limits are fetched on each check and both ends are accepted. A transition without limits
    // accepts no time.
    if (!m_project->GetTransitionLimits(FindTransition(), &minimum, &maximum)) return 0;
    return static_cast<std::uint32_t>(ms) >= minimum && static_cast<std::uint32_t>(ms) <= maximum ? 1 : 0;
  }
  return static_cast<std::uint32_t>(ms) >= m_minClipDuration ? 1 : 0;
}

void CClipInfoDlg::Apply() {
  CTimeCodeEdit* edit = m_time.GetEdit();
  if (m_project == nullptr || edit == nullptr) return;
  const int time = edit->GetTimeMs();
  // A clamped time left as shown is no choice of the user's.
  if (m_time.ShowsUntouchedClamp(time)) return;
  const double interval = 1000.0 / m_frameRate;
  // Differences below one frame are ignored: at 25 frames per second the interval is 40 ms, so
  // 3000 against 3039 changes nothing and 3040 is applied.
  if (std::abs(static_cast<double>(time) - static_cast<double>(m_duration)) < interval) return;
  if (IsTransitionForm()) {
    m_project->SetTransitionDuration(m_transition, static_cast<std::uint32_t>(time));
  } else {
    m_project->TrimClip(m_index, 0, static_cast<std::uint32_t>(time));
  }
  // m_start is the element's start as SetClip read it, before the new duration was applied.
  m_view.RefreshPreview(m_start);
  m_project->SetModified(true);
}

BOOL CClipInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_CLIP_OK) {
    // Applied before the dialog ends, while the edit still exists to be read.
    Apply();
    EndDialog(IDOK);
    return TRUE;
  }
  if (m_time.Step(LOWORD(wParam))) return TRUE;
  return CDialogBase::OnCommand(wParam, lParam);
}

void CClipInfoDlg::OnPaint(CDC& dc) {
  CDialogBase::OnPaint(dc);
  m_time.PaintFrames(dc);
}
