/*
 * Carries a burn or an image write from the first checks to the last copy. Setup converts audio
 * where needed and lets CheckDisc settle disc, speed, overburn, splitting and erasing; it must
 * succeed before Run shows the dialog. OnInitDialog then starts the work, and two timers drive it:
 * PollErase watches an erase and starts the write after it, PollWrite watches the write and hands
 * a good disc to FinishDisc, which loops back through CheckDisc and StartRun for the next disc or
 * copy. m_discAction carries the erase-or-proceed answer from CheckDisc to StartRun, while the
 * disc and copy counters hold the position in the run.
 */
#include "burning/manager/output/burning_status_dlg.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "burning/disc_size_table.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/dialogs/audio_transcode_dlg.h"
#include "burning/manager/dialogs/disc_prompts.h"
#include "burning/manager/output/disc_check_source.h"
#include "burning/manager/output/wait_cursor.h"
#include "burning/project/disc_fill.h"
#include "components/burnengine/tallyra.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"

namespace fs = std::filesystem;

namespace {

// Two of these strings serve as printf formats: kInvalidFileText receives a path and
// kCopiesMadeText an int, so their placeholders have to match those arguments.
constexpr unsigned kInvalidFileText = 13027;
constexpr unsigned kUnsupportedMediaText = 13070;
constexpr unsigned kUsb11Text = 13080;
constexpr unsigned kTypeMismatchText = 13084;
constexpr unsigned kFileLargerThanDiscText = 13085;
constexpr unsigned kNotEnoughSpaceText = 13086;
constexpr unsigned kStatusBurnFailedText = 13087;
constexpr unsigned kFileTooLargeText = 13088;
constexpr unsigned kNotPreviousDiscText = 13089;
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
constexpr unsigned kErasingText = 13100;
constexpr unsigned kErasingFinishedText = 13101;
constexpr unsigned kCopyText = 13102;
constexpr unsigned kDiscText = 13103;
constexpr unsigned kDetailsMoreText = 13104;
constexpr unsigned kDetailsLessText = 13105;
constexpr unsigned kNotAvailableText = 13106;
constexpr unsigned kBurnSucceededText = 13108;
constexpr unsigned kSavingText = 13142;
constexpr unsigned kSavingSucceededText = 13143;
constexpr unsigned kCopiesMadeText = 13144;
constexpr unsigned kNoBluRayText = 24480;
// Tested in the engine's state: while this bit is set both polls only refresh the display, and
// they look for an outcome once it is clear.
constexpr std::uint32_t kBusy = 0x10;
// These three are bits of the write flags kept in the burn options. CheckSpaceAndSpan sets the
// overburn bit itself; the other two are only read here.
constexpr std::uint32_t kOverburnFlag = 0x800;
constexpr std::uint32_t kDiscAtOnceFlag = 0x400;
constexpr std::uint32_t kSimulationFlag = 1;
// Both the size of the speed buffer and the count handed to the engine, so the two cannot drift
// apart.
constexpr int kMaxListedSpeeds = 15;
// BuildControls places its controls by fixed coordinates reaching 408 across and 274 down, so a
// smaller size would cut them off.
constexpr SIZE kDialogSize{420, 300};

// The four frames of the status animation, shared by every dialog.
int g_animationFrame = 0;

// The steady clock does not jump when the system time is changed. The value has no meaning alone;
// it is only subtracted from another reading.
long long NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Before its window exists an owner has no handle, and the message then appears without an owner.
void Box(CWindow* owner, const std::string& text, UINT type) {
  MessageBox(owner && owner->GetSafeHwnd() ? owner->GetSafeHwnd() : nullptr, text, kAppTitle, type);
}

// For these kinds CheckDisc asks for another disc when the medium is not a CD. MP3, WMA and data
// projects are not in the list and may go to other media.
bool IsCdOnlyProject(int kind) {
  return kind == kBurnKindAudioCd || kind == kBurnKindMixedMode || kind == kBurnKindEnhancedCd ||
         kind == kBurnKindHighMat;
}

// True for rewritable CDs as well as recordable ones, whatever the name suggests; callers use it
// to ask whether this is a writable CD.
bool IsCdWriteOnce(std::uint32_t medium) { return medium == kMediaCdR || medium == kMediaCdRw; }

// The capacity in MB of a disc type row when a data project is spread over
// discs of that type.
std::uint32_t SpanCapacityMb(int typeIndex) {
  // Indexes 4 and 5 match what CheckSpaceAndSpan picks for single-layer and two-layer media that
  // are not CDs. Index 3, like an unknown one, gets 703.
  switch (typeIndex) {
    case 0: return 185;
    case 1: return 210;
    case 2: return 650;
    case 4: return 4700;
    case 5: return 8500;
    default: return 703;
  }
}

std::string Trimmed(std::string text) {
  // The unsigned char keeps bytes above 127 from reaching isspace as negative numbers, for which
  // its behaviour is undefined.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// Walks the project tree depth first, deletes converted files and points their nodes back at the
// originals. A null node ends the walk at once.
void DeleteConverted(CBurnNode* node) {
  for (unsigned i = 0; node && i < node->GetChildCount(); ++i) {
    CBurnNode* child = node->GetChild(i);
    if (!child) continue;
    if (!child->IsFile()) {
      DeleteConverted(child);
      continue;
    }
    if (child->GetTranscoded() == 0) continue;
    std::error_code ignored;
    // Only a node that remembers an original has a converted file as its current source; without
    // this test the user's own file would be deleted. The removal comes before the restore because
    // the path to delete is read from the node.
    if (!child->GetOriginalSource().empty()) {
      fs::remove(child->GetSourcePath(), ignored);
      child->RestoreOriginalSource();
    }
    // Clearing the mark makes a second walk pass over this node, which matters because several
    // ending paths call for the deletion again.
    child->SetTranscoded(0);
  }
}

}  // namespace

// Finds the disc's device directory in sysfs and climbs towards the root until a USB device is
// met. An error on the way or no USB device at all gives false, so the user is then not asked
// about speed.
bool IsOnUsb11(const std::string& sysfsRoot, const std::string& blockName) {
  // A slash would turn the name into a path of several levels and lead out of the block directory.
  if (blockName.empty() || blockName.find('/') != std::string::npos) return false;
  std::error_code error;
  // Entries under class/block are symbolic links; resolving them gives the real device path, whose
  // parent directories are the ports and controllers the drive hangs on.
  const fs::path device = fs::canonical(fs::path(sysfsRoot) / "class" / "block" / blockName, error);
  if (error) return false;
  const fs::path root = fs::canonical(sysfsRoot, error);
  if (error) return false;
  // The USB device nearest the disc decides: a USB 1.1 hub port under a
  // USB 2 controller still runs at the older speed.
  for (fs::path at = device; !at.empty() && at != root && at != at.parent_path(); at = at.parent_path()) {
    std::ifstream version(at / "version");
    std::string text;
    if (!version || !std::getline(version, text)) continue;
    // Other directories can hold a file called version too; idVendor beside it marks a USB device.
    if (!fs::exists(at / "idVendor", error)) continue;
    // The kernel pads the number with a space, so " 1.10" is trimmed to "1.10" and matches, while
    // " 2.00" does not.
    return Trimmed(text).rfind("1.", 0) == 0;
  }
  return false;
}

CBurningStatusDlg::CBurningStatusDlg(CWindow* parent, CBurnManager& manager, int discTypeIndex,
                                     std::string imagePath, int writeTarget, int imageFormat,
                                     BurningStatusHooks hooks)
    : CDialogBase(IDD_BURNING_STATUS, "Burning Status", kDialogSize),
      m_parent(parent),
      m_manager(manager),
      m_hooks(std::move(hooks)),
      m_typeIndex(discTypeIndex),
      m_imagePath(std::move(imagePath)),
      m_writeTarget(writeTarget),
      m_imageFormat(imageFormat) {
  // PromptForDisc dereferences discCheck without a test, so it must be set from here on. The
  // default source is owned by m_ownSource; a source passed in through the hooks stays the
  // caller's and must outlive the dialog.
  if (!m_hooks.discCheck) {
    m_ownSource = std::make_unique<CBurnDiscCheckSource>(m_manager);
    m_hooks.discCheck = m_ownSource.get();
  }
}

CBurningStatusDlg::~CBurningStatusDlg() = default;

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

// Later tests overwrite earlier ones, so with both 0x400 and 0x200 set the answer is
// "Track-At-Once". With none of the three bits the text is empty.
std::string CBurningStatusDlg::MethodText(std::uint32_t flags) {
  std::string text;
  if (flags & 0x400) text = "Disc-At-Once";
  if (flags & 0x100) text = "Session-At-Once";
  if (flags & 0x200) text = "Track-At-Once";
  return text;
}

// Paths under 31 bytes stay as they are. Longer ones keep root, file name and extension:
// "/home/user/images/my-very-long-disc-image.iso" has a stem of 23 bytes, of which the last 16
// remain, giving "/.../...-long-disc-image.iso".
std::string CBurningStatusDlg::ShortImagePath(const std::string& path) {
  if (path.size() < 31) return path;
  const fs::path p(path);
  std::string name = p.stem().string();
  if (name.size() >= 20) name = "..." + name.substr(name.size() - 16);
  std::string root = p.root_path().string();
  // The marker brings its own leading slash, so the root's slash is dropped to avoid a double one.
  if (!root.empty() && root.back() == '/') root.pop_back();
  return root + "/.../" + name + p.extension().string();
}

void CBurningStatusDlg::EnableItem(UINT id, bool enable) {
  if (CWindow* item = GetDlgItem(id)) item->EnableWindow(enable ? TRUE : FALSE);
}

// Without options every flag reads as unset.
std::uint32_t CBurningStatusDlg::WriteFlags() const {
  const CBurnOptions* options = m_manager.GetOptions();
  return options ? options->GetWriteFlags() : 0;
}

// Returns 0 when there is no device manager or no disc record, so callers need no separate error
// path.
std::uint32_t CBurningStatusDlg::CurrentMedium() const {
  CBurnDeviceManager* devices = m_manager.GetDevices();
  DiscRecord disc{};
  if (!devices || !devices->GetDiscInfo(devices->GetCurrentRecorder(), &disc)) return 0;
  return static_cast<std::uint32_t>(disc.medium);
}

void CBurningStatusDlg::SetBusy(bool busy) {
  if (m_hooks.setBusy) m_hooks.setBusy(busy);
}

void CBurningStatusDlg::ClearAssignment() {
  if (CBurnProject* project = m_manager.GetBurnProject()) project->ClearDiscAssignment();
}

// The polls call this on every tick; only a change of text is added to m_phases, so the list holds
// the sequence of phases and not one entry per tick.
void CBurningStatusDlg::Phase(const std::string& text) {
  if (m_phases.empty() || m_phases.back() != text) m_phases.push_back(text);
  SetText(IDC_STATUS_PHASE, text);
}

// ---- before the dialog shows ---------------------------------------------------------------

int CBurningStatusDlg::Setup(const std::string& speedText, int copies) {
  // Refusals go through giveUp, which takes the busy state back. After a success it stays set for
  // the whole run, until OnOK clears it.
  SetBusy(true);
  // An image file needs neither a disc nor this conversion step, so the rest is skipped and the
  // members set below keep the values they had.
  if (m_writeTarget == 4) return 1;
  m_discAction = 0;
  m_writeFlags = WriteFlags();
  m_copies = copies < 1 ? 1 : copies;
  m_speedText = speedText;
  CBurnProject* project = m_manager.GetBurnProject();
  const int kind = project ? project->GetKind() : 0;
  // Shared by every refusal: the disc assignment and any converted files are undone before the
  // busy state is released. Its 0 becomes Setup's result.
  const auto giveUp = [&] {
    ClearAssignment();
    DeleteTranscodedFiles(m_manager);
    SetBusy(false);
    return 0;
  };
  if (kind == kBurnKindMp3 || kind == kBurnKindWma) {
    // Starts as a refusal, so if neither the hook nor a project is there to run the conversion,
    // Setup gives up.
    INT_PTR converted = IDCANCEL;
    if (m_hooks.runTranscode) {
      converted = m_hooks.runTranscode(m_parent);
    } else if (project) {
      const CBurnOptions* options = m_manager.GetOptions();
      CAudioFileTransCodeDlg transcode(m_parent, project, options ? options->GetWorkFolder() : std::string(),
                                       kind == kBurnKindMp3 ? kProjectTypeMp3Disc : kProjectTypeWmaDisc);
      converted = transcode.DoModal(m_parent);
    }
    if (converted != IDOK) return giveUp();
    // The conversion marked the tracks it handled; the write starts afresh.
    ClearAssignment();
  }
  // Lets CheckDisc measure the project and count the discs for this first disc; later discs of the
  // run reuse the result.
  m_firstCheck = true;
  if (CheckDisc()) return 1;
  return giveUp();
}

INT_PTR CBurningStatusDlg::Run() { return DoModal(m_parent); }

// Decides whether the disc in the recorder can take the next part of the run, and returns true
// with m_discAction settled. It may prompt, eject, change the write flags and speed, and set the
// disc counts. The order matters: the medium is settled first, then the speed, then the space, and
// the question about old contents comes before the final size test.
bool CBurningStatusDlg::CheckDisc() {
  CBurnDeviceManager* devices = m_manager.GetDevices();
  CBurnProject* project = m_manager.GetBurnProject();
  CBurnOptions* options = m_manager.GetOptions();
  if (!devices || !project || !options) return false;
  // Setup calls this before the dialog has a window and FinishDisc while it is open, so the owner
  // of the messages differs.
  CWindow* owner = GetSafeHwnd() ? this : m_parent;
  const int current = devices->GetCurrentRecorder();
  RecorderRecord recorder{};
  const bool haveRecorder = devices->GetRecorderInfo(current, &recorder) != 0;
  const int kind = project->GetKind();
  DiscRecord disc{};
  devices->GetDiscInfo(current, &disc);
  // Another disc: the prompt, then the new disc's record.
  const auto another = [&] {
    // Replaces the disc record captured from outside, so the tests after a prompt judge the new
    // disc and not the one that was taken out.
    if (!PromptForDisc()) return false;
    if (!devices->GetDiscInfo(devices->GetCurrentRecorder(), &disc)) {
      Box(owner, LoadResString(kUnsupportedMediaText), MB_OK | MB_ICONERROR);
      devices->EjectDisc(1);
      return false;
    }
    return true;
  };
  // A failed recorder query and a recorder that is not ready are handled alike, by asking for a
  // disc.
  if ((!haveRecorder || recorder.ready == 0) && !another()) return false;
  // A function and not a stored value, because another() can replace the record between two tests.
  const auto medium = [&] { return static_cast<std::uint32_t>(disc.medium); };
  if (IsBluRayMedia(medium())) {
    Box(owner, LoadResString(kNoBluRayText), MB_OK | MB_ICONERROR);
    return false;
  }
  // In this and the next two tests the prompt is the last operand, so it appears only when the
  // disc is unfit. Cancelling it ends the check.
  if (IsCdOnlyProject(kind) && !IsCdWriteOnce(medium()) && !another()) return false;
  if (IsReadOnlyMedia(medium()) && !another()) return false;
  if (disc.state == kDiscComplete && !IsRewritableMedia(medium()) && !another()) return false;
  CheckWriteSpeed();
  // Splitting assigns files to discs for the whole run, so it must not be repeated for the second
  // disc. The total and the remaining count start out equal.
  if (m_firstCheck) {
    int discs = 1;
    if (!CheckSpaceAndSpan(false, &discs)) return false;
    m_discCount = m_discsLeft = discs;
    m_spanning = discs > 1;
  }
  int tracks = 0;
  // Asks only when the disc holds something that the project has not imported as its own session.
  if (disc.state != kDiscBlank && project->GetImportedSession(&tracks) == 0) {
    CBurnOptionDlg ask(owner, *devices, kind, m_spanning ? 1 : 0,
                       static_cast<int>(options->GetWriteFlags() & kOverburnFlag));
    const INT_PTR answer = ask.Run();
    if (answer == IDC_BURN_OPTION_ERASE) {
      m_discAction = IDC_BURN_OPTION_ERASE;
    } else if (answer == IDC_BURN_OPTION_PROCEED) {
      // StartRun acts on the erase answer before it writes. Proceed needs no step there, but it
      // limits the room below to the free sectors.
      m_discAction = IDC_BURN_OPTION_PROCEED;
    } else {
      Box(owner, LoadResString(kAbortingText), MB_OK | MB_ICONINFORMATION);
      return false;
    }
  }
  // A negative count is taken as zero, since the conversion to unsigned would turn it into a huge
  // capacity.
  std::uint64_t usable = static_cast<std::uint32_t>(std::max(disc.capacitySectors, 0));
  if (m_discAction == IDC_BURN_OPTION_PROCEED) {
    usable = static_cast<std::uint32_t>(std::max(disc.freeSectors, 0));
    int discs = 1;
    // The first measurement used the full capacity; now only the free part counts. Appending is
    // never split, so the disc count returned here is not needed.
    if (m_firstCheck && !CheckSpaceAndSpan(true, &discs)) return false;
  }
  // The flags are read afresh because CheckSpaceAndSpan may just have set the overburn bit.
  if (options->GetWriteFlags() & kOverburnFlag) usable += kOverburnSectors;
  // With sectors of 2 KB, 512 of them make one MB: 360,000 sectors give 703.
  if (IsCdWriteOnce(medium())) project->SetDiscCapacity(static_cast<int>(usable / 512));
  // A data project that is not appended is left out, because it may be larger than one disc when
  // it is spread over several. For the rest, a size equal to the usable room is refused as well.
  if ((kind != kBurnKindData || m_discAction == IDC_BURN_OPTION_PROCEED) && project->GetSizeInSectors(1) >= usable) {
    Box(owner, LoadResString(kNotEnoughSpaceText), MB_OK | MB_ICONERROR);
    return false;
  }
  // Reached only on success; from now on CheckDisc leaves the split and the counts alone.
  m_firstCheck = false;
  return true;
}

// Repeats until the user cancels or a disc passes IsDiscUsable. Discs found unfit are ejected
// there, so the next prompt can meet an open tray.
bool CBurningStatusDlg::PromptForDisc() {
  for (;;) {
    CCheckDiscDLg prompt(*m_hooks.discCheck);
    if (prompt.DoModal(GetSafeHwnd() ? this : m_parent) != IDOK) return false;
    if (IsDiscUsable()) return true;
  }
}

// Applies the rules of CheckDisc to a freshly inserted disc, but without messages: an unfit disc
// is ejected and false is returned.
bool CBurningStatusDlg::IsDiscUsable() {
  CBurnDeviceManager* devices = m_manager.GetDevices();
  if (!devices) return false;
  const int current = devices->GetCurrentRecorder();
  // The records read below would otherwise still describe the disc that was there before the
  // prompt.
  devices->RefreshDiscInfo(current);
  RecorderRecord recorder{};
  DiscRecord disc{};
  // A recorder that is not ready, or has no record, fails without an eject; nothing is known yet
  // about a disc to reject.
  if (!devices->GetRecorderInfo(current, &recorder) || !devices->GetDiscInfo(current, &disc) || recorder.ready == 0) {
    return false;
  }
  const auto medium = static_cast<std::uint32_t>(disc.medium);
  const CBurnProject* project = m_manager.GetBurnProject();
  const int kind = project ? project->GetKind() : 0;
  bool usable = true;
  // For a simulated write the answer of CheckDvdMedia, where 0 means usable, takes the place of
  // the CD-only rule.
  if (WriteFlags() & kSimulationFlag) {
    usable = devices->CheckDvdMedia(medium) == 0;
  } else if (IsCdOnlyProject(kind) && !IsCdWriteOnce(medium)) {
    usable = false;
  }
  if (IsReadOnlyMedia(medium)) usable = false;
  if (disc.state == kDiscComplete && !IsRewritableMedia(medium)) usable = false;
  if (!usable) devices->EjectDisc(1);
  return usable;
}

// Compares the chosen speed with those the engine lists for this medium, and offers the slowest
// when the drive hangs on USB 1.1. It returns nothing: the outcome is the write speed left in the
// options.
void CBurningStatusDlg::CheckWriteSpeed() {
  CBurnDeviceManager* devices = m_manager.GetDevices();
  CBurnOptions* options = m_manager.GetOptions();
  if (!devices || !options) return;
  const int current = devices->GetCurrentRecorder();
  RecorderRecord recorder{};
  DiscRecord disc{};
  if (!devices->GetRecorderInfo(current, &recorder)) return;
  devices->GetDiscInfo(current, &disc);
  const auto medium = static_cast<std::uint32_t>(disc.medium);
  ITallyra* engine = nullptr;
  if (FAILED(devices->GetEngine(&engine)) || !engine) return;
  int kbPerX = 0;
  // Goes in as the room in the buffer and comes back as the number of speeds.
  int count = kMaxListedSpeeds;
  int speeds[kMaxListedSpeeds] = {};
  const HRESULT listed = engine->GetSpeeds(recorder.key, GetMediaSpeedClass(medium), IsRewritableMedia(medium) ? 1 : 0,
                                           &kbPerX, &count, speeds);
  // GetEngine hands out a reference, which is given back as soon as the list is copied into the
  // local buffer, before any message can hold up this method.
  engine->Release();
  // A failed call counts as no speeds, and the clamp keeps every index below within the buffer.
  count = SUCCEEDED(listed) ? std::clamp(count, 0, kMaxListedSpeeds) : 0;
  CWindow* owner = GetSafeHwnd() ? this : m_parent;
  if (count == 0) {
    Box(owner, LoadResString(kUnsupportedMediaText), MB_OK | MB_ICONERROR);
    devices->EjectDisc(1);
    return;
  }
  int index = -1;
  // Searches from the end and stops at the first match, so the highest matching index wins.
  for (int i = count - 1; i >= 0 && index < 0; --i) {
    if (static_cast<std::uint32_t>(speeds[i]) == options->GetWriteSpeed()) index = i;
  }
  // A speed the medium does not offer falls back to the last entry for the tests below, and the
  // hook is told.
  if (index < 0) {
    index = count - 1;
    if (m_hooks.discListsChanged) m_hooks.discListsChanged();
  }
  const char letter = static_cast<char>(devices->GetCurrentDriveLetter() & 0xFF);
  // Without the hook the name is empty, and the USB question is never asked.
  const std::string block = m_hooks.blockDeviceOf ? m_hooks.blockDeviceOf(letter) : std::string();
  if (!block.empty() && IsOnUsb11(m_hooks.sysfsRoot, block) &&
      MessageBox(owner && owner->GetSafeHwnd() ? owner->GetSafeHwnd() : nullptr, LoadResString(kUsb11Text),
                 kAppTitle, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    // The lowest speed the engine lists, wherever it stands in the list.
    index = static_cast<int>(std::min_element(speeds, speeds + count) - speeds);
    options->SetWriteSpeed(static_cast<std::uint32_t>(speeds[index]));
  }
  // The list holds whole numbers; on DVD-class media a 3 is what ShowSpeeds displays as 2.4x.
  if (speeds[index] == 3 && IsDvdClassMedia(medium)) options->SetWriteSpeed(3);
}

// Chooses between a plain write, overburning and splitting. False means the run cannot go on; true
// leaves *discs at 1 unless the project was split. With appending set, the room is the disc's free
// part and splitting is not offered.
bool CBurningStatusDlg::CheckSpaceAndSpan(bool appending, int* discs) {
  *discs = 1;
  CBurnDeviceManager* devices = m_manager.GetDevices();
  CBurnProject* project = m_manager.GetBurnProject();
  CBurnOptions* options = m_manager.GetOptions();
  if (!devices || !project || !options) return false;
  CWindow* owner = GetSafeHwnd() ? this : m_parent;
  // The setting only permits overburning; the flag in the options, set further down, is what makes
  // this write use it.
  const bool overburn = m_hooks.overburnSetting != 0;
  const bool discAtOnce = (options->GetWriteFlags() & kDiscAtOnceFlag) != 0;
  DiscRecord disc{};
  devices->GetDiscInfo(devices->GetCurrentRecorder(), &disc);
  const auto medium = static_cast<std::uint32_t>(disc.medium);
  int tracks = 0;
  const bool imported = project->GetImportedSession(&tracks) != 0;
  // With an imported session and no appending, the size is not measured here and only the overburn
  // step at the end applies.
  if (!imported || appending) {
    const std::uint32_t sectors = static_cast<std::uint32_t>(std::max(disc.capacitySectors, 0));
    // Two layers decide first, then CDs are classed by size in MB, from sectors of 2 KB, and
    // everything else counts as index 4.
    const int typeIndex = disc.layers == 2 ? 5 : IsCdMedia(medium) ? CapacityIndexFromMB(sectors * 2 / 1024) : 4;
    const std::uint64_t capacity =
        static_cast<std::uint32_t>(std::max(appending ? disc.freeSectors : disc.capacitySectors, 0));
    // A project exactly as large as the disc fits. Without a disc there is nothing to compare
    // with.
    if (project->GetSizeInSectors(1) > capacity && disc.state != kNoDiscState) {
      // The split below fills discs by the nominal size of the chosen type, so a disc of another
      // type would make its plan wrong.
      if (typeIndex != m_typeIndex) {
        Box(owner, LoadResString(kTypeMismatchText), MB_OK | MB_ICONERROR);
        return false;
      }
      const bool spanAllowed = project->GetKind() == kBurnKindData && !appending;
      bool spanChosen = false;
      // The question appears only where overburning can help: the setting is on, the write is
      // disc-at-once on a CD, and the excess stays within kOverburnSectors.
      if (overburn && discAtOnce && IsCdWriteOnce(medium) && project->FitsInSectors(capacity + kOverburnSectors)) {
        COverBurnDlg ask(owner, spanAllowed ? 1 : 0);
        const INT_PTR answer = ask.Run();
        if (answer == IDOK) {
          options->SetWriteFlags(options->GetWriteFlags() | kOverburnFlag);
          return true;
        }
        // Choosing to span continues with the split below; any other answer gives up without
        // ejecting the disc.
        if (answer != IDC_OVERBURN_SPAN) return false;
        spanChosen = true;
      }
      if (!spanChosen && !spanAllowed) {
        devices->EjectDisc(1);
        Box(owner, LoadResString(kNotEnoughSpaceText), MB_OK | MB_ICONERROR);
        return false;
      }
      if (appending || project->GetKind() != kBurnKindData) return true;
      float remaining = 0;
      int tooLarge = 0;
      // Each disc holds what the disc in the recorder holds, when that is
      // less than its type's nominal size (a small disc of a CD type).
      int spanMb = static_cast<int>(SpanCapacityMb(m_typeIndex));
      const int discMb = static_cast<int>(capacity * 2 / 1024);
      // With type index 0 and 94,500 sectors, discMb is 189,000 / 1024 = 184, below the nominal
      // 185, so discs are filled to 184. A capacity of zero keeps the nominal size.
      if (discMb > 0 && discMb < spanMb) spanMb = discMb;
      const int count = project->SplitAcrossDiscs(spanMb, &remaining, &tooLarge);
      if (tooLarge != 0) {
        Box(owner, LoadResString(kFileLargerThanDiscText), MB_OK | MB_ICONERROR);
        return false;
      }
      if (count < 2) {
        // No file is too large: the project is, for this disc.
        devices->EjectDisc(1);
        Box(owner, LoadResString(kNotEnoughSpaceText), MB_OK | MB_ICONERROR);
        return false;
      }
      *discs = count;
      return true;
    }
  }
  // Overburn is a CD technique: on other media it would only have grown
  // the usable size past the disc's end and taken Proceed away.
  if (discAtOnce && overburn && IsCdWriteOnce(medium)) {
    // Gives CheckDisc the extra margin when it works out the usable room after this call.
    options->SetWriteFlags(options->GetWriteFlags() | kOverburnFlag);
  }
  return true;
}

// ---- the dialog ----------------------------------------------------------------------------

void CBurningStatusDlg::BuildControls() {
  // An id of 0 marks a fixed label that is never looked up again.
  struct Item {
    UINT id;
    RECT rect;
    const char* text;
  };
  // The part above the separator shows while the details are hidden.
  static const Item kItems[] = {
      {IDC_STATUS_ICON, {12, 10, 40, 38}, ""},
      {IDC_STATUS_PHASE, {48, 10, 300, 28}, ""},
      {IDC_STATUS_ELAPSED, {310, 10, 408, 28}, ""},
      {IDC_STATUS_PROGRESS, {48, 32, 300, 50}, "0%"},
      {IDC_STATUS_LINE, {12, 56, 408, 74}, ""},
      {IDC_STATUS_SEPARATOR, {12, 116, 408, 118}, ""},
      {0, {12, 124, 110, 142}, "Record to:"},
      {IDC_STATUS_RECORD_TO, {116, 124, 408, 142}, ""},
      {0, {12, 146, 110, 164}, "Volume:"},
      {IDC_STATUS_VOLUME, {116, 146, 408, 164}, "--"},
      {IDC_STATUS_FORMAT, {12, 168, 200, 186}, "--"},
      {IDC_STATUS_METHOD, {210, 168, 408, 186}, "--"},
      {IDC_STATUS_SPEED, {12, 190, 200, 208}, "--"},
      {IDC_STATUS_ACTUAL_SPEED, {210, 190, 408, 208}, "--"},
      {IDC_STATUS_BLOCKS, {12, 212, 200, 230}, "--"},
      {IDC_STATUS_BYTES, {210, 212, 408, 230}, "--"},
      {IDC_STATUS_TRACKS, {12, 234, 140, 252}, "--"},
      {IDC_STATUS_TRACKS_WRITTEN, {146, 234, 274, 252}, "--"},
      {IDC_STATUS_TRACKS_SKIPPED, {280, 234, 408, 252}, "--"},
      {IDC_STATUS_SESSIONS, {12, 256, 140, 274}, "--"},
      {IDC_STATUS_SESSIONS_WRITTEN, {146, 256, 274, 274}, "--"},
      {IDC_STATUS_SESSIONS_SKIPPED, {280, 256, 408, 274}, "--"},
  };
  // The order of creation matters: ToggleDetails walks the children and takes those after the
  // separator as the details part.
  for (const Item& item : kItems) AddControl(std::make_unique<CStaticText>(), 0, item.rect, item.id, item.text);
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{160, 84, 240, 108}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{246, 84, 326, 108}, IDC_STATUS_CANCEL, "Cancel");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{332, 84, 408, 108}, IDC_STATUS_DETAILS,
             LoadResString(kDetailsMoreText));
}

