#pragma once
// Small services of the teletext library: its data folder, the creation of
// folder paths, registry access under the library's own settings key, the
// trampolines that connect the decoder and the display to what registered
// with them, and the trace formatter.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/registry/registry.h"
#include "platform/win/types.h"

// ---- folders -------------------------------------------------------------------------------------

// The teletext data folder, $XDG_DATA_HOME (when absolute, else
// ~/.local/share) + "/Brannock/Teletext/", ending in '/'; the data home
// and each of the two levels are created when missing. 0 when the folder
// exists afterwards, else E_FAIL (`folder` is set in either case).
HRESULT GetTeletextFolder(std::string& folder);

// Creates the folders of a path from the left: every folder before a
// separator ('/' or '\'), the part after the last separator taken as a file
// name and not created; the root ("/", "\" or "X:\") never. A null path, one
// shorter than 4 or longer than 256 characters, or one that neither starts
// with a separator nor has a drive colon as its second character: E_FAIL.
// Otherwise 0 (a folder that cannot be made is traced; the caller finds out
// when it writes there).
HRESULT MakeDirectoryPath(const char* path);

// The folder of the module that holds the teletext code (the teletext
// library, the VBI filter plug-in or a program linking the code), ending in
// '/'; empty when unknown. Channels.dat and the fonts are read from there.
std::string TeletextModuleFolder();

// ---- registry ------------------------------------------------------------------------------------

// The library's settings key (HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER when
// asked), its area of the teletext decoder, and keys read outside the
// library's root.
constexpr const char kTtxRegistryRoot[] = "Software\\Drell1";
constexpr const char kTtxRegistryOutside[] = "Software";
constexpr const char kTtxRegistryTeletext[] = "Teletext";
constexpr const char kTtxVbiSimulation[] = "VBISimulation";

class CTtxRegistry {
 public:
  // The root flag: whether "Software\Drell1" opens in HKEY_LOCAL_MACHINE
  // for reading, creating sub-keys and setting values.
  CTtxRegistry();
  virtual ~CTtxRegistry() = default;

  // Reads a value of `expectedType` into the buffer from "Software\Drell1"
  // (`underRoot`) or "Software", + "\" + `subKey` (+ "\" + `subKey2`), in
  // HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE. False under the root while
  // the root flag is clear, for a missing key or value, another type or a
  // value larger than the buffer; a text (REG_SZ) larger than the buffer is
  // cut to `bufferSize` - 1 characters, terminated, and counts as read.
  virtual bool RegAccess(const char* subKey, const char* subKey2, const char* valueName, DWORD expectedType,
                         void* buffer, DWORD bufferSize, bool underRoot, bool currentUser);
  // A REG_DWORD under key\subKey: 0, E_FAIL.
  virtual HRESULT ReadDword(HKEY key, const char* subKey, const char* valueName, DWORD* value);
  // A key without sub-keys: 0, E_FAIL.
  virtual HRESULT DeleteKey(HKEY key, const char* subKey);
  virtual HRESULT DeleteValue(HKEY key, const char* valueName);
  // Creates the key path as RegAccess names it (whatever the root flag)
  // and sets the value: true when set.
  virtual bool WriteValue(const char* subKey, const char* subKey2, const char* valueName, DWORD type,
                          const void* data, DWORD size, bool underRoot, bool currentUser);
  // Under key\subKey, created when missing: 0, E_FAIL.
  virtual HRESULT WriteString(HKEY key, const char* subKey, const char* valueName, const char* text);
  virtual HRESULT WriteDword(HKEY key, const char* subKey, const char* valueName, DWORD value);
  virtual HRESULT CreateKey(HKEY key, const char* subKey);
  // Traces a registry error code; returns it.
  virtual HRESULT TraceError(HRESULT code);

  bool RootWritable() const { return m_rootWritable; }

 private:
  bool m_rootWritable = false;
};

// "VBISimulation" under the library's "Teletext" key (machine part): the
// value read, written back as it was, 0 (and written) when missing.
DWORD ReadBackVbiSimulation(CTtxRegistry& registry);

// ---- trampolines ---------------------------------------------------------------------------------

// What takes the decoder's events: the library's engine.
class ITtxEventTarget {
 public:
  virtual HRESULT OnDecoderEvent(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second,
                                 LONG third) = 0;

 protected:
  ~ITtxEventTarget() = default;
};

// Registers the engine (null: none). The engine unregisters only after its
// decoders are done, so that no event is on its way meanwhile.
void SetDecoderEventTarget(ITtxEventTarget* target);
// The decoder's event callback (VBIDATA_EVENT_CALLBACK): every event
// unchanged to the registered engine; E_FAIL without one.
HRESULT ForwardDecoderEvent(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second, LONG third);

// What the display offers the trampolines: its timer tick and its entry for
// the page store's callbacks.
class ITtxDisplayTarget {
 public:
  virtual void DSP_Timer() = 0;
  virtual HRESULT DSP_CallbackUI(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d,
                                 std::uintptr_t e) = 0;

 protected:
  ~ITtxDisplayTarget() = default;
};

// Registers the display whose timer DisplayTimerProc drives (null: none).
void SetTimerDisplay(ITtxDisplayTarget* display);
// A timer procedure: the registered display's DSP_Timer; nothing without.
void DisplayTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
// The display's callback for the page store, with the display (an
// ITtxDisplayTarget*) as context: its DSP_CallbackUI(event, a, b, c, d, e);
// E_FAIL for a null display.
HRESULT DisplayCallbackThunk(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, void* display,
                             std::uintptr_t d, std::uintptr_t e);

// ---- traces --------------------------------------------------------------------------------------

constexpr std::size_t kTraceChars = 511;

// Formats a trace text into at most 511 characters and a NUL; returns the
// characters written.
std::size_t FormatTrace(char (&out)[kTraceChars + 1], const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats a trace text and drops it: the library writes no trace output.
void TtxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
