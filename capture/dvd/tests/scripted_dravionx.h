#pragma once
// A DVD player control for tests: it records each call and answers from a
// script, and raises events the way the player's threads do.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "components/dvd/dravionx_dispatch.h"
#include "platform/com/server.h"

// A control that records each call and answers from a script.
class ScriptedControl final : public CComObjectBase<ScriptedControl, IDravionX> {
 public:
  struct CallRecord {
    int id;
    std::vector<VARTYPE> types;
    std::vector<CComVariant> args;
  };
  HRESULT Invoke(int dispId, const std::vector<CComVariant>& args, CComVariant* result) override {
    CallRecord record{dispId, {}, args};
    for (const auto& a : args) record.types.push_back(a.vt);
    calls.push_back(record);
    if (dispId == failId) return failWith;
    if (result != nullptr) {
      const auto it = answers.find(dispId);
      if (it != answers.end()) *result = it->second;
    }
    return S_OK;
  }
  HRESULT Advise(IDravionXEvents* s, std::function<void()> w) override {
    std::lock_guard<std::mutex> lock(mutex);
    sink = s;
    waker = std::move(w);
    return S_OK;
  }
  void DeliverEvents() override {
    std::deque<std::pair<int, std::vector<CComVariant>>> events;
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.swap(queued);
    }
    for (auto& e : events)
      if (sink != nullptr) sink->OnControlEvent(e.first, e.second);
  }
  bool GetPicture(DravionXPicture* picture) override {
    if (shown.bgra.empty()) return false;
    *picture = shown;
    return true;
  }
  // Raises an event the way the player's threads do.
  void Raise(int id, std::vector<CComVariant> args) {
    std::function<void()> w;
    {
      std::lock_guard<std::mutex> lock(mutex);
      queued.emplace_back(id, std::move(args));
      w = waker;
    }
    if (w) w();
  }

  std::vector<CallRecord> calls;
  std::map<int, CComVariant> answers;
  int failId = -1;
  HRESULT failWith = E_FAIL;
  DravionXPicture shown;
  std::mutex mutex;
  IDravionXEvents* sink = nullptr;
  std::function<void()> waker;
  std::deque<std::pair<int, std::vector<CComVariant>>> queued;
};

