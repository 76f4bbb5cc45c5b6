#pragma once
// The buttons of the guide grid's rows: a channel button per network on
// the left (`CEPGChannelButton`), a programme row per network on the right
// (`CEPGBtnProgramming`) that draws the network's programmes of the shown
// time range as cells and answers clicks and tooltips, and the navigation
// buttons (`CEPGNavButton`) that step the grid and scroll the rows.
//
// The rows of one grid share its state (`SEpgGridState`: grid time, slots,
// filter, texts, category colours), which the guide window owns. A row
// reads its network's chain, which the guide database owns, only under the
// database's ReadGuard; it writes nothing into the chain's nodes: the cells
// of its last drawing (rectangles and starts) and the pressed programme are
// its own, so clicks and tooltips follow what is on the screen.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "libs/teletext/windows/epg_cells.h"
#include "libs/teletext/windows/epg_look.h"
#include "libs/teletext/windows/epg_owner_button.h"

class CBitmap;
class CEPGDatabase;
class CEPGProgramming;

// A colour set of a programme category (theme >> 4: 1-5) with its text colour.
struct SEpgCategoryColours {
  SEpgColours colours{0, 0, 0, 0};
  COLORREF text = 0;
};

struct SEpgGridState {
  SEpgGridState();
  DWORD gridTime = 0;  // UTC
  int slotCount = 4;
  SEpgFilter filter;
  SEpgTexts texts;
  // Entries 1-7 (0 unused); entry 1 is (0xFFFFFF, 0x800000, none,
  // 0x808080, text 0xFFFF), the others zero.
  SEpgCategoryColours categories[8];
  bool categoryColours = false;  // on once a category colour is set
};

class CEPGChannelButton : public CEPGOwnerButton {
 public:
  explicit CEPGChannelButton(SEpgGridState* state);

  // Texts empty when not given, the name "***"; the window text becomes
  // the name.
  void SetData(CWindow* information, DWORD value, const char* name, const char* description, const char* text,
               int number);
  // "name (description)", or the name alone without a description.
  std::string GetToolTip() const;
  // Logo 0-3 (the caller keeps the bitmap); the size comes from logo 0 or
  // the first logo given. E_FAIL for another index.
  HRESULT SetLogo(int index, CBitmap* bitmap);
  void SetFont(int points, const char* face);
  void SetColours(COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text);
  void Clear();
  DWORD Value() const { return m_value; }
  int Number() const { return m_number; }
  const std::string& Name() const { return m_name; }
  // The background goes under the logo and the texts alike.
  bool PaintsOpaque() const override { return m_look.FillsBackground(); }

 protected:
  void DrawItem(const DRAWITEMSTRUCT& item) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnClicked() override;
  std::string OnToolTipText(UINT id, POINT point) override;

 private:
  SEpgGridState* m_state;
  CEPGLook m_look;
  int m_number = -1;
  CWindow* m_information = nullptr;
  SIZE m_logoSize{0, 0};
  CBitmap* m_logos[4] = {};
  std::string m_description;
  std::string m_text;
  DWORD m_value = 0;
  std::string m_name = "***";
};

class CEPGBtnProgramming : public CEPGOwnerButton {
 public:
  enum ELock { kFree = 0, kRead = 1, kWrite = 2 };

  CEPGBtnProgramming(SEpgGridState* state, const CEPGDatabase* database);