BOOL CBurningStatusDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  BuildControls();
  // The details part starts below the separator; the dialog starts
  // collapsed to it.
  RECT window{};
  GetWindowRect(&window);
  RECT separator{};
  GetDlgItemRect(IDC_STATUS_SEPARATOR, &separator);
  RECT client{};
  GetClientRect(&client);
  // Title bar and borders: what the window is taller than its client area. It has to be added
  // because the separator's position is measured inside the client area.
  const int frame = (window.bottom - window.top) - (client.bottom - client.top);
  m_fullHeight = window.bottom - window.top;
  // With the separator at 116 and a frame of 30, the collapsed window is 146 high. Both heights
  // must be known before ToggleDetails is called.
  m_collapsedHeight = separator.top + frame;
  m_detailsShown = 1;
  ToggleDetails(false);
  CenterWindow();
  // Kept before StartRun adds copy and disc numbers, so each new title is built from the plain
  // one.
  m_title = GetWindowText();
  SetText(IDC_STATUS_PROGRESS, "0%");
  CBurnDeviceManager* devices = m_manager.GetDevices();
  const std::string recorder = devices ? RecorderDisplayName(*devices, devices->GetCurrentRecorder()) : std::string();
  SetText(IDC_STATUS_RECORD_TO, recorder.empty() ? LoadResString(kNotAvailableText) : recorder);
  // Both buttons start disabled. PollWrite enables Cancel while a track is written, and the
  // endings enable OK.
  EnableItem(IDOK, false);
  EnableItem(IDC_STATUS_CANCEL, false);
  if (m_writeTarget == 4) {
    ShowFormat();
    SetText(IDC_STATUS_RECORD_TO, ShortImagePath(m_imagePath));
    if (!StartImageWrite()) EndDialog(IDCANCEL);
    return TRUE;
  }
  ShowMethod();
  // A true result means that a timer now drives the run. Otherwise the reason has already been
  // shown, and the dialog closes again.
  if (StartRun(false)) {
    BurnRunning() = true;
  } else {
    SetBusy(false);
    EndDialog(IDCANCEL);
  }
  return TRUE;
}

