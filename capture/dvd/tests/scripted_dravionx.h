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
    if (result != nullptr && answerer && answerer(dispId, args, result)) return S_OK;
    if (result != nullptr) {
      const auto by = answersByArg.find({dispId, args.empty() ? 0L : ArgLong(args[0])});
      if (by != answersByArg.end()) {
        *result = by->second;
        return S_OK;
      }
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
  HRESULT PointerAt(int x, int y, bool activate) override {
    pointer.push_back({x, y, activate});
    return S_FALSE;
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

  // The first argument as an integer (0 for other kinds).
  static long ArgLong(const CComVariant& v) {
    switch (v.vt) {
      case VT_I4: return v.lVal;
      case VT_BOOL: return v.boolVal != 0 ? 1 : 0;
      default: return 0;
    }
  }

  std::vector<CallRecord> calls;
  struct PointerRecord {
    int x;
    int y;
    bool activate;
  };
  std::vector<PointerRecord> pointer;
  std::map<int, CComVariant> answers;
  // Answers that depend on the arguments (a status item, an index): true
  // when it answered; the fixed answers above otherwise.
  std::function<bool(int, const std::vector<CComVariant>&, CComVariant*)> answerer;
  // Answers by id and first argument (status items, per-title counts,
  // stream names); they go before `answers`.
  std::map<std::pair<int, long>, CComVariant> answersByArg;
  int failId = -1;
  HRESULT failWith = E_FAIL;
  DravionXPicture shown;
  std::mutex mutex;
  IDravionXEvents* sink = nullptr;
  std::function<void()> waker;
  std::deque<std::pair<int, std::vector<CComVariant>>> queued;
};

