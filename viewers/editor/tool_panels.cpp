/*
 * Puts the picture editor's tool panels on the screen and turns their controls into calls on the
 * host page. A panel's constructor hands a static control table to CEditToolPanel, and its
 * OnCreate then looks the controls up by name or id and sets their starting state. Clicks arrive
 * in OnCommand and slider moves in WindowProc; both end in PreviewTool, ApplyTool or
 * SetSelectionMode on the host. Painting runs the skin first and then the panel's own DrawTexts.
 * The command ids tie the parts together: the same number appears in a control table, in a choice
 * list and in the range tests, and often serves as an array index after a subtraction.
 */
#include "viewers/editor/tool_panels.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/display/font_text.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_edit.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "viewers/editor/edit_operations.h"
#include "viewers/editor/edit_panel_host.h"
#include "viewers/picture/caption_style.h"

namespace {

// The caption of every Apply button ("Apply"), centred in it (offsets -1).
constexpr UINT kApplyText = 12353;
// The slider drawing style: the thumb colour-keyed and of fixed size.
constexpr int kSliderDrawFlags = kScrollThumbKeyed | kScrollFixedThumb;

// One table line in short form. The choice buttons leave caption at 0, because their text is a
// plain string that SetChoiceCaptions sets once the buttons exist.
struct PanelRow {
  const char* name;
  std::int32_t kind;  // 0 button, 2 slider, 3 group, 4 rectangle
  UINT id;
  int caption;
  int captionX;
  int captionY;
};

// A control table (ending with an empty row) kept for the program's life.
const GraphControlRow* BuildTable(std::vector<GraphControlRow>& table, std::initializer_list<PanelRow> rows) {
  // Filled on the first call only. The vector never grows afterwards, so a pointer returned
  // earlier stays valid for later panels of the same kind.
  if (table.empty()) {
    // This runs while a panel's constructor arguments are evaluated, so before its window is made.
    // CSliderToolPanel::OnCreate later expects a CGraphScrollBar behind each slider row.
    InstallGraphScrollBarMaker();
    for (const PanelRow& row : rows) {
      GraphControlRow out;
      // The bounded copy cuts a name that is too long and still ends it with a zero.
      std::snprintf(out.name, sizeof(out.name), "%s", row.name);
      out.kindHint = row.kind;
      out.controlId = static_cast<std::int32_t>(row.id);
      out.captionId = row.caption;
      out.captionX = row.captionX;
      out.captionY = row.captionY;
      table.push_back(out);
    }
    // The default row marks the end for readers of the table, since only the bare pointer is
    // passed on, without a length.
    table.push_back(GraphControlRow{});
  }
  return table.data();
}

// The names are looked up again later: the Rect_ names when texts are drawn, "Apply" for its
// caption style and for the focus ring. The slider ids must equal those in kBrightSliders, because
// OnCreate finds the bars by id.
const GraphControlRow* BrightnessTable() {
  static std::vector<GraphControlRow> table;
  return BuildTable(table, {{"Tool", 3, 0, 0, 0, 0},
                            {"Rect_Brightness", 4, 0, 0, 0, 0},
                            {"Rect_BrightValue", 4, 0, 0, 0, 0},
                            {"Rect_Contrast", 4, 0, 0, 0, 0},
                            {"Rect_ContrastValue", 4, 0, 0, 0, 0},
                            {"Scroll_Bright", 2, kBrightSlider, 0, 0, 0},
                            {"Scroll_Contrast", 2, kContrastSlider, 0, 0, 0},
                            {"Apply", 0, kBrightApply, kApplyText, -1, -1}});
}

const GraphControlRow* SaturationTable() {
  static std::vector<GraphControlRow> table;
  return BuildTable(table, {{"Tool", 3, 0, 0, 0, 0},
                            {"Rect_Saturation", 4, 0, 0, 0, 0},
                            {"Rect_SatuValue", 4, 0, 0, 0, 0},
                            {"Scroll_Saturation", 2, kSaturationSlider, 0, 0, 0},
                            {"Apply", 0, kSaturationApply, kApplyText, -1, -1}});
}

const GraphControlRow* BlurTable() {
  static std::vector<GraphControlRow> table;
  return BuildTable(table, {{"Tool", 3, 0, 0, 0, 0},
                            {"Rect_Blur", 4, 0, 0, 0, 0},
                            {"Rect_BlurValue", 4, 0, 0, 0, 0},
                            {"Scroll_Blur", 2, kBlurSlider, 0, 0, 0},
                            {"Apply", 0, kBlurApply, kApplyText, -1, -1}});
}

// Pairs a layout name with the text shown and the command sent. The ids must match the literal ids
// in the panel's control table, or a click would mark no button.
struct Choice {
  const char* name;
  const char* caption;
  UINT id;
};

// The ids run without gaps from kCropFree, in the same order as kCropRatios. The layout name
// "35x5" stands for the 3.5 x 5 choice.
constexpr Choice kCropChoices[] = {{"Free", "Free", 1240},    {"35x5", "3.5 x 5", 1241}, {"4x3", "4 x 3", 1242},
                                   {"4x6", "4 x 6", 1243},    {"5x7", "5 x 7", 1244},    {"6x8", "6 x 8", 1245},
                                   {"10x8", "10 x 8", 1246}, {"12x10", "12 x 10", 1247}};
// Indexed by id - kCropFree, so 1243 picks entry 3, which is 4:6. The members are integers, hence
// 3.5:5 is held as 7:10.
constexpr CropRatio kCropRatios[] = {{0, 0, 0}, {1, 7, 10}, {1, 4, 3},  {1, 4, 6},
                                     {1, 5, 7}, {1, 6, 8},  {1, 10, 8}, {1, 12, 10}};
constexpr Choice kResizeChoices[] = {
    {"Manual", "Manual", 1250}, {"640x480", "640 x 480", 1251}, {"800x600", "800 x 600", 1252},
    {"1024x768", "1024 x 768", 1253}};
// Indexed by m_choice, e.g. 1252 - 1250 = 2 for 800 x 600. Entry 0 is a placeholder for Manual,
// whose size comes from the number boxes.
constexpr SIZE kResizePresets[] = {{0, 0}, {640, 480}, {800, 600}, {1024, 768}};
// The ids also yield the operation: less kEffectOperationBase, 1270 becomes 4 and 1275 becomes 9.
// A new effect needs an id that fits this subtraction and kEffectLast.
constexpr Choice kEffectChoices[] = {{"Gray", "Gray", 1270},         {"Equalization", "Equalization", 1271},
                                     {"Sepia", "Sepia", 1272},       {"Negative", "Negative", 1273},
                                     {"OilPaint", "Oil Paint", 1274}, {"Emboss", "Emboss", 1275}};

// The choice rows give their captions a fixed offset of 20, 2 in place of the centring -1.
const GraphControlRow* CropTable() {
  static std::vector<GraphControlRow> table;
  return BuildTable(table, {{"Tool", 3, 0, 0, 0, 0},
                            {"Rect_Crop", 4, 0, 0, 0, 0},
                            {"Free", 0, 1240, 0, 20, 2},
                            {"35x5", 0, 1241, 0, 20, 2},
                            {"4x3", 0, 1242, 0, 20, 2},
                            {"4x6", 0, 1243, 0, 20, 2},
                            {"5x7", 0, 1244, 0, 20, 2},
                            {"6x8", 0, 1245, 0, 20, 2},
                            {"10x8", 0, 1246, 0, 20, 2},
                            {"12x10", 0, 1247, 0, 20, 2},
                            {"Apply", 0, kCropApply, kApplyText, -1, -1}});
}

// Rect_EditWidth and Rect_EditHeight are not optional: the panel's OnCreate places the number
// boxes there and fails without them.
const GraphControlRow* ResizeTable() {
  static std::vector<GraphControlRow> table;
  return BuildTable(table, {{"Tool", 3, 0, 0, 0, 0},
                            {"Rect_Resize", 4, 0, 0, 0, 0},
                            {"Rect_EditWidth", 4, 0, 0, 0, 0},
                            {"Rect_EditHeight", 4, 0, 0, 0, 0},
                            {"Manual", 0, 1250, 0, 18, 1},
                            {"640x480", 0, 1251, 0, 18, 1},
                            {"800x600", 0, 1252, 0, 18, 1},
                            {"1024x768", 0, 1253, 0, 18, 1},
                            {"Apply", 0, kResizeApply, kApplyText, -1, -1}});
}

const GraphControlRow* RedEyeTable() {
  static std::vector<GraphControlRow> table;
  return BuildTable(table, {{"Tool", 3, 0, 0, 0, 0},
                            {"Rect_RedEye", 4, 0, 0, 0, 0},
                            {"Rect_RedEyeInfo", 4, 0, 0, 0, 0},
                            {"Apply", 0, kRedEyeApply, kApplyText, -1, -1}});
}

const GraphControlRow* EffectsTable() {
  static std::vector<GraphControlRow> table;
  return BuildTable(table, {{"Tool", 3, 0, 0, 0, 0},
                            {"Rect_Effects", 4, 0, 0, 0, 0},
                            {"Gray", 0, 1270, 0, 18, 0},
                            {"Equalization", 0, 1271, 0, 18, 0},
                            {"Sepia", 0, 1272, 0, 18, 0},
                            {"Negative", 0, 1273, 0, 18, 0},
                            {"OilPaint", 0, 1274, 0, 18, 0},
                            {"Emboss", 0, 1275, 0, 18, 0},
                            {"Apply", 0, kEffectApply, kApplyText, -1, -1}});
}

// Callers pass negative heights, which LOGFONT takes as the height of the characters rather than
// of the whole line cell.
LOGFONT PanelFont(LONG height) {
  LOGFONT font{};
  InitLogFont(&font, height, 0, 1, 0, 0, 6, 0, "Tahoma");
  return font;
}

// The caption font of the buttons the panels style (bold Tahoma).

void SetChoiceCaptions(CGraphWnd& panel, const Choice* choices, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // The cast gives null both for a missing button and for a control of another class, so a skin
    // without one of the choices is tolerated.
    if (auto* button = dynamic_cast<CGraphButton*>(panel.GetLayout().FindButton(choices[i].name))) {
      button->SetCaption(choices[i].caption, TRUE);
    }
  }
}