// Changes only the window's height. The detail controls are not hidden; in the collapsed state
// they lie below its lower edge and keep being updated.
void CBurningStatusDlg::ToggleDetails(bool show) {
  m_detailsShown = show ? 1 : 0;
  RECT window{};
  GetWindowRect(&window);
  SetWindowPos(nullptr, window.left, window.top, window.right - window.left,
               show ? m_fullHeight : m_collapsedHeight, SWP_NOMOVE | SWP_NOZORDER);
  // The button names what the next click will do, not the present state.
  SetText(IDC_STATUS_DETAILS, LoadResString(show ? kDetailsLessText : kDetailsMoreText));
  // Every control of the details part, from the separator on.
  bool past = false;
  // OK, Cancel and Details are left out since they are created after the separator too, and the
  // state of the first two follows the progress of the write.
  for (CWindow* child : GetChildren()) {
    if (child->GetDlgCtrlID() == static_cast<int>(IDC_STATUS_SEPARATOR)) past = true;
    if (past && child->GetDlgCtrlID() != IDOK && child->GetDlgCtrlID() != static_cast<int>(IDC_STATUS_CANCEL) &&
        child->GetDlgCtrlID() != static_cast<int>(IDC_STATUS_DETAILS)) {
      child->EnableWindow(TRUE);
    }
  }
}