  // Non-zero arguments replace the stored ones: the information window
  // clicks write into, the row's value (the network's CNI, or its index
  // | 0x4000) and the channel button of the same row.
  void SetData(CWindow* information, DWORD value, CEPGChannelButton* channel = nullptr);
  // The network's chain (its head, owned by the database); null: none.
  void SetChain(CEPGProgramming* head);
  CEPGProgramming* Chain() const { return m_chain; }
  void SetFont(int points, const char* face);
  // The grid's shared state, as every row of the grid sees it.
  void SetSlotCount(int slotCount);
  // 1 for a zero time (nothing changes), else 0.
  HRESULT SetGridTime(DWORD time);
  void SetFilter(WORD themeMask, WORD ageLimit, BYTE unused);
  // Index 0: the shared colour set; 129-135: category colours 1-7 (and
  // category colouring on). False for another index.
  bool SetColours(int index, COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text);
  // Repaints when the grid time moved since the last refresh.
  void Refresh();
  // Forgets the cells of the last drawing; repaints when asked.
  void Reset(bool repaint);
  // Forgets the chain (under the write lock).
  void Release();
  // Under the write lock: an empty chain of the row's own when it has none.
  // False (traced) when the lock was not obtained.
  bool AttachNewChain();
  // The first programme of the chain, under the read lock (null without a
  // chain, a programme or the lock). The node is the database's: it stays
  // valid while the caller holds the database's ReadGuard.
  const CEPGProgramming* FirstProgramme();
  // Two values the row keeps for its owner; drawing does not use them.
  void SetRange(DWORD first, DWORD second) {
    m_range[0] = first;
    m_range[1] = second;
  }
  // Waits (1 ms steps) up to `timeoutMs` for the lock in the mode: a reader
  // while no writer holds it, a writer while nobody does.
  bool Lock(ELock mode, int timeoutMs);
  void Unlock(ELock mode);

  // The start of the programme whose cell (as last drawn) holds the point;
  // 0 when none.
  DWORD HitTest(int x, int y) const;
  // The tooltip of the programme under the point, else the no-information
  // text (UTF-8, at most 80 bytes).
  std::string GetToolTipText(int x, int y) const;
  DWORD Value() const { return m_value; }
  CEPGChannelButton* ChannelButton() const { return m_channel; }
  // The programme shown pressed (0: none).
  DWORD PressedStart() const { return m_pressedStart; }
  // How many times the row drew itself.
  int Paints() const { return m_paints; }
  bool PaintsOpaque() const override { return m_look.FillsBackground(); }

 protected:
  void DrawItem(const DRAWITEMSTRUCT& item) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  std::string OnToolTipText(UINT id, POINT point) override;

 private:
  struct SCell {
    RECT rect;
    DWORD start;
    WORD stop;
  };
  // The node of the chain that starts at `start` (under a ReadGuard).
  const CEPGProgramming* NodeAt(DWORD start) const;
  void DrawCell(CDC& dc, const RECT& item, const tProgramming* programme, DWORD start, DWORD end, int left,
                int right, DWORD flags);
  void InvalidateCell(DWORD start);
  void ShowInInformation(const std::string& cp1252);

  SEpgGridState* m_state;
  const CEPGDatabase* m_database;
  CEPGLook m_look;
  std::atomic<int> m_lock{0};  // -1 a writer, n > 0 readers
  DWORD m_refreshedGrid = 0;
  CWindow* m_information = nullptr;
  DWORD m_value = 0;
  CEPGChannelButton* m_channel = nullptr;
  CEPGProgramming* m_chain = nullptr;
  std::unique_ptr<CEPGProgramming> m_ownChain;  // the empty chain AttachNewChain made
  DWORD m_range[2] = {};
  std::vector<SCell> m_cells;
  DWORD m_pressedStart = 0;
  int m_paints = 0;
};

// A navigation button: its press and release tell the guide window which
// command is held (for the auto-repeat), its click goes to the window as a
// command. The pictures are the library's arrows by id (101-108,
// epg_nav_arrows.h), the second while pressed; an unknown id draws a
// framed empty button.
class CEPGNavButton : public CEPGOwnerButton {
 public:
  explicit CEPGNavButton(IEPGGridTarget* target) : m_target(target) {}
  void SetPictures(int upId, int downId);
  int UpPicture() const { return m_upId; }
  // The picture, or the empty button, covers the whole button.
  bool PaintsOpaque() const override { return true; }

 protected:
  void DrawItem(const DRAWITEMSTRUCT& item) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;

 private:
  IEPGGridTarget* m_target;
  int m_upId = 0;
  int m_downId = 0;
};
