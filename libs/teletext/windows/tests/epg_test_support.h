#pragma once
// What the guide grid's window tests share: a host window, grabbing a
// window's pixels, mouse input, packed times, and the zone (Europe/Berlin)
// with the guide clock set by the test.

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>
#include <ctime>
#include <string>

#include "libs/teletext/guide/epg_database.h"
#include "libs/teletext/guide/epg_mjd.h"
#include "libs/teletext/guide/tests/guide_database_support.h"
#include "libs/teletext/windows/epg_look.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/ui/event_loop.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace epg_test {

// The fill and text colours the tests give the grid's parts.
constexpr COLORREF kFill = RGB(0, 0, 0x80);
constexpr COLORREF kText = RGB(0xFF, 0xFF, 0);

// A packed time in 2026 (26 June unless told).
inline DWORD At(int hour, int minute, int day = 26, int month = 6) {
  return PackGuideTime(static_cast<DWORD>(CEPGMJD::DateToMJD(day, month, 2026)), CEPGMJD::Val2Digits(hour),
                       CEPGMJD::Val2Digits(minute));
}

// The seconds since 1970 of a packed UTC time.
inline std::int64_t SecondsOf(DWORD packed) {
  const std::int64_t mjd = packed >> 16;
  return (mjd - 40587) * 86400 + CEPGMJD::Digits2Val(static_cast<BYTE>(packed >> 8)) * 3600 +
         CEPGMJD::Digits2Val(static_cast<BYTE>(packed)) * 60;
}

// TZ=Europe/Berlin and a guide clock the test sets, while it lives.
class CZoneAndClock {
 public:
  explicit CZoneAndClock(DWORD utcNow) {
    const char* old = std::getenv("TZ");
    m_hadZone = old != nullptr;
    if (old) m_zone = old;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    Set(utcNow);
    SetEpgClock(&Clock);
    CEPGLook::UpdateTimeZone();
  }
  ~CZoneAndClock() {
    SetEpgClock(nullptr);
    if (m_hadZone) {
      setenv("TZ", m_zone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    CEPGLook::UpdateTimeZone();
  }
  CZoneAndClock(const CZoneAndClock&) = delete;
  CZoneAndClock& operator=(const CZoneAndClock&) = delete;

  static void Set(DWORD utcNow) { Seconds() = SecondsOf(utcNow); }

 private:
  static std::int64_t& Seconds() {
    static std::int64_t seconds = 0;
    return seconds;
  }
  static std::int64_t Clock() { return Seconds(); }

  bool m_hadZone = false;
  std::string m_zone;
};

// A top-level window that keeps the commands its children send.
class CHost : public CWindow {
 public:
  std::vector<WPARAM> commands;

  bool Make(int width, int height) { return Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, width, height}) != 0; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(wParam);
    return TRUE;
  }
};

inline QImage Grab(CWindow& window) { return window.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The pixel as a COLORREF.
inline COLORREF Pixel(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return RGB(static_cast<BYTE>(qRed(p)), static_cast<BYTE>(qGreen(p)), static_cast<BYTE>(qBlue(p)));
}

// Pixels of the colour in the rectangle.
inline int Count(const QImage& image, const RECT& r, COLORREF colour) {
  int n = 0;
  for (int y = static_cast<int>(r.top); y < r.bottom; ++y) {
    for (int x = static_cast<int>(r.left); x < r.right; ++x) n += Pixel(image, x, y) == colour;
  }
  return n;
}

inline void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

inline void Press(CWindow& window, QPoint pos) {
  SendMouse(window.GetWidget(), QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}
inline void Release(CWindow& window, QPoint pos) {
  SendMouse(window.GetWidget(), QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}
inline void Click(CWindow& window, QPoint pos) {
  Press(window, pos);
  Release(window, pos);
}
inline void DoubleClick(CWindow& window, QPoint pos) {
  SendMouse(window.GetWidget(), QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
  Release(window, pos);
}

// A guide database in a temporary folder, filled by the test.
class CFixtureGuide {
 public:
  CFixtureGuide() {
    const std::string path = (corvala::testing::MakeTempDir("epg_grid") / "db" / "EPGData.dat").string();
    EXPECT_EQ(database.Init(0, path.c_str(), nullptr, 0), S_OK);
  }
  ~CFixtureGuide() { database.Done(false); }

  void Networks(const std::vector<guide_test::SNetworkSpec>& networks, const std::string& service = "Guide") {
    CAIRecord ai;
    guide_test::MakeApplication(ai, networks, service);
    EXPECT_EQ(database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&ai.Get())), S_OK);
  }
  void Programme(BYTE network, DWORD start, DWORD end, const std::string& title, const std::string& shortInfo = {},
                 const std::string& longInfo = {}, BYTE theme = 0x21, BYTE rating = 0) {
    CPIRecord pi;
    guide_test::MakeProgramme(pi, guide_test::SProgrammeSpec{network, start, static_cast<WORD>(end), title,
                                                             shortInfo, longInfo, 0, rating},
                              ++m_block);
    pi.Get().themes[0] = theme;
    EXPECT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), S_OK);
  }
  // The chain head of a network.
  CEPGProgramming* Chain(std::size_t network) {
    CEPGDatabase::ReadGuard guard(database);
    return network < database.ChainCount() ? database.Chains()[network] : nullptr;
  }

  CEPGDatabase database;

 private:
  WORD m_block = 0;
};

}  // namespace epg_test
