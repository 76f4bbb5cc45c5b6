#pragma once
// CMessageStore: the messages of the maker's message service (news,
// solutions, features), fetched by one merge run on a worker thread. The
// solution and feature messages are merged into one local page each
// ("SolutionMergeTemp.html", "FeatureMergeTemp.html" in the data folder)
// and stand as the category's single message. When a run ends with
// messages, every window registered (and still registered) is posted
// WM_MESSAGES_MERGED.
//
// The service is outside the program: without one (none is installed
// here) the store acts as when it cannot be created and has no messages.
// One lock guards the messages and the windows; the worker stops at a
// flag between steps and is joined within 5 s (a worker that does not end
// in time is reported and left to end on its own state).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internet/messageboard/message_merge.h"
#include "platform/win/types.h"

inline constexpr int kMessageNews = 1;
inline constexpr int kMessageSolution = 2;
inline constexpr int kMessageFeature = 4;
inline constexpr int kMessageJoinMs = 5000;

// The service: the messages of a category ("news", "solution",
// "feature"); a failed query is an error of the run.
class IMessageService {
 public:
  virtual ~IMessageService() = default;
  virtual HRESULT Query(const std::string& category, const std::string& application,
                        std::vector<MessageRecord>* messages) = 0;
};

// The service the program asks for at start-up. None is installed with
// the program, so by default there is none (as when the maker's objects
// cannot be created); a registered factory stands in for a registered
// class object (tests register a fake one). UI thread only.
using MessageServiceFactory = std::function<std::shared_ptr<IMessageService>()>;
// Registers the factory (empty: none) and returns the one before.
MessageServiceFactory RegisterMessageService(MessageServiceFactory factory);
// The registered factory's service, or null.
std::shared_ptr<IMessageService> CreateMessageService();

class CDriveModel;

class CMessageStore {
 public:
  // `service` may be null (no service); merge pages go to `dataFolder`.
  CMessageStore(std::shared_ptr<IMessageService> service, std::string dataFolder);
  ~CMessageStore();
  CMessageStore(const CMessageStore&) = delete;
  CMessageStore& operator=(const CMessageStore&) = delete;

  // The drives through which later runs read "file:///" drive paths (null:
  // the machine's, read at each run).
  void SetDriveModel(std::shared_ptr<const CDriveModel> drives);
  // Starts a run over the categories (bits); a run still going is stopped
  // first.
  void StartMerge(int reserved, int categories);
  // S_OK and a copy of message `index` of the category (feature, else
  // solution, else news by its bits), or E_FAIL.
  HRESULT GetMessage(int index, MessageRecord* record, int category) const;
  // The news messages, plus 1 for solutions and 1 for features when there
  // are any (per the bits).
  int GetCount(int categories) const;
  void AddNotifyWindow(HWND window);
  // A closing page leaves: it is told nothing more.
  void RemoveNotifyWindow(HWND window);
  // Stops the run; false when the worker did not end within 5 s.
  bool Stop();
  // Whether the last Stop found the worker ended in time.
  bool WorkerJoined() const { return m_joined; }
  // Waits until no run is going (tests); false when `ms` passed.
  bool WaitIdle(int ms) const;

 private:
  struct Shared;
  static void Run(std::shared_ptr<Shared> shared, int categories, std::shared_ptr<const CDriveModel> drives);

  std::shared_ptr<Shared> m_shared;
  std::shared_ptr<const CDriveModel> m_drives;
  std::thread m_worker;
  bool m_joined = true;
};
