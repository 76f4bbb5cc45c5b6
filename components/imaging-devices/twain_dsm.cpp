// The scanner source manager over SANE (see twain_dsm.h).

#include "components/imaging-devices/twain_dsm.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <strings.h>
#include <thread>
#include <vector>

#include "components/imaging-devices/scanner_page.h"
#include "components/imaging-devices/scanner_sane_library.h"
#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/window.h"

namespace {

// One call to the device reads at most this many bytes, and DAT_SETUPMEMXFER reports the same
// number as the largest and the preferred buffer.
constexpr TW_UINT32 kScannerBlockSize = 65536;
// How long closing a source waits for its reading thread.
constexpr auto kScannerReaderJoinLimit = std::chrono::seconds(10);

std::string& ScannerLibraryName() {
  static std::string name = "libsane.so.1";
  return name;
}

// Holds copies of the texts, because SANE's own device list is valid only until the next listing
// or sane_exit.
struct ScannerDeviceEntry {
  std::string name;
  std::string vendor;
  std::string model;
  std::string type;
};

// One open source. The reading thread shares it (and keeps it alive when a
// close had to leave the thread behind).
struct ScannerSourceState {
  // Position of the device in the list, counted from 1. It is the key in ScannerDsmState::sources
  // and the wParam of the posted event, by which ScannerEvent tells sources apart.
  TW_UINT32 id = 0;
  std::string deviceName;
  SANE_Handle handle = nullptr;
  const SaneLibrary* sane = nullptr;

  TW_UINT16 pixelType = TWPT_RGB;
  // Bits of a whole pixel: 24 or 48 for RGB, 8 or 16 for grey, 1 for black and white.
  // ScannerApplyDepth turns it into SANE's bits a sample.
  TW_UINT16 bitDepth = 24;
  bool feeder = false;

  HWND parent = nullptr;
  // Changed by the UI thread. While it is set, MSG_SET of a capability is refused, since the
  // reader works on the same handle.
  bool enabled = false;
  std::thread reader;

  // The reader and the UI thread hand pages over under this mutex. The condition variable works
  // both ways: it wakes the reader when next has been emptied or a stop is wanted, and
  // ScannerStopReader when the reader has finished.
  std::mutex mutex;
  std::condition_variable changed;
  // Atomic because ScannerReadPage tests it between blocks without taking the mutex.
  std::atomic<bool> stop{false};
  std::optional<ScannerPage> next;  // read, not handed out yet
  bool readingEnded = false;        // no further page will come
  // True at first, so that ScannerClose closes the handle of a source that was never enabled.
  bool readerFinished = true;
  bool announce = false;            // post the event when the next page or the end comes

  // UI thread only: the page being transferred.
  std::optional<ScannerPage> current;
  std::size_t offset = 0;
};

struct ScannerDsmState {
  const SaneLibrary* sane = nullptr;
  bool open = false;
  HWND parent = nullptr;
  std::vector<ScannerDeviceEntry> devices;
  std::size_t nextDevice = 0;
  // Reason of the last failure. Successful calls leave it as it is; reading it through DAT_STATUS
  // resets it.
  TW_UINT16 condition = TWCC_SUCCESS;
  std::map<TW_UINT32, std::shared_ptr<ScannerSourceState>> sources;
};

ScannerDsmState& ScannerDsm() {
  static ScannerDsmState state;
  return state;
}

TW_UINT16 ScannerFail(TW_UINT16 condition) {
  ScannerDsm().condition = condition;
  return TWRC_FAILURE;
}

bool ScannerStartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

void ScannerFillIdentity(TW_IDENTITY* identity, const ScannerDeviceEntry& device, TW_UINT32 id) {
  FillScannerSourceIdentity(identity, device.name, device.vendor, device.model, device.type, id);
}

// ---- SANE options ---------------------------------------------------------------------------------

int ScannerFindOption(const ScannerSourceState& source, const char* name) {
  // SANE's option 0 holds the number of options, so the search starts at 1 and ends at the first
  // index without a descriptor. An option may lack a name, which is tested before the comparison.
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* option = source.sane->getOptionDescriptor(source.handle, i);
    if (!option) return -1;
    if (option->name && std::strcmp(option->name, name) == 0) return i;
  }
}

