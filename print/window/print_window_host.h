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
  // Every task page closed, the collection emptied, task mode left. The
  // print window is one of the pages that go: the host does it once the
  // window's command has returned.
  virtual void CancelTask() = 0;
  // The per-user data folder (layout.cfg, RoreDoz.cfg) and the Config
  // folder beside the program (the defaults copied from).
  virtual std::string GetUserDataFolder() const = 0;
  virtual std::string GetConfigFolder() const = 0;
};
