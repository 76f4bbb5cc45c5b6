#pragma once
// CWiaImportSource: the device import manager's back end for cameras. It
// lists the picture devices with their picture counts, copies a device's
// first picture into the temporary folder as a preview, transfers all
// pictures of a device as JPEG files into a folder (on a thread of its own,
// WiaTransferThread) and deletes from the device the picture a written file
// came from.
//
// Every file written records the device's full item name it came from
// (exactly), so a deletion removes that item and no other; a file this
// back end did not write deletes nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/imaging-devices/wia_interfaces.h"
#include "import/devices/import_device_info.h"
#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"
#include "platform/win/types.h"

// Milliseconds clock and sleep; tests give their own to run the device's
// busy wait without waiting.
struct WiaImportClock {
  std::function<std::uint64_t()> nowMs;
  std::function<void(std::uint32_t)> sleepMs;
};

// A written file and the device item it came from.
struct WiaWrittenFile {
  std::string path;          // the file written
  std::string fullItemName;  // the item's full name on the device
};

// The written-file records of a back end, shared with the transfer threads
// that add to them. Thread-safe.
class CWiaWrittenFileList {
 public:
  void Append(const std::vector<WiaWrittenFile>& files);
  std::vector<WiaWrittenFile> Files() const;
  // Takes out the record of `path` (exact); false when there is none.
  bool Take(const std::string& path, WiaWrittenFile* file);
  // Puts a record back at the end.
  void Put(const WiaWrittenFile& file);
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::vector<WiaWrittenFile> m_files;  // in transfer order
};

class CWiaImportSource {
 public:
  // Opening a busy device retries every 500 ms until this much has passed.
  static constexpr std::uint32_t kOpenRetryMs = 5000;
  static constexpr std::uint32_t kOpenRetryStepMs = 500;
  // Transfer control 2 (pause) is checked again after this long.
  static constexpr std::uint32_t kPauseStepMs = 300;

  CWiaImportSource();
  explicit CWiaImportSource(WiaImportClock clock);
  ~CWiaImportSource();
  CWiaImportSource(const CWiaImportSource&) = delete;
  CWiaImportSource& operator=(const CWiaImportSource&) = delete;

  // E_INVALIDARG without a window; empties the written-file records, keeps
  // the owner and creates the device manager (CLSID_WiaDevMgr).
  HRESULT Init(HWND owner);
  // The same over a given device manager (tests wrap the real one).
  HRESULT InitWithDeviceManager(HWND owner, IWiaDevMgr* manager);
  void SetOwner(HWND owner) { m_owner = owner; }
  HWND Owner() const { return m_owner; }

  // Lists the devices with their picture counts; the first failure or 0.
  HRESULT EnumDevices();
  const std::vector<std::unique_ptr<ImportDeviceInfo>>& Devices() const { return m_devices; }

  // Sets the record's picture count (the number of image items); 0 or a
  // failure (E_FAIL when the device holds no image).
  HRESULT CountPictures(ImportDeviceInfo* record);

  // Deletes the previous preview file, then copies the device's first
  // picture to the temporary folder + its last name part + ".jpg" and
  // leaves the path and the picture count in `state`.
  HRESULT PreparePreview(DeviceImportState* state, const ImportDeviceInfo& record);

  // Transfers the device's pictures into the destination folder (see
  // SetDestinationFolder): every picture (enumerateAll) or the pictures the
  // user chooses in the device's selection dialog (a cancel or an empty
  // choice: E_FAIL, nothing copied), from the first (includeFirst) or
  // without the device's first picture (the preview's), deleting
  // each from the device after its file is complete (move). Sends
  // WM_DEVICE_NOTIFY (lParam 1) for each file. `streamCount` and `streams`
  // receive the pictures' streams in transfer order (the caller releases
  // them). Stops between pictures when the owner window is gone or the
  // control holds a stop value.
  HRESULT TransferAll(DeviceImportState* state, const std::string& deviceId, int enumerateAll, int includeFirst,
                      int move, LONG* streamCount, std::vector<CComPtr<IStream>>* streams);

  // Removes from the device the picture that `path` was written from;
  // true when it was found and deleted.
  bool DeleteByName(const std::string& path, const ImportDeviceInfo& record);

  void SetDestinationFolder(const std::string& folder) { m_destinationFolder = folder; }
  const std::string& DestinationFolder() const { return m_destinationFolder; }