void CBurningStatusDlg::ShowFormat() {
  const CBurnProject* project = m_manager.GetBurnProject();
  SetText(IDC_STATUS_FORMAT, FormatText(project ? project->GetKind() : 0));
}

void CBurningStatusDlg::ShowMethod() { SetText(IDC_STATUS_METHOD, MethodText(WriteFlags())); }

// Shows the speed the user picked beside the one really used. They differ in wording only for 3,
// where the picked text comes from the selection list.
void CBurningStatusDlg::ShowSpeeds(std::uint32_t medium) {
  const CBurnOptions* options = m_manager.GetOptions();
  const std::uint32_t speed = options ? options->GetWriteSpeed() : 0;
  char text[64] = {};
  std::snprintf(text, sizeof(text), "%ux", speed);
  std::string selected = text;
  if (selected == "3x") {
    selected = SelectedSpeedText();
    while (!selected.empty() && selected.back() == ' ') selected.pop_back();
    // The list's text may lack the unit: "2.4 " becomes "2.4x" once the blanks are gone.
    if (selected.empty() || selected.back() != 'x') selected += "x";
  }
  SetText(IDC_STATUS_SPEED, selected);
  if (speed == 3 && (IsDvdClassMedia(medium))) std::snprintf(text, sizeof(text), "%.1fx", 2.4);
  SetText(IDC_STATUS_ACTUAL_SPEED, text);
}

