#pragma once
// The recorders of the burning engine for the authoring wrapper, beside the
// authoring's own image recorder, and the write of an authored disc image
// to one of them through the engine (libburn): the progress goes to the
// write's callback as "Writing to disc" percents, a stop from any thread
// aborts the engine's write at its next poll.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "components/burnengine/tallyra.h"
#include "idl/dvd_author.h"
#include "platform/com/com_ptr.h"

class CDvdRecorderBurn {
 public:
  struct SRecorder {
    std::uint32_t key = 0;
    std::string name;  // "[Z:] VENDOR PRODUCT", as the authoring names its recorders
  };

  // The engine's drives (not its image recorders), read again at each
  // call; none when the engine cannot be made.
  const std::vector<SRecorder>& List();
  const std::vector<SRecorder>& Recorders() const { return m_recorders; }

  // Writes the image file to the recorder `key` and waits for the end;
  // false when the write cannot start, fails or is stopped. The caller's
  // thread polls the engine every `pollMs`.
  bool Burn(std::uint32_t key, const std::string& image, IDVDAuthorCallback* callback, int pollMs = 200);
  // Any thread: a running Burn aborts the engine's write and fails.
  void Stop() { m_stop = true; }
  void ClearStop() { m_stop = false; }

 private:
  bool Engine();

  CComPtr<ITallyra> m_engine;
  std::vector<SRecorder> m_recorders;
  std::atomic<bool> m_stop{false};
};
