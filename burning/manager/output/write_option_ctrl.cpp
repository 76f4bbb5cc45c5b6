/*
 * Keeps the write controls of the burn in step with the project, the recorder and its disc, then
 * turns them into burn options. FillMethodCombo sets up the method list and FillSpeedCombo the
 * speed list; both go through UpdateMethodOptions, which decides whether Finalize is free or
 * fixed. PrepareWrite comes last: it refreshes the disc, readies the work folder, runs
 * FillSpeedCombo again as a check and stores flags and speed, or asks for an image file when the
 * image recorder is current. The copies handlers share m_copies with the last accepted text, and
 * PrepareWrite refuses a count outside the range.
 */
#include "burning/manager/output/write_option_ctrl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "burning/disc_size_table.h"
#include "burning/manager/output/button_state.h"
#include "burning/jobs/burn_manager.h"
#include "burning/jobs/floppy_drives.h"
#include "burning/jobs/floppy_image.h"
#include "burning/manager/output/wait_cursor.h"
#include "burning/project/highmat_document.h"
#include "burning/project/mpv_document.h"
#include "burning/project/system_lcid.h"
#include "browser/dialogs/task_dialogs.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "platform/win/temp_file.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"

using output_buttons::Check;
using output_buttons::Checked;
using output_buttons::Enable;

