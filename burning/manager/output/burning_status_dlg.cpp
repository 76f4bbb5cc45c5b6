#include "burning/manager/output/burning_status_dlg.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "burning/disc_size_table.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/dialogs/disc_prompts.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"

namespace {

constexpr unsigned kFileTooLargeText = 13088;
constexpr unsigned kNotPreviousDiscText = 13089;
constexpr unsigned kInvalidFileText = 13027;
constexpr unsigned kBurningText = 13090;
constexpr unsigned kLeadInText = 13091;
constexpr unsigned kFinalizingText = 13092;
constexpr unsigned kTrackText = 13093;
constexpr unsigned kAbortingText = 13094;
constexpr unsigned kAbortedText = 13095;
constexpr unsigned kFailedText = 13096;
constexpr unsigned kNextDiscText = 13097;
constexpr unsigned kFinishedText = 13098;
constexpr unsigned kCompletedText = 13099;
constexpr unsigned kCopyText = 13102;
constexpr unsigned kDiscText = 13103;
constexpr unsigned kStatusBurnFailedText = 13087;
constexpr unsigned kBurnSucceededText = 13108;
constexpr unsigned kSavingText = 13142;
constexpr unsigned kSavingSucceededText = 13143;
constexpr unsigned kCopiesMadeText = 13144;
constexpr unsigned kErasingText = 13100;
constexpr unsigned kErasingFinishedText = 13101;
constexpr std::uint32_t kBusy = 0x10;

long long NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Box(const std::string& text, UINT type) { MessageBox(nullptr, text, kAppTitle, type); }

}  // namespace

CBurningStatusDlg::CBurningStatusDlg(CWindow* parent, CBurnManager& manager, std::string imagePath, int writeTarget,
                                     int imageFormat)
    : CDialogBase(IDD_BURNING_STATUS, "Burning", SIZE{420, 300}),
      m_parent(parent),
      m_manager(manager),
      m_imagePath(std::move(imagePath)),
      m_writeTarget(writeTarget),
      m_imageFormat(imageFormat) {}

INT_PTR CBurningStatusDlg::Run() {
  BurnRunning() = true;
  const INT_PTR result = DoModal(m_parent);
  BurnRunning() = false;
  return result;
}

std::string CBurningStatusDlg::FormatText(int kind) {
  switch (kind) {
    case kBurnKindAudioCd: return "Audio CD";
    case kBurnKindMp3: return "Mp3 CD";
    case kBurnKindWma: return "WMA CD";
    case kBurnKindMixedMode: return "Mixed-mode CD";
    case kBurnKindEnhancedCd: return "Enhanced CD";
    case kBurnKindBootable: return "Bootable CD";
    case kBurnKindData: return "Data Disc";
    case kBurnKindMpv: return "Mpv Disc";
    case kBurnKindHighMat: return "HighMAT CD";
    default: return "Unknown";
  }
}

std::string CBurningStatusDlg::MethodText(std::uint32_t flags) {
  std::string text;
  if (flags & 0x400) text = "Disc-At-Once";
  if (flags & 0x100) text = "Session-At-Once";
  if (flags & 0x200) text = "Track-At-Once";
  return text;
}

void CBurningStatusDlg::EnableItem(UINT id, bool enable) {
  if (CWindow* item = GetDlgItem(id)) item->EnableWindow(enable ? TRUE : FALSE);
}

BOOL CBurningStatusDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  const struct {
    UINT id;
    RECT rect;
  } texts[] = {{IDC_STATUS_PHASE, {12, 10, 300, 28}},   {IDC_STATUS_LINE, {12, 32, 300, 50}},
               {IDC_STATUS_PROGRESS, {310, 10, 408, 28}}, {IDC_STATUS_ELAPSED, {310, 32, 408, 50}},
               {IDC_STATUS_RESULT, {12, 56, 300, 74}},  {IDC_STATUS_FORMAT, {12, 120, 200, 138}},
               {IDC_STATUS_METHOD, {210, 120, 408, 138}}, {IDC_STATUS_SPEED, {12, 142, 200, 160}},
               {IDC_STATUS_ACTUAL_SPEED, {210, 142, 408, 160}}, {IDC_STATUS_BLOCKS, {12, 164, 200, 182}},
               {IDC_STATUS_BYTES, {210, 164, 408, 182}}};
  for (const auto& text : texts) {
    AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, text.rect, text.id, "--");
  }
  SetText(IDC_STATUS_PHASE, "");
  SetText(IDC_STATUS_LINE, "");
  SetText(IDC_STATUS_RESULT, "");
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{160, 84, 240, 108}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{246, 84, 326, 108},
             IDC_STATUS_CANCEL, "Cancel");
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{332, 84, 408, 108},
             IDC_STATUS_DETAILS, LoadResString(13104));
  m_title = "Burning";
  const bool started = m_writeTarget == 4 ? StartImageWrite() : AskDiscAction() && StartRun(false);
  if (!started) EndDialog(IDCANCEL);
  return TRUE;
}

