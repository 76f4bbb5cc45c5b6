#pragma once
// The disc authoring filter and its frame decoder: class ids, the filter's
// interfaces (slot order kept: callers in other modules reach operations by
// position), the program's authoring interface `IDVDAuthor` in five levels,
// the mux preset interface, the status callback and the records the writes
// take.
//
// Every interface derives from IUnknown (slots 0-2), so the first operation
// declared is slot 3 and each one after it the next slot.

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

// ---------------------------------------------------------------------------
// Class ids.

// The authoring filter: two inputs (0 video, 1 audio), remultiplexes each
// part into the chosen disc structure and writes the disc image.
constexpr CLSID CLSID_DVDAuthorFilter = MakeGuid("{CF957F80-77FE-4192-A59F-95CA43BD04BA}");
// The frame decoder: pictures of single frames of an MPEG file.
constexpr CLSID CLSID_LFrameDecoder = MakeGuid("{A3D7FDAB-0017-4790-B6FF-195061DBEF59}");

// ---------------------------------------------------------------------------
// Codes.

// Disc kinds of the authoring filter.
constexpr LONG kDVDKindPlusVR = 1;
constexpr LONG kDVDKindMinusVR = 2;
constexpr LONG kDVDKindVideo = 3;
constexpr LONG kDVDKindSVCD = 4;
constexpr LONG kDVDKindVCD = 5;

// Mux preset numbers (the preset interface's records).
constexpr LONG kDVDMuxPresetVCD = 1;
constexpr LONG kDVDMuxPresetSVCD = 3;
constexpr LONG kDVDMuxPresetDVD = 4;
constexpr LONG kDVDMuxPresetDVDVR = 8;

// Status codes handed to IDVDAuthorCallback::OnStatus.
constexpr LONG kDVDStatusEncodingMenu = 5903;
constexpr LONG kDVDStatusUpdatingMenu = 5914;
constexpr LONG kDVDStatusWriting = 5915;
constexpr LONG kDVDStatusInitDisc = 5917;
constexpr LONG kDVDStatusInitDisc2 = 5936;
constexpr LONG kDVDStatusFormatting = 5937;
constexpr LONG kDVDStatusFinalizing = 5939;
constexpr LONG kDVDStatusClosing = 5940;

// Flags of the first write (ops 27 and 28) and of the final write (31, 32).
constexpr DWORD kDVDWriteFlagDVDVR = 0x40000000u;
constexpr DWORD kDVDWriteFlagRewritable = 0x2u;
constexpr DWORD kDVDWriteFlagMenu = 0x80u;
constexpr DWORD kDVDFinalFlagDVDVR = 0x0Du;
constexpr DWORD kDVDFinalFlagWriteOnce = 0x08100000u;
constexpr DWORD kDVDFinalFlagOther = 0x08240000u;

// Room the caller gives a recorder name (op 7), terminating zero included.
constexpr int kDVDRecorderNameChars = 260;
// Room of one chapter name in a title record's name table.
constexpr int kDVDChapterNameChars = 260;
// Size of a mux preset record.
constexpr int kDVDMuxPresetBytes = 108;

// Result of building a part graph for a VCD from an MPEG-2 source.
constexpr HRESULT kDVDErrMpeg2OnVcd = static_cast<HRESULT>(0x80040BC1u);

// ---------------------------------------------------------------------------
// Records.

// One chapter of a title: its name; the rest stays zero.
struct DVDChapterEntry {
  const char* name = nullptr;
  DWORD reserved[12] = {};
};

// The description of a title that ends (op 30) or of the whole disc (op 32):
// the title text and, when a menu was asked for, one entry per chapter.
struct DVDTitleRecord {
  const char* title = nullptr;
  DWORD reserved1[6] = {};
  const DVDChapterEntry* chapters = nullptr;
  LONG chapterCount = 0;
  DWORD reserved2[7] = {};
};

// A mux preset as the preset interface reads and takes it; its content is
// the filter's own.
struct DVDMuxPresetRecord {
  BYTE bytes[kDVDMuxPresetBytes] = {};
};
static_assert(sizeof(DVDMuxPresetRecord) == 108);

