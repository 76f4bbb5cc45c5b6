#pragma once
// The teletext programme guide as a grid: a title bar with the guide
// service's name, a time bar of half-hour slots with navigation buttons,
// one row per network (a channel button and a programme row) and an
// information window at the bottom.
//
// The guide database notifies on the thread that changed it (the
// decoder's): `OnGuideNotify` copies what it needs and posts it to the
// window's thread, which rebuilds the rows, attaches the chains, repaints
// a row or moves the grid there, reading the database under its
// ReadGuard. The grid holds broadcast (UTC) time; the clock is read as UTC
// (CEPGMJD::Now through the injectable guide clock); labels and cell texts
// show local time.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "libs/teletext/guide/epg_database.h"
#include "libs/teletext/windows/epg_buttons.h"
#include "libs/teletext/windows/epg_look.h"
#include "libs/teletext/windows/epg_owner_button.h"
#include "libs/teletext/windows/epg_time_bar.h"
#include "platform/ui/window/messages.h"

// The title and information windows: a look and an alignment (6 centred,
// else left with word breaks).
class CEPGTextButton : public CEPGOwnerButton {
 public:
  void SetColours(COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text);
  void SetFont(int points, const char* face, int alignment);
  CEPGLook& Look() { return m_look; }
  int Alignment() const { return m_alignment; }
  bool PaintsOpaque() const override { return m_look.FillsBackground(); }

 protected:
  void DrawItem(const DRAWITEMSTRUCT& item) override;
  BOOL OnEraseBkgnd(CDC& dc) override;

 private:
  CEPGLook m_look;
  int m_alignment = 0;
};

// Control ids.
constexpr UINT kEpgIdEarlier = 2032;
constexpr UINT kEpgIdLater = 2033;
constexpr UINT kEpgIdRowsUp = 2034;
constexpr UINT kEpgIdRowsDown = 2035;
constexpr UINT kEpgIdTitle = 2045;
constexpr UINT kEpgIdTimeBar = 2046;
constexpr UINT kEpgIdInformation = 2047;
constexpr UINT kEpgIdChannel = 2048;     // + row
constexpr UINT kEpgIdProgramme = 2176;   // + row
constexpr std::size_t kEpgMaxRows = 128;  // the two id ranges meet beyond
constexpr UINT_PTR kEpgTimerId = 1;

// Events of OnDataEvent.
constexpr DWORD kEpgDataEventHook = 0x23035F50;
constexpr DWORD kEpgDataEventTime = 0x23035F51;

struct SEpgLayout {
  int timeBarHeight = 16;
  int informationHeight = 60;
  int rowHeight = 28;
  int rowGap = 3;
  int channelWidth = 60;
  int columnGap = 3;
  int titleHeight = 24;
  int extraTop = 0;
  int slotCount = 4;
};

// The six texts of the guide's owner, in the order it gives them.
struct SEpgWindowTexts {
  std::string title;
  std::string informationTip;
  std::string timeBarTip;
  std::string navigationTip;
  std::string noInformation;
  std::string suppressed;
};

class CEPGWindow : public CWindow, public IEPGNotifyTarget, public IEPGGridTarget {
 public:
  explicit CEPGWindow(CEPGDatabase* database);
  ~CEPGWindow() override;

  // The child window at `rect` of `parent` with its title, information
  // window, time bar and timer; the grid at the current time. 0 on failure
  // (no window is left).
  int Create(const RECT& rect, CWindow* parent, const SEpgWindowTexts& texts);
  // Registers with the database (which sends the AI, the chains and the
  // earliest start); undone when the window goes.
  HRESULT AttachDatabase();
  // OnPaint fills the whole client unless the background has no fill colour.
  bool PaintsOpaque() const override { return m_background.FillsBackground(); }

