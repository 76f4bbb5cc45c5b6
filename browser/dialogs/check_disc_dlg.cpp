/*
 * Turns one DiscCheckInfo snapshot into two texts and shows them in a dialog that waits for the
 * user to change the disc. OnInitDialog builds the controls, has the tray opened, fills the texts
 * and then registers the window with the source. From there kDiscChangedMessage ends the dialog
 * with IDOK, while Cancel goes through OnCancel. The source holds a plain window pointer, so the
 * message, the cancel and the destructor each take the registration back.
 */
#include "browser/dialogs/check_disc_dlg.h"

#include "skin/pages/skin_resources.h"

namespace {

constexpr SIZE kCheckDiscSize{380, 160};
constexpr UINT kNoDisc = 13074;
constexpr UINT kBlank = 13075;
constexpr UINT kUnknownType = 13044;
// 700 MB in 2048-byte sectors.
constexpr std::int64_t kCdSectors = 358400;

struct TypeName {
  std::uint32_t bit;
  const char* name;
};

constexpr TypeName kTypes[] = {
    {1, "CD-ROM"},        {2, "CD-R"},       {4, "CD-RW"},       {8, "DVD-ROM"},
    {16, "DVD-R"},        {32, "DVD-RW"},    {64, "DVD+RW"},     {128, "DVD-RAM"},
    {256, "DVD+R"},       {512, "DVD-RAM PROTECTION"},           {0x1000, "BD-ROM"},
    {0x2000, "BD-R"},     {0x4000, "BD-RW"}, {0x8000, "HDDVD-ROM"}, {0x10000, "HDDVD-R"},
    {0x20000, "HDDVD-RW"},
};

bool IsCdOnlyProject(int kind) { return kind == 2 || kind == 5 || kind == 6 || kind == 257; }

}  // namespace

std::string MediaInDriveText(const DiscCheckInfo& info) {
  if (!info.discPresent) return LoadSkinText(kNoDisc);
  // States 0 to 4 map to consecutive strings, so state 2 loads 13077. A state outside that range
  // shows the no-disc text, still followed by the type name.
  const UINT state = info.discState >= 0 && info.discState <= 4 ? 13075 + static_cast<UINT>(info.discState) : kNoDisc;
  std::string type = LoadSkinText(kUnknownType);
  for (const TypeName& t : kTypes) {
    // Compares the whole value instead of testing bits: 2 gives "CD-R", while a combined 6 matches
    // no entry and keeps the unknown-type text.
    if (t.bit == info.mediaType) type = t.name;
  }
  return LoadSkinText(state) + " " + type;
}

std::string MediaRequiredText(const DiscCheckInfo& info) {
  std::string text = LoadSkinText(kBlank);
  // These project kinds get the fixed CD list; neither the project's size nor the recorder's mask
  // is looked at.
  if (IsCdOnlyProject(info.projectKind)) return text + " CD-R CD-RW";
  // The comparison is strict: a project of exactly 358400 sectors is no longer offered a CD.
  const bool fitsCd = info.projectSectors < kCdSectors;
  if (fitsCd && (info.writableMask & 2) != 0) text += " CD-R ";
  if (fitsCd && (info.writableMask & 4) != 0) text += "CD-RW ";
  if (!info.dvdWritingOff) {
    if ((info.writableMask & 0x10) != 0) text += " DVD-R ";
    if ((info.writableMask & 0x20) != 0) text += "DVD-RW ";
    if ((info.writableMask & 0x40) != 0) text += "DVD+RW ";
    if ((info.writableMask & 0x80) != 0) text += "DVD-RAM ";
    if ((info.writableMask & 0x100) != 0) text += " DVD+R ";
  }
  if (info.writesBluRay) {
    if ((info.writableMask & 0x2000) != 0) text += " BD-R ";
    if ((info.writableMask & 0x4000) != 0) text += " BD-RW ";
  }
  return text;
}

CCheckDiscDLg::CCheckDiscDLg(IDiscCheckSource& source)
    : CDialogBase(IDD_CHECK_DISC, "Please insert a compatible disc", kCheckDiscSize), m_source(source) {}

CCheckDiscDLg::~CCheckDiscDLg() {
  m_source.SetDiscCheckWindow(nullptr);
  DestroyWindow();
}

BOOL CCheckDiscDLg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  const auto add = [&](std::unique_ptr<CWindow> control, DWORD style, const RECT& r, UINT id, std::string_view text) {
    control->Create(this, WS_CHILD | WS_VISIBLE | style, r, id, text);
    m_controls.push_back(std::move(control));
  };
  add(std::make_unique<CStaticText>(), 0, RECT{12, 12, 130, 30}, 0, "Media in drive:");
  add(std::make_unique<CStaticText>(), 0, RECT{136, 12, 368, 30}, IDC_MEDIA_IN_DRIVE, "");
  add(std::make_unique<CStaticText>(), 0, RECT{12, 40, 130, 58}, 0, "Media Required:");
  add(std::make_unique<CStaticText>(), 0, RECT{136, 40, 368, 90}, IDC_MEDIA_REQUIRED, "");
  add(std::make_unique<CButton>(), 0, RECT{288, 120, 368, 145}, IDCANCEL, "Cancel");
  m_source.EjectDisc(true);
  FillTexts();
  // Registered last, once the controls exist and the texts are filled.
  m_source.SetDiscCheckWindow(this);
  return TRUE;
}

void CCheckDiscDLg::FillTexts() {
  const DiscCheckInfo info = m_source.GetDiscCheckInfo();
  SetDlgItemText(IDC_MEDIA_IN_DRIVE, MediaInDriveText(info));
  SetDlgItemText(IDC_MEDIA_REQUIRED, MediaRequiredText(info));
}

void CCheckDiscDLg::OnCancel() {
  m_source.SetDiscCheckWindow(nullptr);
  CDialogBase::OnCancel();
}

LRESULT CCheckDiscDLg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kDiscChangedMessage) {
    // Deregisters before closing, so the source no longer holds this window while the dialog ends.
    m_source.SetDiscCheckWindow(nullptr);
    EndDialog(IDOK);
    return 0;
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}