// ---------------------------------------------------------------------------
// The status callback: called on the filter's threads while a write runs.
struct IDVDAuthorCallback : IUnknown {
  virtual HRESULT OnStatus(LONG code) = 0;                 // 3
  virtual HRESULT OnProgress(LONG percent, LONG reserved) = 0;  // 4
};
constexpr IID IID_IDVDAuthorCallback = MakeGuid("{EC6F822C-52DC-4255-BBE5-CD97A2BF0791}");
CORVALA_DECLARE_IID(IDVDAuthorCallback, IID_IDVDAuthorCallback);

// ---------------------------------------------------------------------------
// The frame decoder: opens an MPEG file and hands out one frame as a
// top-down 32-bit BGRA picture scaled to the asked size.
struct IFrameDecoder : IUnknown {
  virtual HRESULT Open(const char* path) = 0;                          // 3
  virtual HRESULT GetFrameCount(LONG* count) = 0;                      // 4
  virtual HRESULT GetFrameSize(LONG* width, LONG* height) = 0;         // 5
  // `pixels` holds height rows of `stride` bytes (stride >= width * 4).
  virtual HRESULT GetFrame(LONG frame, LONG width, LONG height, BYTE* pixels, LONG stride) = 0;  // 6
  virtual HRESULT Close() = 0;                                         // 7
};
constexpr IID IID_IFrameDecoder = MakeGuid("{82A266F8-1AE4-4D5D-99E7-1A623C9F172D}");
CORVALA_DECLARE_IID(IFrameDecoder, IID_IFrameDecoder);

// ---------------------------------------------------------------------------
// The mux preset interface of the authoring filter.
struct IDVDMuxPreset : IUnknown {
  virtual HRESULT GetPresetCount(LONG* count) = 0;                        // 3
  virtual HRESULT GetCurrentPreset(LONG* number) = 0;                     // 4
  virtual HRESULT ResetPreset() = 0;                                      // 5
  // Takes a record read with GetPreset (E_INVALIDARG for one it did not give).
  virtual HRESULT SetPreset(const DVDMuxPresetRecord* record) = 0;        // 6
  // Fills the record of preset `number` (E_INVALIDARG for an unknown one).
  virtual HRESULT GetPreset(LONG number, DVDMuxPresetRecord* record) = 0;  // 7
};
constexpr IID IID_IDVDMuxPreset = MakeGuid("{CF957F53-77FE-4192-A59F-95CA43BD04BA}");
CORVALA_DECLARE_IID(IDVDMuxPreset, IID_IDVDMuxPreset);

