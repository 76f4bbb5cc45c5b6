/*
 * Shows a modal property sheet with three pages for capture input, format and output, and saves
 * the result when the user presses OK. The sheet hands one shared settings object to its pages,
 * and their handlers write into it as the user makes choices. The input page also sends choices
 * straight to the device through counted control and tuner references. Each page builds its child
 * windows in code when its dialog starts, so settings, device, profiles and services must be set
 * before the sheet runs. The run function at the end loads the profiles, prepares a local settings
 * object and keeps that order.
 */
#include "capture/sheet/capture_settings_sheet.h"

#include <algorithm>

#include "capture/base/av_control_wrapper.h"
#include "capture/base/capture_profiles.h"
#include "capture/base/capture_settings.h"
#include "components/capture/av_control.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/drive_model.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/gdi/dc.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"

namespace {

constexpr UINT IDS_CAP_TV_STANDARD = 16001;
constexpr UINT IDS_CAP_SELECT_OUTPUT = 16004;
constexpr UINT IDS_CAP_INPUT_TV = 17058;
constexpr UINT IDS_CAP_INPUT_COMPOSITE = 17059;
constexpr UINT IDS_CAP_INPUT_SVIDEO = 17060;
constexpr UINT IDS_CAP_CABLE = 17061;
constexpr UINT IDS_CAP_ANTENNA = 17062;
constexpr UINT IDS_CAP_MPEG_AUDIO = 17063;
constexpr UINT IDS_CAP_LPCM = 17064;
constexpr UINT IDS_CAP_AC3 = 17065;
constexpr UINT IDS_CAP_NO_CDROM = 24417;
constexpr UINT IDS_CAP_PAGE_TEXT = 24450;
constexpr UINT IDS_CAP_RESOLUTION = 24451;

// Compared with m_inputType and with the item value stored on each video source row. It decides
// whether the country and cable/antenna choices apply.
constexpr int kCapInputTv = 1;
constexpr int kCapAudioLineInput = 4099;
constexpr SIZE kCapPageSize{360, 250};
constexpr DWORD kCapChild = WS_CHILD | WS_VISIBLE;
// There is no sort style here, so rows keep the order in which they are added. The handlers rely
// on that, because they use row numbers directly as setting and tuner values.
constexpr DWORD kCapList = kCapChild | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS;

}  // namespace

// ---- CCaptureVolumeBar -------------------------------------------------------------------------

void CCaptureVolumeBar::SetRange(int low, int high) {
  // A high value below low is raised to low, which keeps the bounds in the order std::clamp
  // requires. SetRange(10, 3) therefore gives the range 10 to 10, and a position of 4 moves to 10.
  m_low = low;
  m_high = std::max(low, high);
  m_pos = std::clamp(m_pos, m_low, m_high);
  Invalidate();
}

void CCaptureVolumeBar::SetPos(int position) {
  m_pos = std::clamp(position, m_low, m_high);
  Invalidate();
}

