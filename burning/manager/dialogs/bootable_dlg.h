#pragma once
// CBootableDlg: "Choose type of bootable disc" (224). Where a bootable CD
// takes its boot image from: a floppy in a floppy drive (imaged when the
// disc is written) or an image file; the advanced part sets the boot
// message, the load segment and the number of loaded sectors. OK stores
// the choice in the project's boot settings. While it runs the main frame
// sends it WM_DISC_CHANGED, on which it lists the floppies again.
//
// UI thread only.

#include <functional>
#include <string>

#include "platform/ui/dialogs/dialog.h"

class CBurnProject;
class CEdit;
class CGraphCombo;

constexpr UINT IDD_BOOTABLE = 224;
constexpr UINT IDC_BOOT_SEPARATOR = 1195;
constexpr UINT IDC_BOOT_FROM_FLOPPY = 1199;
constexpr UINT IDC_BOOT_DRIVE = 1201;
constexpr UINT IDC_BOOT_RETAIN = 1203;
constexpr UINT IDC_BOOT_RETAIN_BROWSE = 1205;
constexpr UINT IDC_BOOT_RETAIN_LABEL = 1206;
constexpr UINT IDC_BOOT_FROM_IMAGE = 1207;
constexpr UINT IDC_BOOT_IMAGE_BROWSE = 1210;
constexpr UINT IDC_BOOT_ADVANCED = 1212;
constexpr UINT IDC_BOOT_MESSAGE = 1218;
constexpr UINT IDC_BOOT_SEGMENT = 1220;
constexpr UINT IDC_BOOT_SECTORS = 1222;
constexpr UINT IDC_BOOT_IMAGE = 1232;
constexpr UINT IDC_BOOT_RETAIN_FOLDER = 1236;
constexpr UINT IDC_BOOT_EMULATION = 1349;
// The one-shot timer that lists the floppies after the dialog shows.
constexpr UINT_PTR kBootListTimer = 5555;

// The load segment text read as hexadecimal; 0 (or no number) gives 0x7C0.
int ParseLoadSegment(const std::string& text);
// The emulation and its text id for a floppy type: 0 -> 1 (1.20 MB), 5 -> 2
// (1.44 MB), 6 -> 3 (2.88 MB), -1 and the 360 KB floppy (1) -> 0 (no
// emulation: no BIOS emulates a 360 KB drive from a CD); false for the
// other types, which keep what was shown.
bool EmulationOfFloppyType(int type, int* emulation, UINT* textId);
// Removes the last character of `text` when it is not 7-bit (a whole
// UTF-8 sequence); true when it did.
bool DropLastNonAsciiCharacter(std::string* text);

class CBootableDlg : public CDialogBase {
 public:
  // `uiFolder`: the program's skin folder; the default boot image is in
  // "BootImg/boot.img" beside it.
  CBootableDlg(CWindow* parent, CBurnProject* project, std::string uiFolder);
  ~CBootableDlg() override;

  // Called with the dialog when it is made and with null when it goes: the
  // owner points the main frame's disc-change listener at it meanwhile.
  void SetListenerHook(std::function<void(CWindow*)> hook) { m_listenerHook = std::move(hook); }

  // State for the tests and the program's own probes.
  int GetSource() const { return m_source; }
  int GetEmulation() const { return m_emulation; }
  int GetFloppyType() const { return m_floppyType; }
  bool IsAdvancedShown() const { return m_advancedShown != 0; }
  CGraphCombo* GetDriveCombo() const { return m_drives; }
  const std::string& GetBootImageFile() const { return m_bootImageFile; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int ListFloppyDrives();
  void ShowEmulation();
  void UpdateControls();
  void NoFloppyDrive();
  void OnMessageChanged();
  void OnSegmentChanged();
  void ToggleAdvanced();
  void BrowseRetainFolder();
  void BrowseImage();
  void Enable(UINT id, bool enable);
  CEdit* Edit(UINT id) const;

  CBurnProject* m_project;
  std::string m_uiFolder;
  CGraphCombo* m_drives = nullptr;
  std::string m_bootMessage = "Brannock";
  std::string m_bootImageFile;
  std::string m_retainFolder;
  int m_loadedSectors = 1;
  std::string m_segmentText = "07c0";
  int m_floppyType = -1;
  int m_advancedShown = 0;
  int m_collapsedHeight = 0;
  std::string m_bootDrive;
  int m_source = 1;
  int m_retain = 0;
  int m_fullHeight = 0;
  int m_warnOnce = 1;
  int m_emulation = 0;
  std::string m_emulationText;
  bool m_settingText = false;
  std::function<void(CWindow*)> m_listenerHook;
};