// Adds the buttons in the order of the names and skips those the skin lacks. The RegisterFocus
// methods register the page before they call this.
void AddButtonsToFocus(CGraphWnd& panel, std::initializer_list<const char*> names) {
  CGraphFocusManager& focus = GetGraphFocusManager();
  for (const char* name : names) {
    if (CWindow* button = panel.GetLayout().FindButton(name)) {
      focus.AddControl(&panel, button, panel.GetLayout().FindButtonElement(name));
    }
  }
}

}  // namespace

// Free itself fails the strict comparison and gets 0:0, as does an id past kCropLastRatio. The
// test also keeps the index within 1 to 7: 1244 gives entry 4, 5:7, while 1250 gives 0:0.
CropRatio CropRatioOf(UINT id) {
  if (id > kCropFree && id <= kCropLastRatio) return kCropRatios[id - kCropFree];
  return CropRatio{0, 0, 0};
}

// ---- the shared part ------------------------------------------------------------------------------

CEditToolPanel::CEditToolPanel(std::string_view section, const GraphControlRow* table, IImageEditPanelHost& host)
    : CGraphWnd(section, table), m_host(host), m_labelFont(PanelFont(-12)), m_valueFont(PanelFont(-10)) {}

// Takes the window down while the members of this class still exist. Parts that belong to a
// derived panel are already gone at this point.
CEditToolPanel::~CEditToolPanel() { DestroyWindow(); }

