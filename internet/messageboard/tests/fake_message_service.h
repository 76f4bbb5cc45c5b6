#pragma once
// A message service for tests: the messages of each category as given
// (a category not given refuses its query), every query recorded, and a
// switch that holds the worker inside the call until released.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "internet/messageboard/message_store.h"

class CFakeService : public IMessageService {
 public:
  HRESULT Query(const std::string& category, const std::string& application,
                std::vector<MessageRecord>* messages) override {
    {
      std::unique_lock<std::mutex> lock(mutex);
      queried.push_back(category + "/" + application);
      blocked.notify_all();
      blocked.wait(lock, [&] { return !block; });
    }
    const auto found = lists.find(category);
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++returned;
      blocked.notify_all();
    }
    if (found == lists.end()) return E_FAIL;
    *messages = found->second;
    return S_OK;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    block = false;
    blocked.notify_all();
  }
  std::map<std::string, std::vector<MessageRecord>> lists;
  std::vector<std::string> queried;
  std::mutex mutex;
  std::condition_variable blocked;
  bool block = false;
  int returned = 0;
};
