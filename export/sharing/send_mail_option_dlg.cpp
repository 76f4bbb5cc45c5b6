/*
 * Lets the user choose size and quality for pictures to be mailed, shows the resulting size and
 * sending time, and hands the files to the mail program. Pictures are copied or scaled into a
 * temporary folder, scenes are replaced by a still frame, and other media are attached from where
 * they lie. The files to send are in m_attachments; those the dialog created are also in
 * m_written, which decides what may be deleted. SetFiles has to supply the media before the dialog
 * opens, since OnInitDialog already reads them. Preview and Send share the prepared files until a
 * new size makes them stale.
 */
#include "export/sharing/send_mail_option_dlg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "idl/messages.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "library/helpers/library_pictures.h"
#include "library/helpers/media_image.h"
#include "library/helpers/unique_name.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/media_kind.h"
#include "platform/shell/mapi_mail.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/controls/slider_ctrl.h"
#include "platform/win/message_box.h"
#include "platform/win/temp_file.h"
#include "platform/win/text.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"

namespace fs = std::filesystem;

namespace {

// EmptyAttachmentFolder deletes the files in this folder before each preparation, so nothing
// lasting may be kept there.
constexpr char kAttachmentFolder[] = "RYXPA";
constexpr char kDialogCaption[] = "Send file via E-mail";
// 217 x 214 dialog units in the dialog's 8-point font.
constexpr SIZE kDialogSize{326, 348};

// Video types whose frames can be drawn: MPEG, AVI, QuickTime.
constexpr int kFrameTypes[] = {256, 257, 289};

// The connection list; the sorted combo shows "Dial up" first.
constexpr CSendMailOptionDlg::SConnection kConnections[] = {
    {12396, "Dial up 53.3Kbps", 533},
    {12397, "DSL (384Kbps)", 3840},
    {12398, "DSL (768Kbps)", 7680},
    {12399, "T1 (1.5Mbps)", 15360},
};

// The built-in English text stands in when the string table has no text for the id.
std::string Text(UINT id, const char* fallback) {
  std::string text = LoadResString(id);
  return text.empty() ? std::string(fallback) : text;
}

// printf-style text of one string argument or two integers.
std::string FormatPath(const std::string& format, const std::string& path) {
  return FillPlaceholders(format, {path});
}

// The first "%d" takes a, later ones take b; no other placeholder is recognised. With 3 and 7, "%d
// min %d sec" becomes "3 min 7 sec". Since printf is not involved, a translated text with too few
// or too many placeholders cannot read a missing argument.
std::string FormatInts(const std::string& format, long long a, long long b = 0) {
  std::string text;
  std::size_t start = 0;
  int used = 0;
  for (std::size_t at; (at = format.find("%d", start)) != std::string::npos; start = at + 2) {
    text += format.substr(start, at - start);
    text += std::to_string(used++ == 0 ? a : b);
  }
  return text + format.substr(start);
}

// Drops only the last extension: "trip.day1.png" gives "trip.day1".
std::string StemOf(const std::string& path) { return fs::path(path).stem().string(); }

// Files the dialog prepared for a mail that is still being handed over:
// deleted when the last holder lets them go.
struct CPreparedFiles {
  std::vector<std::string> paths;
  ~CPreparedFiles() {
    std::error_code error;
    // The error-code form does not throw on a file system error, which matters inside a
    // destructor, and a file that is already gone does not stop the rest.
    for (const std::string& path : paths) fs::remove(path, error);
  }
};

// The main frame's text of a mail program's late failure, holding the
// prepared files until the user has closed the message.
struct CMailFailureText : MessageText {
  // Held only for its lifetime; the files go when the last shared pointer does.
  std::shared_ptr<CPreparedFiles> files;
};

bool IsJpegName(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  // tolower is undefined for negative values other than EOF, hence the cast of a possibly signed
  // char. ".JPG" and ".jpg" then compare equal.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".jpg" || ext == ".jpeg" || ext == ".jpe";
}

}  // namespace

// ---- the library's answers ------------------------------------------------------------------------------

std::int32_t CLibraryMailMedia::GetKind(std::int32_t id) { return m_library.GetMediaKind(id); }