  HRESULT SetNavigationButtons(int pair, int width, int height, int upA, int downA, int upB, int downB);
  // 0x23035F51 restarts the 10 s counter and moves the grid to the time;
  // 0x23035F50 and others fail.
  HRESULT OnDataEvent(DWORD event, DWORD datum);
  // Extension points of the guide's interface that nothing fills in: each
  // fails (E_FAIL). The first is where event 0x23035F50 goes.
  virtual HRESULT OnHookEvent(DWORD event, DWORD datum);
  virtual HRESULT OnHookReserved();
  virtual HRESULT OnHookRows();
  void SetFilter(WORD themeMask, WORD ageLimit, BYTE unused);
  // Kinds 1 background, 2 information, 3 time bar, 4 rows; 1 for others.
  HRESULT SetFonts(int kind, int points, const char* face);
  // Kinds 1 background, 2 information, 3 time bar, 4 rows, 5 title,
  // 129-135 category colours; 1 for others.
  HRESULT SetColours(int kind, COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text);
  // Takes effect at the next size change.
  void SetParameters(int timeBarHeight, int informationHeight, int rowHeight, int rowGap, int channelWidth,
                     int columnGap, int unused1, int unused2, int slotCount);
  // 0 when the grid moved, else 1.
  HRESULT SetTime(DWORD time);
  // A navigation button at (x, y), width x height, with the pictures (by
  // id) shown up and down, the control id and this window as its target;
  // made into `*button` when that is null. False when no window was made.
  bool CreateNavButton(std::unique_ptr<CEPGNavButton>* button, int x, int y, int width, int height, int upPicture,
                       int downPicture, UINT id);
  void RepaintRows();
  void AddProgramming(std::size_t count, CEPGProgramming* const* chains);
  void LayoutRows(int width, int height);
  void DestroyRows();
  // One row per network of the AI (copied under the database's guard);
  // without networks `count` rows "CH%02i" (0: 12); at most kEpgMaxRows.
  void CreateRows(std::size_t count);
  // The text of a control's tip.
  std::string ToolTipFor(UINT id, POINT point) const;

  // IEPGNotifyTarget (any thread).
  HRESULT OnGuideNotify(WORD networkCount, DWORD code, std::uintptr_t datum, bool flag) override;
  void RequestRepaint() override;
  // IEPGGridTarget.
  void SetPendingCommand(int id) override;
  HRESULT Navigate(UINT id, int minutes) override;

  // For hosts and tests.
  std::size_t RowCount() const { return m_rows.size(); }
  std::size_t FirstVisible() const { return m_firstVisible; }
  std::size_t LastVisible() const { return m_lastVisible; }
  CEPGBtnProgramming* Row(std::size_t i) { return i < m_rows.size() ? m_rows[i].get() : nullptr; }
  CEPGChannelButton* Channel(std::size_t i) { return i < m_channels.size() ? m_channels[i].get() : nullptr; }
  CEPGTimeBar& TimeBar() { return m_timeBar; }
  CEPGTextButton& Title() { return m_title; }
  CEPGTextButton& Information() { return m_information; }
  CEPGNavButton* NavButton(int index) { return m_nav[index].get(); }
  const SEpgGridState& State() const { return m_state; }
  int PendingCommand() const { return m_pending; }
  // Programme notices that repainted a row, and those that did not.
  int RowRepaints() const { return m_rowRepaints; }
  int SkippedNotices() const { return m_skippedNotices; }
  // The guide notice message posted to the window's thread.
  static constexpr UINT kGuideMessage = WM_APP + 0x1F0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnDestroy() override;

 private:
  void Layout(int width, int height);
  void OnGuideEvent(DWORD code, std::uintptr_t datum, bool flag);
  void GridMoved();
  int NavWidth(int pair) const { return m_navSize[pair].cx; }

  CEPGDatabase* m_database;
  bool m_attached = false;
  std::atomic<HWND> m_postTarget{nullptr};  // where notices go, while attached
  int m_pending = 0;
  SIZE m_navSize[2] = {{0, 0}, {0, 0}};
  int m_navPictures[2][4] = {};
  int m_ticks = 0;
  int m_tenSeconds = 0;
  DWORD m_lastApplied = 0;
  SEpgWindowTexts m_texts;
  CEPGLook m_background;
  CEPGLook m_shared;  // the rows' and channel buttons' shared look
  CEPGTextButton m_information;
  CEPGTextButton m_title;
  CEPGTimeBar m_timeBar{this};
  std::unique_ptr<CEPGNavButton> m_nav[4];
  std::vector<std::unique_ptr<CEPGBtnProgramming>> m_rows;
  std::vector<std::unique_ptr<CEPGChannelButton>> m_channels;
  std::size_t m_firstVisible = 0;
  std::size_t m_lastVisible = 0;
  SEpgLayout m_layout;
  SEpgGridState m_state;
  int m_rowRepaints = 0;
  int m_skippedNotices = 0;
};
