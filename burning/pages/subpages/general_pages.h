#pragma once
// The General tab of every write page: a summary of the project about to be
// written (the kind of disc, the user data, the file-system overhead, the
// total and the number of files and folders). One page class per project
// kind; all share CGeneralPage and differ in section, type text and the
// order in which the texts are drawn. The MPV and HighMAT pages carry
// options of their own (mpv_general_page.h, highmat_general_page.h).
//
// The page reads the project and never changes it. UI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "skin/pages/graph_wnd.h"

class CBurnProject;

class CGeneralPage : public CGraphWnd {
 public:
  // The items drawn, in the order the page draws them; drawing stops at
  // the first whose rectangle the skin lacks.
  enum DrawItem : int {
    kGeneralInfo, kTypeTitle, kType, kDataWrittenTitle, kDataWritten, kFSHeadTitle, kFSHead,
    kTotalDataTitle, kTotalData, kFileFolderTitle, kFileFolder, kBkMusic, kPreview, kBkImage, kTips,
  };
  enum DrawOrder : int { kOrderLabelsFirst, kOrderPairs, kOrderMpv, kOrderHighMat };

  static constexpr UINT kGeneralInfoText = 12466;
  static constexpr UINT kTypeTitleText = 12467;
  static constexpr UINT kDataWrittenTitleText = 12468;
  static constexpr UINT kFSHeadTitleText = 12469;
  static constexpr UINT kTotalDataTitleText = 12470;
  static constexpr UINT kFileFolderTitleText = 12471;
  static constexpr UINT kCountFormatText = 13053;

  ~CGeneralPage() override;

  // Recomputes the four texts from the project. initial 0 also repaints
  // the value rectangles (stopping at the first the skin lacks); initial 1
  // (the page's own creation) does not, and lets the MPV and HighMAT pages
  // make their path edits.
  void UpdateSummary(int initial);

  const std::string& GetDataWrittenText() const { return m_dataWritten; }
  const std::string& GetOverheadText() const { return m_overhead; }
  const std::string& GetTotalText() const { return m_total; }
  const std::string& GetCountText() const { return m_count; }
  UINT GetTypeTextId() const { return m_typeTextId; }
  DrawOrder GetDrawOrder() const { return m_order; }
  // The items of an order, as drawn.
  static std::vector<DrawItem> ItemsOf(DrawOrder order);
  // "%d KB (%.2fMB)" of a byte count: KB = bytes / 1024 truncated to 32
  // bits, MB from the KB taken as unsigned.
  static std::string FormatSize(std::int64_t bytes);
  // The rows every General page's control table starts with.
  static std::vector<GraphControlSpec> CommonRows();

 protected:
  CGeneralPage(const char* section, const GraphControlRow* table, CBurnProject& project, UINT typeTextId,
               DrawOrder order);

  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;

  // The end of the first summary: the MPV and HighMAT path edits.
  virtual void MakePathEdit() {}
  // The HighMAT page draws its preview and tip.
  virtual void PaintPreview(CDC& /*dc*/, const RECT& /*rect*/) {}
  virtual void PaintTips(CDC& /*dc*/, const RECT& /*rect*/) {}
  // The text of an item other than the summary's (the options' labels).
  virtual std::string OptionText(DrawItem /*item*/) const { return {}; }

  CBurnProject& m_project;
  LOGFONT m_normalFont{};
  LOGFONT m_headingFont{};
  COLORREF m_labelColour = 0;
  COLORREF m_headingColour = 0;

 private:
  UINT m_typeTextId;
  DrawOrder m_order;
  std::string m_dataWritten;
  std::string m_overhead;
  std::string m_total;
  std::string m_count;
};

// The seven pages without options of their own.
class CCreateAudioCDGeneral final : public CGeneralPage {
 public:
  explicit CCreateAudioCDGeneral(CBurnProject& project);
};
class CCreateMP3General final : public CGeneralPage {
 public:
  explicit CCreateMP3General(CBurnProject& project);
};
class CCreateDataCDGeneral final : public CGeneralPage {
 public:
  explicit CCreateDataCDGeneral(CBurnProject& project);
};
class CCreateBootableCDGeneral final : public CGeneralPage {
 public:
  explicit CCreateBootableCDGeneral(CBurnProject& project);
};
class CCreateWMAGeneral final : public CGeneralPage {
 public:
  explicit CCreateWMAGeneral(CBurnProject& project);
};
class CCreateEnhanceGeneral final : public CGeneralPage {
 public:
  explicit CCreateEnhanceGeneral(CBurnProject& project);
};
class CCreateMixModeCDGeneral final : public CGeneralPage {
 public:
  explicit CCreateMixModeCDGeneral(CBurnProject& project);
};