// Sets a string option to the first listed value that contains one of the
// wanted texts (without regard to case).
bool ScannerSetStringOption(ScannerSourceState& source, const char* name,
                            std::initializer_list<const char*> wanted) {
  // Descriptors are fetched anew on each call, since setting one option may change the state and
  // limits of others.
  const int index = ScannerFindOption(source, name);
  if (index < 0) return false;
  const SANE_Option_Descriptor* option = source.sane->getOptionDescriptor(source.handle, index);
  if (!option || option->type != SANE_TYPE_STRING || option->constraint_type != SANE_CONSTRAINT_STRING_LIST ||
      !SANE_OPTION_IS_SETTABLE(option->cap)) {
    return false;
  }
  // The wanted texts form the outer loop, so their order counts before the device's. With
  // {"Feeder", "ADF"} and a device that lists "ADF" and then "Document Feeder", the second value
  // is chosen.
  for (const char* want : wanted) {
    for (const SANE_String_Const* value = option->constraint.string_list; *value; ++value) {
      if (strcasestr(*value, want)) {
        // A SANE string option is exchanged in a buffer of option->size bytes, however short the
        // text is. The extra byte stays zero and ends even a value that fills the whole size.
        std::vector<char> buffer(static_cast<std::size_t>(std::max<SANE_Int>(option->size, 1)) + 1, '\0');
        std::strncpy(buffer.data(), *value, buffer.size() - 1);
        return source.sane->controlOption(source.handle, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) ==
               SANE_STATUS_GOOD;
      }
    }
  }
  return false;
}

bool ScannerSetIntOption(ScannerSourceState& source, const char* name, SANE_Int value) {
  const int index = ScannerFindOption(source, name);
  if (index < 0) return false;
  const SANE_Option_Descriptor* option = source.sane->getOptionDescriptor(source.handle, index);
  if (!option || option->type != SANE_TYPE_INT || !SANE_OPTION_IS_ACTIVE(option->cap) ||
      !SANE_OPTION_IS_SETTABLE(option->cap)) {
    return false;
  }
  return source.sane->controlOption(source.handle, index, SANE_ACTION_SET_VALUE, &value, nullptr) ==
         SANE_STATUS_GOOD;
}

void ScannerApplyDepth(ScannerSourceState& source) {
  if (source.pixelType == TWPT_BW) return;
  // 24-bit colour and 8-bit grey both mean 8 bits a sample; 48 and 16 mean 16. The result is not
  // checked: a device without a settable depth keeps its own, and the page is built from the depth
  // that the frame parameters report.
  const bool deep = source.bitDepth == 16 || source.bitDepth == 48;
  ScannerSetIntOption(source, "depth", deep ? 16 : 8);
}

bool ScannerApplyPixelType(ScannerSourceState& source, TW_UINT16 pixelType) {
  bool set = false;
  switch (pixelType) {
    case TWPT_RGB:
      set = ScannerSetStringOption(source, "mode", {"Color", "Colour"});
      break;
    case TWPT_GRAY:
      set = ScannerSetStringOption(source, "mode", {"Gray", "Grey"});
      break;
    case TWPT_BW:
      // Devices without a line-art mode scan grey at 1 bit a sample.
      set = ScannerSetStringOption(source, "mode", {"Lineart", "Binary", "Halftone"}) ||
            (ScannerSetStringOption(source, "mode", {"Gray", "Grey"}) && ScannerSetIntOption(source, "depth", 1));
      break;
    default:
      return false;
  }
  if (!set) return false;
  // The stored type changes only after the device took the mode. The depth goes back to the lowest
  // of the new type, so an application that wants 48 bits has to set ICAP_BITDEPTH after
  // ICAP_PIXELTYPE.
  source.pixelType = pixelType;
  source.bitDepth = pixelType == TWPT_RGB ? 24 : (pixelType == TWPT_GRAY ? 8 : 1);
  ScannerApplyDepth(source);
  return true;
}

// ---- reading pages --------------------------------------------------------------------------------

