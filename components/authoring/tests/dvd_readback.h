#pragma once
// A small reader of written DVD-Video structures for the tests, through
// libdvdread: the titles with their chapter starts and durations (in
// frames of the disc's rate), and the buttons of the first menu page
// through libdvdnav.

#include <string>
#include <vector>

struct SReadTitle {
  int chapters = 0;
  std::vector<double> chapterStartsSeconds;
  double durationSeconds = 0;
  double frameRate = 0;
};

struct SReadButton {
  int left = 0, top = 0, right = 0, bottom = 0;
  int up = 0, down = 0, leftNeighbour = 0, rightNeighbour = 0;
};

struct SReadDisc {
  bool opened = false;
  std::vector<SReadTitle> titles;
  int menuPages = 0;
  std::vector<SReadButton> firstPageButtons;
};

// `path`: a folder holding VIDEO_TS, or an ISO image.
SReadDisc ReadDvd(const std::string& path);

// Where button `button` (1-based) of the first menu page leads: the title
// and chapter that play after it is activated; {0, 0} when nothing plays.
struct SPlayPosition {
  int title = 0;
  int chapter = 0;
};
SPlayPosition ActivateMenuButton(const std::string& path, int button);

// Title `title` played through libdvdnav from its start to where playback
// leaves it: its NAV packs counted and checked (PCI and DSI name the same
// block, blocks ascend, each VOBU ends after it starts and its reference
// picture ends lie inside it, the cell's VOBU links point at NAV packs
// read), against the VOBUs of its title set's VOBU map.
struct SNavWalk {
  int navPacks = 0;
  int mapVobus = 0;
  std::string error;  // the first fault found
};
SNavWalk WalkTitleNavPacks(const std::string& path, int title);

// Where a run of button presses leads from the first menu page: each
// button (1-based) activated on the page shown at its turn. `page` is the
// page shown at the end (the VOB id of its NAV packs, which the written
// menus number as the pages; 0 once a title plays), `title`
// and `chapter` what plays; `pressed` counts the presses made.
struct SMenuWalk {
  int pressed = 0;
  int page = 0;
  int title = 0;
  int chapter = 0;
};
// With `playToMenu` the title that starts plays on to its end, and `page`
// is the menu page shown then.
SMenuWalk FollowMenuButtons(const std::string& path, const std::vector<int>& buttons, bool playToMenu = false);
