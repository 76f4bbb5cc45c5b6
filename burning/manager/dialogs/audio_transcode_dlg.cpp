/*
 * Converts a project's tracks one at a time behind a modal dialog. OnInitDialog creates the
 * session and either closes at once or arms a timer; the timer picks the output format and calls
 * StartNext, which walks the project tree through ConvertNode until a file is started. From then
 * on the session's notices drive the run: OnTranscodeNotify stores the result in m_current and
 * starts the next file, until nothing more starts and FinishRun closes the dialog. The handled
 * flag on the nodes records how far the run has come, since StartNext begins again at the root
 * each time.
 */
#include "burning/manager/dialogs/audio_transcode_dlg.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "burning/burn_services.h"
#include "burning/jobs/audio_transcode_session.h"
#include "burning/manager/dialogs/path_ellipsis.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "burning/project/disc_name_rules.h"
#include "idl/messages.h"
#include "platform/ui/gdi/dc.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "skin/pages/skin_resources.h"

namespace fs = std::filesystem;

namespace {

constexpr SIZE kTranscodeDlgSize{380, 120};

std::string TranscodeLower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// Compares the last four bytes, so ending must be four lower-case characters: "Song.MP3" gives
// ".mp3" and matches. A shorter text does not match.
bool EndsWithNoCase(const std::string& text, const char* ending) {
  const std::string tail = text.size() >= 4 ? TranscodeLower(text.substr(text.size() - 4)) : std::string();
  return tail == ending;
}

std::string TranscodeFormat(const std::string& format, const std::string& argument) {
  return FillPlaceholders(format, {argument});
}

bool IsTranscodeHandled(const CBurnNode* node) { return (node->GetFlags() & kNodeWritten) != 0; }
void MarkTranscodeHandled(CBurnNode* node) { node->SetFlags(node->GetFlags() | kNodeWritten); }

}  // namespace

bool TranscodeHasWork(const CBurnNode* root, int projectType) {
  if (!root) return false;
  for (unsigned i = 0; i < root->GetChildCount(); ++i) {
    const CBurnNode* child = root->GetChild(i);
    if (!child) continue;
    if (child->IsFile()) {
      const std::string& path = child->GetSourcePath();
      if (projectType == kProjectTypeMp3Disc && EndsWithNoCase(path, ".mp3")) continue;
      if (projectType == kProjectTypeWmaDisc && EndsWithNoCase(path, ".wma")) continue;
      // With a project type other than the two above, any file counts as work.
      return true;
    }
    // A folder: empty counts as work; otherwise every entry is looked at
    // (a file behind one of the disc's format still needs converting).
    if (child->GetChildCount() == 0 || TranscodeHasWork(child, projectType)) return true;
  }
  return false;
}

// The progress bar (control 1238): 0..100, a filled part in the highlight
// colour on white.
class CAudioFileTransCodeDlg::ProgressBar : public CWindow {
 public:
  void SetPos(int pos) {
    m_pos = std::clamp(pos, 0, 100);
    Invalidate();
  }
  int GetPos() const { return m_pos; }

 protected:
  void OnPaint(CDC& dc) override {
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, RGB(255, 255, 255));
    RECT done = client;
    // Multiplying before dividing keeps the integer result useful: 356 pixels at 25 give 89, while
    // 25 / 100 first would give 0.
    done.right = client.left + (client.right - client.left) * m_pos / 100;
    dc.FillSolidRect(done, RGB(0x33, 0x66, 0xCC));
  }

 private:
  int m_pos = 0;
};

CAudioFileTransCodeDlg::CAudioFileTransCodeDlg(CWindow* parent, CBurnProject* project, std::string workFolder,
                                               int projectType)
    : CDialogBase(IDD_AUDIO_TRANSCODE, "Audio File Transcoding", kTranscodeDlgSize),
      m_workFolder(std::move(workFolder)),
      m_projectType(projectType),
      m_project(project) {
  (void)parent;
}

CAudioFileTransCodeDlg::~CAudioFileTransCodeDlg() {
  // The window is destroyed here because virtual calls still reach this class's overrides; in the
  // base destructor they no longer would.
  DestroyWindow();
  ReleaseSession();
}

void CAudioFileTransCodeDlg::ReleaseSession() {
  if (!m_session) return;
  // Stop comes first so that the session is not dropped while it works. Clearing the pointer makes
  // a second call do nothing, which matters because FinishRun, OnDestroy and the destructor all
  // come here.
  m_session->Stop();
  m_session->Release();
  m_session = nullptr;
}