// Only the top left corner of place counts; the size comes from the skin's design. A place at 10,
// 20 with a 200 by 80 design gives 10, 20, 210, 100. WS_VISIBLE is not among the styles, so the
// panel has to be shown separately.
BOOL CEditToolPanel::CreateIn(CWindow* parent, const RECT& place) {
  const RECT design = GetDesignRect();
  const RECT rect{place.left, place.top, place.left + (design.right - design.left),
                  place.top + (design.bottom - design.top)};
  return CGraphWnd::Create(parent, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, &rect);
}

// Returns null when the name is unknown or the control is not a CGraphButton, so callers test the
// result.
CGraphButton* CEditToolPanel::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

// Derived panels call this first, because their controls can be looked up only after
// CGraphWnd::OnCreate has made them. A result of -1 makes window creation fail.
int CEditToolPanel::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  if (CGraphButton* apply = GetButton("Apply")) {
    SetViewerCaptionStyle(*apply);
  }
  return 0;
}

// The order matters: text drawn before the skin would be painted over. The transparent mode lets
// the skin show between the letters.
void CEditToolPanel::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  dc.SetBkMode(TRANSPARENT);
  DrawTexts(dc);
}

// Makes a font for this one call and deletes it on return. A false result comes before the dc is
// touched, and several DrawTexts methods use it to stop early.
bool CEditToolPanel::DrawTextIn(CDC& dc, const char* rectName, std::string_view text, const LOGFONT& logFont,
                                UINT format) {
  RECT rect{};
  if (!GetLayout().FindRect(rectName, &rect)) return false;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(logFont);
  CFont* old = dc.SelectObject(font.get());
  dc.SetTextColor(m_textColour);
  // DT_NOPREFIX keeps an ampersand in the text as a visible character instead of an underline
  // mark.
  dc.DrawText(text, &rect, format | DT_NOPREFIX);
  // The old font goes back first, since the new one is deleted at the end of this scope and must
  // not still be selected then.
  dc.SelectObject(old);
  return true;
}

