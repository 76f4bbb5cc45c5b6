/*
 * Builds the summary tab that the write pages share, in which a derived page supplies little more
 * than its skin section, control table, type text and drawing order. Creating the window runs
 * UpdateSummary, which turns the project's sector and file counts into four stored strings and
 * then lets the page make its path edit. OnPaint never asks the project: it walks the items of the
 * page's order, looks up the rectangle of each in the skin layout and draws a resource text, a
 * stored string or whatever a virtual hook supplies. After a change to the project,
 * UpdateSummary(0) must therefore run before the page can show new figures.
 */
#include "burning/pages/subpages/general_pages.h"

#include <cinttypes>
#include <cstdio>

#include "burning/pages/subpages/sub_page_support.h"
#include "burning/project/burn_project.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "resources/strings/string_table.h"

namespace {

constexpr std::int64_t kSectorBytes = 2048;

struct ItemPlace {
  const char* rect;
  UINT textId;  // 0: a value or an option's text
};

// The rectangle names must match the rows of the control table, which come from CommonRows or, for
// the option items, from the MPV and HighMAT tables. An item with text id 0 needs a case of its
// own in OnPaint, because the default branch there loads textId as a resource string.
ItemPlace PlaceOf(CGeneralPage::DrawItem item) {
  switch (item) {
    case CGeneralPage::kGeneralInfo: return {"Rect_GeneralInfo", CGeneralPage::kGeneralInfoText};
    case CGeneralPage::kTypeTitle: return {"Rect_TypeTitle", CGeneralPage::kTypeTitleText};
    case CGeneralPage::kType: return {"Rect_Type", 0};
    case CGeneralPage::kDataWrittenTitle: return {"Rect_DataWrittenTitle", CGeneralPage::kDataWrittenTitleText};
    case CGeneralPage::kDataWritten: return {"Rect_DataWritten", 0};
    case CGeneralPage::kFSHeadTitle: return {"Rect_FSHeadTitle", CGeneralPage::kFSHeadTitleText};
    case CGeneralPage::kFSHead: return {"Rect_FSHead", 0};
    case CGeneralPage::kTotalDataTitle: return {"Rect_TotalDataTitle", CGeneralPage::kTotalDataTitleText};
    case CGeneralPage::kTotalData: return {"Rect_TotalData", 0};
    case CGeneralPage::kFileFolderTitle: return {"Rect_FileFolderTitle", CGeneralPage::kFileFolderTitleText};
    case CGeneralPage::kFileFolder: return {"Rect_FileFolder", 0};
    case CGeneralPage::kBkMusic: return {"Rect_BkMusic", 0};
    case CGeneralPage::kPreview: return {"Rect_Preview", 0};
    case CGeneralPage::kBkImage: return {"Rect_BkImage", 0};
    case CGeneralPage::kTips: return {"Rect_Tips", 0};
  }
  return {"", 0};
}

// The control table of the General pages without options of their own.
const GraphControlRow* PlainTable() {
  // Static because the page is handed only a pointer to the rows, which must outlive this call.
  static std::vector<GraphControlRow> table;
  return MakeSubPageTable(table, CGeneralPage::CommonRows());
}

}  // namespace

std::vector<GraphControlSpec> CGeneralPage::CommonRows() {
  std::vector<GraphControlSpec> rows = {{"Info", 3, 0, 0, 0, 0, 0}};
  for (const char* name : {"Rect_GeneralInfo", "Rect_TypeTitle", "Rect_Type", "Rect_DataWrittenTitle",
                           "Rect_DataWritten", "Rect_FSHeadTitle", "Rect_FSHead", "Rect_TotalDataTitle",
                           "Rect_TotalData", "Rect_FileFolderTitle", "Rect_FileFolder"}) {
    rows.push_back({name, 4, 0, 0, 0, 0, 0});
  }
  return rows;
}

// The fonts are kept as descriptions only; OnPaint makes the GDI fonts from them at each paint.
CGeneralPage::CGeneralPage(const char* section, const GraphControlRow* table, CBurnProject& project,
                           UINT typeTextId, DrawOrder order)
    : CGraphWnd(section, table), m_project(project), m_typeTextId(typeTextId), m_order(order) {
  m_normalFont = SubPageFont(-11, 0);
  m_headingFont = SubPageFont(-12, 700);
}

