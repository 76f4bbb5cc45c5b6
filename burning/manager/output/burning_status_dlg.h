#pragma once
// CBurningStatusDlg (215): runs a prepared burn to its end.
//
// Setup, before the dialog shows, checks the disc in the recorder against
// the project (CheckDisc): a Blu-ray disc is refused; CD-only projects
// want a CD-R or CD-RW; read-only media and complete write-once discs are
// not written; each such disc opens the insert-disc prompt (PromptForDisc),
// whose Cancel ends the run. The first check also counts the discs a data
// project needs (CheckSpaceAndSpan: spanning, or writing a little past the
// end of a CD with COverBurnDlg), asks what to do with a disc that already
// holds data (CBurnOptionDlg: Erase or Proceed), and, for MP3 and WMA
// discs, converts the tracks first (the transcode dialog).
//
// The dialog then starts the burn manager's write (or its image file
// write), polls the engine once a second (timer 250 while erasing, 251
// while writing) and shows the phase, the blocks, tracks and sessions
// written, the method, format and speeds. Cancel aborts while a track is
// written (not during lead-in or finalizing); the end shows "Finished",
// "Failed" or "Aborted". A spanned project and further copies ask for the
// next disc between discs. OK closes; Escape and Alt+F4 do not.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

class CBurnManager;
class IDiscCheckSource;

constexpr UINT IDD_BURNING_STATUS = 215;
constexpr UINT IDC_STATUS_ICON = 1193;
constexpr UINT IDC_STATUS_PHASE = 1189;
constexpr UINT IDC_STATUS_ELAPSED = 1191;
constexpr UINT IDC_STATUS_PROGRESS = 1243;
constexpr UINT IDC_STATUS_LINE = 1202;
constexpr UINT IDC_STATUS_SEPARATOR = 1195;
constexpr UINT IDC_STATUS_DETAILS = 1198;
constexpr UINT IDC_STATUS_SPEED = 1206;
constexpr UINT IDC_STATUS_ACTUAL_SPEED = 1209;
constexpr UINT IDC_STATUS_VOLUME = 1213;
constexpr UINT IDC_STATUS_FORMAT = 1217;
constexpr UINT IDC_STATUS_METHOD = 1221;
constexpr UINT IDC_STATUS_BLOCKS = 1225;
constexpr UINT IDC_STATUS_BYTES = 1229;
constexpr UINT IDC_STATUS_RECORD_TO = 1231;
constexpr UINT IDC_STATUS_TRACKS = 1233;
constexpr UINT IDC_STATUS_TRACKS_WRITTEN = 1340;
constexpr UINT IDC_STATUS_TRACKS_SKIPPED = 1237;
constexpr UINT IDC_STATUS_SESSIONS = 1235;
constexpr UINT IDC_STATUS_SESSIONS_WRITTEN = 1239;
constexpr UINT IDC_STATUS_SESSIONS_SKIPPED = 1343;
constexpr UINT IDC_STATUS_CANCEL = 1241;
constexpr UINT_PTR kStatusEraseTimer = 250;
constexpr UINT_PTR kStatusWriteTimer = 251;
constexpr UINT kStatusPollMs = 1000;
// Sectors a CD may be written past its capacity with overburn.
constexpr std::uint32_t kOverburnSectors = 4500;

// Whether the block device (its name under <sysfs>/class/block, "sr0")
// hangs off a USB 1.x device: the first USB ancestor with a "version" file
// decides. False when the device is not found.
bool IsOnUsb11(const std::string& sysfsRoot, const std::string& blockName);

// What the dialog needs of the program around it.
struct BurningStatusHooks {
  // The program's busy flag (set while a burn is prepared and runs).
  std::function<void(bool busy)> setBusy;
  // WM_DISC_CHANGED to the common task panel: it refills its disc lists.
  std::function<void()> discListsChanged;
  // The insert-disc prompt's source (null: the dialog makes one over the
  // burn manager, reached by nothing but its own window).
  IDiscCheckSource* discCheck = nullptr;
  // The Burning/Overburn setting.
  int overburnSetting = 1;
  // The recorder's block device name ("sr0") of a drive letter; empty: the
  // adapter is not asked.
  std::function<std::string(char letter)> blockDeviceOf;
  std::string sysfsRoot = "/sys";
  // Runs the transcode dialog of an MP3 or WMA project (default: the real
  // dialog); IDOK goes on.
  std::function<INT_PTR(CWindow* parent)> runTranscode;
};