// Reads one page (all its frames). Anything but SANE_STATUS_GOOD leaves no page.
SANE_Status ScannerReadPage(ScannerSourceState& source, ScannerPage* page) {
  std::vector<std::uint8_t> frame;
  std::vector<std::uint8_t> block(kScannerBlockSize);
  // Each round is one SANE frame: start, parameters, then blocks until SANE_STATUS_EOF. A grey or
  // RGB page ends after the first round; a three-pass colour page takes three, all added to the
  // same page until last_frame is set.
  for (;;) {
    if (source.stop) return SANE_STATUS_CANCELLED;
    SANE_Status status = source.sane->start(source.handle);
    if (status != SANE_STATUS_GOOD) return status;
    SANE_Parameters params{};
    // The parameters are asked for after start, because before it SANE promises only an estimate.
    // A line count of -1 is still possible and is passed on.
    status = source.sane->getParameters(source.handle, &params);
    if (status != SANE_STATUS_GOOD) return status;
    frame.clear();
    const std::size_t limit = static_cast<std::size_t>(kScannerPageMaxBytes);
    for (;;) {
      if (source.stop) return SANE_STATUS_CANCELLED;
      SANE_Int length = 0;
      status = source.sane->read(source.handle, block.data(), static_cast<SANE_Int>(block.size()), &length);
      if (status == SANE_STATUS_EOF) break;
      if (status != SANE_STATUS_GOOD) return status;
      if (length < 0 || static_cast<std::size_t>(length) > block.size()) return SANE_STATUS_IO_ERROR;
      // Caps the frame before it grows, since a device of unknown length could go on sending data.
      if (frame.size() + static_cast<std::size_t>(length) > limit) return SANE_STATUS_NO_MEM;
      frame.insert(frame.end(), block.begin(), block.begin() + length);
    }
    ScanFrameParameters frameParams;
    frameParams.format = static_cast<int>(params.format);
    frameParams.lastFrame = params.last_frame != SANE_FALSE;
    frameParams.bytesPerLine = params.bytes_per_line;
    frameParams.pixelsPerLine = params.pixels_per_line;
    frameParams.lines = params.lines;
    frameParams.depth = params.depth;
    if (!AddScanFrame(frameParams, frame.data(), frame.size(), page)) return SANE_STATUS_INVAL;
    if (frameParams.lastFrame) return SANE_STATUS_GOOD;
  }
}

// The message carries just the source's id; what it means is decided later in ScannerEvent.
// Posting does not wait for the window to handle it, so the reader can do it with the mutex held.
void ScannerPostEvent(ScannerSourceState& source) {
  ::PostMessage(source.parent, kScannerSourceEventMessage, source.id, 0);
}

// Runs on the reading thread and keeps at most one page ahead: it reads, stores the page in next
// and, with a feeder, waits until ScannerImageInfo has taken it. The shared_ptr is taken by value,
// so the state lives until the thread ends.
void ScannerReaderLoop(std::shared_ptr<ScannerSourceState> source) {
  for (;;) {
    {
      std::unique_lock lock(source->mutex);
      source->changed.wait(lock, [&] { return source->stop || !source->next; });
      if (source->stop) break;
    }
    // The page is read without the mutex, since that may take long and the UI thread needs the
    // mutex to answer events and to take or end a page meanwhile.
    ScannerPage page;
    const SANE_Status status = ScannerReadPage(*source, &page);
    std::lock_guard lock(source->mutex);
    if (status == SANE_STATUS_GOOD) source->next = std::move(page);
    // A device error, an empty feeder or the one page of a flatbed ends the reading.
    if (status != SANE_STATUS_GOOD || !source->feeder) source->readingEnded = true;
    // One event for each request: announce is set by enabling and by an end of transfer that found
    // nothing ready. A page that comes while another is being transferred posts nothing and is
    // reported as a pending count instead.
    if (source->announce && !source->stop && (source->next || source->readingEnded)) {
      source->announce = false;
      ScannerPostEvent(*source);
    }
    if (source->readingEnded) break;
  }
  std::lock_guard lock(source->mutex);
  source->readerFinished = true;
  source->changed.notify_all();
}

void ScannerStopReader(ScannerSourceState& source) {
  if (!source.reader.joinable()) return;
  // Set before the cancel, so a read that the cancel cuts short finds it set and no further frame
  // is started. SANE allows sane_cancel while another call is still running.
  source.stop = true;
  source.sane->cancel(source.handle);
  // Notifying under the mutex avoids a lost wake-up: the reader is either waiting already or will
  // test stop before it waits.
  std::unique_lock lock(source.mutex);
  source.changed.notify_all();
  const bool finished =
      source.changed.wait_for(lock, kScannerReaderJoinLimit, [&] { return source.readerFinished; });
  lock.unlock();
  // A device that never returns from a read keeps its thread (which holds
  // the source alive) instead of blocking the UI thread.
  if (finished) {
    source.reader.join();
  } else {
    source.reader.detach();
  }
}