// The path for mouse input: it moves the thumb and then tells the parent. SetPos alone sends
// nothing, so page code can set the thumb without triggering its own scroll handler. SendMessage
// returns only after the parent has read the new position.
void CCaptureVolumeBar::MoveTo(int position) {
  SetPos(position);
  if (CWindow* parent = GetParent()) {
    parent->SendMessage(WM_HSCROLL, 0, reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
}

// Maps a client x to a value, with a 5 pixel margin at each end. In a bar 228 pixels wide the
// track is 218, so with the range 0 to 255, x = 114 gives offset 109 and 255 * 109 / 218 = 127.
// The lower limit of 1 on the width prevents a division by zero in a very narrow window.
int CCaptureVolumeBar::PositionAt(int x) const {
  RECT client{};
  GetClientRect(&client);
  const int width = std::max(1, static_cast<int>(client.right - client.left) - 10);
  const int offset = std::clamp(x - 5, 0, width);
  return m_low + (m_high - m_low) * offset / width;
}

void CCaptureVolumeBar::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  const int w = static_cast<int>(client.right - client.left), h = static_cast<int>(client.bottom - client.top);
  dc.FillSolidRect(client, IsWindowEnabled() ? RGB(240, 240, 240) : RGB(225, 225, 225));
  dc.FillSolidRect(5, h / 2 - 2, w - 10, 4, RGB(160, 160, 160));
  // A range with equal ends has a span of 0, so 1 is used as the divisor for the ticks and the
  // thumb.
  const int span = std::max(1, m_high - m_low);
  // A tick of 0 must not enter the loop, since v would never advance. With the range 0 to 255 and
  // a tick of 15, the loop draws 18 marks, at 0, 15 and so on up to 255.
  if (m_tick > 0) {
    for (int v = m_low; v <= m_high; v += m_tick) dc.FillSolidRect(5 + (w - 10) * (v - m_low) / span, h - 5, 1, 4, 0);
  }
  // The inverse of PositionAt, so the two must use the same 5 pixel margin. With a width of 228
  // and the range 0 to 255, position 127 gives 5 + 218 * 127 / 255 = 113, and the 9 pixel thumb is
  // centred there.
  const int x = 5 + (w - 10) * (m_pos - m_low) / span;
  dc.FillSolidRect(x - 4, h / 2 - 8, 9, 16, IsWindowEnabled() ? RGB(60, 110, 190) : RGB(150, 150, 150));
}

void CCaptureVolumeBar::OnLButtonDown(UINT, POINT point) {
  if (!IsWindowEnabled()) return;
  m_dragging = true;
  // Mouse capture keeps the move and button-up messages coming when the pointer leaves the bar.
  // PositionAt then clamps the outside coordinates to the ends of the range.
  SetCapture();
  MoveTo(PositionAt(point.x));
}

void CCaptureVolumeBar::OnMouseMove(UINT, POINT point) {
  if (m_dragging) MoveTo(PositionAt(point.x));
}

void CCaptureVolumeBar::OnLButtonUp(UINT, POINT) {
  if (!m_dragging) return;
  m_dragging = false;
  ::ReleaseCapture();
}

// ---- CCapSettingPage ---------------------------------------------------------------------------

CCapSettingPage::CCapSettingPage(UINT templateId, std::string_view title)
    : CPropertyPage(templateId, title, kCapPageSize) {}

// The window is destroyed in the destructor body, while the child control objects in m_controls
// still exist.
CCapSettingPage::~CCapSettingPage() { DestroyWindow(); }

// Creates the child window and then moves the object into m_controls, which owns it. The returned
// pointer does not own anything, and it stays valid when the vector grows because only the
// unique_ptr moves, not the control.
CWindow* CCapSettingPage::AddControl(std::unique_ptr<CWindow> control, DWORD style, const RECT& rect, UINT id,
                                     std::string_view text) {
  control->Create(this, style, rect, id, text);
  m_controls.push_back(std::move(control));
  return m_controls.back().get();
}

CGraphCombo* CCapSettingPage::AddCombo(const RECT& rect, UINT id) {
  auto combo = std::make_unique<CGraphCombo>(static_cast<int>(id));
  // The plain pointer is taken before the move, since combo is empty afterwards.
  CGraphCombo* raw = combo.get();
  combo->CreateAt(this, kCapList, rect, id);
  m_controls.push_back(std::move(combo));
  return raw;
}

// These lookups give null when the id does not exist or belongs to another control class. The
// handlers use most results unchecked, so OnInitDialog must have created the control under exactly
// this type.
CGraphCombo* CCapSettingPage::Combo(UINT id) const { return dynamic_cast<CGraphCombo*>(GetDlgItem(id)); }
CButton* CCapSettingPage::Button(UINT id) const { return dynamic_cast<CButton*>(GetDlgItem(id)); }
CEdit* CCapSettingPage::Edit(UINT id) const { return dynamic_cast<CEdit*>(GetDlgItem(id)); }

void CCapSettingPage::Enable(UINT id, bool enable) {
  if (CWindow* control = GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
}

// A missing control counts as disabled.
bool CCapSettingPage::IsEnabled(UINT id) const {
  const CWindow* control = GetDlgItem(id);
  return control != nullptr && control->IsWindowEnabled();
}

// ---- CCapDevicePage ----------------------------------------------------------------------------

CCapDevicePage::CCapDevicePage() : CCapSettingPage(243, "Input") {}

// Each page destroys its window in its own destructor, because once the base destructor runs, this
// class's members and overrides are gone.
CCapDevicePage::~CCapDevicePage() { DestroyWindow(); }

// Builds all controls before looking at the settings, so later lookups by id find them even on a
// page without settings. The lists are filled first, then the current rows selected, and
// UpdateTVSystem comes last because it reads the text of the selected standard.
BOOL CCapDevicePage::OnInitDialog() {
  AddControl(std::make_unique<CButton>(), kCapChild | BS_GROUPBOX, RECT{6, 4, 354, 130}, 0, "Video");
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 22, 110, 40}, 0, "Source:");
  AddCombo(RECT{116, 20, 344, 40}, IDC_CAP_VIDEO_SOURCE);
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 48, 110, 66}, 0, "Input Type:");
  AddCombo(RECT{116, 46, 344, 66}, IDC_CAP_INPUT_TYPE);
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 74, 110, 92}, IDC_CAP_STANDARD_LABEL,
             "Video Standard:");
  AddCombo(RECT{116, 72, 344, 92}, IDC_CAP_VIDEO_STANDARD);
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 100, 110, 118}, 0, "Country:");
  AddCombo(RECT{116, 98, 344, 118}, IDC_CAP_COUNTRY);
  AddControl(std::make_unique<CButton>(), kCapChild | BS_GROUPBOX, RECT{6, 136, 354, 244}, 0, "Audio");
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 154, 110, 172}, 0, "Device:");
  AddCombo(RECT{116, 152, 344, 172}, IDC_CAP_AUDIO_DEVICE);
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 180, 110, 198}, 0, "Source:");
  AddCombo(RECT{116, 178, 344, 198}, IDC_CAP_AUDIO_SOURCE);
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 208, 110, 226}, 0, "Record Volume:");
  // m_volume is a shortcut to an object that m_controls owns. The cast is valid because AddControl
  // returns the same object it was given.
  m_volume = static_cast<CCaptureVolumeBar*>(AddControl(std::make_unique<CCaptureVolumeBar>(), kCapChild | WS_TABSTOP,
                                                         RECT{116, 204, 344, 234}, IDC_CAP_RECORD_VOLUME));
  if (!m_settings) return TRUE;
  Enable(IDC_CAP_VIDEO_STANDARD, false);
  if (FillLists()) {
    SelectCurrent();
    UpdateTVSystem();
    return TRUE;
  }
  // FillLists fails only when there is no control, and in that case every input on the page is
  // greyed out.
  if (m_control.get() == nullptr) {
    for (UINT id : {IDC_CAP_VIDEO_SOURCE, IDC_CAP_INPUT_TYPE, IDC_CAP_VIDEO_STANDARD, IDC_CAP_COUNTRY,
                    IDC_CAP_AUDIO_DEVICE, IDC_CAP_AUDIO_SOURCE, IDC_CAP_RECORD_VOLUME}) {
      Enable(id, false);
    }
  }
  return TRUE;
}