void CBurningStatusDlg::ShowFields() {
  const CBurnProject* project = m_manager.GetBurnProject();
  SetText(IDC_STATUS_FORMAT, FormatText(project ? project->GetKind() : 0));
  const CBurnOptions* options = m_manager.GetOptions();
  const std::uint32_t flags = options ? options->GetWriteFlags() : 0;
  const std::uint32_t speed = options ? options->GetWriteSpeed() : 0;
  SetText(IDC_STATUS_METHOD, m_writeTarget == 4 ? "--" : MethodText(flags));
  char text[64] = {};
  std::snprintf(text, sizeof(text), "%ux", speed);
  std::string selected = text;
  if (selected == "3x") {
    selected = SelectedSpeedText();
    while (!selected.empty() && selected.back() == ' ') selected.pop_back();
    if (selected.empty() || selected.back() != 'x') selected += "x";
  }
  SetText(IDC_STATUS_SPEED, selected);
  SetText(IDC_STATUS_ACTUAL_SPEED, text);
}

bool CBurningStatusDlg::StartRun(bool nextCopy) {
  if (nextCopy) ++m_copyNumber;
  char title[160] = {};
  std::snprintf(title, sizeof(title), "%s%s%d / %d%s%d / %d", m_title.c_str(), LoadResString(kCopyText).c_str(),
                m_copyNumber, m_copies, LoadResString(kDiscText).c_str(), 1, 1);
  SetWindowText(title);
  ShowFields();
  if (m_discAction == IDC_BURN_OPTION_ERASE) {
    // Erasing first: every failure of the erase ends here; only a running
    // erase is polled.
    SetText(IDC_STATUS_PROGRESS, "0%");
    const HRESULT erased = m_manager.GetDevices()->EraseDisc(0);
    if (FAILED(erased)) {
      if (CBurnProject* project = m_manager.GetBurnProject()) project->ClearDiscAssignment();
      Box(LoadResString(kStatusBurnFailedText), MB_OK | MB_ICONERROR);
      SetText(IDC_STATUS_RESULT, LoadResString(kFailedText));
      return false;
    }
    EnableItem(IDOK, false);
    EnableItem(IDC_STATUS_CANCEL, false);
    m_discAction = 0;
    m_phaseStart = NowSeconds();
    SetTimer(kStatusEraseTimer, kStatusPollMs);
    return true;
  }
  m_discAction = 0;
  return StartWrite();
}

bool CBurningStatusDlg::StartWrite() {
  if (FAILED(m_manager.StartBurn())) {
    m_manager.EndBurn();
    CBurnProject* project = m_manager.GetBurnProject();
    const int reason = project ? project->GetFailureReason() : -1;
    if (project) project->ClearDiscAssignment();
    std::string message = LoadResString(kStatusBurnFailedText);
    if (reason == 0) message = LoadResString(kFileTooLargeText);
    if (reason == 1) message = LoadResString(kNotPreviousDiscText);
    if (reason == 2) {
      char text[600] = {};
      std::snprintf(text, sizeof(text), LoadResString(kInvalidFileText).c_str(), "");
      message = text;
    }
    Box(message, MB_OK | MB_ICONERROR);
    SetText(IDC_STATUS_RESULT, LoadResString(kFailedText));
    return false;
  }
  m_phaseStart = NowSeconds();
  SetTimer(kStatusWriteTimer, kStatusPollMs);
  return true;
}

bool CBurningStatusDlg::StartImageWrite() {
  SetWindowText(m_title);
  ShowFields();
  int out = 0;
  if (FAILED(m_manager.WriteImageFile(m_imageFormat, m_imagePath, &out))) {
    if (CBurnProject* project = m_manager.GetBurnProject()) project->ClearDiscAssignment();
    Box(LoadResString(kStatusBurnFailedText), MB_OK | MB_ICONERROR);
    SetText(IDC_STATUS_RESULT, LoadResString(kFailedText));
    return false;
  }
  m_phaseStart = NowSeconds();
  SetTimer(kStatusWriteTimer, kStatusPollMs);
  return true;
}