void CBurningStatusDlg::ClearStatusFields() {
  for (UINT id : {IDC_STATUS_FORMAT, IDC_STATUS_SPEED, IDC_STATUS_ACTUAL_SPEED, IDC_STATUS_METHOD, IDC_STATUS_BLOCKS,
                  IDC_STATUS_BYTES, IDC_STATUS_TRACKS, IDC_STATUS_TRACKS_WRITTEN, IDC_STATUS_TRACKS_SKIPPED,
                  IDC_STATUS_SESSIONS, IDC_STATUS_SESSIONS_WRITTEN, IDC_STATUS_SESSIONS_SKIPPED}) {
    SetText(id, "--");
  }
}

// Moves the counters and the title on, then starts either an erase or the write. True means a
// timer is running; false means the user has been told why nothing started.
bool CBurningStatusDlg::StartRun(bool nextCopy) {
  if (nextCopy) {
    // A new copy begins again at its first disc, while otherwise the call stands for the next disc
    // of the same copy.
    ++m_copyNumber;
    m_discNumber = 1;
  } else if (m_writeTarget == 4) {
    m_discNumber = 1;
  } else {
    ++m_discNumber;
  }
  char numbers[64] = {};
  std::string title = m_title + LoadResString(kCopyText);
  std::snprintf(numbers, sizeof(numbers), "%d / %d", m_copyNumber, m_copies);
  title += numbers;
  title += LoadResString(kDiscText);
  std::snprintf(numbers, sizeof(numbers), "%d / %d", m_discNumber, m_discCount);
  title += numbers;
  SetWindowText(title);
  m_titles.push_back(title);
  CBurnProject* project = m_manager.GetBurnProject();
  const int kind = project ? project->GetKind() : 0;
  // An audio project keeps the "--" placed when the controls were built.
  if (kind != kBurnKindAudioCd && project) SetText(IDC_STATUS_VOLUME, project->GetName());
  ShowFormat();
  ShowSpeeds(CurrentMedium());
  CBurnDeviceManager* devices = m_manager.GetDevices();
  // Goes round again only after kEraseNotReady with a new disc accepted; every other result leaves
  // the method.
  while (m_discAction == IDC_BURN_OPTION_ERASE && devices) {
    SetText(IDC_STATUS_PROGRESS, "0%");
    const HRESULT erased = devices->EraseDisc(0);
    if (erased == kEraseNotReady) {
      // The disc cannot be prepared: another one is asked for.
      if (!PromptForDisc()) {
        Box(this, LoadResString(kAbortingText), MB_OK | MB_ICONINFORMATION);
        return false;
      }
      devices->RefreshDiscInfo(devices->GetCurrentRecorder());
      continue;
    }
    // Any other failure ends here: polling an erase that never started
    // would go on to write over the disc's old data.
    if (FAILED(erased)) {
      ClearAssignment();
      DeleteTranscodedFiles(m_manager);
      Box(this, LoadResString(kStatusBurnFailedText), MB_OK | MB_ICONERROR);
      SetText(IDC_STATUS_LINE, LoadResString(kFailedText));
      return false;
    }
    EnableItem(IDOK, false);
    EnableItem(IDC_STATUS_CANCEL, false);
    ClearStatusFields();
    // The answer is used up. The next disc is erased only if CheckDisc asks again.
    m_discAction = 0;
    // The write is not started here: PollErase does that when the engine reports the erase as
    // done.
    SetTimer(kStatusEraseTimer, kStatusPollMs);
    m_phaseStart = NowSeconds();
    return true;
  }
  m_discAction = 0;
  ShowSpeeds(CurrentMedium());
  return StartWrite();
}