BOOL CAudioFileTransCodeDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{12, 12, 368, 48}, IDC_TRANSCODE_STATUS, "");
  m_bar = AddControl(std::make_unique<ProgressBar>(), WS_CHILD | WS_VISIBLE, RECT{12, 54, 368, 70},
                     IDC_TRANSCODE_PROGRESS, "");
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE, RECT{288, 84, 368, 108}, IDCANCEL, "Cancel");
  CenterWindow();

  m_session = new CAudioTranscodeSession();
  m_session->AddRef();
  m_session->Recreate();
  // The session is given the window handle, so it can be set up only once the dialog's window
  // exists.
  m_session->SetNotifyWindow(GetSafeHwnd());

  if (m_workFolder.empty()) m_workFolder = fs::temp_directory_path().string();
  std::error_code error;
  fs::create_directories(m_workFolder, error);
  SetProgress(0);

  // m_kind, read from the project, decides the output format in OnTimer and ConvertNode, while
  // m_projectType serves just the check for work, so the two must describe the same type of disc.
  m_kind = m_project ? m_project->GetKind() : 0;
  if (m_project && TranscodeHasWork(m_project->GetRootNode(), m_projectType)) {
    SetTimer(kTranscodeStartTimer, kTranscodeStartDelayMs);
  } else {
    if (m_project) m_project->SetTranscodePending(1);
    EndDialog(IDOK);
  }
  return TRUE;
}

void CAudioFileTransCodeDlg::OnTimer(UINT_PTR id) {
  if (id != kTranscodeStartTimer) {
    CDialogBase::OnTimer(id);
    return;
  }
  // The timer would fire again otherwise, and the run must be started once.
  KillTimer(kTranscodeStartTimer);
  if (m_kind == kBurnKindMp3) {
    m_params.FormatType() = kTranscodeFormatMp3;
    m_params.FormatValue() = 19;
  } else {
    m_params.FormatType() = kTranscodeFormatWma;
    m_params.FormatValue() = 8;
  }
  // m_finished is read after StartNext returns, so a run that ended in the meantime is not
  // finished twice.
  if (!StartNext() && !m_finished) FinishRun();
}

void CAudioFileTransCodeDlg::FinishRun() {
  m_finished = 1;
  ReleaseSession();
  if (FAILED(m_project->CheckContent())) {
    m_project->SetTranscodePending(0);
    EndDialog(IDCANCEL);
  } else {
    EndDialog(IDOK);
  }
}

bool CAudioFileTransCodeDlg::StartNext() {
  CBurnNode* root = m_project ? m_project->GetRootNode() : nullptr;
  if (!root || !m_session) return false;
  for (unsigned i = 0; i < root->GetChildCount(); ++i) {
    CBurnNode* child = root->GetChild(i);
    if (child && !IsTranscodeHandled(child) && ConvertNode(child) == 1) return true;
  }
  return false;
}

int CAudioFileTransCodeDlg::ConvertNode(CBurnNode* node) {
  if (!node->IsFile()) {
    for (unsigned i = 0; i < node->GetChildCount(); ++i) {
      CBurnNode* child = node->GetChild(i);
      if (!child || IsTranscodeHandled(child)) continue;
      const int result = ConvertNode(child);
      if (result != 2) return result;
    }
    // An empty folder gets here directly and becomes ready, which fits TranscodeHasWork counting
    // it as work.
    node->SetReady(1);
    MarkTranscodeHandled(node);
    return 0;
  }
  if (IsTranscodeHandled(node)) return 1;
  m_source = node->GetSourcePath();
  const std::size_t dot = m_source.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : TranscodeLower(m_source.substr(dot + 1));
  const std::string& discName = node->GetName(0);
  const std::size_t nameDot = discName.rfind('.');
  const std::string base = nameDot == std::string::npos ? discName : discName.substr(0, nameDot);
  const bool mp3 = m_kind == kBurnKindMp3;
  if (extension == (mp3 ? "mp3" : "wma")) {
    // The result 2 lets the folder loop above go on to the next child, since no notice will come
    // for a file that needs no conversion.
    MarkTranscodeHandled(node);
    node->SetReady(1);
    node->SetTranscoded(0);
    return 2;
  }
  // The name comes from the node, not from the source: a node "Intro.wav" with work folder
  // "/tmp/w" gives "/tmp/w/Intro.mp3" on an MP3 disc.
  std::string name = base + (mp3 ? ".mp3" : ".wma");
  std::string folder = m_workFolder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  m_target = folder + name;
  std::error_code error;
  // An existing file is not overwritten; the name is numbered until it is free, and the name on
  // the disc follows it.
  while (fs::exists(m_target, error)) {
    name = MakeNumberedName(name);
    m_target = folder + name;
  }
  node->SetDiscName(name);
  if (FAILED(m_session->Open(m_source))) {
    Fail(node);
    return 0;
  }
  m_session->SetTarget(m_target);
  m_session->SetFormat(m_params);
  m_current = node;
  // Marked before the start, so the next StartNext passes it over whatever the outcome.
  MarkTranscodeHandled(node);
  SetCursor(IDC_WAIT);
  const HRESULT started = m_session->Start();
  SetCursor(IDC_ARROW);
  if (FAILED(started)) {
    Fail(node);
    return 0;
  }
  ShowStatusText(IDS_TRANSCODING_FILE);
  return 1;
}

