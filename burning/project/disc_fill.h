#pragma once
// The one rule by which a data project's files are spread over discs. The
// data burn job walks it to hand one disc's folders and files to the
// engine; SplitAcrossDiscs walks it without an engine to predict how many
// discs the project needs. Both count folders and files the same way, so
// the discs predicted are the discs written.
//
// A folder is handed over (and counted) unless it is imported or already
// carries the written flag with no unwritten file below it. A file is
// counted when examined and handed over when it fits in what is left after
// the size estimate of the folders and files counted so far; one that does
// not fit waits for the next disc.

#include <cstdint>
#include <string>

#include "platform/win/types.h"

class CBurnNode;

// Receives what a disc walk hands over, disc paths with "\" separators.
class IDiscFillSink {
 public:
  virtual ~IDiscFillSink() = default;
  virtual void AddFolder(const std::string& discPath, CBurnNode* node) = 0;
  virtual void AddFile(const std::string& discPath, CBurnNode* node) = 0;
};

// How a walk ended.
enum class DiscFillResult {
  kDone,        // the disc is full or everything was walked
  kTooLarge,    // a file is larger than an empty disc (`failedNode`)
  kFileStatus,  // a source's status could not be read (`failedNode`)
};

struct DiscFill {
  // Usable space of one disc in KB; ignored without `capacityLogic`.
  double capacityKB = 0;
  // False: every file is handed over (bootable discs, MP3/WMA prediction).
  bool capacityLogic = true;
  // True: the source status is read from the file now (a write); false:
  // the status kept in the node is used (a prediction).
  bool readSource = true;
  // True: a file larger than an empty disc is placed anyway and reported
  // in `tooLarge` (a prediction); false: the walk ends with kTooLarge.
  bool placeTooLarge = false;

  double usedKB = 0;
  std::uint64_t folders = 0;  // folders handed over
  std::uint64_t files = 0;    // files examined
  int placed = 0;             // files handed over by this walk
  int tooLarge = 0;
  CBurnNode* failedNode = nullptr;

  // E in bytes: 0 before anything was counted, else
  // (D + 2 x ceil(D / 50) + F + 129) x 4096.
  std::uint64_t EstimateBytes() const;
  // The space left for files: capacity - E, in KB.
  double RemainingKB() const;
};

// The usable capacity in MB of a disc of the given nominal size (the four
// large media lose their file-system reserve: 4700 -> 4480, 8500 -> 8152,
// 23000 -> 21935, 25000 -> 23842).
int UsableCapacityMB(int capacityMB);

// One disc's walk over the children of `root`, stopping after a child when
// the disc is full. Sets the written flag (0x400) on what it hands over.
DiscFillResult FillDisc(CBurnNode* root, DiscFill& fill, IDiscFillSink* sink);

// True when a file below `node` is neither written nor imported.
bool HasUnwrittenFile(const CBurnNode* node);
