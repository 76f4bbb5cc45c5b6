#pragma once
// CSpaceBar: the disc space bar of the disc tasks (control 5502 of the task
// panel): how much of the disc the project uses, drawn as a filled bar with
// the free-space text. This is a plain stand-in of the burn manager's bar:
// it keeps every figure it is given and draws a simple bar; the scale is
// the capacity x 1.05 with overburn, else x 1.02.
//
// UI thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/window.h"

inline constexpr UINT kSpaceBarId = 5502;

class CSpaceBar : public CWindow {
 public:
  CSpaceBar();
  ~CSpaceBar() override;

  // The folder of the bar's pictures (kept; the stand-in draws without).
  void LoadBitmaps(std::string_view folder) { m_folder = folder; }
  void SetFont(const LOGFONT& font) { m_font = font; }
  void SetUsedSize(double amount) { m_used = amount; }
  void SetCapacity(double amount) { m_capacity = amount; }
  // 0 for CD-only kinds, 1 otherwise.
  void SetDiscCount(int count) { m_discCount = count; }
  // The number of discs of a project spread over several.
  void SetExtraSize(int discs) { m_extra = discs; }
  // The capacity of one disc, marked on the bar.
  void SetMarker(double capacity) { m_marker = capacity; }
  void SetOverburn(bool overburn) { m_overburn = overburn; }
  // Sets the texts and repaints.
  void SetTexts(std::string_view caption, std::string_view text, double value);
  int IsEmpty() const { return 0; }

  double GetUsedSize() const { return m_used; }
  double GetCapacity() const { return m_capacity; }
  // The full length of the bar: capacity x 1.05 (overburn) or x 1.02.
  double GetScale() const { return m_capacity * (m_overburn ? 1.05 : 1.02); }
  int GetDiscCount() const { return m_discCount; }
  int GetExtraSize() const { return m_extra; }
  double GetMarker() const { return m_marker; }
  bool GetOverburn() const { return m_overburn; }
  const std::string& GetCaption() const { return m_caption; }
  const std::string& GetText() const { return m_text; }
  double GetValue() const { return m_value; }
  const std::string& GetBitmapFolder() const { return m_folder; }

 protected:
  void OnPaint(CDC& dc) override;

 private:
  std::string m_folder;
  LOGFONT m_font{};
  double m_used = 0;
  double m_capacity = 0;
  int m_discCount = 1;
  int m_extra = 0;
  double m_marker = 0;
  bool m_overburn = false;
  std::string m_caption;
  std::string m_text;
  double m_value = 0;
};