// DT_VCENTER takes effect only together with DT_SINGLELINE, so the two flags belong together.
bool CEditToolPanel::DrawLabel(CDC& dc, const char* rect, UINT stringId) {
  return DrawTextIn(dc, rect, LoadResString(stringId), m_labelFont, DT_VCENTER | DT_SINGLELINE);
}

// ---- slider panels --------------------------------------------------------------------------------

namespace {

// The position in the array decides the argument: entry 0 supplies the first value of PreviewTool
// and ApplyTool, entry 1 the second. Swapping the entries would swap brightness and contrast for
// the host.
const CSliderToolPanel::Slider kBrightSliders[] = {
    {"Scroll_Bright", kBrightSlider, "Rect_Brightness", 12354, "Rect_BrightValue"},
    {"Scroll_Contrast", kContrastSlider, "Rect_Contrast", 12355, "Rect_ContrastValue"}};
const CSliderToolPanel::Slider kSaturationSliders[] = {
    {"Scroll_Saturation", kSaturationSlider, "Rect_Saturation", 12356, "Rect_SatuValue"}};
// The label reads "Blue/Sharpen" while the tool button reads "Blur &
// Sharpen": the texts are the program's own.
const CSliderToolPanel::Slider kBlurSliders[] = {{"Scroll_Blur", kBlurSlider, "Rect_Blur", 12369, "Rect_BlurValue"}};

}  // namespace

// The slider array is kept by pointer, so it must outlive the panel; the arrays here are static.
// sliderCount may be at most 2, the size of m_bars.
CSliderToolPanel::CSliderToolPanel(std::string_view section, const GraphControlRow* table, IImageEditPanelHost& host,
                                   int operation, const Slider* sliders, int sliderCount, UINT applyId)
    : CEditToolPanel(section, table, host),
      m_operation(operation),
      m_sliders(sliders),
      m_sliderCount(sliderCount),
      m_applyId(applyId) {}