// ---------------------------------------------------------------------------
// The authoring filter's main interface (slots 3-32) and the three that
// extend it (slot 33; slots 34-37; slots 38-42). Operations marked
// "reserved" have no use in this program: the filter answers E_NOTIMPL.
struct IDVDAuthorFilter : IUnknown {
  virtual HRESULT SetDiscKind(LONG kind) = 0;                              // 3
  virtual HRESULT GetDiscKind(LONG* kind) = 0;                             // 4
  virtual HRESULT GetRecorderCount(LONG* count) = 0;                       // 5
  // Writes at most kDVDRecorderNameChars characters with the zero.
  virtual HRESULT GetRecorderName(LONG index, char* name) = 0;             // 6
  virtual HRESULT Reserved7(LONG_PTR a, LONG_PTR b) = 0;                   // 7
  virtual HRESULT Reserved8(LONG_PTR a, LONG_PTR b) = 0;                   // 8
  virtual HRESULT SelectRecorder(LONG index) = 0;                          // 9
  // Ends a session: stops whatever runs and forgets the parts.
  virtual HRESULT EndSession() = 0;                                        // 10
  virtual HRESULT Reserved11(LONG_PTR a, LONG_PTR b) = 0;                  // 11
  virtual HRESULT Reserved12(LONG_PTR a, LONG_PTR b) = 0;                  // 12
  virtual HRESULT Reserved13(LONG_PTR a, LONG_PTR b) = 0;                  // 13
  virtual HRESULT Reserved14(LONG_PTR a, LONG_PTR b) = 0;                  // 14
  virtual HRESULT Reserved15(LONG_PTR a, LONG_PTR b) = 0;                  // 15
  // Begins a write without a menu.
  virtual HRESULT BeginWrite(DWORD flags, const char* workFolder, IDVDAuthorCallback* callback) = 0;  // 16
  // Before each part of a VCD or SVCD.
  virtual HRESULT BeginPart(LONG reserved, LONG* value) = 0;               // 17
  // After each part: the part's title.
  virtual HRESULT EndTitle(const DVDTitleRecord* record) = 0;              // 18
  // The final write (the disc image) without a disc title record.
  virtual HRESULT FinalWrite(DWORD flags, const char* volumeLabel, IDVDAuthorCallback* callback) = 0;  // 19
  virtual HRESULT Reserved20(LONG_PTR a, LONG_PTR b) = 0;                  // 20
  virtual HRESULT Reserved21(LONG_PTR a, LONG_PTR b) = 0;                  // 21
  virtual HRESULT Reserved22(LONG_PTR a, LONG_PTR b) = 0;                  // 22
  virtual HRESULT Reserved23(LONG_PTR a, LONG_PTR b) = 0;                  // 23
  virtual HRESULT Reserved24(LONG_PTR a, LONG_PTR b) = 0;                  // 24
  virtual HRESULT Reserved25(LONG_PTR a, LONG_PTR b) = 0;                  // 25
  virtual HRESULT Reserved26(LONG_PTR a, LONG_PTR b) = 0;                  // 26
  virtual HRESULT Reserved27(LONG_PTR a, LONG_PTR b) = 0;                  // 27
  virtual HRESULT Reserved28(LONG_PTR a, LONG_PTR b) = 0;                  // 28
  virtual HRESULT Reserved29(LONG_PTR a, LONG_PTR b) = 0;                  // 29
  virtual HRESULT Reserved30(LONG_PTR a, LONG_PTR b) = 0;                  // 30
  // Begins a write with a menu from the template file `menuTheme`, whose
  // scene pictures come from `decoder`.
  virtual HRESULT BeginMenuWrite(DWORD flags, LONG reserved1, LONG reserved2, const char* menuTheme,
                                 IFrameDecoder* decoder, const char* workFolder,
                                 IDVDAuthorCallback* callback) = 0;        // 31
  // The final write with the disc's title record (the menu title).
  virtual HRESULT FinalWriteWithTitle(DWORD flags, const DVDTitleRecord* record, const char* volumeLabel,
                                      IDVDAuthorCallback* callback) = 0;   // 32
};
constexpr IID IID_IDVDAuthorFilter = MakeGuid("{41199F5C-28F8-45AA-AB42-5C74178C9FFE}");
CORVALA_DECLARE_IID(IDVDAuthorFilter, IID_IDVDAuthorFilter);

struct IDVDAuthorFilter2 : IDVDAuthorFilter {
  // Before each part of a DVD kind: its chapter starts as frame numbers
  // (the first usually 0).
  virtual HRESULT SetChapterFrames(LONG count, const LONG* frames, LONG* value, LONG reserved) = 0;  // 33
};
constexpr IID IID_IDVDAuthorFilter2 = MakeGuid("{F889A79E-46F8-4232-ABF1-612282B1E623}");
CORVALA_DECLARE_IID(IDVDAuthorFilter2, IID_IDVDAuthorFilter2);

struct IDVDAuthorFilter3 : IDVDAuthorFilter2 {
  virtual HRESULT Reserved34(LONG_PTR a, LONG_PTR b) = 0;  // 34
  virtual HRESULT Reserved35(LONG_PTR a, LONG_PTR b) = 0;  // 35
  virtual HRESULT Reserved36(LONG_PTR a, LONG_PTR b) = 0;  // 36
  virtual HRESULT Reserved37(LONG_PTR a, LONG_PTR b) = 0;  // 37
};
constexpr IID IID_IDVDAuthorFilter3 = MakeGuid("{4983EBA5-BF01-4652-B2E1-C708A32E6E56}");
CORVALA_DECLARE_IID(IDVDAuthorFilter3, IID_IDVDAuthorFilter3);