// Refills the lists from the device, the settings and the tuner. It returns false only without a
// control; a device that reports no inputs still gives true, with the matching combos disabled.
bool CCapDevicePage::FillLists() {
  const int type = m_settings->DeviceType;
  const bool dv = (type & kCaptureDeviceDV) != 0;
  // Set before the check for a control, so a DV device loses the volume bar and audio source even
  // when no control is attached.
  Enable(IDC_CAP_RECORD_VOLUME, !dv);
  Enable(IDC_CAP_AUDIO_SOURCE, !dv);
  IAvControl* control = m_control.get();
  if (control == nullptr) return false;
  CGraphCombo* source = Combo(IDC_CAP_VIDEO_SOURCE);
  // Video inputs: the second and later inputs of one type are numbered.
  int inputs = 0;
  if (FAILED(control->GetValue(17, &inputs))) inputs = 0;
  source->ResetContent();
  if (inputs == 0) {
    Enable(IDC_CAP_VIDEO_SOURCE, false);
  } else {
    // Indexed by input type 1 to 3, with slot 0 unused. For the types 1, 2, 2, 3 the counter of
    // type 2 reaches 2 on the third input, so that row gets the suffix " #2" while the others stay
    // plain.
    int seen[4] = {0, 0, 0, 0};
    for (int i = 0; i < inputs; ++i) {
      int inputType = 0;
      // The range check also protects the indexing of ids and seen below.
      if (FAILED(control->GetVideoInputType(i, &inputType)) || inputType < 1 || inputType > 3) continue;
      const UINT ids[] = {0, IDS_CAP_INPUT_TV, IDS_CAP_INPUT_COMPOSITE, IDS_CAP_INPUT_SVIDEO};
      std::string text = LoadResString(ids[inputType]);
      if (++seen[inputType] > 1) text += " #" + std::to_string(seen[inputType]);
      // The input type travels with the row as its item value. FillLists and SelectCurrent read it
      // back to tell a TV input from the others.
      source->SetItemValue(source->AddItem(nullptr, text), inputType);
    }
  }
  // Audio devices.
  CGraphCombo* device = Combo(IDC_CAP_AUDIO_DEVICE);
  CGraphCombo* line = Combo(IDC_CAP_AUDIO_SOURCE);
  device->ResetContent();
  if (m_settings->AudioDeviceCount == 0) {
    Enable(IDC_CAP_AUDIO_DEVICE, false);
  } else {
    // The reported count may exceed the size of the name array, so it is capped before indexing.
    const int names = std::min(m_settings->AudioDeviceCount, kMaxAudioDeviceNames);
    for (int i = 0; i < names; ++i) device->AddItem(nullptr, m_settings->AudioDeviceNames[static_cast<std::size_t>(i)]);
    // Audio inputs.
    int lines = 0;
    if (FAILED(control->GetValue(88, &lines))) lines = 0;
    line->ResetContent();
    if (lines == 0) {
      Enable(IDC_CAP_AUDIO_SOURCE, false);
    } else {
      for (int i = 0; i < lines; ++i) {
        std::string name;
        if (FAILED(control->GetAudioInputName(i, &name))) continue;
        // For a web camera only inputs of the line type are listed, and the first row is selected
        // at once. Other devices list each input whose name can be read.
        if ((type & kCaptureDeviceWebCamera) != 0) {
          int lineType = 0;
          if (SUCCEEDED(control->GetAudioInputType(i, &lineType)) && lineType == kCapAudioLineInput) {
            line->AddItem(nullptr, name);
            line->SetCurSel(0);
          }
        } else {
          line->InsertItem(nullptr, name, i);
        }
      }
      // The range is set here, before SelectCurrent places the thumb, because SetPos clamps to
      // whatever range is in force.
      m_volume->SetRange(0, 255);
      m_volume->SetTicFreq(15);
    }
  }
  // Country and standard.
  CGraphCombo* country = Combo(IDC_CAP_COUNTRY);
  CGraphCombo* standard = Combo(IDC_CAP_VIDEO_STANDARD);
  country->ResetContent();
  standard->ResetContent();
  IAvTuner* tuner = m_tuner.get();
  // Both a tuner object and the tuner bit in the device type are needed. A list that cannot be
  // read stays empty.
  if (tuner != nullptr && (type & kCaptureDeviceTuner) != 0) {
    std::vector<std::string> texts;
    if (SUCCEEDED(tuner->GetStandardList(&texts))) {
      for (const std::string& t : texts) standard->AddItem(nullptr, t);
    }
    texts.clear();
    if (SUCCEEDED(tuner->GetCountryList(&texts))) {
      for (const std::string& t : texts) country->AddItem(nullptr, t);
    }
  }
  // The country choice belongs to a TV input. For another type the combo is disabled and the
  // tuner's current values are not selected, but the result is still true because the lists were
  // filled.
  if (source->GetItemValue(m_settings->VideoSource) != kCapInputTv) {
    Enable(IDC_CAP_COUNTRY, false);
    return true;
  }
  if (tuner != nullptr) {
    int current = 0;
    // The tuner's numbers serve as row numbers, so both combos must keep the order in which the
    // tuner listed its texts.
    if (SUCCEEDED(tuner->GetStandard(&current))) {
      standard->SetCurSel(current);
      m_settings->TVStandard = current;
    }
    if (SUCCEEDED(tuner->GetCountry(&current))) country->SetCurSel(current);
  }
  Enable(IDC_CAP_COUNTRY, true);
  return true;
}

// Selects the rows that match the device and the settings, and enables the combos that fit the
// input type. It needs the lists from FillLists. m_inputType starts as TV and keeps that value if
// there is no control to ask.
void CCapDevicePage::SelectCurrent() {
  IAvControl* control = m_control.get();
  const int type = m_settings->DeviceType;
  int index = 0;
  m_inputType = 1;
  if (control != nullptr) {
    control->GetValue(19, &index);
    control->GetValue(18, &m_inputType);
  }
  CGraphCombo* source = Combo(IDC_CAP_VIDEO_SOURCE);
  // The row is selected only when its stored type agrees with the type the control reports, which
  // guards against showing a different input.
  if (index >= 0 && index < source->GetCount() && source->GetItemValue(index) == m_inputType) source->SetCurSel(index);
  CGraphCombo* inputType = Combo(IDC_CAP_INPUT_TYPE);
  inputType->ResetContent();
  if ((type & kCaptureDeviceTuner) != 0) {
    inputType->AddItem(nullptr, LoadResString(IDS_CAP_CABLE));
    inputType->AddItem(nullptr, LoadResString(IDS_CAP_ANTENNA));
    inputType->SetCurSel(m_settings->InputType);
  } else {
    Enable(IDC_CAP_INPUT_TYPE, false);
  }
  // FillLists disables the audio device combo when there are no audio devices. The method then
  // ends here, before the volume and the tuner steps below.
  if (!IsEnabled(IDC_CAP_AUDIO_DEVICE)) return;
  Combo(IDC_CAP_AUDIO_DEVICE)->SetCurSel(m_settings->AudioDevice);
  Combo(IDC_CAP_AUDIO_SOURCE)->SetCurSel(m_settings->AudioSource);
  // The stored volume goes to the device first and the thumb follows. SetPos sends no scroll
  // message, so OnVolumeScroll does not run for this change.
  if (control != nullptr) control->SetValue(96, m_settings->RecordVolume);
  m_volume->SetPos(m_settings->RecordVolume);
  IAvTuner* tuner = m_tuner.get();
  if (tuner == nullptr || (type & kCaptureDeviceTuner) == 0) {
    Enable(IDC_CAP_COUNTRY, false);
    Enable(IDC_CAP_VIDEO_STANDARD, false);
    return;
  }
  if (m_inputType == kCapInputTv) {
    Enable(IDC_CAP_INPUT_TYPE, true);
    SetDlgItemText(IDC_CAP_STANDARD_LABEL, LoadResString(IDS_CAP_TV_STANDARD));
    Enable(IDC_CAP_COUNTRY, true);
    SelectTunerCountryAndStandard(true);
  } else {
    Enable(IDC_CAP_INPUT_TYPE, false);
  }
}