bool CLibraryMailMedia::GetPath(std::int32_t id, std::string* path) {
  // A null pointer means that the library has no path for this id, and the item is asked instead.
  // An empty stored path is a failure at once, without that second try.
  if (const std::string* own = m_library.GetMediaPath(id)) {
    *path = *own;
    return !path->empty();
  }
  // A scene: the file of its video.
  std::unique_ptr<CMediaItem> item = m_library.CreateItem(id);
  if (!item) return false;
  *path = item->m_info.m_path;
  return !path->empty();
}

std::int64_t CLibraryMailMedia::EstimateBytes(std::int32_t id, int width, int height, int quality) {
  return EstimateExportSize(m_library, id, width, height, quality);
}

std::unique_ptr<CBaseImage> CLibraryMailMedia::GetFittedPicture(std::int32_t id, const std::string& path, int width,
                                                                int height) {
  return GetMediaImage(m_library, path.c_str(), id, width, height);
}

std::unique_ptr<CBaseImage> CLibraryMailMedia::GetSceneKeyFrame(std::int32_t id) {
  std::unique_ptr<CMediaItem> item = m_library.CreateItem(id);
  // Null makes PrepareSceneFrame give up, so a scene of another video type gets no attachment.
  if (!item || std::find(std::begin(kFrameTypes), std::end(kFrameTypes), item->GetTypeCode()) == std::end(kFrameTypes)) {
    return nullptr;
  }
  if (item->m_info.m_width > 0 && item->m_info.m_height > 0) return RenderMediaItemImage(*item, -1, -1);
  // A record without the frame size: the reader's frame, never enlarged,
  // in a box no video reaches.
  constexpr int kAnyFrame = 16384;
  return item->GetImage(kAnyFrame, kAnyFrame, 32, nullptr);
}

// ---- the dialog -------------------------------------------------------------------------------------------

CSendMailOptionDlg::CSendMailOptionDlg(SMailContext context)
    : CDialogBase(kSendMailDialogId, kDialogCaption, kDialogSize), m_context(std::move(context)) {}

CSendMailOptionDlg::~CSendMailOptionDlg() {
  // Only the files the dialog wrote (those a pending hand-over holds are
  // no longer listed); attached originals stay.
  std::error_code error;
  for (const std::string& path : m_written) fs::remove(path, error);
  // Does nothing after OnOK or OnCancel; it matters when the dialog is destroyed without either.
  Resume();
  DestroyWindow();
}

// The list starts with its own count: {2, 41, 57} stands for media 41 and 57. The limit is tested
// against that count. A refused list leaves the earlier one in place and returns 0.
int CSendMailOptionDlg::SetFiles(const std::vector<std::int32_t>& ids) {
  if (!ids.empty() && ids[0] > kMailMaxMedia) {
    ShowText(Text(kMailTooManyText, "Cannot send over 100 files by E-mail at one time!"));
    return 0;
  }
  m_ids = ids;
  m_haveIds = true;
  return 1;
}

// The line value is the rate in tenths of Kbps, so the factor 100 amounts to ten bits sent per
// byte. 1000 KB at 533 gives 100000 / 533 = 187.6, cut to 187 seconds. The result is never below
// 1, also for a line value of zero or less.
int CSendMailOptionDlg::EstimatedSeconds(int totalKb, int lineValue) {
  if (lineValue <= 0) return 1;
  const float seconds = static_cast<float>(totalKb) * 100.0f / static_cast<float>(lineValue);
  const int whole = static_cast<int>(seconds);
  return whole <= 1 ? 1 : whole;
}

// Rounds to about the nearest kilobyte: 1000000 bytes give 1000500 / 1024 = 977, and fewer than
// 524 bytes give 0.
std::int64_t CSendMailOptionDlg::TotalKilobytes(std::int64_t bytes) { return (bytes + 500) / 1024; }

std::string CSendMailOptionDlg::TempFolder() const {
  if (!m_context.tempFolder.empty()) return m_context.tempFolder;
  // The user's own temporary folder: no other user can read the pictures
  // or make their names first.
  std::string folder = GetTempPath();
  // Drops the closing separator, "/tmp/" to "/tmp", because callers add their own. A lone "/" is
  // kept, as it would otherwise become empty.
  if (folder.size() > 1) folder.pop_back();
  return folder;
}