struct IDVDAuthorFilter4 : IDVDAuthorFilter3 {
  virtual HRESULT SetValueA(LONG id, LONG value) = 0;        // 38
  virtual HRESULT SetValueB(LONG id, LONG value) = 0;        // 39
  virtual HRESULT Reserved40(LONG_PTR a, LONG_PTR b) = 0;    // 40
  virtual HRESULT Reserved41(LONG_PTR a, LONG_PTR b) = 0;    // 41
  virtual HRESULT Reserved42(LONG_PTR a, LONG_PTR b) = 0;    // 42
};
constexpr IID IID_IDVDAuthorFilter4 = MakeGuid("{90112DF8-272F-499C-B6B5-041204626EE5}");
CORVALA_DECLARE_IID(IDVDAuthorFilter4, IID_IDVDAuthorFilter4);

// ---------------------------------------------------------------------------
// The program's authoring interface (the wrapper over the filter and the
// frame decoder), five levels with one operation table.
struct IDVDAuthor : IUnknown {
  virtual HRESULT SetDiscKind(LONG kind) = 0;                              // 3
  virtual HRESULT GetDiscKind(LONG* kind) = 0;                             // 4
  virtual HRESULT Reserved5(LONG_PTR a, LONG_PTR b) = 0;                   // 5
  virtual HRESULT GetRecorderCount(LONG* count) = 0;                       // 6
  // `name` has room for kDVDRecorderNameChars characters.
  virtual HRESULT GetRecorderName(LONG index, char* name) = 0;             // 7
  virtual HRESULT Reserved8(LONG_PTR a, LONG_PTR b) = 0;                   // 8
  virtual HRESULT Reserved9(LONG_PTR a, LONG_PTR b) = 0;                   // 9
  virtual HRESULT Reserved10(LONG_PTR a, LONG_PTR b) = 0;                  // 10
  // Sets the kind and reads the recorder count; E_FAIL when it is below 1.
  virtual HRESULT SetDiscKindAndCount(LONG kind, LONG* count) = 0;         // 11
  virtual HRESULT SelectRecorder(LONG index) = 0;                          // 12
  virtual HRESULT EndSession() = 0;                                        // 13
  virtual HRESULT Reserved14(LONG_PTR a, LONG_PTR b) = 0;                  // 14
  virtual HRESULT Reserved15(LONG_PTR a, LONG_PTR b) = 0;                  // 15
  virtual HRESULT Reserved16(LONG_PTR a, LONG_PTR b) = 0;                  // 16
  virtual HRESULT Reserved17(LONG_PTR a, LONG_PTR b) = 0;                  // 17
  virtual HRESULT Reserved18(LONG_PTR a, LONG_PTR b) = 0;                  // 18
  virtual HRESULT Reserved19(LONG_PTR a, LONG_PTR b) = 0;                  // 19
  virtual HRESULT Reserved20(LONG_PTR a, LONG_PTR b) = 0;                  // 20
  virtual HRESULT Reserved21(LONG_PTR a, LONG_PTR b) = 0;                  // 21
  virtual HRESULT Reserved22(LONG_PTR a, LONG_PTR b) = 0;                  // 22
  virtual HRESULT Reserved23(LONG_PTR a, LONG_PTR b) = 0;                  // 23
  virtual HRESULT Reserved24(LONG_PTR a, LONG_PTR b) = 0;                  // 24
  virtual HRESULT Reserved25(LONG_PTR a, LONG_PTR b) = 0;                  // 25
  virtual HRESULT Reserved26(LONG_PTR a, LONG_PTR b) = 0;                  // 26
  // Begins a write without a menu.
  virtual HRESULT BeginWrite(DWORD flags, const char* workFolder, IDVDAuthorCallback* callback) = 0;  // 27
  // Begins a write with a menu (flags with kDVDWriteFlagMenu): an empty or
  // null `menuTheme` asks for none.
  virtual HRESULT BeginMenuWrite(DWORD flags, LONG reserved1, LONG reserved2, const char* menuTheme,
                                 const char* workFolder, IDVDAuthorCallback* callback) = 0;  // 28
  virtual HRESULT BeginPart(LONG reserved, LONG* value) = 0;               // 29
  virtual HRESULT EndTitle(const DVDTitleRecord* record) = 0;              // 30
  virtual HRESULT FinalWrite(DWORD flags, const char* volumeLabel, IDVDAuthorCallback* callback) = 0;  // 31
  virtual HRESULT FinalWriteWithTitle(DWORD flags, const DVDTitleRecord* record, const char* volumeLabel,
                                      IDVDAuthorCallback* callback) = 0;   // 32
  virtual HRESULT Reserved33(LONG_PTR a, LONG_PTR b) = 0;                  // 33
};
constexpr IID IID_IDVDAuthor = MakeGuid("{F5800D36-89AA-400B-8D39-9FAEDB3249E1}");
CORVALA_DECLARE_IID(IDVDAuthor, IID_IDVDAuthor);