// Reads country and standard back from the tuner and shows them, so the combos reflect what the
// tuner really uses. With storeCountry false the country is shown but CountryCode stays as it was.
// A value that cannot be read leaves its row and setting unchanged.
void CCapDevicePage::SelectTunerCountryAndStandard(bool storeCountry) {
  IAvTuner* tuner = m_tuner.get();
  if (tuner == nullptr) return;
  int current = 0;
  if (SUCCEEDED(tuner->GetCountry(&current))) {
    if (storeCountry) m_settings->CountryCode = current;
    Combo(IDC_CAP_COUNTRY)->SetCurSel(current);
  }
  if (SUCCEEDED(tuner->GetStandard(&current))) {
    m_settings->TVStandard = current;
    Combo(IDC_CAP_VIDEO_STANDARD)->SetCurSel(current);
  }
}

// Reduces the selected standard to the two rows of the format page's TV system combo, 0 for NTSC
// and 1 for PAL. PAL_M counts as 0 because it shares the 525 line, 60 field timing of NTSC. For
// example "NTSC_M_J" gives 0, while a text outside the four names, or no selection, gives 1.
void CCapDevicePage::UpdateTVSystem() {
  if (m_tuner.get() == nullptr) return;
  CGraphCombo* standard = Combo(IDC_CAP_VIDEO_STANDARD);
  const std::string text = standard->GetCurSel() >= 0 ? standard->GetLBText(standard->GetCurSel()) : std::string();
  const bool ntsc = text == "NTSC_M" || text == "NTSC_M_J" || text == "NTSC_433" || text == "PAL_M";
  m_settings->TVSystem = ntsc ? 0 : 1;
}

void CCapDevicePage::RefreshTunerPreview() {
  if (!m_services || !m_services->refreshTunerPreview) return;
  m_services->refreshTunerPreview();
  // The sheet comes back in front of the refreshed window.
  if (CPropertySheet* sheet = GetSheet()) sheet->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Switches the device to the chosen input and adapts the other combos. The source is written
// before the input type is read, since the type depends on the source now active. Choosing the
// stored source again does nothing.
void CCapDevicePage::OnSourceChange() {
  IAvControl* control = m_control.get();
  const int selection = Combo(IDC_CAP_VIDEO_SOURCE)->GetCurSel();
  if (control == nullptr || selection < 0 || selection == m_settings->VideoSource) return;
  control->SetValue(19, selection);
  m_settings->VideoSource = selection;
  control->GetValue(18, &m_inputType);
  if ((m_settings->DeviceType & kCaptureDeviceTuner) == 0) {
    Enable(IDC_CAP_COUNTRY, false);
    Enable(IDC_CAP_VIDEO_STANDARD, false);
    return;
  }
  if (m_inputType == kCapInputTv) {
    Enable(IDC_CAP_INPUT_TYPE, true);
    SetDlgItemText(IDC_CAP_STANDARD_LABEL, LoadResString(IDS_CAP_TV_STANDARD));
    Enable(IDC_CAP_COUNTRY, true);
    if (m_tuner.get() == nullptr) return;
    // False keeps the stored CountryCode, because the user changed the source and not the country.
    SelectTunerCountryAndStandard(false);
  } else {
    Enable(IDC_CAP_INPUT_TYPE, false);
    Enable(IDC_CAP_COUNTRY, false);
  }
  RefreshTunerPreview();
}

void CCapDevicePage::OnCountryChange() {
  IAvTuner* tuner = m_tuner.get();
  const int selection = Combo(IDC_CAP_COUNTRY)->GetCurSel();
  if (tuner == nullptr || selection < 0) return;
  if (FAILED(tuner->SetCountry(selection))) {
    // The tuner keeps its country: show it again.
    SelectTunerCountryAndStandard(true);
  } else {
    int current = 0;
    // A new country can bring a different standard, so the standard is read again after the change
    // and not kept from before.
    if (SUCCEEDED(tuner->GetStandard(&current))) {
      m_settings->TVStandard = current;
      Combo(IDC_CAP_VIDEO_STANDARD)->SetCurSel(current);
    }
  }
  RefreshTunerPreview();
}

void CCapDevicePage::OnStandardChange() {
  IAvControl* control = m_control.get();
  CGraphCombo* standard = Combo(IDC_CAP_VIDEO_STANDARD);
  const int selection = standard->GetCurSel();
  if (control == nullptr || selection < 0) return;
  // Starts at -1, which matches no valid row, so a failed read cannot be mistaken for "already
  // selected".
  int current = -1;
  control->GetValue(59, &current);
  if (current == selection) return;
  if (FAILED(control->SetValue(59, selection))) {
    // The device refused the change, so the combo goes back to the standard still in use and the
    // settings stay untouched.
    if (SUCCEEDED(control->GetValue(59, &current))) standard->SetCurSel(current);
    return;
  }
  // VideoStandard is kept for inputs other than TV; the tuner paths keep their standard in
  // TVStandard.
  if (m_inputType != kCapInputTv) m_settings->VideoStandard = selection;
}

// The rows are cable at 0 and antenna at 1, as added in SelectCurrent. The tuner is told only if
// there is one, but the choice is stored either way.
void CCapDevicePage::OnInputTypeChange() {
  const int selection = Combo(IDC_CAP_INPUT_TYPE)->GetCurSel();
  if (selection < 0 || selection == m_settings->InputType) return;
  if (IAvTuner* tuner = m_tuner.get()) tuner->SetInputType(selection == 1 ? 1 : 0);
  m_settings->InputType = selection;
}

void CCapDevicePage::OnAudioSourceChange() {
  const int selection = Combo(IDC_CAP_AUDIO_SOURCE)->GetCurSel();
  if (selection < 0 || selection == m_settings->AudioSource) return;
  if (IAvControl* control = m_control.get()) {
    control->SetValue(355, selection);
    // Both volumes are written again after the source switch, so the device ends up with the
    // stored levels whatever the switch did to them.
    control->SetValue(92, m_settings->PlayVolume);
    control->SetValue(96, m_settings->RecordVolume);
  }
  m_settings->AudioSource = selection;
}

// Runs for each mouse move during a drag. Moves that map to the same value stop here, so the
// device is written only when the level differs from the stored one.
void CCapDevicePage::OnVolumeScroll() {
  const int position = m_volume->GetPos();
  if (position == m_settings->RecordVolume) return;
  if (IAvControl* control = m_control.get()) control->SetValue(96, position);
  m_settings->RecordVolume = position;
}

BOOL CCapDevicePage::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Combo changes carry their code in the high word. Everything else, and everything on a page
  // without settings, goes to the base class, so the handlers below may use m_settings unchecked.
  if (HIWORD(wParam) != CBN_SELCHANGE || !m_settings) return CCapSettingPage::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
    case IDC_CAP_VIDEO_SOURCE: OnSourceChange(); return TRUE;
    case IDC_CAP_COUNTRY: OnCountryChange(); return TRUE;
    case IDC_CAP_VIDEO_STANDARD: OnStandardChange(); return TRUE;
    case IDC_CAP_INPUT_TYPE: OnInputTypeChange(); return TRUE;
    case IDC_CAP_AUDIO_DEVICE:
      // The audio device is only stored here; nothing is sent to the control.
      m_settings->AudioDevice = Combo(IDC_CAP_AUDIO_DEVICE)->GetCurSel();
      return TRUE;
    case IDC_CAP_AUDIO_SOURCE: OnAudioSourceChange(); return TRUE;
    default: return CCapSettingPage::OnCommand(wParam, lParam);
  }
}