CBrightnessPanel::CBrightnessPanel(IImageEditPanelHost& host)
    : CSliderToolPanel("Brightness", BrightnessTable(), host, kEditBrightness, kBrightSliders, 2, kBrightApply) {}

CSaturationPanel::CSaturationPanel(IImageEditPanelHost& host)
    : CSliderToolPanel("Saturation", SaturationTable(), host, kEditSaturation, kSaturationSliders, 1,
                       kSaturationApply) {}

CBlurSharpenPanel::CBlurSharpenPanel(IImageEditPanelHost& host)
    : CSliderToolPanel("BlurSharpen", BlurTable(), host, kEditBlurSharpen, kBlurSliders, 1, kBlurApply) {}

// Finds each bar by its command id and starts it at 0. A bar that is missing or of another class
// fails the creation of the whole panel, unlike a missing Apply button.
int CSliderToolPanel::OnCreate(const CREATESTRUCT& create) {
  if (CEditToolPanel::OnCreate(create) < 0) return -1;
  for (int i = 0; i < m_sliderCount; ++i) {
    m_bars[i] = dynamic_cast<CGraphScrollBar*>(GetLayout().FindElementById(static_cast<std::int32_t>(m_sliders[i].id)));
    if (m_bars[i] == nullptr) return -1;
    m_bars[i]->SetDrawFlags(kSliderDrawFlags);
    // The range goes in before the position, so that 0 is set as the middle of -128 to 128.
    m_bars[i]->SetRange(kEditSliderMin, kEditSliderMax, FALSE);
    m_bars[i]->SetPos(0, TRUE);
  }
  return 0;
}

// Gives 0 for a slider the panel does not have. Callers can therefore ask for values 0 and 1 on
// any slider panel: saturation at 40 yields 40 and 0.
int CSliderToolPanel::GetValue(int index) const {
  if (index < 0 || index >= m_sliderCount || m_bars[index] == nullptr) return 0;
  return m_bars[index]->GetPos();
}

CGraphScrollBar* CSliderToolPanel::GetSlider(int index) const {
  return index >= 0 && index < m_sliderCount ? m_bars[index] : nullptr;
}

// Works before the window exists too, as the bars are null then and the repaint is skipped. The
// repaint is needed because the numbers are painted by the panel, not by the bars.
void CSliderToolPanel::ResetControls() {
  for (int i = 0; i < m_sliderCount; ++i) {
    if (m_bars[i] != nullptr) m_bars[i]->SetPos(0, TRUE);
  }
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Commits the current values and then returns to neutral. With brightness 30 and contrast -10 the
// host gets 30, -10; a second click finds 0, 0 and does nothing. The values are read before
// ResetControls clears them.
void CSliderToolPanel::Apply() {
  const int a = GetValue(0);
  const int b = GetValue(1);
  if (a == 0 && b == 0) return;
  m_host.ApplyTool(m_operation, a, b);
  ResetControls();
}

BOOL CSliderToolPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == m_applyId) {
    Apply();
    return TRUE;
  }
  return CEditToolPanel::OnCommand(wParam, lParam);
}

// A scroll message names its bar by window handle in lParam. The scroll code is not examined, so
// each message from one of the panel's bars triggers a preview, during a drag as well as at its
// end. The message then goes on to the base class.
LRESULT CSliderToolPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL) {
    for (int i = 0; i < m_sliderCount; ++i) {
      if (m_bars[i] != nullptr && reinterpret_cast<HWND>(lParam) == m_bars[i]->GetSafeHwnd()) {
        // Both values are sent whichever bar moved, because one operation covers the two sliders
        // of a panel.
        m_host.PreviewTool(m_operation, GetValue(0), GetValue(1));
        Invalidate(FALSE);
        break;
      }
    }
  }
  return CEditToolPanel::WindowProc(message, wParam, lParam);
}