bool CBurningStatusDlg::AskDiscAction() {
  CBurnDeviceManager* devices = m_manager.GetDevices();
  DiscInfo disc;
  if (!devices || !devices->GetDiscInfo(devices->GetCurrentRecorder(), &disc)) return true;
  if (disc.state == kDiscBlank) return true;
  const CBurnProject* project = m_manager.GetBurnProject();
  const CBurnOptions* options = m_manager.GetOptions();
  CBurnOptionDlg ask(this, *devices, project ? project->GetKind() : 0, 0,
                     options ? static_cast<int>(options->GetWriteFlags() & 0x800) : 0);
  const INT_PTR answer = ask.Run();
  if (answer != IDC_BURN_OPTION_ERASE && answer != IDC_BURN_OPTION_PROCEED) return false;
  m_discAction = static_cast<int>(answer);
  return true;
}

void CBurningStatusDlg::PollErase() {
  ITallyra* engine = nullptr;
  CBurnDeviceManager* devices = m_manager.GetDevices();
  TallyraStatus status{};
  const bool read = devices && SUCCEEDED(devices->GetEngine(&engine)) && engine && SUCCEEDED(engine->GetStatus(&status));
  if (engine) engine->Release();
  if (read && (status.state & kBusy)) {
    const std::string phase = LoadResString(kErasingText);
    if (m_phases.empty() || m_phases.back() != phase) m_phases.push_back(phase);
    SetText(IDC_STATUS_PHASE, phase);
    SetText(IDC_STATUS_LINE, "");
    char text[16] = {};
    std::snprintf(text, sizeof(text), "%u%%",
                  status.blocksTotal ? static_cast<unsigned>(status.blocksWritten * 100ULL / status.blocksTotal) : 0);
    SetText(IDC_STATUS_PROGRESS, text);
    return;
  }
  KillTimer(kStatusEraseTimer);
  // A failed erase leaves the disc as it was: nothing is written on it.
  if (!read || status.state == kTallyraFailed) {
    EnableItem(IDOK, true);
    Box(LoadResString(kStatusBurnFailedText), MB_OK | MB_ICONERROR);
    SetText(IDC_STATUS_RESULT, LoadResString(kFailedText));
    return;
  }
  SetText(IDC_STATUS_PROGRESS, "100%");
  m_phases.push_back(LoadResString(kErasingFinishedText));
  SetText(IDC_STATUS_PHASE, m_phases.back());
  devices->RefreshDiscInfo(devices->GetCurrentRecorder());
  ShowFields();
  if (!StartWrite()) EnableItem(IDOK, true);
}

void CBurningStatusDlg::OnTimer(UINT_PTR id) {
  if (id == kStatusEraseTimer) {
    EnableItem(IDOK, false);
    EnableItem(IDC_STATUS_CANCEL, false);
    PollErase();
    return;
  }
  if (id != kStatusWriteTimer) return CDialogBase::OnTimer(id);
  EnableItem(IDOK, false);
  const long long elapsed = NowSeconds() - m_phaseStart;
  char clock[32] = {};
  std::snprintf(clock, sizeof(clock), "%2d:%02d:%02d", static_cast<int>(elapsed / 3600),
                static_cast<int>(elapsed / 60 % 60), static_cast<int>(elapsed % 60));
  SetText(IDC_STATUS_ELAPSED, clock);
  PollWrite();
}

void CBurningStatusDlg::PollWrite() {
  ITallyra* engine = nullptr;
  CBurnDeviceManager* devices = m_manager.GetDevices();
  if (!devices || FAILED(devices->GetEngine(&engine)) || !engine) {
    KillTimer(kStatusWriteTimer);
    Box(LoadResString(kStatusBurnFailedText), MB_OK | MB_ICONERROR);
    SetText(IDC_STATUS_RESULT, LoadResString(kFailedText));
    EnableItem(IDOK, true);
    return;
  }
  TallyraStatus status{};
  const HRESULT got = engine->GetStatus(&status);
  engine->Release();
  if (FAILED(got)) status.state = kTallyraFailed;
  char text[64] = {};
  std::snprintf(text, sizeof(text), "%u of %u", status.blocksWritten, status.blocksTotal);
  SetText(IDC_STATUS_BLOCKS, text);
  std::snprintf(text, sizeof(text), "%u KB", status.blocksWritten * 2);
  SetText(IDC_STATUS_BYTES, text);
  if (status.state & kBusy) {
    const unsigned progress = status.blocksTotal ? status.blocksWritten * 100ULL / status.blocksTotal : 0;
    std::snprintf(text, sizeof(text), "%u%%", progress);
    SetText(IDC_STATUS_PROGRESS, text);
    const std::string phase = LoadResString(m_writeTarget == 4 ? kSavingText : kBurningText);
    if (m_phases.empty() || m_phases.back() != phase) m_phases.push_back(phase);
    SetText(IDC_STATUS_PHASE, phase);
    if (status.state == 0x11 || status.state == 0x12) {
      EnableItem(IDC_STATUS_CANCEL, false);
      SetText(IDC_STATUS_LINE, LoadResString(status.state == 0x11 ? kLeadInText : kFinalizingText));
    } else if (status.state == 0x14) {
      EnableItem(IDC_STATUS_CANCEL, !m_aborting);
      SetText(IDC_STATUS_LINE, LoadResString(kTrackText));
    }
    return;
  }
  Finish(status.state == kTallyraFailed, status.state == kTallyraAborted);
}