LRESULT CCapDevicePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The scroll message carries the handle of its sender in lParam, which is how MoveTo of the
  // volume bar identifies itself. m_volume is tested first because messages can arrive before
  // OnInitDialog has created the bar.
  if (message == WM_HSCROLL && m_volume && reinterpret_cast<HWND>(lParam) == m_volume->GetSafeHwnd()) {
    if (m_settings) OnVolumeScroll();
    return 0;
  }
  return CCapSettingPage::WindowProc(message, wParam, lParam);
}

// ---- CCapFormatPage ----------------------------------------------------------------------------

CCapFormatPage::CCapFormatPage(int showOk) : CCapSettingPage(244, "Format"), m_showOk(showOk) {}

CCapFormatPage::~CCapFormatPage() { DestroyWindow(); }

// Creates the controls and fills the combos from the settings. Out of range values are corrected
// in the settings themselves, so the shared object and the display agree afterwards.
BOOL CCapFormatPage::OnInitDialog() {
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 22, 120, 40}, 0, "Video Format:");
  AddCombo(RECT{126, 20, 344, 40}, IDC_CAP_VIDEO_FORMAT);
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 52, 120, 70}, 0, "TV System:");
  AddCombo(RECT{126, 50, 344, 70}, IDC_CAP_TV_SYSTEM);
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 82, 120, 100}, 0, "Audio Format:");
  AddCombo(RECT{126, 80, 344, 100}, IDC_CAP_AUDIO_FORMAT);
  AddControl(std::make_unique<CStaticText>(), kCapChild, RECT{14, 112, 120, 130}, IDC_CAP_QUALITY_LABEL,
             "Video Quality:");
  AddCombo(RECT{126, 110, 344, 130}, IDC_CAP_VIDEO_QUALITY);
  AddControl(std::make_unique<CButton>(), kCapChild | WS_TABSTOP, RECT{270, 210, 344, 234}, IDOK, "OK");
  // Without profiles the page cannot offer anything.
  if (!m_settings || !m_profiles || m_profiles->GetCount() == 0) return FALSE;
  CCaptureSettings& s = *m_settings;
  CGraphCombo* format = Combo(IDC_CAP_VIDEO_FORMAT);
  format->AddItem(nullptr, "AVI");
  format->AddItem(nullptr, "MPEG");
  // A DV device with MpegDevice set can only record MPEG, so the format is fixed to row 1 and the
  // combo is locked.
  if (s.MpegDevice != 0 && s.DeviceType == kCaptureDeviceDV) {
    s.VideoFormat = 1;
    Enable(IDC_CAP_VIDEO_FORMAT, false);
  }
  format->SetCurSel(s.VideoFormat);
  // This already runs FillProfiles while the TV system combo is still empty, which is why
  // FillProfiles can fall back on the stored TVSystem. It is called again below once the TV and
  // audio rows exist.
  FillFormats(s.VideoFormat == 0 ? kProfileKindAvi : kProfileKindMpeg);
  CGraphCombo* tv = Combo(IDC_CAP_TV_SYSTEM);
  tv->AddItem(nullptr, "NTSC");
  tv->AddItem(nullptr, "PAL");
  tv->SetCurSel(s.TVSystem);
  CGraphCombo* audio = Combo(IDC_CAP_AUDIO_FORMAT);
  audio->AddItem(nullptr, LoadResString(IDS_CAP_MPEG_AUDIO));
  audio->AddItem(nullptr, LoadResString(IDS_CAP_LPCM));
  audio->AddItem(nullptr, LoadResString(IDS_CAP_AC3));
  // The combo has three rows, so a stored value of 3 or -1 becomes 0 before it is selected.
  if (s.AudioFormat < 0 || s.AudioFormat >= audio->GetCount()) s.AudioFormat = 0;
  audio->SetCurSel(s.AudioFormat);
  FillProfiles();
  SetWindowText(LoadResString(IDS_CAP_PAGE_TEXT));
  SetDlgItemText(IDC_CAP_QUALITY_LABEL, LoadResString(IDS_CAP_RESOLUTION));
  Enable(IDC_CAP_AUDIO_FORMAT, false);
  Enable(IDC_CAP_TV_SYSTEM, false);
  if (CWindow* ok = GetDlgItem(IDOK)) ok->ShowWindow(m_showOk != 0 ? SW_SHOW : SW_HIDE);
  return TRUE;
}

void CCapFormatPage::ShowEntries() {
  CGraphCombo* quality = Combo(IDC_CAP_VIDEO_QUALITY);
  quality->ResetContent();
  for (const CaptureQualityEntry& e : m_entries) quality->AddItem(nullptr, e.text);
}