// Stops at the first rectangle the skin lacks, which also drops the texts of the sliders after it.
// The numbers are read from the bars at each paint, so a moved bar needs only an Invalidate.
void CSliderToolPanel::DrawTexts(CDC& dc) {
  for (int i = 0; i < m_sliderCount; ++i) {
    if (!DrawLabel(dc, m_sliders[i].labelRect, m_sliders[i].labelText)) return;
    char value[16];
    std::snprintf(value, sizeof(value), "%d", GetValue(i));
    if (!DrawTextIn(dc, m_sliders[i].valueRect, value, m_valueFont, DT_CENTER | DT_VCENTER | DT_SINGLELINE)) return;
  }
}

// The ring runs through the sliders first and ends at Apply. A bar is passed twice because it
// serves as both the window and the skin element.
void CSliderToolPanel::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (int i = 0; i < m_sliderCount; ++i) {
    if (m_bars[i] != nullptr) focus.AddControl(this, m_bars[i], m_bars[i]);
  }
  AddButtonsToFocus(*this, {"Apply"});
}

// ---- crop -----------------------------------------------------------------------------------------

CCropPanel::CCropPanel(IImageEditPanelHost& host) : CEditToolPanel("Crop", CropTable(), host) {}

int CCropPanel::OnCreate(const CREATESTRUCT& create) {
  if (CEditToolPanel::OnCreate(create) < 0) return -1;
  SetChoiceCaptions(*this, kCropChoices, std::size(kCropChoices));
  // Marking Free here brings the buttons in line with the initial value of m_marked.
  Mark(kCropFree);
  return 0;
}

// Checks the one matching button and clears the rest. An id without a button clears them all but
// is still remembered.
void CCropPanel::Mark(UINT id) {
  for (const Choice& choice : kCropChoices) {
    if (CGraphButton* button = GetButton(choice.name)) button->SetCheck(choice.id == id ? TRUE : FALSE);
  }
  m_marked = id;
}

BOOL CCropPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Tested before the range below, because kCropApply (1248) lies inside 1240 to 1255 and would
  // otherwise be handled as a ratio.
  if (id == kCropApply) {
    m_host.ApplyTool(kEditCrop, 0, 0);
    return TRUE;
  }
  if (id >= kCropFree && id <= kCropCommandLast) {
    // A click on the ratio already marked leaves the buttons alone but still sends the mode again,
    // so clicking 4 x 3 twice sends 1, 4, 3 twice.
    if (id != m_marked) Mark(id);
    const CropRatio ratio = CropRatioOf(id);
    m_host.SetSelectionMode(ratio.lock, ratio.width, ratio.height, 0);
    return TRUE;
  }
  return CEditToolPanel::OnCommand(wParam, lParam);
}

// Equals a click on Free, since CropRatioOf(kCropFree) is also 0, 0, 0.
void CCropPanel::EnterTool() {
  Mark(kCropFree);
  m_host.SetSelectionMode(0, 0, 0, 0);
}

// Reads the ratio back from m_marked, so the buttons stay as they are.
void CCropPanel::ResendRatio() {
  const CropRatio ratio = CropRatioOf(m_marked);
  m_host.SetSelectionMode(ratio.lock, ratio.width, ratio.height, 0);
}

void CCropPanel::DrawTexts(CDC& dc) { DrawLabel(dc, "Rect_Crop", 12348); }

void CCropPanel::RegisterFocus() {
  GetGraphFocusManager().RegisterPage(this, TRUE);
  AddButtonsToFocus(*this, {"Free", "35x5", "4x3", "4x6", "5x7", "6x8", "10x8", "12x10", "Apply"});
}

// ---- resize ---------------------------------------------------------------------------------------

CResizePanel::CResizePanel(IImageEditPanelHost& host) : CEditToolPanel("Resize", ResizeTable(), host) {}

// The boxes are child windows of the panel, so they are released before the base destructor
// destroys the panel's window.
CResizePanel::~CResizePanel() {
  m_width.reset();
  m_height.reset();
}