void ScannerDisable(ScannerSourceState& source) {
  // The reader is stopped before the slots are cleared, as a running one could fill next again.
  // Pages read but not transferred are dropped.
  ScannerStopReader(source);
  source.sane->cancel(source.handle);
  source.enabled = false;
  source.current.reset();
  std::lock_guard lock(source.mutex);
  source.next.reset();
  source.readingEnded = false;
  source.announce = false;
}

void ScannerClose(const std::shared_ptr<ScannerSourceState>& source) {
  if (source->enabled) ScannerDisable(*source);
  // A reader left behind still uses the handle: it is not closed then.
  if (source->readerFinished) source->sane->close(source->handle);
}

// ---- triplets -------------------------------------------------------------------------------------

std::shared_ptr<ScannerSourceState> ScannerFindSource(TW_IDENTITY* dest) {
  if (!dest) return nullptr;
  auto& sources = ScannerDsm().sources;
  auto it = sources.find(dest->Id);
  return it == sources.end() ? nullptr : it->second;
}

TW_UINT16 ScannerParent(TW_UINT16 message, TW_MEMREF data) {
  ScannerDsmState& dsm = ScannerDsm();
  if (message == MSG_OPENDSM) {
    if (dsm.open) return ScannerFail(TWCC_SEQERROR);
    SANE_Int version = 0;
    if (dsm.sane->init(&version, nullptr) != SANE_STATUS_GOOD) return ScannerFail(TWCC_BUMMER);
    dsm.open = true;
    dsm.parent = data ? *static_cast<HWND*>(data) : nullptr;
    return TWRC_SUCCESS;
  }
  if (message == MSG_CLOSEDSM) {
    if (!dsm.open) return ScannerFail(TWCC_SEQERROR);
    // Sources are closed before sane_exit, since their handles belong to the SANE session that it
    // ends.
    for (auto& [id, source] : dsm.sources) ScannerClose(source);
    dsm.sources.clear();
    dsm.sane->exit();
    dsm.open = false;
    dsm.devices.clear();
    return TWRC_SUCCESS;
  }
  return ScannerFail(TWCC_BADPROTOCOL);
}

bool ScannerListDevices() {
  ScannerDsmState& dsm = ScannerDsm();
  dsm.devices.clear();
  dsm.nextDevice = 0;
  const SANE_Device** list = nullptr;
  // SANE_TRUE limits the list to devices attached directly to this machine. On failure the list
  // stays empty.
  if (dsm.sane->getDevices(&list, SANE_TRUE) != SANE_STATUS_GOOD) return false;
  for (; list && *list; ++list) {
    const SANE_Device& device = **list;
    dsm.devices.push_back({device.name ? device.name : "", device.vendor ? device.vendor : "",
                           device.model ? device.model : "", device.type ? device.type : ""});
  }
  return true;
}

// The device a source identity names: its Id numbers the devices in
// listing order; an identity without a valid Id is taken by its product
// name. 0 when none matches.
TW_UINT32 ScannerDeviceFor(const TW_IDENTITY& identity) {
  ScannerDsmState& dsm = ScannerDsm();
  if (dsm.devices.empty()) ScannerListDevices();
  if (identity.Id > 0 && identity.Id <= dsm.devices.size()) return identity.Id;
  for (std::size_t i = 0; i < dsm.devices.size(); ++i) {
    char name[34];
    // The model is cut the same way as the ProductName it is compared with; a 40-letter model
    // would otherwise not match its own first 33 letters. Of several devices with the same model
    // the first is taken.
    CopyTwainText(name, dsm.devices[i].model);
    if (identity.ProductName[0] && std::strcmp(name, identity.ProductName) == 0) {
      return static_cast<TW_UINT32>(i + 1);
    }
  }
  return 0;
}

