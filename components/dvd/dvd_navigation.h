#pragma once
// CDvdNavigation: the DVD navigation of one disc, run in a reader process
// of its own (corvala-dvd-reader). The navigation library trusts the
// disc's navigation packs and its own state, and a damaged disc that
// passed every check beforehand can still make it crash or loop: in the
// reader process that ends the reader, never the program. Every call is
// one request and one answer with a deadline; a reader that crashed,
// hung or broke the exchange is ended (killed and reaped) and every later
// call fails (`Failed`).
//
// Not thread-safe: the player calls it under its own lock.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "components/dvd/dvd_nav_protocol.h"

// Where the reader program lives; empty (the default) looks for
// "corvala-dvd-reader" in the program folder, else in a "bin" folder
// beside one of its parents (the build tree's test programs).
void SetDvdReaderProgram(const std::string& path);
std::string DvdReaderProgram();

class CDvdNavigation {
 public:
  struct Block {
    int event = 0;
    int length = 0;
    std::uint8_t bytes[dvd_nav_protocol::kBlockBytes] = {};
  };
  struct HighlightArea {
    int sx = 0, sy = 0, ex = 0, ey = 0;
    std::uint32_t palette = 0;
  };

  // `deadlineMs` bounds each call (a read from a slow drive included).
  explicit CDvdNavigation(int deadlineMs);
  ~CDvdNavigation();
  CDvdNavigation(const CDvdNavigation&) = delete;
  CDvdNavigation& operator=(const CDvdNavigation&) = delete;

  // Starts the reader and opens the path in it; false when the reader
  // cannot start, the navigation refuses the disc or the reader failed.
  bool Open(const std::string& path, int* titles);
  // The reader ended (crashed, hung, broke the exchange) or never started.
  bool Failed() const { return m_failed; }
  // Why, in words for the user's message ("" while it has not failed).
  const std::string& FailureText() const { return m_failure; }
  // The reader's process id while it runs; 0 otherwise.
  pid_t ReaderProcess() const { return m_pid; }

  bool NextBlock(Block* block);
  bool StillSkip();
  bool WaitSkip();
  bool Stop();
  bool Reset();
  bool TitlePlay(int title);
  bool PartPlay(int title, int part);
  bool TimeSearch(std::uint64_t ticks);
  bool NextProgram();
  bool PreviousProgram();
  bool MenuCall(int menu);
  bool AngleChange(int angle);
  bool SectorSearch(std::int64_t sector);
  bool TitleInfo(int* title, int* part);
  bool IsDomainVts();
  bool TitleCount(int* titles);
  bool PartCount(int title, int* parts);
  int AudioLogicalStream(int stream);
  std::uint16_t AudioLanguage(int stream);
  std::uint16_t AudioFormat(int stream);
  std::uint16_t AudioChannels(int stream);
  int SpuLogicalStream(int stream);
  std::uint16_t SpuLanguage(int stream);
  bool AngleInfo(int* current, int* count);
  // The user operation bits (prohibited ones set) of the navigation.
  std::uint32_t Restrictions();
  std::int64_t CurrentTime();
  bool Position(std::uint32_t* position, std::uint32_t* length);
  // The current VOBU's previous-VOBU field; false without navigation data.
  bool PreviousVobu(std::uint32_t* field);
  // The current navigation pack's buttons; false when there are none to use.
  bool ButtonCount(int* count);
  // 0 up, 1 down, 2 left, 3 right.
  bool ButtonMove(int direction);
  bool ButtonActivate();
  bool MouseSelect(int x, int y);
  bool MouseActivate(int x, int y);
  bool CurrentHighlight(int* button);
  bool GetHighlightArea(int button, HighlightArea* area);

 private:
  bool Start();
  bool Call(const dvd_nav_protocol::Request& request, dvd_nav_protocol::Answer* answer);
  bool Simple(std::int32_t op, std::int64_t a = 0, std::int64_t b = 0);
  std::int64_t Value(std::int32_t op, std::int64_t a, std::int64_t fallback);
  void Fail(const std::string& why);
  void EndReader();

  int m_deadlineMs;
  int m_fd = -1;
  pid_t m_pid = 0;
  bool m_failed = false;
  std::string m_failure;
};