void CAudioFileTransCodeDlg::Fail(CBurnNode* node) {
  const std::string shown = CPathEllipsis(m_source).Shorten(kTranscodeStatusPathBytes, false);
  m_status = TranscodeFormat(LoadSkinText(IDS_TRANSCODE_FAILED), shown);
  SetDlgItemText(IDC_TRANSCODE_STATUS, m_status);
  MarkTranscodeHandled(node);
  node->SetTranscoded(0);
  node->SetReady(0);
  // With m_current cleared, the notice posted below goes past the success branch and just moves
  // the run on.
  m_current = nullptr;
  // Posted in both cases: the session is not running, and the next file
  // starts from the notice, never inside this call.
  PostMessage(WM_TRANSCODE_NOTIFY, 0, 1);
  ::MessageBox(GetSafeHwnd(), TranscodeFormat(LoadSkinText(IDS_TRANSCODE_FAILED), m_source), "Corvala", MB_OK | MB_ICONERROR);
}

void CAudioFileTransCodeDlg::SetProgress(int percent) {
  m_progress = std::clamp(percent, 0, 100);
  if (m_bar) m_bar->SetPos(m_progress);
}

void CAudioFileTransCodeDlg::ShowStatusText(UINT textId) {
  m_status = TranscodeFormat(LoadSkinText(textId), CPathEllipsis(m_source).Shorten(kTranscodeStatusPathBytes, false));
  SetDlgItemText(IDC_TRANSCODE_STATUS, m_status);
}

void CAudioFileTransCodeDlg::OnTranscodeNotify(WPARAM wParam, LPARAM lParam) {
  switch (lParam) {
    case 0:
      SetProgress(0);
      if (m_current) ShowStatusText(IDS_TRANSCODING_FILE);
      break;
    case 1:
      // A late notice after a cancelled or finished run must not start another file.
      if (m_finished) return;
      SetProgress(100);
      if (m_current) {
        ShowStatusText(IDS_TRANSCODE_SUCCEEDED);
        m_current->SetTranscoded(1);
        m_current->SetReady(1);
        // m_target has to be stored before StartNext, because ConvertNode overwrites it for the
        // next file.
        m_current->SetConvertedSource(m_target);
        m_current = nullptr;
      }
      if (!StartNext() && !m_finished) FinishRun();
      break;
    case 2:
      if (m_current) {
        // The node stays not ready while progress comes in, so a conversion cut off half-way does
        // not count as done; the notice with lParam 1 sets both values.
        m_current->SetTranscoded(0);
        m_current->SetReady(0);
      }
      SetProgress(static_cast<int>(wParam));
      break;
    default: break;
  }
}

LRESULT CAudioFileTransCodeDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TRANSCODE_NOTIFY) {
    OnTranscodeNotify(wParam, lParam);
    return 0;
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}

void CAudioFileTransCodeDlg::OnCancel() {
  if (m_finished) {
    CDialogBase::OnCancel();
    return;
  }
  if (::MessageBox(GetSafeHwnd(), LoadSkinText(IDS_STOP_TRANSCODING), "Corvala", MB_YESNO | MB_ICONINFORMATION) !=
      IDYES) {
    return;
  }
  if (m_project) m_project->ClearDiscAssignment();
  if (m_session) m_session->Stop();
  // Set before the dialog ends, so an end notice still in the queue returns early in
  // OnTranscodeNotify.
  m_finished = 1;
  EndDialog(IDCANCEL);
}

void CAudioFileTransCodeDlg::OnDestroy() {
  // The dialog may close before the start delay has passed.
  KillTimer(kTranscodeStartTimer);
  ReleaseSession();
  CDialogBase::OnDestroy();
}