TW_UINT16 ScannerIdentity(TW_UINT16 message, TW_MEMREF data) {
  ScannerDsmState& dsm = ScannerDsm();
  if (!dsm.open) return ScannerFail(TWCC_SEQERROR);
  auto* identity = static_cast<TW_IDENTITY*>(data);
  if (!identity) return ScannerFail(TWCC_BADVALUE);
  switch (message) {
    case MSG_GETFIRST:
      if (!ScannerListDevices()) return ScannerFail(TWCC_BUMMER);
      [[fallthrough]];
    case MSG_GETNEXT:
      if (dsm.nextDevice >= dsm.devices.size()) return TWRC_ENDOFLIST;
      ScannerFillIdentity(identity, dsm.devices[dsm.nextDevice], static_cast<TW_UINT32>(dsm.nextDevice + 1));
      ++dsm.nextDevice;
      return TWRC_SUCCESS;
    case MSG_OPENDS: {
      const TW_UINT32 id = ScannerDeviceFor(*identity);
      if (id == 0) return ScannerFail(TWCC_NODS);
      if (dsm.sources.count(id)) return ScannerFail(TWCC_SEQERROR);
      auto source = std::make_shared<ScannerSourceState>();
      source->id = id;
      source->deviceName = dsm.devices[id - 1].name;
      source->sane = dsm.sane;
      if (dsm.sane->open(source->deviceName.c_str(), &source->handle) != SANE_STATUS_GOOD) {
        return ScannerFail(TWCC_NODS);
      }
      // Filled again because the application may have named the device by product alone; later
      // calls find the source by the Id written here.
      ScannerFillIdentity(identity, dsm.devices[id - 1], id);
      // A fresh source scans colour at 8 bits a sample from the flatbed.
      ScannerApplyPixelType(*source, TWPT_RGB);
      // Neither setting is checked, so a device without a colour mode or a source option still
      // opens.
      ScannerSetStringOption(*source, "source", {"Flatbed"});
      dsm.sources[id] = source;
      return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS: {
      auto source = ScannerFindSource(identity);
      if (!source) return ScannerFail(TWCC_BADDEST);
      ScannerClose(source);
      dsm.sources.erase(identity->Id);
      return TWRC_SUCCESS;
    }
    default:
      return ScannerFail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 ScannerCapability(ScannerSourceState& source, TW_UINT16 message, TW_CAPABILITY* capability) {
  if (!capability) return ScannerFail(TWCC_BADVALUE);
  if (message == MSG_GET || message == MSG_GETCURRENT) {
    TW_UINT16 type = TWTY_UINT16;
    TW_UINT32 value = 0;
    switch (capability->Cap) {
      case ICAP_XFERMECH: value = TWSX_MEMORY; break;
      case ICAP_PIXELTYPE: value = source.pixelType; break;
      case ICAP_BITDEPTH: value = source.bitDepth; break;
      // SANE's 1 is black: zero pixels are the lightest.
      case ICAP_PIXELFLAVOR: value = TWPF_VANILLA; break;
      case CAP_FEEDERENABLED: type = TWTY_BOOL; value = source.feeder ? 1 : 0; break;
      default: return ScannerFail(TWCC_BADCAP);
    }
    // The container passes to the application, which frees it with TwainFreeContainer. Unknown
    // capabilities have returned above, so none is allocated for them.
    auto* container = static_cast<TW_ONEVALUE*>(TwainAllocContainer(sizeof(TW_ONEVALUE)));
    if (!container) return ScannerFail(TWCC_LOWMEMORY);
    container->ItemType = type;
    container->Item = value;
    capability->ConType = TWON_ONEVALUE;
    capability->hContainer = container;
    return TWRC_SUCCESS;
  }
  if (message != MSG_SET) return ScannerFail(TWCC_BADPROTOCOL);
  if (source.enabled) return ScannerFail(TWCC_SEQERROR);
  if (capability->ConType != TWON_ONEVALUE || !capability->hContainer) return ScannerFail(TWCC_BADVALUE);
  const auto* container = static_cast<const TW_ONEVALUE*>(capability->hContainer);
  // Types other than TWTY_UINT32 keep only the low 16 bits: an Item of 0x00010002 sent as
  // TWTY_UINT16 counts as 2.
  const TW_UINT32 value = container->ItemType == TWTY_UINT32 ? container->Item : (container->Item & 0xFFFF);
  switch (capability->Cap) {
    case ICAP_XFERMECH:
      return value == TWSX_MEMORY ? TWRC_SUCCESS : ScannerFail(TWCC_BADVALUE);
    case ICAP_PIXELTYPE:
      return ScannerApplyPixelType(source, static_cast<TW_UINT16>(value)) ? TWRC_SUCCESS : ScannerFail(TWCC_BADVALUE);
    case ICAP_BITDEPTH: {
      const bool fits = (source.pixelType == TWPT_RGB && (value == 24 || value == 48)) ||
                        (source.pixelType == TWPT_GRAY && (value == 8 || value == 16)) ||
                        (source.pixelType == TWPT_BW && value == 1);
      if (!fits) return ScannerFail(TWCC_BADVALUE);
      source.bitDepth = static_cast<TW_UINT16>(value);
      ScannerApplyDepth(source);
      return TWRC_SUCCESS;
    }
    case ICAP_PIXELFLAVOR:
      return value == TWPF_VANILLA ? TWRC_SUCCESS : ScannerFail(TWCC_BADVALUE);
    case CAP_FEEDERENABLED: {
      const bool on = value != 0;
      const bool set = on ? ScannerSetStringOption(source, "source", {"Feeder", "ADF"})
                          : ScannerSetStringOption(source, "source", {"Flatbed"});
      // Only turning the feeder on needs the device's consent. Turning it off is accepted even if
      // no Flatbed value could be set, as on a device without a source option.
      if (!set && on) return ScannerFail(TWCC_BADVALUE);
      source.feeder = on;
      return TWRC_SUCCESS;
    }
    default:
      return ScannerFail(TWCC_BADCAP);
  }
}

TW_UINT16 ScannerUserInterface(const std::shared_ptr<ScannerSourceState>& source, TW_UINT16 message,
                               TW_USERINTERFACE* ui) {
  if (message == MSG_ENABLEDS) {
    if (source->enabled) return ScannerFail(TWCC_SEQERROR);
    HWND parent = ui && ui->hParent ? static_cast<HWND>(ui->hParent) : ScannerDsm().parent;
    if (!parent) return ScannerFail(TWCC_BADVALUE);
    source->parent = parent;
    source->stop = false;
    {
      // The slots are reset before the thread exists: readerFinished is false so that a stop waits
      // for the reader, and announce is true so that the first page, or the end, posts an event.
      std::lock_guard lock(source->mutex);
      source->next.reset();
      source->readingEnded = false;
      source->readerFinished = false;
      source->announce = true;
    }
    source->current.reset();
    source->enabled = true;
    source->reader = std::thread(ScannerReaderLoop, source);
    return TWRC_SUCCESS;
  }
  if (message == MSG_DISABLEDS) {
    if (!source->enabled) return ScannerFail(TWCC_SEQERROR);
    ScannerDisable(*source);
    return TWRC_SUCCESS;
  }
  return ScannerFail(TWCC_BADPROTOCOL);
}

TW_UINT16 ScannerEvent(ScannerSourceState& source, TW_EVENT* event) {
  if (!event) return ScannerFail(TWCC_BADVALUE);
  event->TWMessage = MSG_NULL;
  const auto* message = static_cast<const MSG*>(event->pEvent);
  if (!message || message->message != kScannerSourceEventMessage || message->wParam != source.id) {
    return TWRC_NOTDSEVENT;
  }
  // The event is the source's own but no longer means anything, for instance when it was still
  // queued as the source was disabled; TWMessage stays MSG_NULL.
  if (!source.enabled || source.current) return TWRC_DSEVENT;
  std::lock_guard lock(source.mutex);
  // The page goes first: after a flatbed's one page both next and readingEnded are set, and the
  // close request has to wait until the page is transferred.
  if (source.next) {
    event->TWMessage = MSG_XFERREADY;
  } else if (source.readingEnded) {
    event->TWMessage = MSG_CLOSEDSREQ;
  }
  return TWRC_DSEVENT;
}

TW_UINT16 ScannerImageInfo(ScannerSourceState& source, TW_IMAGEINFO* info) {
  if (!info) return ScannerFail(TWCC_BADVALUE);
  if (!source.current) {
    std::lock_guard lock(source.mutex);
    if (!source.next) return ScannerFail(TWCC_SEQERROR);
    source.current = std::move(source.next);
    // Moving from an optional leaves it holding a value, so without the reset the reader would go
    // on waiting for an empty slot.
    source.next.reset();
    source.offset = 0;
    source.changed.notify_all();
  }
  const ScannerPage& page = *source.current;
  std::memset(info, 0, sizeof(*info));
  info->XResolution.Whole = 0;
  info->YResolution.Whole = 0;
  info->ImageWidth = page.width;
  info->ImageLength = page.reportedLength;
  info->SamplesPerPixel = page.pixelType == TWPT_RGB ? 3 : 1;
  const TW_INT16 sampleBits = page.pixelType == TWPT_BW ? 1 : 8;
  for (int i = 0; i < info->SamplesPerPixel; ++i) info->BitsPerSample[i] = sampleBits;
  info->BitsPerPixel = static_cast<TW_INT16>(page.bitsPerPixel);
  info->PixelType = static_cast<TW_INT16>(page.pixelType);
  info->Compression = TWCP_NONE;
  return TWRC_SUCCESS;
}

TW_UINT16 ScannerMemoryTransfer(ScannerSourceState& source, TW_IMAGEMEMXFER* transfer) {
  if (!transfer) return ScannerFail(TWCC_BADVALUE);
  if (!source.current) return ScannerFail(TWCC_SEQERROR);
  if (!transfer->Memory.TheMem || transfer->Memory.Length == 0) return ScannerFail(TWCC_BADVALUE);
  const ScannerPage& page = *source.current;
  // An RGB page of 157 by 196 pixels has rows of 472 bytes, 92,512 in all. A 65,536-byte buffer is
  // filled by the first call and gets the other 26,976 from the second, which returns
  // TWRC_XFERDONE.
  const std::size_t remaining = page.rows.size() - source.offset;
  const std::size_t count = std::min<std::size_t>(remaining, transfer->Memory.Length);
  std::memcpy(transfer->Memory.TheMem, page.rows.data() + source.offset, count);
  transfer->Compression = TWCP_NONE;
  transfer->BytesPerRow = static_cast<TW_UINT32>(page.rowBytes);
  transfer->Columns = static_cast<TW_UINT32>(page.width);
  // Counts whole rows only: 65,536 bytes of 472-byte rows give 138, and the next block starts
  // inside row 138, which YOffset then names.
  transfer->Rows = static_cast<TW_UINT32>(count / page.rowBytes);
  transfer->XOffset = 0;
  transfer->YOffset = static_cast<TW_UINT32>(source.offset / page.rowBytes);
  transfer->BytesWritten = static_cast<TW_UINT32>(count);
  source.offset += count;
  return source.offset == page.rows.size() ? TWRC_XFERDONE : TWRC_SUCCESS;
}

TW_UINT16 ScannerEndTransfer(ScannerSourceState& source, TW_PENDINGXFERS* pending) {
  if (!pending) return ScannerFail(TWCC_BADVALUE);
  if (!source.current) return ScannerFail(TWCC_SEQERROR);
  source.current.reset();
  std::lock_guard lock(source.mutex);
  pending->EOJ = 0;
  if (source.next) {
    pending->Count = 1;
    return TWRC_SUCCESS;
  }
  pending->Count = 0;
  // The next page is still being read (its event comes when it is there),
  // or reading has ended: then the close request comes now.
  if (source.readingEnded) {
    ScannerPostEvent(source);
  } else {
    // Set under the mutex that the reader holds when it stores a page: either the page was seen
    // above, or the reader finds announce set and posts the event itself.
    source.announce = true;
  }
  return TWRC_SUCCESS;
}

TW_UINT16 ScannerSourceCall(const std::shared_ptr<ScannerSourceState>& source, TW_UINT32 dataGroup,
                            TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data) {
  if (dataGroup == DG_CONTROL) {
    switch (dataType) {
      case DAT_CAPABILITY:
        return ScannerCapability(*source, message, static_cast<TW_CAPABILITY*>(data));
      case DAT_USERINTERFACE:
        return ScannerUserInterface(source, message, static_cast<TW_USERINTERFACE*>(data));
      case DAT_EVENT:
        if (message != MSG_PROCESSEVENT) return ScannerFail(TWCC_BADPROTOCOL);
        return ScannerEvent(*source, static_cast<TW_EVENT*>(data));
      case DAT_SETUPMEMXFER: {
        auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
        if (message != MSG_GET || !setup) return ScannerFail(TWCC_BADVALUE);
        setup->MinBufSize = 1;
        setup->MaxBufSize = kScannerBlockSize;
        setup->Preferred = kScannerBlockSize;
        return TWRC_SUCCESS;
      }
      case DAT_PENDINGXFERS:
        if (message != MSG_ENDXFER) return ScannerFail(TWCC_BADPROTOCOL);
        return ScannerEndTransfer(*source, static_cast<TW_PENDINGXFERS*>(data));
      default:
        return ScannerFail(TWCC_BADPROTOCOL);
    }
  }
  if (dataGroup == DG_IMAGE && message == MSG_GET) {
    if (dataType == DAT_IMAGEINFO) return ScannerImageInfo(*source, static_cast<TW_IMAGEINFO*>(data));
    if (dataType == DAT_IMAGEMEMXFER) return ScannerMemoryTransfer(*source, static_cast<TW_IMAGEMEMXFER*>(data));
  }
  return ScannerFail(TWCC_BADPROTOCOL);
}

}  // namespace

// Fills the 34-byte field with at most 33 bytes of text and zeros after it. If the first byte left
// out continues a UTF-8 character, the cut moves back to that character's start: 31 letters
// followed by a three-byte character keep 31 bytes.
void CopyTwainText(char (&target)[34], const std::string& text) {
  std::size_t length = std::min<std::size_t>(text.size(), sizeof(target) - 1);
  // Back off continuation bytes so that a character is never cut.
  if (length < text.size()) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memset(target, 0, sizeof(target));
  std::memcpy(target, text.data(), length);
}

// Clears the struct first, so that fields not set here are zero. The device name goes into
// Version.Info, and its prefix decides the family: cameras get kTwainSourceOnWiaFamily, other
// devices their SANE type.
void FillScannerSourceIdentity(TW_IDENTITY* identity, const std::string& deviceName, const std::string& vendor,
                               const std::string& model, const std::string& type, TW_UINT32 id) {
  std::memset(identity, 0, sizeof(*identity));
  identity->Id = id;
  identity->Version.MajorNum = 1;
  identity->Version.Language = TWLG_ENGLISH_USA;
  identity->Version.Country = TWCY_USA;
  CopyTwainText(identity->Version.Info, deviceName);
  identity->ProtocolMajor = 1;
  identity->ProtocolMinor = 7;
  identity->SupportedGroups = DG_CONTROL | DG_IMAGE;
  CopyTwainText(identity->Manufacturer, vendor);
  const bool camera = ScannerStartsWith(deviceName, "gphoto2:") || ScannerStartsWith(deviceName, "v4l:");
  CopyTwainText(identity->ProductFamily, camera ? std::string(kTwainSourceOnWiaFamily) : type);
  CopyTwainText(identity->ProductName, model);
}

// Gives zeroed memory, or null when there is none. It has to be released with TwainFreeContainer,
// which uses the matching free.
TW_HANDLE TwainAllocContainer(unsigned size) { return std::calloc(1, size); }

void TwainFreeContainer(TW_HANDLE container) { std::free(container); }

void SetScannerLibraryName(const std::string& name) { ScannerLibraryName() = name; }

DSMENTRYPROC LoadScannerSourceManager() {
  ScannerDsmState& dsm = ScannerDsm();
  // A manager in use keeps its library; otherwise the library named now.
  if (!dsm.open) dsm.sane = LoadSaneLibrary(ScannerLibraryName());
  return dsm.sane ? &DSM_Entry : nullptr;
}

// Each call of the application enters here. Without a dest it goes to the manager; otherwise it
// goes to the open source whose Id dest carries, except that DAT_IDENTITY is the manager's in both
// cases.
TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dataGroup, TW_UINT16 dataType,
                    TW_UINT16 message, TW_MEMREF data) {
  ScannerDsmState& dsm = ScannerDsm();
  if (!origin || !dsm.sane) return ScannerFail(TWCC_BUMMER);
  // Answered before the check for an open manager, so that an application can also learn why
  // opening failed.
  if (dataGroup == DG_CONTROL && dataType == DAT_STATUS) {
    auto* status = static_cast<TW_STATUS*>(data);
    if (message != MSG_GET || !status) return ScannerFail(TWCC_BADVALUE);
    status->ConditionCode = dsm.condition;
    status->Reserved = 0;
    dsm.condition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  if (!dest) {
    if (dataGroup == DG_CONTROL && dataType == DAT_PARENT) return ScannerParent(message, data);
    if (dataGroup == DG_CONTROL && dataType == DAT_IDENTITY) return ScannerIdentity(message, data);
    return ScannerFail(TWCC_BADPROTOCOL);
  }
  if (!dsm.open) return ScannerFail(TWCC_SEQERROR);
  if (dataGroup == DG_CONTROL && dataType == DAT_IDENTITY) return ScannerIdentity(message, data);
  auto source = ScannerFindSource(dest);
  if (!source) {
    // A message for a source that is not open is nobody's event.
    if (dataType == DAT_EVENT) return TWRC_NOTDSEVENT;
    return ScannerFail(TWCC_BADDEST);
  }
  return ScannerSourceCall(source, dataGroup, dataType, message, data);
}