  // The files the transfers of this object wrote (a transfer thread's back
  // end passes its records on to the manager's when it ends).
  const std::shared_ptr<CWiaWrittenFileList>& WrittenFileList() const { return m_written; }
  std::vector<WiaWrittenFile> WrittenFiles() const { return m_written->Files(); }
  // How many pictures this object's transfers wrote.
  int TransferredCount() const { return m_transferred; }

  // destination folder + name + extension, or name_1, name_2, ... when
  // taken; the name is claimed with an exclusive create (the file exists,
  // empty, on return). Empty when no name could be claimed.
  std::string MakeUniqueName(const std::string& name, const std::string& extension) const;

 private:
  HRESULT OpenDevice(const std::string& deviceId, CComPtr<IWiaItem>* root);
  // One item into `streams` through a data callback (JPEG, banded).
  HRESULT TransferItem(IWiaItem* item, LONG* count, std::vector<CComPtr<IStream>>* streams);
  std::uint64_t NowMs() const;
  void SleepMs(std::uint32_t ms) const;

  HWND m_owner = nullptr;
  CComPtr<IWiaDevMgr> m_deviceManager;
  std::vector<std::unique_ptr<ImportDeviceInfo>> m_devices;
  std::string m_destinationFolder;
  WiaImportClock m_clock;
  std::shared_ptr<CWiaWrittenFileList> m_written = std::make_shared<CWiaWrittenFileList>();
  int m_transferred = 0;
};

// ---- helpers the back end is made of ------------------------------------------------------------
// Reads one integer property (integer kinds as they are, reals rounded by
// adding 0.5 and truncating); E_FAIL for any other kind.
HRESULT ReadPropertyLong(IWiaPropertyStorage* storage, PROPID property, LONG* value);
// Reads one string property as UTF-8; E_FAIL when it is not a string.
HRESULT ReadPropertyString(IWiaPropertyStorage* storage, PROPID property, std::string* value);
// Walks the item tree and appends its image items (folders and items with
// attachments are walked); stops after the first image with firstOnly.
HRESULT EnumerateImageItems(IWiaItem* item, std::vector<CComPtr<IWiaItem>>* images, bool firstOnly);

// ---- the transfer thread ------------------------------------------------------------------------
// The thread shares the manager's state and record list, so that a thread
// that outlives its wait (see CWiaTransferThread::Stop) touches nothing
// that is gone.
struct WiaTransferParams {
  std::shared_ptr<DeviceImportState> state;              // the manager's state
  std::shared_ptr<CWiaWrittenFileList> managerFiles;    // receives the written-file records at the end
  std::string deviceId;
  HWND owner = nullptr;
  int enumerateAll = 1;
  int includeFirst = 1;
  int move = 0;
  std::string folder;
  // The device manager the thread's own back end uses; null: CLSID_WiaDevMgr.
  CComPtr<IWiaDevMgr> deviceManager;
};

// The thread procedure: its own back end transfers the pictures; posts
// WM_DEVICE_IMPORTED (number written, 1) whatever the result and hands the
// records of the files written (also by a transfer that failed part way) to
// the manager's back end. 1 after success; 0 without posting when no device
// manager could be made.
int WiaTransferThread(std::unique_ptr<WiaTransferParams> params);

// The manager's handle of the running transfer thread.
class CWiaTransferThread {
 public:
  CWiaTransferThread() = default;
  ~CWiaTransferThread();  // stops as Stop(nullptr) does with the default wait
  CWiaTransferThread(const CWiaTransferThread&) = delete;
  CWiaTransferThread& operator=(const CWiaTransferThread&) = delete;

  // Starts a thread (a previous one must have ended: Stop first). False
  // when it cannot be made.
  bool Start(std::unique_ptr<WiaTransferParams> params);
  bool Running() const;
  // While the thread runs, sets the control of `state` (null: the state the
  // thread was started with) to a stop value; waits up to `waitMs` for
  // the thread, calling `pump` (the UI thread's sent messages) while it
  // waits. False when the thread did not end in time (it is detached and
  // ends on its own; a trace line tells).
  bool Stop(DeviceImportState* state, std::uint32_t waitMs = 10000, const std::function<void()>& pump = {});

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  std::shared_ptr<DeviceImportState> m_state;
  std::thread m_thread;
};
