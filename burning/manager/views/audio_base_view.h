#pragma once
// CAudioBaseView: the base of lists of audio tracks: striped rows (light
// blue on every even row), black text, and reordering by an internal drag
// that shows a black insertion line at the row the tracks would go before
// (or below the last row) and scrolls the list while the mouse rests in a
// band at its top or bottom edge (timer 200: first after 200 ms, then
// every 100 ms while the list still moves).
//
// UI thread only.

#include <string>

#include "burning/manager/views/data_audio_base_view.h"

class CAudioBaseView : public CDataAudioBaseView {
 public:
  static constexpr COLORREF kOddRow = 0x00FDF8F5;   // and the background
  static constexpr COLORREF kEvenRow = 0x00FFECDB;
  static constexpr UINT_PTR kScrollTimer = 200;
  static constexpr UINT kScrollFirstMs = 200;
  static constexpr UINT kScrollNextMs = 100;
  // Extra pixels of the auto-scroll bands beyond the header's height.
  static constexpr int kScrollBandExtra = 20;
  // How far below the client area the stripes are painted.
  static constexpr int kStripeOverhang = 500;

  CAudioBaseView();
  ~CAudioBaseView() override;

  void InitView() override {}
  void DropAtIndex(int) override {}
  // Whether the file may become a track.
  virtual int IsAcceptableFile(const std::string& path) = 0;
  // Moves the insertion line to the row at the client point.
  virtual void DrawInsertMark(int x, int y);

  int GetRowHeight() const { return m_rowHeight; }
  const RECT& GetFirstRowRect() const { return m_firstRow; }
  // The insertion index of a client point: the row under it, the row count
  // below the last row, -1 elsewhere.
  int InsertIndexAt(POINT point) const;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnPaint(CDC& dc) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;

  // Used by derived views only.
  int m_derivedValue = 0;
  COLORREF m_derivedColour = 0x00FFFFFF;

 private:
  // The auto-scroll band the client point lies in: -1 top, 1 bottom, 0 none.
  int ScrollBandAt(POINT point) const;
  // The line's rectangle for an insertion index (2 pixels high).
  RECT MarkBand(int index) const;

  int m_rowHeight = CListCtrl::kRowHeight;
  RECT m_firstRow{};
};
