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