struct IDVDAuthor2 : IDVDAuthor {
  virtual HRESULT SetChapterFrames(LONG count, const LONG* frames, LONG* value, LONG reserved) = 0;  // 34
};
constexpr IID IID_IDVDAuthor2 = MakeGuid("{AF0769F6-8663-451E-8883-6DD95044733B}");
CORVALA_DECLARE_IID(IDVDAuthor2, IID_IDVDAuthor2);

struct IDVDAuthor3 : IDVDAuthor2 {
  // S_OK when the write began with a menu, S_FALSE when not.
  virtual HRESULT IsMenuRequested() = 0;  // 35
};
constexpr IID IID_IDVDAuthor3 = MakeGuid("{AF0222F6-8123-454E-8383-6DD950447324}");
CORVALA_DECLARE_IID(IDVDAuthor3, IID_IDVDAuthor3);

struct IDVDAuthor4 : IDVDAuthor3 {
  virtual HRESULT Reserved36(LONG_PTR a, LONG_PTR b) = 0;  // 36
};
constexpr IID IID_IDVDAuthor4 = MakeGuid("{4C1EB3D4-90F3-4869-B3FE-0B1E6D6A76DF}");
CORVALA_DECLARE_IID(IDVDAuthor4, IID_IDVDAuthor4);

struct IDVDAuthor5 : IDVDAuthor4 {
  // Both remember `value` (op 42 reads it back) before they go on.
  virtual HRESULT SetValueA(LONG id, LONG value) = 0;      // 37
  virtual HRESULT SetValueB(LONG id, LONG value) = 0;      // 38
  virtual HRESULT Reserved39(LONG_PTR a, LONG_PTR b) = 0;  // 39
  virtual HRESULT Reserved40(LONG_PTR a, LONG_PTR b) = 0;  // 40
  virtual HRESULT Reserved41(LONG_PTR a, LONG_PTR b) = 0;  // 41
  virtual HRESULT GetRememberedValue(LONG* value) = 0;     // 42
};
constexpr IID IID_IDVDAuthor5 = MakeGuid("{AF0769F6-8CC3-451E-8A93-6DD95044733B}");
CORVALA_DECLARE_IID(IDVDAuthor5, IID_IDVDAuthor5);

// The authoring filter's disc image, for a caller that writes the image to
// a recorder itself: where the next final write puts it (an empty folder:
// the documents folder), and the path of the image the last final write
// made.
struct IDVDAuthorImage : IUnknown {
  virtual HRESULT SetImageFolder(const char* folder) = 0;
  // `path` has room for `chars` characters with the zero; E_FAIL when no
  // image was made, E_INVALIDARG when the path is longer.
  virtual HRESULT GetImagePath(char* path, LONG chars) = 0;
};
constexpr IID IID_IDVDAuthorImage = MakeGuid("{A12E9035-70F7-4DE6-A8A6-EBE0E34FADCF}");
CORVALA_DECLARE_IID(IDVDAuthorImage, IID_IDVDAuthorImage);