std::string CSendMailOptionDlg::GetAttachmentFolder() const {
  // The closing slash matches the form in which PrepareSceneFrame also passes its folder to
  // MakeUniqueTempName.
  return (fs::path(TempFolder()) / kAttachmentFolder).string() + "/";
}

void CSendMailOptionDlg::ShowText(const std::string& text) {
  // Before the dialog has a window, as may be the case in SetFiles, the main frame owns the
  // message.
  CWindow* owner = GetSafeHwnd() ? static_cast<CWindow*>(this) : m_context.mainFrame;
  ::MessageBox(owner ? owner->GetSafeHwnd() : nullptr, text, kAppTitle, MB_OK | MB_ICONINFORMATION);
}

void CSendMailOptionDlg::Resume() {
  if (!m_paused) return;
  // Cleared before the callback, so that a nested or repeated call does not resume twice.
  m_paused = false;
  if (m_context.pauseMediaDetection) m_context.pauseMediaDetection(false);
}

void CSendMailOptionDlg::BuildControls() {
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{10, 8, 316, 128}, static_cast<UINT>(-1), "Picture size:");
  // WS_GROUP opens the radio group here; the three buttons that follow must not carry it, or they
  // would no longer exclude each other.
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, RECT{20, 26, 306, 44},
             kMailSmallRadio, "Small (Best for resolution of 640 x 480)");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON, RECT{20, 50, 306, 68}, kMailMediumRadio,
             "Medium (Best for resolution of 800 x 600)");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON, RECT{20, 74, 306, 92}, kMailLargeRadio,
             "Large (Best for resolution of 1024 x 768)");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON, RECT{20, 98, 306, 116}, kMailKeepRadio,
             "Keep original photo size and quality");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 140, 70, 158}, static_cast<UINT>(-1), "Quality:");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{70, 140, 110, 158}, static_cast<UINT>(-1), "Low");
  m_slider = AddControl(std::make_unique<CSliderCtrl>(), WS_TABSTOP, RECT{110, 136, 270, 162}, kMailQualitySlider, "");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{276, 140, 316, 158}, static_cast<UINT>(-1), "High");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 176, 316, 210}, kMailTotalLabel, "Total file size :");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 216, 180, 236}, kMailTimeLabel, "Estimated time:");
  m_connections = AddControl(std::make_unique<CGraphCombo>(kMailConnectionCombo),
                             WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS, RECT{186, 214, 316, 236},
                             kMailConnectionCombo, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{10, 300, 100, 326}, kMailPreviewButton, "Preview...");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{140, 300, 226, 326}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{230, 300, 316, 326}, IDCANCEL, "Cancel");
}

BOOL CSendMailOptionDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  // The flag keeps pause and resume paired: Resume calls back only when the pause was really
  // requested here.
  if (m_context.pauseMediaDetection && !m_paused) {
    m_paused = true;
    m_context.pauseMediaDetection(true);
  }
  BuildControls();
  // Indexed by m_sizeChoice: 0 keeps the original, 1 to 3 are small, medium and large.
  // ChooseSize's callers and kBoxes use the same numbering, so all three have to change together.
  static constexpr UINT kRadioOfChoice[] = {kMailKeepRadio, kMailSmallRadio, kMailMediumRadio, kMailLargeRadio};
  CheckRadioButton(kMailSmallRadio, kMailKeepRadio, kRadioOfChoice[m_sizeChoice]);
  m_slider->SetLineSize(5);
  // The position is used directly as the JPEG quality, so these limits are also the range the user
  // can choose.
  m_slider->SetRange(60, 95, FALSE);
  m_slider->SetPos(m_quality);
  for (const SConnection& line : kConnections) {
    const int index = m_connections->AddItem(nullptr, Text(line.textId, line.text));
    // The combo sorts its entries, so the place of an entry need not be its place in the table.
    // The value is attached through the returned index at once, before another insertion can shift
    // it.
    m_connections->SetItemValue(index, line.value);
  }
  m_connections->SetCurSel(0);
  // Comes after the selection, because the time is worked out from the selected connection.
  UpdateEstimate(true);
  bool anyPicture = false;
  if (m_context.media && m_ids.size() > 1) {
    // Trusts neither the stated count nor the list's length alone: {5, 41, 57} gives min(5, 2) =
    // 2. A negative count is raised to 0 first, since the cast to an unsigned type would make it
    // huge.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(m_ids[0], 0)), m_ids.size() - 1);
    for (std::size_t i = 1; i <= count && !anyPicture; ++i) anyPicture = m_context.media->GetKind(m_ids[i]) == kMediaKindPicture;
  }
  // The size choice acts only on pictures, in PreparePicture. Without one, or without a media
  // source, these controls are disabled, while the connection can still be changed.
  if (!anyPicture) {
    for (UINT id : {kMailSmallRadio, kMailMediumRadio, kMailLargeRadio, kMailKeepRadio, kMailPreviewButton,
                    kMailQualitySlider}) {
      if (CWindow* control = GetDlgItem(id)) control->EnableWindow(FALSE);
    }
  }
  return TRUE;
}