// The MPV and HighMAT destructors have already called DestroyWindow by now, while their own
// members still existed; for the other pages this is the first call.
CGeneralPage::~CGeneralPage() { DestroyWindow(); }

// The order decides what is left when the skin lacks a rectangle. Without Rect_FSHeadTitle,
// kOrderPairs has already drawn the data-written title and its value, while kOrderLabelsFirst
// stops with the title alone. It also decides which items get the heading font, so kGeneralInfo
// has to stay ahead of the ordinary texts.
std::vector<CGeneralPage::DrawItem> CGeneralPage::ItemsOf(DrawOrder order) {
  switch (order) {
    case kOrderLabelsFirst:
      return {kGeneralInfo, kTypeTitle, kType, kDataWrittenTitle, kFSHeadTitle, kTotalDataTitle,
              kFileFolderTitle, kDataWritten, kFSHead, kTotalData, kFileFolder};
    case kOrderPairs:
      return {kGeneralInfo, kTypeTitle, kType, kDataWrittenTitle, kDataWritten, kFSHeadTitle,
              kFSHead, kTotalDataTitle, kTotalData, kFileFolderTitle, kFileFolder};
    case kOrderMpv:
      return {kGeneralInfo, kBkMusic, kTypeTitle, kType, kDataWrittenTitle, kDataWritten, kFSHeadTitle,
              kFSHead, kTotalDataTitle, kTotalData, kFileFolderTitle, kFileFolder};
    case kOrderHighMat:
      return {kPreview, kGeneralInfo, kTypeTitle, kType, kDataWrittenTitle, kFSHeadTitle, kTotalDataTitle,
              kFileFolderTitle, kBkImage, kDataWritten, kFSHead, kTotalData, kFileFolder, kTips};
  }
  return {};
}

// For example, 1000 sectors are 2048000 bytes, giving 2000 KB and 2000 / 1024 = 1.953, shown as
// "2000 KB (1.95MB)". From 2 TiB up the signed KB figure turns negative, while the MB figure stays
// right up to 4 TiB because it reads the same 32 bits as unsigned.
std::string CGeneralPage::FormatSize(std::int64_t bytes) {
  const auto kb = static_cast<std::int32_t>(bytes / 1024);
  const double mb = static_cast<double>(static_cast<std::uint32_t>(kb)) / 1024.0;
  char text[64];
  std::snprintf(text, sizeof text, "%d KB (%.2fMB)", kb, mb);
  return text;
}

// The base class goes first because the path edits made at the end of UpdateSummary are children
// of this window. The call can't move to the constructor, where the virtual MakePathEdit would not
// reach the derived page.
int CGeneralPage::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  UpdateSummary(1);
  return 0;
}

void CGeneralPage::UpdateSummary(int initial) {
  // Widened before multiplying, since 1048576 sectors times 2048 is already 2^31 and would
  // overflow a 32-bit int.
  const auto user = static_cast<std::int64_t>(m_project.GetSizeInSectors(0)) * kSectorBytes;
  const auto overhead = static_cast<std::int64_t>(m_project.GetOverheadInSectors()) * kSectorBytes;
  m_dataWritten = FormatSize(user);
  m_overhead = FormatSize(overhead);
  // Formatted from the summed bytes, so that rounding is not added up: 3 sectors of data and 3 of
  // overhead show 0.01MB each, and their total of 12 KB also shows 0.01MB.
  m_total = FormatSize(user + overhead);
  char count[256];
  // The resource string is the format, so each translation must take exactly two integers, files
  // first and folders second. Longer results are cut at 255 characters.
  std::snprintf(count, sizeof count, LoadResString(kCountFormatText).c_str(), m_project.GetFileCount(0),
                m_project.GetFolderCount(0));
  m_count = count;
  if (initial == 0) {
    for (const char* name : {"Rect_DataWritten", "Rect_FSHead", "Rect_TotalData", "Rect_FileFolder"}) {
      RECT rect{};
      if (!GetLayout().FindRect(name, &rect)) break;
      // The strings are already updated here; without a window there is simply nothing to repaint.
      if (GetSafeHwnd() != nullptr) InvalidateRect(&rect, TRUE);
    }
  } else {
    MakePathEdit();
  }
}