namespace {

constexpr unsigned kUnsupportedMediumText = 13070;  // "Unsupported media type!"
constexpr unsigned kBurnFailedText = 13087;         // "Burning failed!"
constexpr unsigned kCopiesRangeText = 13107;        // "Please enter an integer between 1 and 99."
constexpr unsigned kImageFiltersText = 13141;       // ISO and cue sheet
constexpr unsigned kCueFilterText = 13140;          // cue sheet only
constexpr unsigned kUntitledText = 13203;           // "untitled"
constexpr unsigned kRetainFailedText = 13124;       // "Failed to retain image file!"
constexpr unsigned kImageFailedText = 13125;        // "Failed to generate image!"
constexpr unsigned kNoFloppyText = 13126;           // "There is no floppy disk in drive A:"
constexpr const char* kBootImageName = "BOOT.img";
// Both the capacity handed to GetSpeeds and the size of the array it fills, so the two must change
// together.
constexpr int kMaxSpeeds = 15;
// Tested as a bit mask in FillSpeedCombo, where a match forces a real write. UpdateMethodOptions
// compares whole medium values instead.
constexpr std::uint32_t kDvdMediaTypes = kMediaDvdRom | kMediaDvdR | kMediaDvdRw | kMediaDvdPlusRw | kMediaDvdRam |
                                         kMediaDvdPlusR | 0x200;

// Kinds whose disc must be finalized, so the user gets no choice. The range test relies on the
// numeric order of the kBurnKind constants: a new kind numbered between audio CD and enhanced CD
// falls under it too.
bool FinalizeFixedKind(int kind) {
  return (kind >= kBurnKindAudioCd && kind <= kBurnKindEnhancedCd) || kind == kBurnKindMpv ||
         kind == kBurnKindHighMat;
}

// A control may be absent or its window not yet created; both cases are passed over silently.
void EnableWindowOf(CWindow* window, bool enable) {
  if (window && window->GetSafeHwnd()) window->EnableWindow(enable ? TRUE : FALSE);
}

void ErrorBox(unsigned id) { MessageBox(nullptr, LoadResString(id), kAppTitle, MB_OK | MB_ICONERROR); }

// "8x (1385 KB/S)" -> "8x "
std::string SpeedTextOf(const std::string& entry) { return entry.substr(0, entry.find('(')); }

// "A (*.a)|*.a|B (*.b)|*.b||" as the save dialog's filters.
std::vector<OpenFileNameFilter> ParseFilters(const std::string& text) {
  std::vector<OpenFileNameFilter> filters;
  std::size_t at = 0;
  while (at < text.size()) {
    // Each round takes one name and pattern pair. In the example above, the position after "*.b|"
    // is itself a bar, so the empty name ends the loop. A last pattern without a closing bar runs
    // to the end of the text.
    const std::size_t bar = text.find('|', at);
    if (bar == std::string::npos || bar == at) break;
    const std::size_t end = text.find('|', bar + 1);
    const std::string pattern = text.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
    filters.push_back(OpenFileNameFilter{text.substr(at, bar - at), {pattern}});
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return filters;
}

bool DefaultChooser(const std::string& proposed, const std::string& filter, const std::string& extension,
                    std::string* chosen) {
  SaveFileNameOptions options;
  const std::filesystem::path path(proposed);
  options.initialFolder = path.parent_path().string();
  options.initialName = path.filename().string();
  options.defaultExtension = extension;
  options.filters = ParseFilters(filter);
  std::string result;
  // A cancelled dialog and an empty name both count as a refusal, and the caller's string stays as
  // it was.
  if (!ShowSaveFileNameDialog(options, result) || result.empty()) return false;
  *chosen = result;
  return true;
}

}  // namespace

int ImageFormatOfPath(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values, so each character passes through unsigned char; a
  // path may hold bytes above 127.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".iso" ? 0 : 1;
}

// The manager is held by reference and must outlive this object. The control pointers are copied,
// and the save dialog serves as chooser until SetImageFileChooser replaces it.
CWriteOptionCtrl::CWriteOptionCtrl(CBurnManager& manager, WriteOptionControls controls)
    : m_manager(manager), m_c(controls), m_chooser(DefaultChooser) {}

// Without a device manager the answer is also true, so callers treat that case as having no real
// disc to ask about.
bool CWriteOptionCtrl::IsImageRecorder() const {
  const CBurnDeviceManager* devices = m_manager.GetDevices();
  return !devices || devices->GetCurrentRecorder() == kImageRecorder;
}

// The speeds are filled even when there is no method combo. The closing UpdateMethodOptions has to
// follow SetCurSel, because the Finalize state depends on the method selected.
void CWriteOptionCtrl::FillMethodCombo() {
  FillSpeedCombo();
  if (!m_c.method) return;
  const struct {
    const char* text;
    std::uint32_t value;
  } methods[] = {{"Disc-At-Once", kWriteDiscAtOnce},
                 {"Session-At-Once", kWriteSessionAtOnce},
                 {"Track-At-Once", kWriteTrackAtOnce}};
  for (const auto& method : methods) {
    m_c.method->SetItemValue(m_c.method->AddItem(nullptr, method.text), static_cast<std::int32_t>(method.value));
  }
  const CBurnProject* project = m_manager.GetBurnProject();
  const int kind = project ? project->GetKind() : 0;
  std::string texts[6];
  const bool cdText = project && project->GetCdText(texts) != 0;
  // CD-Text goes only with the disc or the session written at once.
  if ((kind == kBurnKindAudioCd || kind == kBurnKindMixedMode || kind == kBurnKindEnhancedCd) && cdText) {
    // The list is rebuilt from the first two table entries, so the order of the methods table
    // matters: Track-At-Once must stay last.
    m_c.method->ResetContent();
    for (int i = 0; i < 2; ++i) {
      m_c.method->SetItemValue(m_c.method->AddItem(nullptr, methods[i].text),
                               static_cast<std::int32_t>(methods[i].value));
    }
  }
  const bool dataLike = kind == kBurnKindData || kind == kBurnKindBootable;
  // Data and bootable projects start with the last entry, Track-At-Once; the other kinds start
  // with the first, Disc-At-Once.
  m_c.method->SetCurSel(dataLike ? m_c.method->GetCount() - 1 : 0);
  Check(m_c.write, true);
  Check(m_c.simulation, false);
  SetCopiesText("1");
  UpdateMethodOptions();
}

// Returns 0 when done, 1 when the recorder has no record, and a negative code on failure.
// PrepareWrite refuses negative codes only, so 1 lets the burn go on. With m_checkOnly set, the
// speed list is left alone, but the Finalize and simulation controls are still updated.
HRESULT CWriteOptionCtrl::FillSpeedCombo() {
  UpdateMethodOptions();
  CBurnDeviceManager* devices = m_manager.GetDevices();
  CBurnProject* project = m_manager.GetBurnProject();
  if (!devices || !project) return E_FAIL;
  const int current = devices->GetCurrentRecorder();
  DiscRecord disc{};
  const bool hasDisc = devices->GetDiscInfo(current, &disc) != 0;
  if (m_c.copies) {
    const bool real = current != kImageRecorder;
    if (m_c.method) EnableWindowOf(m_c.method, real);
    if (m_c.speed) EnableWindowOf(m_c.speed, real);
    Enable(m_c.simulation, real);
    m_kind = project->GetKind();
    int tracks = 0;
    if ((m_kind == kBurnKindData || m_kind == kBurnKindBootable) && project->GetImportedSession(&tracks) != 0) {
      EnableWindowOf(m_c.copies, false);
      Enable(m_c.addCopy, false);
      Enable(m_c.minusCopy, false);
    }
    if (hasDisc && disc.medium == static_cast<std::int32_t>(kMediaDvdR) && disc.layers == 2) {
      Check(m_c.finalize, true);
      Enable(m_c.finalize, false);
    }
    if (FinalizeFixedKind(m_kind)) {
      Check(m_c.finalize, true);
      Enable(m_c.finalize, false);
    }
  }
  ITallyra* engine = nullptr;
  const HRESULT got = devices->GetEngine(&engine);
  // A success code without an engine is turned into E_FAIL, so that the caller does not take it
  // for a passed check.
  if (FAILED(got) || !engine) return FAILED(got) ? got : E_FAIL;
  // With no disc the medium is 0, which matches no DVD bit; the speeds are then asked for under
  // whatever class GetMediaSpeedClass gives 0.
  const auto medium = static_cast<std::uint32_t>(hasDisc ? disc.medium : 0);
  const int rewritable = IsRewritableMedia(medium) ? 1 : 0;
  if ((medium & kDvdMediaTypes) != 0) {
    Check(m_c.write, true);
    Check(m_c.simulation, false);
    Enable(m_c.simulation, false);
  } else {
    Enable(m_c.simulation, true);
  }
  const int speedClass = GetMediaSpeedClass(medium);
  RecorderRecord recorder{};
  if (!devices->GetRecorderInfo(current, &recorder)) {
    // GetEngine handed over a reference, so every path past it has to release it, this early
    // return included.
    engine->Release();
    return 1;
  }
  int kbPerX = 0;
  int count = kMaxSpeeds;
  int speeds[kMaxSpeeds] = {};
  const HRESULT listed = engine->GetSpeeds(recorder.key, speedClass, rewritable, &kbPerX, &count, speeds);
  engine->Release();
  if (FAILED(listed)) return E_FAIL;
  // The count comes back from the engine; the clamp keeps the loop below inside the array.
  count = std::clamp(count, 0, kMaxSpeeds);
  // No speed at all means the disc cannot be written here. The code returned is negative, so
  // during PrepareWrite the user sees this message and then the general failure message.
  if (count == 0) {
    ErrorBox(kUnsupportedMediumText);
    devices->EjectDisc(1);
    m_checkOnly = 0;
    return kUnsupportedMedium;
  }
  if (m_checkOnly) return 0;
  if (!m_c.speed) return 0;
  CBurnOptions* options = m_manager.GetOptions();
  const bool hadEntries = m_c.speed->GetCount() > 0;
  // The present selection is saved before the list is emptied, so that it can be found again in
  // the new one. On a first fill there is nothing to save, and the highest speed is taken.
  if (hadEntries && m_c.speed->GetCurSel() >= 0 && options) {
    options->SetWriteSpeed(static_cast<std::uint32_t>(m_c.speed->GetItemValue(m_c.speed->GetCurSel())));
  }
  m_c.speed->ResetContent();
  int highest = -1;
  int highestItem = -1;
  for (int i = 0; i < count; ++i) {
    char text[64] = {};
    // Speeds are whole numbers, so outside speed class 0 the value 3 stands for 2.4x. Only the
    // label changes: the item keeps 3, and that is what goes to the burn options.
    if (speedClass != 0 && speeds[i] == 3) {
      std::snprintf(text, sizeof(text), "%.1fx (%d KB/S)", 2.4, 3 * kbPerX);
    } else {
      std::snprintf(text, sizeof(text), "%dx (%d KB/S)", speeds[i], speeds[i] * kbPerX);
    }
    const int item = m_c.speed->AddItem(nullptr, text);
    m_c.speed->SetItemValue(item, speeds[i]);
    if (speeds[i] >= highest) {
      highest = speeds[i];
      highestItem = item;
    }
  }
  int selected = -1;
  if (hadEntries && options) {
    for (int i = 0; i < m_c.speed->GetCount(); ++i) {
      if (static_cast<std::uint32_t>(m_c.speed->GetItemValue(i)) == options->GetWriteSpeed()) selected = i;
    }
  }
  // The earlier speed is gone or there was none. For example, with 16 chosen before and 4, 8 and
  // 12 listed now, 12 is selected and written back to the options.
  if (selected < 0) {
    selected = highestItem;
    if (options) options->SetWriteSpeed(static_cast<std::uint32_t>(highest));
  }
  m_c.speed->SetCurSel(selected);
  m_c.speed->EnableWindow(TRUE);
  SelectedSpeedText() = SpeedTextOf(m_c.speed->GetLBText(selected));
  return 0;
}

// The rules run from the project to the method to the disc, and a later one overrides an earlier
// one, except that a fixed project kind ends the matter at once. For example, a data project with
// Track-At-Once gets Finalize enabled, then a DVD-RW in the recorder unchecks and disables it.
void CWriteOptionCtrl::UpdateMethodOptions() {
  if (IsImageRecorder()) return;
  const CBurnProject* project = m_manager.GetBurnProject();
  const int kind = project ? project->GetKind() : 0;
  if (FinalizeFixedKind(kind)) {
    Check(m_c.finalize, true);
    Enable(m_c.finalize, false);
    return;
  }
  if (m_c.method && m_c.method->GetCurSel() >= 0) {
    const auto method = static_cast<std::uint32_t>(m_c.method->GetItemValue(m_c.method->GetCurSel()));
    if (method == kWriteSessionAtOnce || method == kWriteTrackAtOnce) {
      Enable(m_c.finalize, true);
      // Disc-At-Once forces the check mark on, so the user's own choice is brought back from
      // m_finalizeChoice when the method allows one again. Other project kinds keep the mark as it
      // stands.
      if (kind == kBurnKindData || kind == kBurnKindBootable) Check(m_c.finalize, m_finalizeChoice != 0);
    } else if (method == kWriteDiscAtOnce) {
      Check(m_c.finalize, true);
      Enable(m_c.finalize, false);
    }
  }
  const CBurnDeviceManager* devices = m_manager.GetDevices();
  DiscRecord disc{};
  // Without disc information the state set by the method stands.
  if (!devices || !devices->GetDiscInfo(devices->GetCurrentRecorder(), &disc)) return;
  const auto medium = static_cast<std::uint32_t>(disc.medium);
  if (medium == kMediaDvdR && disc.layers == 2) {
    Check(m_c.finalize, true);
    Enable(m_c.finalize, false);
  } else if (medium == kMediaDvdPlusRw || medium == kMediaDvdRw || IsBluRayMedia(medium)) {
    Check(m_c.finalize, false);
    Enable(m_c.finalize, false);
  }
}

// Returns 1 when the burn may start and 0 when it was refused or cancelled. The work folder is
// settled first because the floppy image and the MPV and HighMAT documents are placed in it.
int CWriteOptionCtrl::PrepareWrite() {
  CBurnDeviceManager* devices = m_manager.GetDevices();
  if (!devices) return 0;
  // Refreshed ahead of the check below, since the disc may have been changed after the speed list
  // was filled.
  devices->RefreshDiscInfo(devices->GetCurrentRecorder());
  std::string work = m_workFolder;
  if (work.empty()) {
    work = GetTempPath();  // the user's own temporary folder
  }
  // The error_code overload reports a failure without throwing, and a folder that already exists
  // is not a failure.
  std::error_code error;
  std::filesystem::create_directories(work, error);
  CBurnProject* project = m_manager.GetBurnProject();
  if (project && project->GetKind() == kBurnKindBootable && project->IsBootFromFloppy() == 1 &&
      !ImageBootFloppy(work)) {
    return 0;
  }
  // An MPV project generates its manifest into the work folder.
  if (project && project->GetKind() == kBurnKindMpv) {
    if (auto* document = dynamic_cast<CMpvDocument*>(project->GetMpvDocument())) document->SetWorkFolder(work);
  }
  // A HighMAT project generates its structure there, its menu in the
  // system's language.
  if (project && project->GetKind() == kBurnKindHighMat) {
    if (auto* document = dynamic_cast<CHighMATDocument*>(project->GetHighMatDocument())) {
      document->SetLocale(SystemDefaultLcid());
      document->SetWorkFolder(work);
    }
  }
  m_writeTarget = kWriteTargetDisc;
  if (devices->GetCurrentRecorder() != kImageRecorder) {
    // The flag is raised just for this call: the disc is tested against the engine while the
    // user's chosen speed stays selected in the list.
    m_checkOnly = 1;
    const HRESULT checked = FillSpeedCombo();
    m_checkOnly = 0;
    if (checked < 0) {
      ErrorBox(kBurnFailedText);
      return 0;
    }
    // An emptied copies field gives 0 copies and is caught here. The focus and the full selection
    // let the user type the new number straight over the old one.
    if (m_copies < 1 || m_copies > kMaxCopies) {
      ErrorBox(kCopiesRangeText);
      if (m_c.copies && m_c.copies->GetSafeHwnd()) {
        m_c.copies->SetFocus();
        m_c.copies->SendMessage(EM_SETSEL, 0, -1);
      }
      return 0;
    }
    // The method values and the two added flags are separate bits, so adding them works like
    // combining them. Track-At-Once with a real write and Finalize gives 512 + 8 = 520; a
    // simulated Disc-At-Once with Finalize gives 1024 + 1 + 8 = 1033.
    std::uint32_t flags = 0;
    if (m_c.method && m_c.method->GetCurSel() >= 0) {
      flags = static_cast<std::uint32_t>(m_c.method->GetItemValue(m_c.method->GetCurSel()));
    }
    if (!Checked(m_c.write)) flags += kWriteSimulation;
    if (Checked(m_c.finalize)) flags += kWriteFinalize;
    if (CBurnOptions* options = m_manager.GetOptions()) {
      if (m_c.speed && m_c.speed->GetCurSel() >= 0) {
        options->SetWriteSpeed(static_cast<std::uint32_t>(m_c.speed->GetItemValue(m_c.speed->GetCurSel())));
      }
      options->SetWriteFlags(flags);
      options->SetWorkFolder(work);
    }
    m_speedText = m_c.speed && m_c.speed->GetCurSel() >= 0 ? SpeedTextOf(m_c.speed->GetLBText(m_c.speed->GetCurSel()))
                                                          : std::string();
    SelectedSpeedText() = m_speedText;
    return 1;
  }
  if (ChooseImageFile() != 1) return 0;
  // Set only after a file was chosen; a cancelled dialog leaves the target at the disc.
  m_writeTarget = kWriteTargetImage;
  return 1;
}

// Needs a project, which PrepareWrite has checked. FindFloppyDrives must run first, because it
// sets both the boot drive that is read below and the emulation stored in the boot parameters.
bool CWriteOptionCtrl::ImageBootFloppy(const std::string& work) {
  CBurnProject* project = m_manager.GetBurnProject();
  if (FindFloppyDrives() == -1) {
    ErrorBox(kNoFloppyText);
    return false;
  }
  CBurnProject::BootParameters boot = project->GetBootParameters();
  boot.emulation = m_floppyEmulation;
  project->SetBootParameters(boot);
  CCreatingImageDlg notice;
  notice.Show();
  CBurnWaitCursor wait;
  const std::string image = (std::filesystem::path(work) / kBootImageName).string();
  if (!CFloppyImage().CreateImage(project->GetBootDrive() + ":", image)) {
    // The notice is taken down before the message box, so the two are not on screen together. The
    // project's image file has not been set at this point.
    notice.DestroyWindow();
    ErrorBox(kImageFailedText);
    return false;
  }
  if (project->GetRetainBootImage()) {
    std::error_code error;
    const std::filesystem::path kept = std::filesystem::path(project->GetBootImagePath()) / kBootImageName;
    // The kept copy is an extra: if it fails the user is told, but the burn goes on with the image
    // in the work folder. An older BOOT.img in the target folder is replaced.
    std::filesystem::copy_file(image, kept, std::filesystem::copy_options::overwrite_existing, error);
    if (error) ErrorBox(kRetainFailedText);
  }
  boot.imageFile = image;
  project->SetBootParameters(boot);
  notice.DestroyWindow();
  return true;
}

// Falls back to the last accepted text while the edit has no window, so the handlers can still
// read a count.
std::string CWriteOptionCtrl::CopiesText() const {
  return m_c.copies && m_c.copies->GetSafeHwnd() ? m_c.copies->GetWindowText() : m_acceptedCopies;
}

void CWriteOptionCtrl::SetCopiesText(const std::string& text) {
  if (m_c.copies && m_c.copies->GetSafeHwnd()) m_c.copies->SetWindowText(text);
}

void CWriteOptionCtrl::AddCopy() {
  if (m_copies >= kMaxCopies) return;
  // OnCopiesChanged has filled a field left empty with "1". The first press of plus counts as that
  // 1, and only the next one raises it to 2.
  if (m_leftCopies.empty()) {
    m_leftCopies = "1";
    return;
  }
  const std::string text = CopiesText();
  m_copies = std::atoi(text.empty() ? "1" : text.c_str()) + 1;
  SetCopiesText(std::to_string(m_copies));
  // Run explicitly so that m_acceptedCopies follows the new number; otherwise a later rejected
  // edit would restore an outdated count.
  OnCopiesEdited();
}

void CWriteOptionCtrl::MinusCopy() {
  if (m_copies <= 1) return;
  const std::string text = CopiesText();
  // An empty field counts as 2, so that the result is 1 and not below the minimum.
  m_copies = std::atoi(text.empty() ? "2" : text.c_str()) - 1;
  SetCopiesText(std::to_string(m_copies));
  OnCopiesEdited();
}

void CWriteOptionCtrl::OnCopiesEdited() {
  // Starting from the accepted text keeps the count right if the edit is rejected. With "5"
  // accepted, typing "0" puts "5" back and leaves 5 copies. An empty text is accepted and gives 0,
  // so that the user can clear the field before typing.
  m_copies = std::atoi(m_acceptedCopies.c_str());
  const std::string text = CopiesText();
  if (!text.empty() && text[0] == '0') {
    SetCopiesText(m_acceptedCopies);
    return;
  }
  m_acceptedCopies = text;
  m_copies = std::atoi(text.c_str());
}

void CWriteOptionCtrl::OnCopiesChanged() {
  const std::string text = CopiesText();
  if (text.empty()) SetCopiesText("1");
  // Stores the text as it was before "1" was filled in; the empty string is what AddCopy looks
  // for.
  m_leftCopies = text;
}

// The one place that records the user's wish. Check marks forced by method or disc do not touch
// m_finalizeChoice, so the wish survives them.
void CWriteOptionCtrl::ToggleFinalize() {
  const bool check = !Checked(m_c.finalize);
  Check(m_c.finalize, check);
  m_finalizeChoice = check ? 1 : 0;
}

// The two buttons are kept opposite to each other. PrepareWrite looks at the write button alone to
// decide on the simulation flag.
void CWriteOptionCtrl::SetSimulation(int simulation) {
  Check(m_c.write, simulation == 0);
  Check(m_c.simulation, simulation != 0);
}

// Returns 1 when a drive with a floppy was found, else -1. On the way it sets the project's boot
// drive and m_floppyEmulation, so it is more than a query.
int CWriteOptionCtrl::FindFloppyDrives() {
  const std::string drives = FloppyLogicalDriveStrings();
  if (drives.empty()) return -1;
  CBurnProject* project = m_manager.GetBurnProject();
  int removable = 0;
  int found = 0;
  int foundType = -1;
  std::size_t at = 0;
  for (int entry = 0; entry < 24 && at < drives.size(); ++entry) {
    // The names are separated by NUL characters, and an empty name ends the list. The position
    // moves on before the checks, so that a skipped drive cannot stall the loop.
    const std::size_t end = drives.find('\0', at);
    const std::string name = drives.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? drives.size() : end + 1;
    if (name.empty()) break;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'Z' || FloppyDevice(letter).empty()) continue;
    ++removable;
    // Drives are numbered from 1 here: A is 1 and B is 2.
    const int type = GetFloppyType(letter - 'A' + 1);
    if (type == -1) continue;
    // The emulation follows the drive that holds the floppy, not the last
    // removable drive looked at.
    ++found;
    // If several drives hold a floppy, the last one wins, for the boot drive and the type alike.
    foundType = type;
    if (project) project->SetBootDrive(std::string(1, letter));
  }
  if (removable == 0 || found == 0) return -1;
  switch (foundType) {
    case 0: m_floppyEmulation = 1; break;
    case 1: m_floppyEmulation = 4; break;
    case 5: m_floppyEmulation = 2; break;
    case 6: m_floppyEmulation = 3; break;
    // A type not listed leaves the emulation as it was, which is 2 in a new object.
    default: break;
  }
  return 1;
}

int CWriteOptionCtrl::ChooseImageFile() {
  std::string folder = m_documents;
  if (folder.empty()) {
    const char* home = std::getenv("HOME");
    folder = home ? home : ".";
  }
  const std::string proposed = folder + "/" + LoadResString(kUntitledText);
  const CBurnProject* project = m_manager.GetBurnProject();
  const bool data = project && project->GetKind() == kBurnKindData;
  std::string chosen;
  // An empty chooser counts as a cancelled dialog. Only data projects are offered ISO; the others
  // get the cue sheet filter and extension.
  if (!m_chooser || !m_chooser(proposed, LoadResString(data ? kImageFiltersText : kCueFilterText),
                               data ? "iso" : "cue", &chosen)) {
    return 0;
  }
  m_imageFile = chosen;
  // Outside data projects the format is 1 whatever extension the user typed, so even a name ending
  // in ".iso" is treated as a cue sheet.
  m_imageFormat = data ? ImageFormatOfPath(chosen) : 1;
  return 1;
}