void CSendMailOptionDlg::ChooseSize(int choice) {
  m_sizeChoice = choice;
  // Makes Send prepare again instead of mailing files that Preview made at the former size.
  m_stale = 1;
  UpdateEstimate(true);
  // Choice 0 copies the picture unchanged, so the quality has no effect on it.
  if (m_slider) m_slider->EnableWindow(choice != 0 ? TRUE : FALSE);
}

void CSendMailOptionDlg::UpdateEstimate(bool newTotal) {
  // A change of connection affects only the time; the stored total is then reused and the media
  // are not asked again.
  if (newTotal) {
    // A 64-bit sum: a set of large videos overflows 32 bits.
    std::int64_t sum = 0;
    if (m_context.media && !m_ids.empty()) {
      const SIZE box = kBoxes[m_sizeChoice];
      const std::size_t count =
          std::min<std::size_t>(static_cast<std::size_t>(std::max(m_ids[0], 0)), m_ids.size() - 1);
      for (std::size_t i = 1; i <= count; ++i) {
        // A negative estimate counts as zero, so it cannot reduce the sum of the others.
        sum += std::max<std::int64_t>(m_context.media->EstimateBytes(m_ids[i], box.cx, box.cy, m_quality), 0);
      }
    }
    m_totalKb = TotalKilobytes(sum);
    SetDlgItemText(kMailTotalLabel, FormatInts(Text(kMailTotalText, "Total file size: %d KB\n"), m_totalKb));
  }
  // The dial-up rate serves until a connection is selected.
  int value = 533;
  if (m_connections && m_connections->GetCurSel() >= 0) value = m_connections->GetItemValue(m_connections->GetCurSel());
  // EstimatedSeconds takes an int; a larger total is held at the highest int instead of wrapping
  // to a negative number.
  const int total = static_cast<int>(std::min<std::int64_t>(m_totalKb, 0x7FFFFFFF));
  const int seconds = EstimatedSeconds(total, value);
  SetDlgItemText(kMailTimeLabel,
                 FormatInts(Text(kMailTimeText, "Estimated time: %d min %d sec"), seconds / 60, seconds % 60));
}

// ---- attachments --------------------------------------------------------------------------------------------

void CSendMailOptionDlg::EmptyAttachmentFolder() {
  std::error_code error;
  const fs::path folder = fs::path(TempFolder()) / kAttachmentFolder;
  // A folder that does not exist yet sets the error and ends the loop before its first pass.
  // Subfolders and their contents are left alone.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error)) continue;
    // The copy of a read-only original can be read-only itself, which on some systems prevents its
    // removal.
    fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
    fs::remove(it->path(), error);
    // The dialog no longer owns this path, and Send must not pass it on as a prepared file. Scene
    // frames lie outside this folder and stay listed.
    m_written.erase(std::remove(m_written.begin(), m_written.end(), it->path().string()), m_written.end());
  }
}