// Rebuilds the entry list for a new profile kind and brings the stored index into range: with 4
// entries, index 4 becomes 0. For AVI this list stays in use, while for MPEG FillProfiles replaces
// it with a list that depends on TV system and audio format.
void CCapFormatPage::FillFormats(int kind) {
  m_entries = BuildCaptureFormatEntries(*m_profiles, kind, *m_settings);
  ShowEntries();
  if (!m_entries.empty()) {
    if (m_settings->ProfileCombIndex < 0 || m_settings->ProfileCombIndex >= static_cast<int>(m_entries.size())) {
      m_settings->ProfileCombIndex = 0;
    }
    Combo(IDC_CAP_VIDEO_QUALITY)->SetCurSel(m_settings->ProfileCombIndex);
  }
  FillProfiles();
}

// Brings the quality combo in line with the current format, TV system and audio format. m_entries
// and the combo rows must always match one to one, because OnCommand uses the selected row as an
// index into m_entries.
void CCapFormatPage::FillProfiles() {
  CCaptureSettings& s = *m_settings;
  const bool mpeg = Combo(IDC_CAP_VIDEO_FORMAT)->GetCurSel() == 1;
  if (mpeg) {
    const int tvSystem = Combo(IDC_CAP_TV_SYSTEM)->GetCurSel() == 1 ? 1 : 0;
    // An empty TV system combo means that OnInitDialog has not filled it yet, so the stored value
    // is used in place of the row.
    m_entries = BuildCaptureMpegEntries(*m_profiles, Combo(IDC_CAP_TV_SYSTEM)->GetCount() == 0 ? s.TVSystem : tvSystem,
                                        s.AudioFormat, s.MpegDevice != 0);
    // With audio row 1 or 2 an index of 5 or more falls back to 0. Index 6 is therefore kept for
    // audio row 0 but becomes 0 for row 1.
    if ((s.AudioFormat == 1 || s.AudioFormat == 2) && s.ProfileCombIndex >= 5) s.ProfileCombIndex = 0;
    ShowEntries();
  }
  CGraphCombo* quality = Combo(IDC_CAP_VIDEO_QUALITY);
  if (m_entries.empty()) {
    Enable(IDC_CAP_VIDEO_QUALITY, false);
  } else {
    Enable(IDC_CAP_VIDEO_QUALITY, true);
    // Must come before SetCurSel, which shows the index that stands in the settings after this
    // call.
    SelectCaptureQuality(s, *m_profiles, m_entries, mpeg);
    quality->SetCurSel(s.ProfileCombIndex);
  }
  Enable(IDC_CAP_TV_SYSTEM, false);
  Enable(IDC_CAP_AUDIO_FORMAT, false);
}

BOOL CCapFormatPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (!m_settings || !m_profiles) return CCapSettingPage::OnCommand(wParam, lParam);
  CCaptureSettings& s = *m_settings;
  // Tested before the notification code, because a button click does not carry CBN_SELCHANGE and
  // would be passed on by the check below.
  if (LOWORD(wParam) == IDOK) {
    // The page's own OK (shown only when the page runs alone).
    s.Save();
    // Posted and not sent, so the parent closes only after this handler has returned and the page
    // is no longer in use on the stack.
    if (CWindow* parent = GetParent()) parent->PostMessage(WM_CLOSE);
    return TRUE;
  }
  if (HIWORD(wParam) != CBN_SELCHANGE) return CCapSettingPage::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
    case IDC_CAP_VIDEO_FORMAT: {
      CGraphCombo* format = Combo(IDC_CAP_VIDEO_FORMAT);
      if (format->GetCurSel() == s.VideoFormat) return TRUE;
      s.VideoFormat = format->GetCurSel();
      // With MpegDevice set, a change to AVI is undone in both the settings and the combo before
      // the lists are rebuilt.
      if (s.MpegDevice != 0) {
        s.VideoFormat = 1;
        format->SetCurSel(1);
      }
      if (s.VideoFormat == 0) {
        Enable(IDC_CAP_TV_SYSTEM, false);
        Enable(IDC_CAP_AUDIO_FORMAT, false);
      }
      FillFormats(s.VideoFormat == 0 ? kProfileKindAvi : kProfileKindMpeg);
      return TRUE;
    }
    case IDC_CAP_TV_SYSTEM:
      if (Combo(IDC_CAP_TV_SYSTEM)->GetCurSel() != s.TVSystem) FillProfiles();
      return TRUE;
    case IDC_CAP_AUDIO_FORMAT: {
      const int selection = Combo(IDC_CAP_AUDIO_FORMAT)->GetCurSel();
      if (selection != s.AudioFormat) {
        s.AudioFormat = selection;
        FillProfiles();
      }
      return TRUE;
    }
    case IDC_CAP_VIDEO_QUALITY: {
      const int selection = Combo(IDC_CAP_VIDEO_QUALITY)->GetCurSel();
      // Besides an unchanged row, this rejects no selection (-1) and rows beyond m_entries, which
      // would make the index below invalid.
      if (selection < 0 || selection == s.ProfileCombIndex || selection >= static_cast<int>(m_entries.size())) {
        return TRUE;
      }
      s.ProfileCombIndex = selection;
      s.CurrentProfile = m_entries[static_cast<std::size_t>(selection)].profile;
      // Runs after CurrentProfile is set, the same order as in RunVideoCaptureSettingsSheet.
      s.FindProfileIndex();
      return TRUE;
    }
    default: return CCapSettingPage::OnCommand(wParam, lParam);
  }
}

// ---- CCapOutPutPage ----------------------------------------------------------------------------

CCapOutPutPage::CCapOutPutPage() : CCapSettingPage(279, "Output") {}

CCapOutPutPage::~CCapOutPutPage() { DestroyWindow(); }