void CGeneralPage::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  std::unique_ptr<CFont> heading = CFont::CreateFontIndirect(m_headingFont);
  std::unique_ptr<CFont> normal = CFont::CreateFontIndirect(m_normalFont);
  CFont* old = heading ? dc.SelectObject(heading.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_headingColour);
  for (DrawItem item : ItemsOf(m_order)) {
    const ItemPlace place = PlaceOf(item);
    RECT rect{};
    if (!GetLayout().FindRect(place.rect, &rect)) break;
    switch (item) {
      case kPreview:
        PaintPreview(dc, rect);
        break;
      case kTips:
        PaintTips(dc, rect);
        break;
      case kType:
        dc.DrawText(LoadResString(m_typeTextId), &rect, DT_SINGLELINE | DT_VCENTER);
        break;
      case kDataWritten:
      case kFSHead:
      case kTotalData:
      case kFileFolder: {
        // The last branch stands for kFileFolder, the only other item that the case labels let in.
        const std::string& text = item == kDataWritten ? m_dataWritten
                                  : item == kFSHead    ? m_overhead
                                  : item == kTotalData ? m_total
                                                       : m_count;
        dc.DrawText(text, &rect, DT_SINGLELINE | DT_VCENTER);
        break;
      }
      case kBkMusic:
      case kBkImage:
        dc.DrawText(OptionText(item), &rect, DT_VCENTER);
        break;
      default:
        dc.DrawText(LoadResString(place.textId), &rect, DT_VCENTER);
        break;
    }
    // After the heading (and the MPV page's music label, drawn with the
    // heading font) the rest is in the normal font and label colour.
    const bool headingStays = item == kGeneralInfo && m_order == kOrderMpv;
    if ((item == kGeneralInfo && !headingStays) || item == kBkMusic) {
      if (normal) dc.SelectObject(normal.get());
      dc.SetTextColor(m_labelColour);
    }
  }
  // Put back before the two fonts go out of scope, because GDI does not properly delete a font
  // that is still selected into a device context.
  if (old != nullptr) dc.SelectObject(old);
}

// ---- the seven pages without options ----------------------------------------------------------

CCreateAudioCDGeneral::CCreateAudioCDGeneral(CBurnProject& project)
    : CGeneralPage("CreateAudioCDGeneral", PlainTable(), project, 13045, kOrderPairs) {}
CCreateMP3General::CCreateMP3General(CBurnProject& project)
    : CGeneralPage("CreateMP3General", PlainTable(), project, 13046, kOrderPairs) {}
// This page and the four below draw the titles before the values; the two above draw each value
// right after its title.
CCreateDataCDGeneral::CCreateDataCDGeneral(CBurnProject& project)
    : CGeneralPage("CreateDataCDGeneral", PlainTable(), project, 13050, kOrderLabelsFirst) {}
CCreateBootableCDGeneral::CCreateBootableCDGeneral(CBurnProject& project)
    : CGeneralPage("CreateBootableCDGeneral", PlainTable(), project, 13049, kOrderLabelsFirst) {}
CCreateWMAGeneral::CCreateWMAGeneral(CBurnProject& project)
    : CGeneralPage("CreateWMAGeneral", PlainTable(), project, 13197, kOrderLabelsFirst) {}
CCreateEnhanceGeneral::CCreateEnhanceGeneral(CBurnProject& project)
    : CGeneralPage("CreateEnhanceGeneral", PlainTable(), project, 13048, kOrderLabelsFirst) {}
CCreateMixModeCDGeneral::CCreateMixModeCDGeneral(CBurnProject& project)
    : CGeneralPage("CreateMixModeCDGeneral", PlainTable(), project, 13047, kOrderLabelsFirst) {}
