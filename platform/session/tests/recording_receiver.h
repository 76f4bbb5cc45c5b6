#pragma once
// A receiver that records every system event, with the volume record of a
// WM_DEVICECHANGE read during the call (the record lives only for it), and
// answers from a table.

#include <functional>
#include <map>
#include <vector>

#include "platform/session/system_events.h"

struct RecordedEvent {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool hasVolume = false;
  DEV_BROADCAST_VOLUME volume;
};

class CRecordingReceiver : public ISystemEventReceiver {
 public:
  LRESULT OnSystemEvent(UINT message, WPARAM wParam, LPARAM lParam) override {
    RecordedEvent event;
    event.message = message;
    event.wParam = wParam;
    event.lParam = lParam;
    if (message == WM_DEVICECHANGE && lParam != 0) {
      const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
      if (header->dbch_devicetype == DBT_DEVTYP_VOLUME && header->dbch_size >= sizeof(DEV_BROADCAST_VOLUME)) {
        event.hasVolume = true;
        event.volume = *reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lParam);
      }
    }
    events.push_back(event);
    if (onEvent) onEvent(event);
    auto answer = answers.find(message);
    return answer != answers.end() ? answer->second : DefaultSystemEventResult(message);
  }

  std::vector<RecordedEvent> Of(UINT message) const {
    std::vector<RecordedEvent> out;
    for (const auto& event : events) {
      if (event.message == message) out.push_back(event);
    }
    return out;
  }

  std::vector<RecordedEvent> events;
  std::map<UINT, LRESULT> answers;
  std::function<void(const RecordedEvent&)> onEvent;
};