// Starts the burn and its timer. When the start fails, it closes the burn, explains the reason and
// cleans up, and no timer is left running.
bool CBurningStatusDlg::StartWrite() {
  if (FAILED(m_manager.StartBurn())) {
    m_manager.EndBurn();
    CBurnProject* project = m_manager.GetBurnProject();
    // Read before the assignment is cleared, while the project is still as the failed start left
    // it.
    const int reason = project ? project->GetFailureReason() : -1;
    ClearAssignment();
    std::string message = LoadResString(kStatusBurnFailedText);
    // Only reasons 0, 1 and 2 have texts of their own; any other, including the -1 used without a
    // project, keeps the general message.
    if (reason == 0) message = LoadResString(kFileTooLargeText);
    if (reason == 1) message = LoadResString(kNotPreviousDiscText);
    if (reason == 2) {
      const std::string format = LoadResString(kInvalidFileText);
      const std::string path = project ? project->GetFailedPath() : std::string();
      // Format and path together plus the terminator are enough, since the path takes the place of
      // its placeholder.
      std::vector<char> text(format.size() + path.size() + 1);
      std::snprintf(text.data(), text.size(), format.c_str(), path.c_str());
      message = text.data();
    }
    Box(this, message, MB_OK | MB_ICONERROR);
    DeleteImageFiles();
    DeleteTranscodedFiles(m_manager);
    SetText(IDC_STATUS_LINE, LoadResString(kFailedText));
    return false;
  }
  SetTimer(kStatusWriteTimer, kStatusPollMs);
  m_phaseStart = NowSeconds();
  return true;
}

// The title stays without copy and disc numbers, because an image is written once and never goes
// through StartRun.
bool CBurningStatusDlg::StartImageWrite() {
  SetWindowText(m_title);
  m_titles.push_back(m_title);
  int out = 0;
  if (FAILED(m_manager.WriteImageFile(m_imageFormat, m_imagePath, &out))) {
    ClearAssignment();
    DeleteTranscodedFiles(m_manager);
    Box(this, LoadResString(kStatusBurnFailedText), MB_OK | MB_ICONERROR);
    SetText(IDC_STATUS_LINE, LoadResString(kFailedText));
    return false;
  }
  SetTimer(kStatusWriteTimer, kStatusPollMs);
  m_phaseStart = NowSeconds();
  return true;
}

void CBurningStatusDlg::OnTimer(UINT_PTR id) {
  if (id != kStatusEraseTimer && id != kStatusWriteTimer) return CDialogBase::OnTimer(id);
  // Has to come before the poll, which enables OK again when the work has ended during this tick.
  EnableItem(IDOK, false);
  // An erase offers no way to stop; during a write PollWrite decides about Cancel.
  if (id == kStatusEraseTimer) EnableItem(IDC_STATUS_CANCEL, false);
  g_animationFrame = (g_animationFrame + 1) % 4;
  // Frames 0 to 3 show one to four dots.
  SetText(IDC_STATUS_ICON, std::string(static_cast<std::size_t>(g_animationFrame) + 1, '.'));
  const long long elapsed = NowSeconds() - m_phaseStart;
  char clock[32] = {};
  // 3,725 seconds give " 1:02:05".
  std::snprintf(clock, sizeof(clock), "%2d:%02d:%02d", static_cast<int>(elapsed / 3600),
                static_cast<int>(elapsed / 60 % 60), static_cast<int>(elapsed % 60));
  SetText(IDC_STATUS_ELAPSED, clock);
  if (id == kStatusEraseTimer) {
    PollErase();
  } else {
    PollWrite();
  }
}

