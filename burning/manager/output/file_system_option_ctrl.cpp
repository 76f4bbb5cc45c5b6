/*
 * Keeps the file system boxes, the UDF version, the track mode and the volume label in step with
 * the project. The click handlers set the buttons and then end in SaveToProject, which derives the
 * flags from the boxes and compares them with m_flags, adapting the project's names when they
 * differ. LoadFromProject ends in the same save, so loading can also change the project. Label
 * keys are filtered by the flags of the last load or save.
 */
#include "burning/manager/output/file_system_option_ctrl.h"

#include <cctype>

#include "burning/burn_services.h"
#include "burning/manager/output/button_state.h"
#include "burning/project/burn_project.h"
#include "burning/project/disc_name_rules.h"
#include "platform/ui/window/window.h"

using output_buttons::Check;
using output_buttons::Checked;
using output_buttons::Enable;

namespace {

constexpr unsigned kBackspace = 8;

}  // namespace

CFileSystemOptionCtrl::CFileSystemOptionCtrl(CBurnProject& project, std::function<bool()> isBluRayDrive,
                                             FileSystemButtons buttons, CWindow* labelEdit)
    : m_project(project), m_isBluRayDrive(std::move(isBluRayDrive)), m_buttons(buttons), m_labelEdit(labelEdit) {}

int CFileSystemOptionCtrl::LoadFromProject() {
  m_label = m_project.GetName();
  if (m_labelEdit && m_labelEdit->GetSafeHwnd()) m_labelEdit->SetWindowText(m_label);
  m_flags = m_project.GetFileSystemFlags();
  const int kind = m_project.GetKind();
  // A data project bound for a Blu-ray drive always gets UDF, version 1.02 if it had none, and the
  // project is told at once.
  if (m_isBluRayDrive && m_isBluRayDrive() && kind == kBurnKindData && (m_flags & kFsUdf) == 0) {
    m_flags |= kFsUdf | kFsUdf102;
    m_project.SetFileSystemFlags(m_flags);
  }
  m_udfOn = m_flags & kFsUdf;
  // The highest version flag wins; with neither 2.0 nor 1.5 set, index 0 stands for 1.02.
  m_udfVersion = (m_flags & kFsUdf20) ? 2 : (m_flags & kFsUdf15) ? 1 : 0;
  m_mode2 = m_project.GetMode2();
  Check(m_buttons.mode2, m_mode2 != 0);
  Check(m_buttons.mode1, m_mode2 == 0);
  const bool bootable = kind == kBurnKindBootable;
  if (bootable) {
    Enable(m_buttons.udf, false);
    // -1 marks UDF as unavailable: SelectUdfVersion then clears and disables the version radios
    // whatever it is passed. With the UDF box unchecked below, the closing save also drops a UDF
    // flag the project had.
    m_udfVersion = -1;
  }
  const bool iso = (m_flags & (kFsJoliet | kFsIso)) != 0;
  m_isoState = iso ? 1 : 0;
  Check(m_buttons.iso, iso);
  Check(m_buttons.joliet, (m_flags & kFsJoliet) != 0);
  Enable(m_buttons.joliet, iso);
  Check(m_buttons.udf, m_udfOn != 0 && !bootable);
  for (CGraphButton* radio : {m_buttons.udf102, m_buttons.udf15, m_buttons.udf20}) Enable(radio, m_udfOn != 0);
  int tracks = 0;
  // With an imported session the ISO and UDF boxes are locked as loaded.
  if (m_project.GetImportedSession(&tracks) != 0) {
    Enable(m_buttons.udf, false);
    Enable(m_buttons.iso, false);
  }
  // Must come after the boxes are set, because it saves and the flags are read from them.
  SelectUdfVersion(m_udfVersion);
  return 1;
}

void CFileSystemOptionCtrl::OnIsoClicked() {
  // The box goes off only while UDF is on, so one file system stays chosen. A click on ISO alone
  // leaves it checked.
  const bool uncheck = Checked(m_buttons.iso) && Checked(m_buttons.udf);
  Check(m_buttons.iso, !uncheck);
  Enable(m_buttons.joliet, !uncheck);
  SaveToProject();
}

void CFileSystemOptionCtrl::OnJolietClicked() {
  Check(m_buttons.joliet, !Checked(m_buttons.joliet));
  SaveToProject();
}

void CFileSystemOptionCtrl::OnUdfClicked() {
  const bool uncheck = Checked(m_buttons.udf) && Checked(m_buttons.iso);
  Check(m_buttons.udf, !uncheck);
  for (CGraphButton* radio : {m_buttons.udf102, m_buttons.udf15, m_buttons.udf20}) Enable(radio, !uncheck);
  // Either way the version returns to 1.02: with 2.0 chosen, switching UDF off and on again ends
  // at 1.02.
  SelectUdfVersion(10);
}

