#pragma once
// IPrintWindowHost: what the print window asks of the main frame and the
// collection: the task pages, leaving the task, the collection, the
// program's folders. The program implements it over its main frame; tests
// give a recording fake.
//
// UI thread only.

#include <string>

class IPrintWindowHost {
 public:
  virtual ~IPrintWindowHost() = default;
  virtual bool HasMainFrame() const = 0;
  // One task page back, the others kept.
  virtual void PopTaskPage() = 0;
  // Every task page closed, the collection emptied, task mode left.
  virtual void CloseTaskPages() = 0;
  virtual void ClearCollection() = 0;
  virtual void EndTaskMode() = 0;
  // The per-user data folder (layout.cfg, RoreDoz.cfg) and the Config
  // folder beside the program (the defaults copied from).
  virtual std::string GetUserDataFolder() const = 0;
  virtual std::string GetConfigFolder() const = 0;
};