// Builds the output choices and shows the stored folders. The HDD and disc buttons are indented
// because they are sub-choices of the BDAV button.
BOOL CCapOutPutPage::OnInitDialog() {
  const DWORD radio = kCapChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
  const DWORD edit = kCapChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  AddControl(std::make_unique<CButton>(), kCapChild | BS_GROUPBOX, RECT{6, 4, 354, 244}, 0, "Capture To:");
  AddControl(std::make_unique<CButton>(), radio, RECT{14, 22, 340, 40}, IDC_CAP_TO_FILE, "Capture to file");
  AddControl(std::make_unique<CEdit>(), edit, RECT{30, 44, 300, 64}, IDC_CAP_OUTPUT_FOLDER);
  AddControl(std::make_unique<CButton>(), kCapChild | WS_TABSTOP, RECT{306, 44, 340, 64}, IDC_CAP_OUTPUT_BROWSE, "...");
  AddControl(std::make_unique<CButton>(), radio, RECT{14, 76, 340, 94}, IDC_CAP_TO_BDAV, "Capture to BDAV folder");
  AddControl(std::make_unique<CButton>(), radio, RECT{30, 98, 340, 116}, IDC_CAP_TO_HDD, "Capture to HDD");
  AddControl(std::make_unique<CEdit>(), edit, RECT{46, 120, 300, 140}, IDC_CAP_BDAV_FOLDER);
  AddControl(std::make_unique<CButton>(), kCapChild | WS_TABSTOP, RECT{306, 120, 340, 140}, IDC_CAP_BDAV_BROWSE, "...");
  AddControl(std::make_unique<CButton>(), radio, RECT{30, 150, 340, 168}, IDC_CAP_TO_DISC, "Capture to Disc");
  AddCombo(RECT{46, 172, 340, 192}, IDC_CAP_RECORDERS);
  if (!m_settings) return TRUE;
  CCaptureSettings& s = *m_settings;
  Enable(IDC_CAP_TO_BDAV, false);
  Enable(IDC_CAP_BDAV_BROWSE, false);
  // Devices of exactly these types capture to a file, whatever the settings held before.
  if (s.DeviceType == kCaptureDeviceWebCamera || s.DeviceType == kCaptureDeviceTuner) s.CaptureTo = 0;
  // The folder supplied through the services replaces the stored path. BrowseOutputFolder writes a
  // new choice back to the same string, so both stay equal.
  if (m_services && m_services->captureVideoFolder) s.OutputPath = *m_services->captureVideoFolder;
  Edit(IDC_CAP_OUTPUT_FOLDER)->SetText(s.OutputPath);
  Edit(IDC_CAP_BDAV_FOLDER)->SetText(s.BDAVToHDDPath);
  if (s.CaptureTo == 0) {
    Button(IDC_CAP_TO_FILE)->SetCheck(TRUE);
    Enable(IDC_CAP_OUTPUT_BROWSE, true);
    Enable(IDC_CAP_RECORDERS, false);
    Enable(IDC_CAP_TO_HDD, false);
    Enable(IDC_CAP_TO_DISC, false);
  }
  return TRUE;
}

bool CCapOutPutPage::HasRecorders() const { return Combo(IDC_CAP_RECORDERS)->GetCount() > 0; }

void CCapOutPutPage::OnCaptureToFile() {
  m_settings->CaptureTo = 0;
  Enable(IDC_CAP_OUTPUT_BROWSE, true);
  Enable(IDC_CAP_RECORDERS, false);
  Edit(IDC_CAP_OUTPUT_FOLDER)->SetText(m_settings->OutputPath);
  Enable(IDC_CAP_TO_HDD, false);
  Enable(IDC_CAP_BDAV_BROWSE, false);
  Enable(IDC_CAP_TO_DISC, false);
}

// Opens the two BDAV targets and restores the one used last. Without recorders the disc target is
// not available, so a stored BDAVTo of 1 turns into 0, the HDD button is checked and its browse
// button is enabled.
void CCapOutPutPage::OnCaptureToBdav() {
  CCaptureSettings& s = *m_settings;
  s.CaptureTo = 1;
  Enable(IDC_CAP_OUTPUT_BROWSE, false);
  Enable(IDC_CAP_TO_HDD, true);
  Enable(IDC_CAP_TO_DISC, true);
  if (!HasRecorders()) {
    Enable(IDC_CAP_TO_DISC, false);
    if (s.BDAVTo == 1) s.BDAVTo = 0;
  }
  if (s.BDAVTo == 0) {
    // CheckRadioButton clears every button whose id lies between the first and the second
    // argument, so the ids of the HDD and disc buttons must form a range that holds no other
    // control.
    CheckRadioButton(IDC_CAP_TO_HDD, IDC_CAP_TO_DISC, IDC_CAP_TO_HDD);
    Enable(IDC_CAP_BDAV_BROWSE, true);
  } else {
    CheckRadioButton(IDC_CAP_TO_HDD, IDC_CAP_TO_DISC, IDC_CAP_TO_DISC);
    Enable(IDC_CAP_BDAV_BROWSE, false);
    Enable(IDC_CAP_RECORDERS, true);
  }
}

void CCapOutPutPage::OnCaptureToHdd() {
  // HDD is a sub-choice of BDAV, so the parent button is checked again; automatic radio buttons in
  // one group clear each other when clicked.
  Button(IDC_CAP_TO_BDAV)->SetCheck(TRUE);
  m_settings->CaptureTo = 1;
  m_settings->BDAVTo = 0;
  Enable(IDC_CAP_BDAV_BROWSE, true);
  Enable(IDC_CAP_RECORDERS, false);
}

void CCapOutPutPage::OnCaptureToDisc() {
  Button(IDC_CAP_TO_BDAV)->SetCheck(TRUE);
  m_settings->CaptureTo = 1;
  m_settings->BDAVTo = 1;
  if (HasRecorders()) {
    Enable(IDC_CAP_BDAV_BROWSE, false);
    Enable(IDC_CAP_RECORDERS, true);
  }
}

// Lets the user pick a folder, starting at the given one. It returns false on cancel, on a CD-ROM
// drive or without a browse callback, and writes to chosen only on success, so callers can leave
// their settings alone on false.
bool CCapOutPutPage::Choose(const std::string& start, std::string* chosen) {
  if (!m_services || !m_services->browseForFolder) return false;
  std::string folder;
  if (!m_services->browseForFolder(this, LoadResString(IDS_CAP_SELECT_OUTPUT), start, folder)) return false;
  // The drive check is skipped when no drive model is supplied.
  if (m_services->drives && m_services->drives->GetDriveType(folder) == DRIVE_CDROM) {
    MessageBox(GetSafeHwnd(), LoadResString(IDS_CAP_NO_CDROM), kAppTitle, MB_OK);
    return false;
  }
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // The loop above removes trailing separators, so "D:\Video\" becomes "D:\Video", but it always
  // keeps one character. An empty text can therefore only come from the callback itself.
  if (folder.empty()) return false;
  *chosen = folder;
  return true;
}