class CBurningStatusDlg : public CDialogBase {
 public:
  CBurningStatusDlg(CWindow* parent, CBurnManager& manager, int discTypeIndex, std::string imagePath,
                    int writeTarget, int imageFormat, BurningStatusHooks hooks = {});
  ~CBurningStatusDlg() override;

  // Prepares the run: 0 when it does not take place (the dialog is then
  // not shown).
  int Setup(const std::string& speedText, int copies);
  // Runs the dialog modally (after Setup returned non-zero).
  INT_PTR Run();

  // The format text of a project kind ("Data Disc", "Audio CD", ...).
  static std::string FormatText(int kind);
  // The method text of the write flags (the last of 0x400, 0x100, 0x200
  // that is set).
  static std::string MethodText(std::uint32_t flags);
  // "Record to:" of an image path: the path below 31 characters, else its
  // folder's root + "/.../" + its name (20 characters or more: "..." and the
  // last 16) + its extension.
  static std::string ShortImagePath(const std::string& path);

  std::string GetResultText() const { return GetDlgItemText(IDC_STATUS_LINE); }
  int GetCopyNumber() const { return m_copyNumber; }
  int GetDiscNumber() const { return m_discNumber; }
  int GetDiscCount() const { return m_discCount; }
  int GetDiscAction() const { return m_discAction; }
  bool IsDetailsShown() const { return m_detailsShown != 0; }
  // The phase texts and window titles shown, in order (for the tests and
  // the program's probes).
  const std::vector<std::string>& GetPhases() const { return m_phases; }
  const std::vector<std::string>& GetTitles() const { return m_titles; }

  // Deletes the converted copies of an MP3 or WMA project and points its
  // tracks back at their own files.
  static void DeleteTranscodedFiles(CBurnManager& manager);

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override {}  // Escape: the run goes on
  void OnClose() override {}  // Alt+F4: the run goes on

 private:
  void BuildControls();
  bool CheckDisc();
  bool PromptForDisc();
  bool IsDiscUsable();
  void CheckWriteSpeed();
  bool CheckSpaceAndSpan(bool appending, int* discs);
  bool StartRun(bool nextCopy);
  bool StartWrite();
  bool StartImageWrite();
  void PollErase();
  void PollWrite();
  void FinishDisc();
  // `reason`: the engine's words, shown after the failure text.
  void Fail(bool deleteImages, const std::string& reason = {});
  void ShowAbortSummary();
  void ShowFormat();
  void ShowMethod();
  void ShowSpeeds(std::uint32_t medium);
  void ClearStatusFields();
  void ToggleDetails(bool show);
  void DeleteImageFiles();
  void ClearAssignment();
  void SetBusy(bool busy);
  void Phase(const std::string& text);
  void SetText(UINT id, const std::string& text) { SetDlgItemText(id, text); }
  void EnableItem(UINT id, bool enable);
  std::uint32_t WriteFlags() const;
  std::uint32_t CurrentMedium() const;

  CWindow* m_parent;
  CBurnManager& m_manager;
  BurningStatusHooks m_hooks;
  std::unique_ptr<IDiscCheckSource> m_ownSource;
  int m_typeIndex;
  std::string m_imagePath;
  int m_writeTarget;
  int m_imageFormat;
  std::uint32_t m_writeFlags = 0;
  int m_copies = 1;
  std::string m_speedText;
  int m_discAction = 0;  // 1180 erase first, 1182 append
  bool m_firstCheck = false;
  int m_copyNumber = 1;
  int m_discNumber = 0;
  int m_discCount = 1;
  int m_discsLeft = 1;
  bool m_spanning = false;
  bool m_aborting = false;
  long long m_phaseStart = 0;
  std::string m_title;
  int m_collapsedHeight = 0;
  int m_fullHeight = 0;
  int m_detailsShown = 1;
  int m_frame = 0;
  std::vector<std::string> m_phases;
  std::vector<std::string> m_titles;
};