std::string CSendMailOptionDlg::PreparePicture(std::int32_t id, const std::string& source) {
  std::error_code error;
  const std::string folder = GetAttachmentFolder();
  fs::create_directories(folder, error);
  const SIZE box = kBoxes[m_sizeChoice];
  // A resized picture is a JPEG: a source of another format gets ".jpg".
  std::string named = source;
  // Only the proposed name changes, the source is still read from its own path: "/photos/cat.png"
  // leads to a target named after "cat.jpg".
  if (box.cx != 0 && !IsJpegName(source)) named = (fs::path(source).parent_path() / (StemOf(source) + ".jpg")).string();
  std::string target;
  // Pictures from different folders may have the same file name, so each needs a target of its
  // own.
  if (!MakeUniqueTempName(named, target, folder.c_str())) return {};
  bool written = false;
  // A box of zero width stands for the original size: the bytes are copied without decoding, which
  // keeps quality and metadata.
  if (box.cx == 0) {
    written = fs::copy_file(source, target, fs::copy_options::overwrite_existing, error) && !error;
  } else if (m_context.media) {
    std::unique_ptr<CBaseImage> picture = m_context.media->GetFittedPicture(id, source, box.cx, box.cy);
    written = picture && SaveJpegFile(*picture, target.c_str(), m_quality, nullptr);
  }
  if (!written) {
    // A failed copy or save may leave part of a file behind. The empty result then makes
    // PrepareAttachments go on without this picture.
    fs::remove(target, error);
    ShowText(FormatPath(Text(kMailOpenErrorText, "Open %s error!"), source));
    return {};
  }
  // Listed only once complete; from here on the dialog is responsible for deleting it.
  m_written.push_back(target);
  return target;
}

// Writes the still frame straight into the temporary folder, not the attachment folder, so
// EmptyAttachmentFolder does not reach it. Failure shows no message here and just returns an empty
// path. The size choice plays no part, but the quality does.
std::string CSendMailOptionDlg::PrepareSceneFrame(std::int32_t id, const std::string& source) {
  const std::string folder = TempFolder() + "/";
  std::string target;
  if (!MakeUniqueTempName(StemOf(source) + ".jpg", target, folder.c_str())) return {};
  std::unique_ptr<CBaseImage> frame = m_context.media ? m_context.media->GetSceneKeyFrame(id) : nullptr;
  if (!frame || !SaveJpegFile(*frame, target.c_str(), m_quality, nullptr)) {
    std::error_code error;
    fs::remove(target, error);
    return {};
  }
  m_written.push_back(target);
  return target;
}

std::string CSendMailOptionDlg::PrepareFile(std::int32_t id, const std::string& source, bool* scene) {
  const std::int32_t kind = m_context.media ? m_context.media->GetKind(id) : 255;
  if (kind == kMediaKindPicture) return PreparePicture(id, source);
  if (kind == kMediaKindScene) {
    *scene = true;
    return PrepareSceneFrame(id, source);
  }
  // The original itself is attached. It is not added to m_written, and so it is never deleted by
  // the dialog.
  return source;
}

void CSendMailOptionDlg::PrepareAttachments(bool sending) {
  // Has to come first: run later, it would delete the files just prepared.
  EmptyAttachmentFolder();
  m_attachments.clear();
  bool scene = false;
  if (m_context.media && m_ids.size() > 1) {
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(m_ids[0], 0)), m_ids.size() - 1);
    for (std::size_t i = 1; i <= count; ++i) {
      std::string source;
      // A medium without a path is passed over silently, whereas a path whose file is missing is
      // reported. Either way the remaining media are still prepared.
      if (!m_context.media->GetPath(m_ids[i], &source)) continue;
      std::error_code error;
      if (!fs::exists(source, error)) {
        ShowText(FormatPath(Text(kMailFileMissingText, "The file \"%s\" does not exist!"), source));
        continue;
      }
      std::string attached = PrepareFile(m_ids[i], source, &scene);
      if (!attached.empty()) m_attachments.push_back(std::move(attached));
    }
  }
  // Set even when nothing could be attached; Send tests the list itself for that.
  m_prepared = true;
  // Preview passes false, so this notice appears only when mail is about to be sent.
  if (sending && scene) ShowText(Text(kMailKeyFrameText, "Only the key frame of the video scene will be send."));
}

void CSendMailOptionDlg::Preview() {
  PrepareAttachments(false);
  // The files now match the chosen size, so a Send that follows can use them as they are.
  m_stale = 0;
  if (!m_attachments.empty()) GetShellLauncher().Open(m_attachments.front(), std::string());
}