void CFileSystemOptionCtrl::SelectUdfVersion(int version) {
  if (m_udfVersion == -1) {
    for (CGraphButton* radio : {m_buttons.udf102, m_buttons.udf15, m_buttons.udf20}) {
      Check(radio, false);
      Enable(radio, false);
    }
  } else {
    // Accepts an index (0, 1, 2) or a version number (10, 15, 20). Other values leave the radios
    // alone but still save.
    const int chosen = (version == 0 || version == 10) ? 0 : (version == 1 || version == 15) ? 1
                       : (version == 2 || version == 20)                                     ? 2
                                                                                             : -1;
    if (chosen >= 0) {
      Check(m_buttons.udf102, chosen == 0);
      Check(m_buttons.udf15, chosen == 1);
      Check(m_buttons.udf20, chosen == 2);
    }
  }
  SaveToProject();
}

void CFileSystemOptionCtrl::SelectMode(int mode) {
  Check(m_buttons.mode1, mode == 0);
  Check(m_buttons.mode2, mode != 0);
  SaveToProject();
}

int CFileSystemOptionCtrl::FlagsFromBoxes() const {
  int flags = 0;
  const bool iso = Checked(m_buttons.iso);
  if (iso) flags |= kFsIso;
  // Joliet carries its ISO 9660 names with it.
  if (iso && Checked(m_buttons.joliet)) flags = (flags & ~kFsIso) | kFsJoliet;
  if (Checked(m_buttons.udf)) {
    flags |= kFsUdf;
    if (Checked(m_buttons.udf102)) {
      flags |= kFsUdf102;
    } else if (Checked(m_buttons.udf15)) {
      flags |= kFsUdf15;
    } else if (Checked(m_buttons.udf20)) {
      flags |= kFsUdf20;
    }
  }
  // No box at all still writes Joliet.
  if (flags == 0) flags = kFsJoliet;
  return flags;
}

void CFileSystemOptionCtrl::SaveToProject() {
  // Without a label control nothing is saved, not even the flags or the track mode.
  if (!m_labelEdit) return;
  const int flags = FlagsFromBoxes();
  m_project.SetFileSystemFlags(flags);
  const std::string label = m_labelEdit->GetSafeHwnd() ? m_labelEdit->GetWindowText() : m_label;
  if (label != m_label) {
    // The second argument is 1 only for plain ISO, with neither Joliet nor UDF.
    m_project.SetVolumeName(label, flags == kFsIso ? 1 : 0);
    if (m_refresh) m_refresh->RefreshAfterFileSystemChange(true);
  }
  if (flags != m_flags) {
    // The project already holds the new flags here, set above. The label is then set again under
    // them and the edit shows the name the project reports back.
    m_project.ApplyFileSystemToNames();
    m_label = label;
    m_project.SetVolumeName(m_label, flags == kFsIso ? 1 : 0);
    if (m_labelEdit->GetSafeHwnd()) m_labelEdit->SetWindowText(m_project.GetName());
    if (m_refresh) m_refresh->RefreshAfterFileSystemChange(false);
  }
  m_flags = flags;
  m_project.SetMode2(Checked(m_buttons.mode2) ? 1 : 0);
}

// Returns the character to enter, or 0 to refuse it. Under plain ISO "a" becomes "A" and "-" is
// refused, as it is no ISO 9660 d-character.
unsigned CFileSystemOptionCtrl::LabelCharacter(unsigned c, int flags) {
  // Backspace arrives as WM_CHAR too and would otherwise have to pass as a file name character.
  if (c == kBackspace) return c;
  const bool isoOnly = flags == kFsIso;
  // Tested before the casts to unsigned char below, which would cut 0x141 down to 0x41, "A".
  if (c >= 0x80) return isoOnly ? 0 : c;  // the lead byte of a wider character
  if (!IsFileNameChar(static_cast<unsigned char>(c))) return 0;
  if (!isoOnly) return c;
  const unsigned upper = static_cast<unsigned>(std::toupper(static_cast<int>(c)));
  return IsIsoDChar(static_cast<unsigned char>(upper)) ? upper : 0;
}

// Returns 1 when the key was dealt with here, even if refused; dispatching it as well would enter
// the character twice. Other messages and windows give 0.
int CFileSystemOptionCtrl::FilterVolumeLabelKey(const MSG& message) {
  if (message.message != WM_CHAR || !m_labelEdit || message.hwnd != m_labelEdit->GetSafeHwnd()) return 0;
  const unsigned c = LabelCharacter(static_cast<unsigned>(message.wParam), m_flags);
  if (c != 0) m_labelEdit->SendMessage(WM_CHAR, c, message.lParam);
  return 1;
}
