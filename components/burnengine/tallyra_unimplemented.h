/*
 * Lets a test hand calling code an ITallyra that drives no hardware. The first class fills in the
 * engine's operations with a fixed failure and leaves QueryInterface, AddRef and Release to a
 * subclass; the second supplies those three and turns two operations into successes. A test
 * derives again to script further calls, and whatever it leaves out falls back to the failure. The
 * only state is the second class's reference count, and no call has to come before another.
 */
#pragma once
// CTallyraUnimplemented: an ITallyra whose every operation answers
// E_NOTIMPL, the base of scripted engines in tests, which override what
// they script.

#include "components/burnengine/tallyra.h"

class CTallyraUnimplemented : public ITallyra {
 public:
    HRESULT Init() override { return E_NOTIMPL; }
    HRESULT Abort() override { return E_NOTIMPL; }
    // The stubs leave their out parameters unwritten, so a caller finds there what it put in.
    // WaitDone, for one, ignores the result and reads its own zeroed status: the running bit is
    // clear, so it returns on the first poll.
    HRESULT GetStatus(TallyraStatus*) override { return E_NOTIMPL; }
    HRESULT EnumRecorders(int*, TallyraRecorderRecord*) override { return E_NOTIMPL; }
    HRESULT GetSpeeds(std::uint32_t, int, int, int*, int*, int*) override { return E_NOTIMPL; }
    HRESULT Open(std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Close(std::uint32_t) override { return E_NOTIMPL; }
    HRESULT DiscInfo(std::uint32_t, std::int32_t*) override { return E_NOTIMPL; }
    // The number is the method's place counted from zero with QueryInterface, AddRef and Release
    // first: Init is 3, DiscInfo 10, this one 11. ITallyra's own declaration order sets the
    // places, not the order of the overrides here.
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT GetTracks(std::uint32_t, int*, TallyraTrackRecord*) override { return E_NOTIMPL; }
    HRESULT Tray(std::uint32_t, int) override { return E_NOTIMPL; }
    HRESULT Erase(std::uint32_t, int) override { return E_NOTIMPL; }
    HRESULT Reserved15() override { return E_NOTIMPL; }
    HRESULT Notify(std::uint32_t, int) override { return E_NOTIMPL; }
    HRESULT SetImageProjectType(int) override { return E_NOTIMPL; }
    HRESULT ShowImageWriter(int) override { return E_NOTIMPL; }
    // The string is neither kept nor freed, here and in the other stubs that take a BSTR, so it
    // stays the caller's to free.
    HRESULT BurnImage(std::uint32_t, BSTR, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Reserved20() override { return E_NOTIMPL; }
    HRESULT Reserved21() override { return E_NOTIMPL; }
    HRESULT Reserved22() override { return E_NOTIMPL; }
    HRESULT Reserved23() override { return E_NOTIMPL; }
    HRESULT Reserved24() override { return E_NOTIMPL; }
    HRESULT Reserved25() override { return E_NOTIMPL; }
    HRESULT Reserved26() override { return E_NOTIMPL; }
    HRESULT SetFileDate(int, int, int, int, int, int) override { return E_NOTIMPL; }
    HRESULT ImportOpen(std::uint32_t, int, int*) override { return E_NOTIMPL; }
    HRESULT ImportFirst(const TallyraDiscEntry*, TallyraDiscEntry*) override { return E_NOTIMPL; }
    HRESULT ImportNext(TallyraDiscEntry*) override { return E_NOTIMPL; }
    HRESULT ImportEnd(int) override { return E_NOTIMPL; }
    HRESULT BeginData(std::uint32_t, BSTR, std::uint32_t, int, BSTR) override { return E_NOTIMPL; }
    HRESULT BurnData(std::uint32_t, int, int*) override { return E_NOTIMPL; }
    HRESULT WriteDataCdi(BSTR, int*) override { return E_NOTIMPL; }
    HRESULT WriteDataIso(BSTR, int*) override { return E_NOTIMPL; }
    HRESULT EndData() override { return E_NOTIMPL; }
    HRESULT AddDataFolder(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT AddDataFile(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT SetBootImage(BSTR, BSTR, int, int, int) override { return E_NOTIMPL; }
    HRESULT BeginAudio(std::uint32_t) override { return E_NOTIMPL; }
    HRESULT BurnAudio(std::uint32_t, int) override { return E_NOTIMPL; }
    HRESULT WriteAudioImage(BSTR, int*) override { return E_NOTIMPL; }
    HRESULT EndAudio() override { return E_NOTIMPL; }
    HRESULT AddAudioTrack(BSTR, int, int*) override { return E_NOTIMPL; }
    HRESULT SetDiscCdText(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT SetTrackCdText(int, BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT Reserved47() override { return E_NOTIMPL; }
    HRESULT Reserved48() override { return E_NOTIMPL; }
    HRESULT Reserved49() override { return E_NOTIMPL; }
    HRESULT Reserved50() override { return E_NOTIMPL; }
    HRESULT Reserved51() override { return E_NOTIMPL; }
    HRESULT Reserved52() override { return E_NOTIMPL; }
    HRESULT Reserved53() override { return E_NOTIMPL; }
    HRESULT Reserved54() override { return E_NOTIMPL; }
    HRESULT Reserved55() override { return E_NOTIMPL; }
    HRESULT Reserved56() override { return E_NOTIMPL; }
    HRESULT BeginMixed(std::uint32_t, BSTR, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT BurnMixed(std::uint32_t, int, int, int*) override { return E_NOTIMPL; }
    HRESULT WriteMixedImage(BSTR, int, int*) override { return E_NOTIMPL; }
    HRESULT EndMixed() override { return E_NOTIMPL; }
    HRESULT AddMixedFolder(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT AddMixedFile(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT SetMixedDiscCdText(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT SetMixedTrackCdText(int, BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT AddMixedTrack(BSTR, int, int*) override { return E_NOTIMPL; }
};

// A scripted engine a test owns (usually on its stack): no other
// interface, a plain reference count the test can read, and an engine that
// starts and shows its image writer without complaint.
class CTallyraTestEngine : public CTallyraUnimplemented {
 public:
  // The requested id is ignored, so even a query for ITallyra fails; code under test has to use
  // the pointer it was given. `out` must not be null, since it is written unconditionally.
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, because the test owns the object and may have it on its stack.
  // The object must therefore outlive every pointer handed out. The count is not atomic, so it
  // holds only while one thread at a time changes it.
  ULONG Release() override { return --refs; }
  HRESULT Init() override { return S_OK; }
  HRESULT ShowImageWriter(int) override { return S_OK; }

  // Starts with the test's own reference: after code under test has balanced its AddRef and
  // Release calls, this reads 1 again.
  ULONG refs = 1;
};
