#pragma once
// The seven tool panels of the picture editor, one skinned page each in the
// page's "Rect_Panel" area (one shown at a time): brightness and contrast,
// saturation and blur/sharpen with sliders (-128..128, previewed live),
// crop with its ratio choices, resize with its size choices and number
// boxes, red eye, and the effects. Apply commits the tool's operation and
// returns the panel to its neutral state. They reach the canvas only
// through their page (IImageEditPanelHost).
//
// UI thread only.

#include <memory>
#include <string_view>

#include "platform/win/types.h"
#include "skin/pages/graph_wnd.h"

class CGraphButton;
class CGraphEdit;
class CGraphScrollBar;
class IImageEditPanelHost;

// Commands of the panels.
inline constexpr UINT kBrightSlider = 1230;
inline constexpr UINT kContrastSlider = 1231;
inline constexpr UINT kBrightApply = 1232;
inline constexpr UINT kSaturationSlider = 1235;
inline constexpr UINT kSaturationApply = 1236;
inline constexpr UINT kCropFree = 1240;
inline constexpr UINT kCropLastRatio = 1247;
inline constexpr UINT kCropApply = 1248;
inline constexpr UINT kCropCommandLast = 1255;
inline constexpr UINT kResizeManual = 1250;
inline constexpr UINT kResizeLastPreset = 1253;
inline constexpr UINT kResizeApply = 1254;
inline constexpr UINT kResizeWidthBox = 1256;
inline constexpr UINT kResizeHeightBox = 1257;
inline constexpr UINT kBlurSlider = 1260;
inline constexpr UINT kBlurApply = 1261;
inline constexpr UINT kRedEyeApply = 1264;
inline constexpr UINT kEffectFirst = 1270;
inline constexpr UINT kEffectLast = 1275;
inline constexpr UINT kEffectApply = 1276;
// Effect operation = control id - this.
inline constexpr UINT kEffectOperationBase = 1266;
// The sliders' range.
inline constexpr int kEditSliderMin = -128;
inline constexpr int kEditSliderMax = 128;

// The width:height of a crop ratio button; lock 0 (ratio 0:0) for Free and
// for any other id of the crop panel's range.
struct CropRatio {
  int lock;
  int width;
  int height;
};
CropRatio CropRatioOf(UINT id);

// What every panel shares: the Apply caption's font and colour, the label
// fonts, and the texts painted over the skin.
class CEditToolPanel : public CGraphWnd {
 public:
  CEditToolPanel(std::string_view section, const GraphControlRow* table, IImageEditPanelHost& host);
  ~CEditToolPanel() override;

  BOOL CreateIn(CWindow* parent, const RECT& place);
  // Sliders back to 0, the effect unmarked (the page's reset of the panel).
  virtual void ResetControls() {}
  CGraphButton* GetButton(const char* name) const;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  // The panel's texts, drawn over the skin.
  virtual void DrawTexts(CDC& dc) = 0;
  // The text in the named rectangle with the font (transparent, black);
  // false when the skin has no such rectangle.
  bool DrawTextIn(CDC& dc, const char* rect, std::string_view text, const LOGFONT& font, UINT format);
  bool DrawLabel(CDC& dc, const char* rect, UINT stringId);

  IImageEditPanelHost& m_host;
  LOGFONT m_labelFont{};
  LOGFONT m_valueFont{};
  // Labels, values and the red-eye hint are black.
  COLORREF m_textColour = 0;
};

// A panel of one or two sliders previewing one operation.
class CSliderToolPanel : public CEditToolPanel {
 public:
  struct Slider {
    const char* name;
    UINT id;
    const char* labelRect;
    UINT labelText;
    const char* valueRect;
  };

  CSliderToolPanel(std::string_view section, const GraphControlRow* table, IImageEditPanelHost& host,
                   int operation, const Slider* sliders, int sliderCount, UINT applyId);

  void ResetControls() override;
  void RegisterFocus() override;
  int GetValue(int index) const;
  CGraphScrollBar* GetSlider(int index) const;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawTexts(CDC& dc) override;

 private:
  void Apply();

  int m_operation;
  const Slider* m_sliders;
  int m_sliderCount;
  UINT m_applyId;
  CGraphScrollBar* m_bars[2] = {nullptr, nullptr};
};

class CBrightnessPanel : public CSliderToolPanel {
 public:
  explicit CBrightnessPanel(IImageEditPanelHost& host);
};

class CSaturationPanel : public CSliderToolPanel {
 public:
  explicit CSaturationPanel(IImageEditPanelHost& host);
};

class CBlurSharpenPanel : public CSliderToolPanel {
 public:
  explicit CBlurSharpenPanel(IImageEditPanelHost& host);
};

class CCropPanel : public CEditToolPanel {
 public:
  explicit CCropPanel(IImageEditPanelHost& host);

  // Entering the crop tool: Free marked, a free selection.
  void EnterTool();
  // The marked ratio sent again (after the canvas changed size).
  void ResendRatio();
  UINT GetMarked() const { return m_marked; }
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DrawTexts(CDC& dc) override;

 private:
  void Mark(UINT id);

  UINT m_marked = kCropFree;
};

class CResizePanel : public CEditToolPanel {
 public:
  explicit CResizePanel(IImageEditPanelHost& host);
  ~CResizePanel() override;

  // Entering the resize tool: both boxes on and filled with the picture's
  // size, Manual marked.
  void EnterTool();
  // The editor's Reset: the boxes filled again when Manual is marked.
  void RefillIfManual();
  int GetChoice() const { return m_choice; }
  UINT GetMarked() const { return m_marked; }
  CGraphEdit* GetWidthBox() const { return m_width.get(); }
  CGraphEdit* GetHeightBox() const { return m_height.get(); }
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DrawTexts(CDC& dc) override;

 private:
  void Choose(UINT id);
  void FillBoxes();
  int ReadBox(CGraphEdit& box);
  void Apply();

  std::unique_ptr<CGraphEdit> m_width;
  std::unique_ptr<CGraphEdit> m_height;
  int m_choice = 0;
  UINT m_marked = kResizeManual;
};

class CRedEyePanel : public CEditToolPanel {
 public:
  explicit CRedEyePanel(IImageEditPanelHost& host);
  void RegisterFocus() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DrawTexts(CDC& dc) override;

 private:
  LOGFONT m_textFont{};
};

class CImgEffectsPanel : public CEditToolPanel {
 public:
  explicit CImgEffectsPanel(IImageEditPanelHost& host);

  void ResetControls() override;
  // The marked effect's operation (4..9), -1 for none.
  int GetMarkedOperation() const { return m_operation; }
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DrawTexts(CDC& dc) override;

 private:
  int m_operation = -1;
};
