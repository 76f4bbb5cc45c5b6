#pragma once
// CCheckDiscDLg: "Please insert a compatible disc" (216), run by the burn
// run's disc check: it opens the recorder's tray, shows the disc in the
// drive ("Media in drive", 1178) and the discs the project can go on
// ("Media Required", 1245), and ends with IDOK as soon as the main frame
// reports a disc change (WM_DISC_CHANGED), IDCANCEL when the user gives up.
// The recorder, disc and project records and the eject come through
// IDiscCheckSource, which the burn side implements.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

constexpr UINT IDD_CHECK_DISC = 216;
constexpr UINT IDC_MEDIA_IN_DRIVE = 1178;
constexpr UINT IDC_MEDIA_REQUIRED = 1245;
// The main frame's notice of a disc change (WM_DISC_CHANGED).
constexpr UINT kDiscChangedMessage = 0xFB9;

// What the dialog shows, read from the burn manager.
struct DiscCheckInfo {
  std::uint32_t writableMask = 0;  // the recorder's writable media bits
  bool discPresent = false;
  std::uint32_t mediaType = 0;     // one media bit
  int discState = -1;              // 0 blank .. 4 failed to open
  std::int64_t projectSectors = 0;
  int projectKind = 0;
  bool dvdWritingOff = false;      // bit 0 of the burn options' write flags
  bool writesBluRay = false;
};

class IDiscCheckSource {
 public:
  virtual ~IDiscCheckSource() = default;
  virtual DiscCheckInfo GetDiscCheckInfo() const = 0;
  // Opens (true) the current recorder's tray.
  virtual void EjectDisc(bool open) = 0;
  // The window the main frame posts kDiscChangedMessage to (null: none).
  virtual void SetDiscCheckWindow(CWindow* window) = 0;
};

// "Media in drive": the state text, a blank and the type name; "No Disc"
// without a disc.
std::string MediaInDriveText(const DiscCheckInfo& info);
// "Media Required": "Blank" and the usable disc types.
std::string MediaRequiredText(const DiscCheckInfo& info);

class CCheckDiscDLg : public CDialogBase {
 public:
  explicit CCheckDiscDLg(IDiscCheckSource& source);
  ~CCheckDiscDLg() override;

  void FillTexts();

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  IDiscCheckSource& m_source;
  std::vector<std::unique_ptr<CWindow>> m_controls;
};
