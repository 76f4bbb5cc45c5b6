#pragma once
// The questions a burn asks about the disc in the recorder:
// - CBurnOptionDlg "Action to Take" (218): the disc is not blank; Erase
//   (1180), Proceed (1182, append a session) or Cancel (2). Proceed only
//   for a data project on an incomplete disc that neither spans discs nor
//   writes past the capacity; Erase only on rewritable media.
// - COverBurnDlg "Overburn Writing" (221): the project is a little too
//   large for the CD; Span disc (1187, only when spanning is allowed),
//   Write overburn CD (1) or Cancel (2).
// - CLoadDiscDlg "Disc loading..." (236): reads the disc's last session
//   into the project one second after it shows; 1 when read, 2 when not,
//   with the project's imported state set or cleared.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/dialogs/dialog.h"

class IBurnDeviceManager;
class CBurnProject;

constexpr UINT IDD_BURN_OPTION = 218;
constexpr UINT IDC_BURN_OPTION_ERASE = 1180;
constexpr UINT IDC_BURN_OPTION_PROCEED = 1182;
constexpr UINT IDC_BURN_OPTION_TEXT = 1184;
constexpr UINT IDD_OVERBURN = 221;
constexpr UINT IDC_OVERBURN_SPAN = 1187;
constexpr UINT IDD_LOAD_DISC = 236;
constexpr UINT IDC_LOAD_DISC_ANIMATION = 1343;
constexpr UINT_PTR kLoadDiscTimer = 201;
constexpr UINT kLoadDiscDelayMs = 1000;

// "%c: %s %s" of the recorder (drive letter and its two names); empty when
// its record cannot be read.
std::string RecorderDisplayName(const IBurnDeviceManager& devices, int index);

class CBurnOptionDlg : public CDialogBase {
 public:
  // `spanning` and `overburn` non-zero forbid Proceed.
  CBurnOptionDlg(CWindow* parent, IBurnDeviceManager& devices, int projectKind, int spanning, int overburn);
  INT_PTR Run() { return DoModal(m_parent); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CWindow* m_parent;
  IBurnDeviceManager& m_devices;
  int m_kind;
  int m_spanning;
  int m_overburn;
};

class COverBurnDlg : public CDialogBase {
 public:
  COverBurnDlg(CWindow* parent, int spanAllowed);
  INT_PTR Run() { return DoModal(m_parent); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CWindow* m_parent;
  int m_spanAllowed;
};

class CLoadDiscDlg : public CDialogBase {
 public:
  // Reads the last session of the disc with the device key into the
  // project; negative on failure.
  using SessionImport = std::function<long(std::uint32_t key, int trackCount)>;

  CLoadDiscDlg(CWindow* parent, CBurnProject& project, SessionImport import, std::uint32_t deviceKey,
               int trackCount);
  INT_PTR Run() { return DoModal(m_parent); }

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;

 private:
  CWindow* m_parent;
  CBurnProject& m_project;
  SessionImport m_import;
  std::uint32_t m_deviceKey;
  int m_trackCount;
};