int CResizePanel::OnCreate(const CREATESTRUCT& create) {
  if (CEditToolPanel::OnCreate(create) < 0) return -1;
  RECT widthRect{}, heightRect{};
  if (!GetLayout().FindRect("Rect_EditWidth", &widthRect) || !GetLayout().FindRect("Rect_EditHeight", &heightRect))
    return -1;
  const LOGFONT boxFont = PanelFont(-10);
  m_width = std::make_unique<CGraphEdit>();
  m_height = std::make_unique<CGraphEdit>();
  // The tuples carry plain pointers for the loop; ownership stays with m_width and m_height.
  for (auto [box, rect, id] : {std::tuple{m_width.get(), widthRect, kResizeWidthBox},
                               std::tuple{m_height.get(), heightRect, kResizeHeightBox}}) {
    if (!box->CreateAt(this, WS_VISIBLE | ES_NUMBER | ES_CENTER, rect, id)) return -1;
    box->SetFont(boxFont);
    // ES_NUMBER and the limit of four characters keep typed sizes at 9999 or below.
    box->SetLimitText(4);
  }
  SetChoiceCaptions(*this, kResizeChoices, std::size(kResizeChoices));
  // Set directly because Choose would skip the buttons: m_marked already starts as kResizeManual.
  if (CGraphButton* manual = GetButton("Manual")) manual->SetCheck(TRUE);
  return 0;
}

// Without a picture size from the host the boxes keep their text. Needs the boxes, so it may run
// only after OnCreate.
void CResizePanel::FillBoxes() {
  int width = 0, height = 0;
  if (!m_host.GetPictureSize(&width, &height)) return;
  m_width->SetText(std::to_string(width));
  m_height->SetText(std::to_string(height));
}

// Choosing a preset disables the boxes but leaves their numbers standing. Choosing Manual, even
// when it is already marked, refills them from the picture and drops what was typed.
void CResizePanel::Choose(UINT id) {
  m_choice = static_cast<int>(id - kResizeManual);
  if (id != m_marked) {
    for (const Choice& choice : kResizeChoices) {
      if (CGraphButton* button = GetButton(choice.name)) button->SetCheck(choice.id == id ? TRUE : FALSE);
    }
    m_marked = id;
  }
  const bool manual = id == kResizeManual;
  m_width->EnableWindow(manual ? TRUE : FALSE);
  m_height->EnableWindow(manual ? TRUE : FALSE);
  if (manual) FillBoxes();
}

// Dereferences the boxes without a test, so the window must have been created. Going through
// Choose also undoes a preset left from an earlier visit.
void CResizePanel::EnterTool() {
  m_width->EnableWindow(TRUE);
  m_height->EnableWindow(TRUE);
  Choose(kResizeManual);
}

void CResizePanel::RefillIfManual() {
  if (m_marked == kResizeManual) FillBoxes();
}

// strtol yields 0 for empty text, so an empty box and "0" both count as 1, and the box is
// corrected to show it. "0640" is read as 640.
int CResizePanel::ReadBox(CGraphEdit& box) {
  std::string text = box.GetText();
  if (text.size() > 260) text.resize(260);
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < 1) {
    box.SetText("1");
    return 1;
  }
  return static_cast<int>(value);
}

// Manual takes the boxes and a preset takes its table entry; with m_choice 3 the host gets 1024,
// 768. The canvas is refreshed after either path.
void CResizePanel::Apply() {
  if (m_choice == 0) {
    const int width = ReadBox(*m_width);
    const int height = ReadBox(*m_height);
    m_host.ApplyTool(kEditResize, width, height);
  } else {
    const SIZE size = kResizePresets[m_choice];
    m_host.ApplyTool(kEditResize, static_cast<int>(size.cx), static_cast<int>(size.cy));
  }
  m_host.RefreshCanvas();
}

BOOL CResizePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id == kResizeApply) {
    Apply();
    return TRUE;
  }
  // The range ends at the last preset, which keeps m_choice within kResizePresets.
  if (id >= kResizeManual && id <= kResizeLastPreset) {
    Choose(id);
    return TRUE;
  }
  return CEditToolPanel::OnCommand(wParam, lParam);
}

