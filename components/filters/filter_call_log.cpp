/*
 * Gathers configuration calls from any thread into one text under a mutex, and keeps the refusal
 * setting in a separate atomic that needs no lock.
 */
#include "components/filters/filter_call_log.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Built on first use, so logging works even during static initialisation.
std::mutex& CallLogMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& CallLogText() {
  static std::string text;
  return text;
}

std::atomic<int> g_recorderFilterRefusal{kRefuseNothing};

}  // namespace

void LogFilterCall(const char* filter, DWORD id, const std::string& value) {
  std::lock_guard<std::mutex> guard(CallLogMutex());
  CallLogText() += std::string(filter) + " " + std::to_string(id) + "=" + value + "\n";
}

void LogFilterCall(const char* filter, DWORD id, LONG_PTR value) {
  LogFilterCall(filter, id, std::to_string(value));
}

int RecorderFilterRefusalSet() { return g_recorderFilterRefusal; }

extern "C" int RecorderFiltersCallLog(char* buffer, int capacity, int clear) {
  std::lock_guard<std::mutex> guard(CallLogMutex());
  std::string& text = CallLogText();
  const int length = static_cast<int>(text.size());
  // Needs room for the NUL: a log of 10 characters takes a capacity of 11. Otherwise nothing is
  // copied, but the length is still returned.
  if (buffer && capacity > length) std::memcpy(buffer, text.c_str(), text.size() + 1);
  if (clear) text.clear();
  return length;
}

extern "C" void RecorderFiltersRefuse(int refusal) { g_recorderFilterRefusal = refusal; }