std::string CSendMailOptionDlg::NoAnswerText(const std::vector<std::string>& written) const {
  if (written.empty()) {
    return Text(kMailNoAnswerFilesText, "No mail program answered, so no message with the files attached could be opened.");
  }
  // Names the folder of the first prepared file only.
  return FormatPath(Text(kMailNoAnswerText, "No mail program answered. The prepared pictures are in %s."),
                    fs::path(written.front()).parent_path().string());
}

int CSendMailOptionDlg::Send(CWindow* owner) {
  // Files from an earlier Preview are reused unless the size was chosen again since.
  if (!m_prepared || m_stale) {
    PrepareAttachments(true);
    m_stale = 0;
  }
  if (m_attachments.empty()) {
    ShowText(Text(kMailSendFailedText, "The files could not be handed to the mail program."));
    return 0;
  }
  // The mail program may answer after the wait, when the dialog is gone:
  // the files it was given stay with that answer until it comes, and a
  // failure is told by the main frame, whose message then holds them.
  auto pending = std::make_shared<CPreparedFiles>();
  // Takes m_written and not m_attachments, because the latter can hold the user's originals, which
  // must survive.
  pending->paths = m_written;
  const HWND frame = m_context.mainFrame ? m_context.mainFrame->GetSafeHwnd() : nullptr;
  // Built now, as the handler may run when the dialog no longer exists. For the same reason it
  // captures the frame's handle and this text, but not the dialog.
  const std::string late = NoAnswerText(m_written);
  ShellProgramFailureHandler onLateFailure = [pending, frame, late](const ShellProgramFailure&) {
    auto text = std::make_unique<CMailFailureText>();
    text->text = late;
    text->files = pending;
    PostWParamPayloadMessage(frame, WM_SHELL_PROGRAM_FAILED, std::move(text), 0);
  };
  CMapiMail mail(owner ? owner->GetSafeHwnd() : nullptr);
  // The handler is moved in so that this function does not keep a share of the files through it;
  // the count below relies on that.
  const int sent = mail.SendFileList(m_attachments, m_context.mailWait, std::move(onLateFailure)) ? 1 : 0;
  // A count above 1 means that the handler is still held somewhere. Exactly one side may own the
  // files: either m_written is emptied here, or the pending list is, as its destructor would
  // otherwise delete them when this function returns.
  if (pending.use_count() > 1) {
    // Still being handed over: the answer owns the files now.
    m_written.clear();
  } else {
    pending->paths.clear();
  }
  // The files stay until this message is closed: the dialog deletes them
  // when it goes.
  if (!sent) ShowText(NoAnswerText(m_written));
  return sent;
}

// ---- commands -------------------------------------------------------------------------------------------------

void CSendMailOptionDlg::OnOK() {
  // Runs while the dialog is still open, so its messages have the dialog as owner. The result is
  // not looked at: the dialog closes even when sending failed.
  Send(m_context.mainFrame);
  CDialogBase::OnOK();
  Resume();
}

void CSendMailOptionDlg::OnCancel() {
  CDialogBase::OnCancel();
  // Media detection starts again only after the base class has ended the dialog.
  Resume();
}

BOOL CSendMailOptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case kMailKeepRadio: ChooseSize(0); return TRUE;
    case kMailSmallRadio: ChooseSize(1); return TRUE;
    case kMailMediumRadio: ChooseSize(2); return TRUE;
    case kMailLargeRadio: ChooseSize(3); return TRUE;
    case kMailPreviewButton: Preview(); return TRUE;
    case kMailConnectionCombo:
      // The combo sends other notifications too; only a new selection changes the time.
      if (HIWORD(wParam) == CBN_SELCHANGE) UpdateEstimate(false);
      return TRUE;
    default: return CDialogBase::OnCommand(wParam, lParam);
  }
}

LRESULT CSendMailOptionDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // For a control's scroll message lParam holds the control's handle, so scrolling from elsewhere
  // goes on to the base class.
  if (message == WM_HSCROLL && m_slider && reinterpret_cast<HWND>(lParam) == m_slider->GetSafeHwnd()) {
    m_quality = m_slider->GetPos();
    UpdateEstimate(true);
    return 0;
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}