// Ending for failures found by the polls. The caller must have stopped its timer, because the
// message box handles messages while it is open and a tick would poll again. OK is enabled last,
// so the user can close the dialog.
void CBurningStatusDlg::Fail(bool deleteImages, const std::string& reason) {
  DeleteTranscodedFiles(m_manager);
  Box(this, WithTallyraFailureReason(LoadResString(kStatusBurnFailedText), reason), MB_OK | MB_ICONERROR);
  SetText(IDC_STATUS_LINE, LoadResString(kFailedText));
  if (deleteImages) DeleteImageFiles();
  EnableItem(IDOK, true);
}

void CBurningStatusDlg::PollErase() {
  ITallyra* engine = nullptr;
  CBurnDeviceManager* devices = m_manager.GetDevices();
  if (!devices || FAILED(devices->GetEngine(&engine)) || !engine) {
    KillTimer(kStatusEraseTimer);
    Fail(false);
    return;
  }
  TallyraStatus status{};
  const HRESULT read = engine->GetStatus(&status);
  // Taken before the release below, since the pointer must not be used after it.
  const std::string reason = SUCCEEDED(read) && status.state == kTallyraFailed ? TallyraFailureReason(engine)
                                                                               : std::string();
  engine->Release();
  if (SUCCEEDED(read) && (status.state & kBusy)) {
    Phase(LoadResString(kErasingText));
    SetText(IDC_STATUS_LINE, "");
    char text[16] = {};
    // The 64-bit factor keeps the product from wrapping, and a total of zero, before the engine
    // knows the size, shows 0%.
    std::snprintf(text, sizeof(text), "%u%%",
                  status.blocksTotal ? static_cast<unsigned>(status.blocksWritten * 100ULL / status.blocksTotal) : 0);
    SetText(IDC_STATUS_PROGRESS, text);
    return;
  }
  // Stopped before any message or the start of the write, so no further tick can treat the erase
  // as finished a second time.
  KillTimer(kStatusEraseTimer);
  // A failed erase leaves the disc's old data: nothing is written on it.
  if (FAILED(read) || status.state == kTallyraFailed || status.state == kTallyraAborted) {
    ClearAssignment();
    Fail(false, reason);
    return;
  }
  SetText(IDC_STATUS_PROGRESS, "100%");
  SetText(IDC_STATUS_PROGRESS, "0%");
  Phase(LoadResString(kErasingFinishedText));
  SetText(IDC_STATUS_LINE, "");
  // Paints the new texts now, because the refresh that follows blocks the message loop.
  UpdateWindow();
  {
    CBurnWaitCursor wait;
    // The stored record still describes the disc before the erase, and ShowSpeeds reads the medium
    // from it.
    devices->RefreshDiscInfo(devices->GetCurrentRecorder());
  }
  // Refills what ClearStatusFields blanked when the erase began.
  ShowMethod();
  ShowSpeeds(CurrentMedium());
  ShowFormat();
  if (FAILED(m_manager.StartBurn())) {
    m_manager.EndBurn();
    ClearAssignment();
    Fail(true);
    return;
  }
  SetTimer(kStatusWriteTimer, kStatusPollMs);
  // Elapsed time starts again from zero for the write.
  m_phaseStart = NowSeconds();
}

// Refreshes the counters on every tick, then acts on the state: still busy, failed or aborted, or
// done. The last two stop the timer.
void CBurningStatusDlg::PollWrite() {
  ITallyra* engine = nullptr;
  CBurnDeviceManager* devices = m_manager.GetDevices();
  if (!devices || FAILED(devices->GetEngine(&engine)) || !engine) {
    KillTimer(kStatusWriteTimer);
    Fail(false);
    return;
  }
  TallyraStatus status{};
  const HRESULT got = engine->GetStatus(&status);
  // A failed query leaves no usable state, so it is treated as a failed write and not as a
  // finished one.
  if (FAILED(got)) status.state = kTallyraFailed;
  // The engine's own words for a failure: the file or place to blame.
  const std::string reason = status.state == kTallyraFailed ? TallyraFailureReason(engine) : std::string();
  engine->Release();
  char text[64] = {};
  std::snprintf(text, sizeof(text), "%u of %u", status.blocksWritten, status.blocksTotal);
  SetText(IDC_STATUS_BLOCKS, text);
  // Each block is 2 KB, so 1,500 blocks show as 3000 KB. The cast comes before the doubling to
  // keep it in 64 bits.
  std::snprintf(text, sizeof(text), "%llu KB", static_cast<unsigned long long>(status.blocksWritten) * 2);
  SetText(IDC_STATUS_BYTES, text);
  const std::pair<UINT, std::uint32_t> counters[] = {
      {IDC_STATUS_TRACKS, status.tracksTotal},       {IDC_STATUS_TRACKS_WRITTEN, status.tracksWritten},
      {IDC_STATUS_TRACKS_SKIPPED, status.tracksSkipped}, {IDC_STATUS_SESSIONS, status.sessionsTotal},
      {IDC_STATUS_SESSIONS_WRITTEN, status.sessionsWritten}, {IDC_STATUS_SESSIONS_SKIPPED, status.sessionsSkipped}};
  for (const auto& [id, value] : counters) {
    std::snprintf(text, sizeof(text), "%u", value);
    SetText(id, text);
  }
  if (status.state & kBusy) {
    std::snprintf(text, sizeof(text), "%u%%",
                  status.blocksTotal ? static_cast<unsigned>(status.blocksWritten * 100ULL / status.blocksTotal) : 0);
    SetText(IDC_STATUS_PROGRESS, text);
    Phase(LoadResString(m_writeTarget == 4 ? kSavingText : kBurningText));
    // Lead-in and finalising cannot be cancelled; the button comes back while tracks are written.
    if (status.state == kTallyraLeadIn || status.state == kTallyraFinalising) {
      EnableItem(IDC_STATUS_CANCEL, false);
      SetText(IDC_STATUS_LINE, LoadResString(status.state == kTallyraLeadIn ? kLeadInText : kFinalizingText));
    } else if (status.state == kTallyraWritingTrack) {
      // After a click on Cancel the engine may report a few more busy ticks, and m_aborting keeps
      // the button disabled during them.
      EnableItem(IDC_STATUS_CANCEL, !m_aborting);
      SetText(IDC_STATUS_LINE, LoadResString(kTrackText));
    }
    return;
  }
  if (status.state == kTallyraFailed || status.state == kTallyraAborted) {
    DeleteTranscodedFiles(m_manager);
    SetText(IDC_STATUS_PROGRESS, "0%");
    SetText(IDC_STATUS_PHASE, "");
    SetText(IDC_STATUS_LINE, "");
    m_aborting = false;
    EnableItem(IDOK, true);
    EnableItem(IDC_STATUS_CANCEL, false);
    // Must precede the message boxes below, which would let further ticks in while they wait.
    KillTimer(kStatusWriteTimer);
    // Closes the burn before the image is deleted or the disc ejected.
    m_manager.EndBurn();
    if (m_writeTarget == 4) {
      // A partial image is of no use.
      DeleteImageFiles();
    } else {
      devices->EjectDisc(1);
    }
    if (status.state == kTallyraAborted) {
      Box(this, LoadResString(kAbortingText), MB_OK | MB_ICONINFORMATION);
      SetText(IDC_STATUS_LINE, LoadResString(kAbortedText));
    } else {
      Box(this, WithTallyraFailureReason(LoadResString(kStatusBurnFailedText), reason), MB_OK | MB_ICONERROR);
      SetText(IDC_STATUS_LINE, LoadResString(kFailedText));
    }
    return;
  }
  SetText(IDC_STATUS_PROGRESS, "100%");
  SetText(IDC_STATUS_PHASE, "");
  EnableItem(IDOK, true);
  EnableItem(IDC_STATUS_CANCEL, false);
  // FinishDisc shows messages and may set this same timer again for the next disc, so the old one
  // has to be gone first.
  KillTimer(kStatusWriteTimer);
  FinishDisc();
}