void CCapOutPutPage::BrowseOutputFolder() {
  std::string folder;
  if (!m_settings || !Choose(m_settings->OutputPath, &folder)) return;
  m_settings->OutputPath = folder;
  Edit(IDC_CAP_OUTPUT_FOLDER)->SetText(folder);
  // m_services needs no test here, since Choose returns true only when it is set. The shared
  // folder string changes right away, not when the sheet is closed with OK.
  if (m_services->captureVideoFolder) *m_services->captureVideoFolder = folder;
}

void CCapOutPutPage::BrowseBDAVFolder() {
  std::string folder;
  if (!m_settings || !Choose(m_settings->BDAVToHDDPath, &folder)) return;
  m_settings->BDAVToHDDPath = folder;
  Edit(IDC_CAP_BDAV_FOLDER)->SetText(folder);
}

BOOL CCapOutPutPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (!m_settings) return CCapSettingPage::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
    case IDC_CAP_TO_FILE: OnCaptureToFile(); return TRUE;
    case IDC_CAP_TO_BDAV: OnCaptureToBdav(); return TRUE;
    case IDC_CAP_TO_HDD: OnCaptureToHdd(); return TRUE;
    case IDC_CAP_TO_DISC: OnCaptureToDisc(); return TRUE;
    case IDC_CAP_OUTPUT_BROWSE: BrowseOutputFolder(); return TRUE;
    case IDC_CAP_BDAV_BROWSE: BrowseBDAVFolder(); return TRUE;
    default: return CCapSettingPage::OnCommand(wParam, lParam);
  }
}

// ---- CCapSettingSheet --------------------------------------------------------------------------

CCapSettingSheet::CCapSettingSheet(std::string_view caption, int ownerIsTv, CWindow* owner, int firstPage)
    : CPropertySheet(0, caption), m_ownerIsTv(ownerIsTv), m_owner(owner), m_format(0) {
  // The pages are members of the sheet, and it is given their addresses. The format page is built
  // with 0, which hides its own OK button because the sheet has one.
  AddPage(&m_device);
  AddPage(&m_format);
  AddPage(&m_output);
  SetStartPage(firstPage);
}

// The sheet's window goes first, while the page members it refers to still exist.
CCapSettingSheet::~CCapSettingSheet() { DestroyWindow(); }

// All pages work on the caller's object, so it must outlive the sheet. The snapshot copies the
// values as they are before any page changes them; a null pointer clears it.
void CCapSettingSheet::SetSettings(CCaptureSettings* settings) {
  m_settings = settings;
  m_snapshot = settings ? std::make_unique<CCaptureSettings>(*settings) : nullptr;
  m_device.SetSettings(settings);
  m_format.SetSettings(settings);
  m_output.SetSettings(settings);
}

void CCapDevicePage::SetDevice(CAVControl* device) {
  // Counted references: the sheet runs its own message loop, during which
  // the owner may close and delete the wrapper (the device went away); the
  // closed control then refuses every change instead of going away.
  m_control = device != nullptr ? device->ControlRef() : nullptr;
  m_tuner = device != nullptr ? device->TunerRef() : nullptr;
}

void CCapSettingSheet::SetDevice(CAVControl* device) {
  // Null is ignored here, so a device set earlier stays attached, whereas the page's own SetDevice
  // would drop both references.
  if (device) m_device.SetDevice(device);
}

void CCapSettingSheet::SetFormatObject(const CCaptureProfiles* profiles) { m_format.SetProfiles(profiles); }

void CCapSettingSheet::SetServices(CaptureSheetServices services) {
  // Stored in the sheet before the pages get its address. The pages keep a pointer to this member
  // and do not own a copy.
  m_services = std::move(services);
  m_device.SetServices(&m_services);
  m_output.SetServices(&m_services);
}

BOOL CCapSettingSheet::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  // OK alone, in Cancel's place.
  CButton* ok = GetOkButton();
  CButton* cancel = GetCancelButton();
  if (ok && cancel) {
    RECT place{};
    cancel->GetWindowRect(&place);
    // GetWindowRect gives screen coordinates, but MoveWindow on a child expects those of its
    // parent, so the rectangle is converted first.
    ScreenToClient(&place);
    cancel->ShowWindow(SW_HIDE);
    ok->MoveWindow(place.left, place.top, place.right - place.left, place.bottom - place.top);
  }
  return TRUE;
}

// Runs the whole dialog and returns the result of DoModal. Edits go to a local copy of the
// settings, so leaving without OK drops them together with that copy.
INT_PTR RunVideoCaptureSettingsSheet(CWindow* owner, const CaptureSheetServices& services,
                                     const VideoCaptureSheetSource& source) {
  // Declared before settings and sheet, which both point to it. Locals are destroyed in reverse
  // order, so the sheet goes first and its pointers never outlast their targets.
  CCaptureProfiles profiles;
  // Without a program folder the profiles come from their default places; otherwise from its
  // "Profiles" subfolder together with the common folder.
  if (services.programFolder.empty()) {
    profiles.Load();
  } else {
    profiles.Load(services.programFolder + "/Profiles", kCommonProfilesFolder);
  }
  CCaptureSettings settings(kCaptureDeviceWebCamera, 1);
  settings.Profiles = &profiles;
  settings.CurrentProfile = profiles.GetAt(settings.ProfileId);
  settings.FindProfileIndex();
  if (source.camcorderSettings) {
    settings = *source.camcorderSettings;
    // The assignment above also copies the caller's profile pointers. Both are set again so that
    // the pages work with the list loaded here, and the profile is looked up anew by its id.
    settings.Profiles = &profiles;
    settings.CurrentProfile = profiles.GetAt(settings.ProfileId);
  }
  CCapSettingSheet sheet(LoadResString(IDS_CAPTURE_SETTINGS_CAPTION), 0, owner);
  // Everything is handed over before DoModal, because the pages read settings, device, profiles
  // and services while their dialogs start.
  sheet.SetSettings(&settings);
  sheet.SetDevice(source.camcorderControl);
  sheet.SetFormatObject(&profiles);
  sheet.SetServices(services);
  const INT_PTR result = sheet.DoModal(owner);
  if (result == IDOK) {
    // Saved before the callback runs, so a reload that reads the stored settings finds the new
    // values.
    settings.Save();
    if (source.reloadCamcorder) source.reloadCamcorder();
  }
  return result;
}