void CBurningStatusDlg::Finish(bool failed, bool aborted) {
  KillTimer(kStatusWriteTimer);
  EnableItem(IDOK, true);
  EnableItem(IDC_STATUS_CANCEL, false);
  SetText(IDC_STATUS_PHASE, "");
  SetText(IDC_STATUS_LINE, "");
  if (failed || aborted) {
    SetText(IDC_STATUS_PROGRESS, "0%");
    m_aborting = false;
    m_manager.EndBurn();
    if (m_writeTarget != 4) m_manager.GetDevices()->EjectDisc(1);
    if (aborted) {
      Box(LoadResString(kAbortingText), MB_OK | MB_ICONINFORMATION);
      SetText(IDC_STATUS_RESULT, LoadResString(kAbortedText));
    } else {
      Box(LoadResString(kStatusBurnFailedText), MB_OK | MB_ICONERROR);
      SetText(IDC_STATUS_RESULT, LoadResString(kFailedText));
    }
    return;
  }
  SetText(IDC_STATUS_PROGRESS, "100%");
  if (m_writeTarget == 4) {
    SetText(IDC_STATUS_RESULT, LoadResString(kSavingSucceededText));
    m_manager.EndBurn();
    SetText(IDC_STATUS_RESULT, LoadResString(kFinishedText));
    Box(LoadResString(kCompletedText), MB_OK | MB_ICONINFORMATION);
    return;
  }
  SetText(IDC_STATUS_RESULT, LoadResString(kBurnSucceededText));
  m_manager.EndBurn();
  m_manager.GetDevices()->EjectDisc(1);
  const CBurnOptions* options = m_manager.GetOptions();
  const bool simulation = options && (options->GetWriteFlags() & 1) != 0;
  if (m_copyNumber >= m_copies || simulation) {
    SetText(IDC_STATUS_RESULT, LoadResString(kFinishedText));
    Box(LoadResString(kCompletedText), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (MessageBox(nullptr, LoadResString(kNextDiscText), kAppTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    ShowAbortSummary();
    return;
  }
  if (CBurnProject* project = m_manager.GetBurnProject()) project->ClearDiscAssignment();
  m_manager.GetDevices()->RefreshDiscInfo(m_manager.GetDevices()->GetCurrentRecorder());
  StartRun(true);
}

void CBurningStatusDlg::ShowAbortSummary() {
  if (m_copies < 2 || m_copyNumber < 1) {
    Box(LoadResString(kAbortingText), MB_OK | MB_ICONINFORMATION);
  } else {
    char text[200] = {};
    std::snprintf(text, sizeof(text), LoadResString(kCopiesMadeText).c_str(), m_copyNumber);
    Box(text, MB_OK | MB_ICONINFORMATION);
  }
  if (GetSafeHwnd()) SetText(IDC_STATUS_RESULT, LoadResString(kAbortedText));
}

BOOL CBurningStatusDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_STATUS_CANCEL:
      m_aborting = true;
      m_manager.AbortBurn();
      return TRUE;
    case IDC_STATUS_DETAILS: return TRUE;
    default: return CDialogBase::OnCommand(wParam, lParam);
  }
}

void CBurningStatusDlg::OnOK() {
  if (CWindow* ok = GetDlgItem(IDOK); ok && !ok->IsWindowEnabled()) return;
  BurnRunning() = false;
  if (CBurnProject* project = m_manager.GetBurnProject()) project->ClearDiscAssignment();
  EndDialog(IDOK);
}