// Decides what follows a disc written without error: the end for an image, the next disc of a
// split project, the next copy, or the end of the run. For three discs and two copies, m_discsLeft
// falls from 3 to 0, is filled up again and falls once more.
void CBurningStatusDlg::FinishDisc() {
  if (m_writeTarget == 4) {
    SetText(IDC_STATUS_LINE, LoadResString(kSavingSucceededText));
    m_manager.EndBurn();
    SetText(IDC_STATUS_LINE, LoadResString(kFinishedText));
    Box(this, LoadResString(kCompletedText), MB_OK | MB_ICONINFORMATION);
    return;
  }
  CBurnDeviceManager* devices = m_manager.GetDevices();
  ShowMethod();
  SetText(IDC_STATUS_LINE, LoadResString(kBurnSucceededText));
  UpdateWindow();
  {
    CBurnWaitCursor wait;
    // The burn is closed before the tray opens.
    m_manager.EndBurn();
    devices->EjectDisc(1);
  }
  if (m_discsLeft > 0) --m_discsLeft;
  // A file the predicted discs did not hold still asks for a disc: the run
  // never ends "Finished" with files left unwritten.
  CBurnProject* project = m_manager.GetBurnProject();
  if (m_spanning && m_discsLeft == 0 && project && project->GetRootNode() &&
      HasUnwrittenFile(project->GetRootNode())) {
    // Raised together, so that another disc is asked for and the title's total agrees with it.
    ++m_discsLeft;
    ++m_discCount;
  }
  // Shared by the next disc and the next copy. When the check refuses, the run ends here with OK
  // already enabled by PollWrite.
  const auto nextDisc = [&](bool nextCopy) {
    {
      CBurnWaitCursor wait;
      devices->RefreshDiscInfo(devices->GetCurrentRecorder());
    }
    if (CheckDisc()) {
      StartRun(nextCopy);
    } else {
      ClearAssignment();
      SetText(IDC_STATUS_LINE, LoadResString(kAbortedText));
    }
  };
  if (m_spanning && m_discsLeft > 0) {
    if (MessageBox(GetSafeHwnd(), LoadResString(kNextDiscText), kAppTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      ShowAbortSummary();
      m_discNumber = 0;
      return;
    }
    nextDisc(false);
    return;
  }
  if (m_spanning) {
    ClearAssignment();
    m_discNumber = 0;
  }
  // A simulated write is not repeated for further copies.
  if (m_copyNumber >= m_copies || (WriteFlags() & kSimulationFlag) != 0) {
    m_spanning = false;
    SetText(IDC_STATUS_LINE, LoadResString(kFinishedText));
    Box(this, LoadResString(kCompletedText), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The next copy needs as many discs as this one took, including a disc added above.
  m_discsLeft = m_discCount;
  if (MessageBox(GetSafeHwnd(), LoadResString(kNextDiscText), kAppTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    ShowAbortSummary();
    return;
  }
  // The next copy writes the same files, so what was assigned for the last one is dropped first.
  ClearAssignment();
  m_discNumber = 0;
  nextDisc(true);
}

// With a single copy the plain abort text is enough; from two copies on, the message gives the
// copy number reached.
void CBurningStatusDlg::ShowAbortSummary() {
  if (m_copies < 2 || m_copyNumber < 1) {
    Box(this, LoadResString(kAbortingText), MB_OK | MB_ICONINFORMATION);
  } else {
    const std::string format = LoadResString(kCopiesMadeText);
    char text[256] = {};
    std::snprintf(text, sizeof(text), format.c_str(), m_copyNumber);
    Box(this, text, MB_OK | MB_ICONINFORMATION);
  }
  if (GetSafeHwnd()) SetText(IDC_STATUS_LINE, LoadResString(kAbortedText));
}

BOOL CBurningStatusDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_STATUS_CANCEL:
      // The command can arrive by other ways than a click, so the disabled state is tested here as
      // well.
      if (CWindow* cancel = GetDlgItem(IDC_STATUS_CANCEL); cancel && !cancel->IsWindowEnabled()) return TRUE;
      // Only asks the engine to stop. The dialog stays open, and PollWrite does the cleaning up
      // once it sees the aborted state.
      m_aborting = true;
      m_manager.AbortBurn();
      return TRUE;
    case IDC_STATUS_DETAILS: ToggleDetails(m_detailsShown == 0); return TRUE;
    case IDC_STATUS_SPEED: return TRUE;
    default: return CDialogBase::OnCommand(wParam, lParam);
  }
}

// The regular way to close: it releases the busy state, refreshes the disc lists through the hook
// and undoes assignment and conversions before the dialog ends.
void CBurningStatusDlg::OnOK() {
  // The Enter key can reach this method while the button is disabled; without the test the dialog
  // would close in the middle of a write.
  if (CWindow* ok = GetDlgItem(IDOK); ok && !ok->IsWindowEnabled()) return;
  BurnRunning() = false;
  SetBusy(false);
  if (m_hooks.discListsChanged) m_hooks.discListsChanged();
  ClearAssignment();
  DeleteTranscodedFiles(m_manager);
  EndDialog(IDOK);
}

void CBurningStatusDlg::DeleteImageFiles() {
  // Only a file this run wrote goes: the image, or the cue sheet and its
  // track file; nothing else in the folder is touched.
  if (m_writeTarget != 4 || m_imagePath.empty()) return;
  std::error_code ignored;
  fs::remove(m_imagePath, ignored);
  // In format 1 the given path is the cue sheet, and the track file shares its stem: "disc.cue"
  // also removes "disc.bin".
  if (m_imageFormat == 1) fs::remove(fs::path(m_imagePath).replace_extension(".bin"), ignored);
}

// Does nothing for kinds that are never converted. Failure paths and OnOK both come here, and the
// second call finds no marked nodes left.
void CBurningStatusDlg::DeleteTranscodedFiles(CBurnManager& manager) {
  CBurnProject* project = manager.GetBurnProject();
  if (!project || (project->GetKind() != kBurnKindMp3 && project->GetKind() != kBurnKindWma)) return;
  DeleteConverted(project->GetRootNode());
}