void CResizePanel::DrawTexts(CDC& dc) { DrawLabel(dc, "Rect_Resize", 12349); }

// The boxes are added between Manual and the presets, so they follow the choice they belong to.
void CResizePanel::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  AddButtonsToFocus(*this, {"Manual"});
  focus.AddControl(this, m_width.get(), m_width.get());
  focus.AddControl(this, m_height.get(), m_height.get());
  AddButtonsToFocus(*this, {"640x480", "800x600", "1024x768", "Apply"});
}

// ---- red eye --------------------------------------------------------------------------------------

CRedEyePanel::CRedEyePanel(IImageEditPanelHost& host)
    : CEditToolPanel("RedEye", RedEyeTable(), host), m_textFont(PanelFont(-10)) {}

BOOL CRedEyePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kRedEyeApply) {
    m_host.ApplyTool(kEditRedEye, 0, 0);
    return TRUE;
  }
  return CEditToolPanel::OnCommand(wParam, lParam);
}

// The hint under the label may take several lines, hence DT_WORDBREAK in place of the single-line
// flags.
void CRedEyePanel::DrawTexts(CDC& dc) {
  if (!DrawLabel(dc, "Rect_RedEye", 12351)) return;
  DrawTextIn(dc, "Rect_RedEyeInfo", LoadResString(12370), m_textFont, DT_WORDBREAK);
}

void CRedEyePanel::RegisterFocus() {
  GetGraphFocusManager().RegisterPage(this, TRUE);
  AddButtonsToFocus(*this, {"Apply"});
}

// ---- effects --------------------------------------------------------------------------------------

CImgEffectsPanel::CImgEffectsPanel(IImageEditPanelHost& host) : CEditToolPanel("ImgEffects", EffectsTable(), host) {}

int CImgEffectsPanel::OnCreate(const CREATESTRUCT& create) {
  if (CEditToolPanel::OnCreate(create) < 0) return -1;
  SetChoiceCaptions(*this, kEffectChoices, std::size(kEffectChoices));
  return 0;
}

// Clears the marks and the remembered operation but tells the host nothing. A caller that wants
// the preview gone must call DiscardPending itself.
void CImgEffectsPanel::ResetControls() {
  for (const Choice& choice : kEffectChoices) {
    if (CGraphButton* button = GetButton(choice.name)) button->SetCheck(FALSE);
  }
  m_operation = -1;
}

BOOL CImgEffectsPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id == kEffectApply) {
    // With no effect marked, Apply changes nothing, yet the command still counts as handled.
    if (m_operation >= 0) {
      m_host.ApplyTool(m_operation, 0, 0);
      // Forgetting the effect after the commit makes the next click on the same button a new
      // preview instead of a take-back.
      ResetControls();
    }
    return TRUE;
  }
  if (id >= kEffectFirst && id <= kEffectLast) {
    // For example Sepia: 1272 - 1266 = 6.
    const int operation = static_cast<int>(id - kEffectOperationBase);
    if (operation == m_operation) {
      // A second click takes the effect back.
      ResetControls();
      m_host.DiscardPending(false);
      return TRUE;
    }
    // When another effect was marked before, its pending preview is not discarded here; the host
    // simply receives the new PreviewTool call.
    for (const Choice& choice : kEffectChoices) {
      if (CGraphButton* button = GetButton(choice.name)) button->SetCheck(choice.id == id ? TRUE : FALSE);
    }
    m_operation = operation;
    m_host.PreviewTool(operation, 0, 0);
    return TRUE;
  }
  return CEditToolPanel::OnCommand(wParam, lParam);
}

void CImgEffectsPanel::DrawTexts(CDC& dc) { DrawLabel(dc, "Rect_Effects", 12352); }

void CImgEffectsPanel::RegisterFocus() {
  GetGraphFocusManager().RegisterPage(this, TRUE);
  AddButtonsToFocus(*this, {"Gray", "Equalization", "Sepia", "Negative", "OilPaint", "Emboss", "Apply"});
}
