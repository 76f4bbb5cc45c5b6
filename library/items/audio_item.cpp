/*
 * Reads a music file's length, sound format, tags and cover art into a media item. The constructor
 * picks the type by extension; MakeThumbnail then measures the file through the editor (.wma) or
 * the frame grabber (.mp3, .wav) and goes on to tags and picture only when the file is long
 * enough. The tag readers share one stream, m_file, which OpenTagFile opens on first use, so each
 * seeks before it reads. GetImage reads the cover art again on demand and falls back to the
 * process-wide music picture, whose path and text hook are guarded by g_musicMutex.
 */
#include "library/items/audio_item.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "components/media/attached_picture.h"
#include "imaging/codecs/image_files.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"
#include "library/items/frame_grabber.h"
#include "components/media/wm_header_editor.h"
#include "platform/win/module_path.h"
#include "platform/win/text.h"

namespace {

constexpr const char* kGenres[kGenreCount] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave",
    "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob",
    "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall",
    "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk",
    "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian",
    "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop", "Unknown"};

// Field lengths (characters, without the terminator).
constexpr std::size_t kTagField = 30;
constexpr std::size_t kYearField = 4;
constexpr std::size_t kLongText = 259;

// Guards both g_musicPath and g_musicTextHook; readers take a copy under the lock and work on
// that.
std::mutex g_musicMutex;
std::string g_musicPath;
MusicPictureTextHook g_musicTextHook;

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Latin-1 bytes (up to a NUL) as UTF-8, at most n source characters.
std::string Latin1(const std::uint8_t* p, std::size_t size, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < size && i < n && p[i] != 0; ++i) {
    if (p[i] < 0x80) {
      out.push_back(static_cast<char>(p[i]));
    } else {
      // Code points 0x80 to 0xFF take two bytes in UTF-8: 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (p[i] >> 6)));
      out.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
    }
  }
  return out;
}

// Joins four bytes of seven bits each, ignoring the top bit: 00 00 02 01 gives 2 * 128 + 1 = 257.
std::uint32_t Synchsafe(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0] & 0x7F) << 21) | (static_cast<std::uint32_t>(p[1] & 0x7F) << 14) |
         (static_cast<std::uint32_t>(p[2] & 0x7F) << 7) | (p[3] & 0x7F);
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// A genre text "(n)" with n from 0 to 148 becomes the name of n.
std::string ResolveGenre(const std::string& text) {
  const std::size_t open = text.find('(');
  const std::size_t close = text.find(')');
  // At least one character must stand between the brackets, so "()" and ")(" come back unchanged.
  if (open == std::string::npos || close == std::string::npos || close < open + 2) return text;
  int number = 0;
  for (std::size_t i = open + 1; i < close; ++i) {
    // The check on number keeps a long run of digits from overflowing: the value cannot grow
    // beyond 10009 before the text is returned as it is.
    if (text[i] < '0' || text[i] > '9' || number > 1000) return text;
    number = number * 10 + (text[i] - '0');
  }
  // Anything after the bracket is dropped, so "(17)" and "(17)Rock" both give "Rock".
  return number < kGenreCount ? kGenres[number] : text;
}

constexpr std::uint8_t kContentDescriptionGuid[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kExtendedDescriptionGuid[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                       0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
// The two limits below follow from this size: 8192 - 16 leaves room to compare a whole GUID, 8192
// - 6 for the six-byte "WM/" prefix.
constexpr std::size_t kAsfHead = 8192;
constexpr std::size_t kAsfSearchEnd = 8176;
constexpr std::size_t kAsfScanEnd = 8186;

// Needs a buffer of kAsfHead bytes, as the loop does not know the real size. A missing GUID gives
// kAsfHead, which lies above kAsfSearchEnd, so callers test the result against that limit.
std::size_t FindGuid(const std::uint8_t* data, const std::uint8_t guid[16]) {
  for (std::size_t at = 0; at < kAsfSearchEnd; ++at)
    if (std::memcmp(data + at, guid, 16) == 0) return at;
  return kAsfHead;
}

// A UTF-16 string from `at` to its zero character, as UTF-8; false when
// the terminator lies beyond `end`. `next` receives the offset after it.
bool ReadUtf16(const std::uint8_t* data, std::size_t at, std::size_t end, std::string& text, std::size_t& next) {
  std::u16string wide;
  // Both bytes of a unit must lie before end, so an odd last byte is not read. On failure text and
  // next keep their old values.
  for (std::size_t p = at; p + 1 < end; p += 2) {
    const char16_t c = static_cast<char16_t>(data[p] | (data[p + 1] << 8));
    if (c == 0) {
      text = Utf16ToUtf8(wide);
      next = p + 2;
      return true;
    }
    wide.push_back(c);
  }
  return false;
}

// The size of a w x h picture fitted inside the box, never enlarged; its
// own size for a box without size.
SIZE FitInside(int w, int h, int boxW, int boxH) {
  if (boxW <= 0 || boxH <= 0 || (w <= boxW && h <= boxH)) return SIZE{w, h};
  // The smaller ratio decides, so both sides fit: 600 x 400 in a 300 x 300 box has ratios 0.5 and
  // 0.75 and becomes 300 x 200.
  const double scale = std::min(static_cast<double>(boxW) / w, static_cast<double>(boxH) / h);
  // Rounds to the nearest pixel but keeps at least one: 1000 x 2 scaled by 0.1 would otherwise
  // have height 0.
  return SIZE{std::max(1, static_cast<int>(w * scale + 0.5)), std::max(1, static_cast<int>(h * scale + 0.5))};
}

}  // namespace

const char* GetGenreName(int index) { return index >= 0 && index < kGenreCount ? kGenres[index] : nullptr; }

void SetMusicThumbnailPath(const char* path) {
  if (path == nullptr) return;
  std::lock_guard<std::mutex> lock(g_musicMutex);
  g_musicPath = CutUtf8(path, 259);
}

std::string GetMusicThumbnailPath() {
  std::lock_guard<std::mutex> lock(g_musicMutex);
  return g_musicPath;
}

void SetMusicPictureTextHook(MusicPictureTextHook hook) {
  std::lock_guard<std::mutex> lock(g_musicMutex);
  g_musicTextHook = std::move(hook);
}

void WriteMusicPictureText(CBaseImage& picture, const std::string& filePath) {
  MusicPictureTextHook hook;
  {
    std::lock_guard<std::mutex> lock(g_musicMutex);
    // The hook is copied so that it runs without the lock; a hook that calls one of the music
    // picture functions would otherwise block on the mutex its own thread holds.
    hook = g_musicTextHook;
  }
  if (hook) hook(picture, std::string(PathFileName(filePath)));
}

// Only the extension decides the type, not the content. An unknown one leaves the audio format at
// 0, which makes MakeThumbnail reject the item.
CAudioItem::CAudioItem(const std::string& path) : CMediaItem(path) {
  m_kind = kMediaKindAudio;
  const std::string ext = LowerExtension(m_info.m_path);
  if (ext == ".wav") {
    m_typeCode = 512;
    m_info.m_audioFormat = 6;
  } else if (ext == ".mp3") {
    m_typeCode = 513;
    m_info.m_audioFormat = 4;
  } else if (ext == ".wma") {
    m_typeCode = 514;
    m_info.m_audioFormat = 5;
  } else {
    m_typeCode = 0xFFFF;
    m_info.m_audioFormat = 0;
  }
}

// Defined here because the header only forward-declares the three types, and unique_ptr needs them
// complete to delete them.
CAudioItem::~CAudioItem() {
  m_file.reset();
  m_reader.reset();
  m_editor.reset();
}

int CAudioItem::MakeThumbnail(int width, int height, int /*readExtra*/, int /*minWidth*/,
                              int /*minHeight*/, int minDurationSeconds) {
  if (m_info.m_audioFormat == 0) return 0;
  {
    CWin32FileStream stream(m_info.m_path, 0);
    if (stream.GetHandle() < 0) return 0;
    m_info.ReadFileTimes(stream);
  }
  // Widened before multiplying, so a large number of seconds does not overflow an int.
  const std::int64_t minimumMs = static_cast<std::int64_t>(minDurationSeconds) * 1000;
  if (m_typeCode == 514) {
    m_editor = std::make_unique<CWMHeaderEditor>();
    // Each later step runs only while ok holds, so a failed open or a short file skips the format
    // query, and the editor is released on every outcome.
    bool ok = m_editor->CreateEditor() >= 0 && SUCCEEDED(m_editor->Open(Utf8ToUtf16(m_info.m_path)));
    // The editor counts in units of 100 ns, and 10000 of them make a millisecond: 35000000 becomes
    // 3500.
    const std::int64_t ms = ok ? static_cast<std::int64_t>(m_editor->GetDuration() / 10000) : 0;
    ok = ok && ms >= minimumMs;
    WAVEFORMATEX format{};
    ok = ok && SUCCEEDED(m_editor->GetStreamInfo(&format));
    m_editor.reset();
    if (!ok) return 0;
    m_info.m_duration = m_info.m_length = static_cast<std::int32_t>(ms);
    // A format without a sample rate is stored as 44100; channels and bits are taken over
    // unchanged.
    m_info.m_sampleRate = format.nSamplesPerSec == 0 ? 44100 : static_cast<std::int32_t>(format.nSamplesPerSec);
    m_info.m_channels = format.nChannels;
    m_info.m_bitsPerSample = format.wBitsPerSample;
  } else {
    m_reader = std::make_unique<CFrameGrabber>(m_info.m_path);
    const bool ok = m_reader->GetState() == 1 && SUCCEEDED(m_reader->Prepare(2048)) &&
                    m_reader->GetDuration() >= minimumMs;
    if (!ok) {
      m_reader.reset();
      return 0;
    }
    m_info.m_duration = m_info.m_length = m_reader->GetDuration();
    WAVEFORMATEX format{};
    m_reader->GetInfo(&format);
    m_info.m_sampleRate = format.nSamplesPerSec == 0 ? 44100 : static_cast<std::int32_t>(format.nSamplesPerSec);
    m_info.m_channels = format.nChannels;
    m_info.m_bitsPerSample = format.wBitsPerSample;
    m_reader->Close();
    m_reader.reset();
  }
  // GetDuration of the media element interface returns this copy, which stays 0 until a file has
  // passed the checks above.
  m_elementDuration = m_info.m_duration;
  if (m_typeCode == 513) {
    // ID3v1 is tried only when ReadId3v2 returns false. That includes a tag that breaks off
    // midway: fields set by then stay unless an ID3v1 tag is found and replaces them.
    if (!ReadId3v2()) ReadId3v1();
  } else if (m_typeCode == 514) {
    ReadAsfTags();
  }
  // The cover art the file carries is its thumbnail; without one the views
  // show the music picture.
  SetThumbnail(ReadCoverArt(width, height, 24));
  return 1;
}

std::unique_ptr<CBaseImage> CAudioItem::ReadCoverArt(int width, int height, int bitsPerPixel) const {
  CAttachedPicture cover;
  if (!ReadAttachedPicture(m_info.m_path, &cover)) return nullptr;
  // The cover is first copied at full size into an image of its own, because BlitImage scales from
  // one image to another.
  CImageBuffer whole(cover.width, cover.height, 24);
  {
    CImageLock lock(whole);
    if (lock.Bits() == nullptr) return nullptr;
    const std::size_t row = static_cast<std::size_t>(cover.width) * 3;
    for (int y = 0; y < cover.height; ++y) {
      // Source rows are packed at width * 3 bytes while image rows lie GetPitch() bytes apart, so
      // one copy of the whole block would shear the picture when the two differ.
      std::memcpy(lock.Bits() + y * whole.GetPitch(), &cover.pixels[static_cast<std::size_t>(y) * row], row);
    }
  }
  const SIZE fitted = FitInside(cover.width, cover.height, width, height);
  // Depths other than 32 are turned into 24.
  auto picture = std::make_unique<CImageBuffer>(fitted.cx, fitted.cy, bitsPerPixel == 32 ? 32 : 24);
  // A width other than the requested one counts as a failed image.
  if (picture->GetWidth() != fitted.cx || BlitImage(*picture, nullptr, whole, nullptr) == 0) return nullptr;
  return picture;
}

// The stream stays open in m_file for the next reader, at whatever position the last one left it.
// A failed open stores nothing, so a later call tries again.
bool CAudioItem::OpenTagFile() {
  if (!m_file) {
    auto file = std::make_unique<CWin32FileStream>(m_info.m_path, 0);
    if (file->GetHandle() < 0) return false;
    m_file = std::move(file);
  }
  return true;
}

void CAudioItem::StoreTexts(const std::string& title, const std::string& description) {
  // An empty text leaves the field alone, so a tag without a title does not wipe the one already
  // there.
  if (!title.empty()) m_info.SetFieldText(268, title.c_str());
  if (!description.empty()) m_info.SetFieldText(266, description.c_str());
}

// Walks the frames of a version 3 or 4 tag and keeps the known text frames. False means no usable
// tag or a damaged one; true does not promise that a known frame was found.
bool CAudioItem::ReadId3v2() {
  if (!OpenTagFile()) return false;
  std::uint8_t header[10];
  m_file->Seek(0, 0);
  if (m_file->Read(header, 10) != 10 || std::memcmp(header, "ID3", 3) != 0) return false;
  const int version = header[3];
  if (version != 3 && version != 4) return false;
  std::int64_t remaining = Synchsafe(header + 6);
  // The stored size leaves out the ten header bytes, hence the + 10.
  if (m_file->GetSize() < remaining + 10) return false;
  if (header[5] & 0x40) {
    std::uint8_t size[4];
    if (m_file->Read(size, 4) != 4) return false;
    const std::int64_t extended = Synchsafe(size);
    if (extended < 4 || extended > remaining) return false;
    m_file->Seek(extended - 4, 1);
    remaining -= extended;
  }
  // A frame header takes ten bytes, so with ten or fewer left there is no room for a frame with
  // content.
  while (remaining > 10) {
    std::uint8_t frame[10];
    if (m_file->Read(frame, 10) != 10) return false;
    if (frame[0] == 0) break;  // padding
    // The versions store the frame size differently: bytes 00 00 02 01 mean 513 in version 3 and
    // 257 in version 4.
    const std::int64_t size = version == 3 ? BigEndian32(frame + 4) : Synchsafe(frame + 4);
    // Checked before the vector is made, so a damaged size cannot ask for more memory than the
    // tag, and with it the file, holds.
    if (size > remaining - 10) return false;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    if (size > 0 && m_file->Read(data.data(), size) != size) return false;
    std::string title, description;
    const std::string id(reinterpret_cast<const char*>(frame), 4);
    // The first data byte names the text encoding, and 0 is Latin-1; frames with another value are
    // passed over. The size test also keeps data.size() - 1 in the lambda from wrapping.
    const bool latin1 = size > 0 && data[0] == 0;
    auto text = [&](std::size_t n) { return Latin1(data.data() + 1, data.size() - 1, n); };
    if (latin1) {
      if (id == "TIT2") title = text(kTagField);
      else if (id == "TPE1") m_artist = text(kTagField);
      else if (id == "TALB") m_album = text(kTagField);
      else if (id == "TYER") m_year = text(kYearField);
      else if (id == "TENC") description = text(kTagField);
      else if (id == "TCON") m_genre = ResolveGenre(text(kTagField));
    }
    // Runs for each frame, mostly with two empty texts, which change nothing.
    StoreTexts(title, description);
    remaining -= size + 10;
  }
  return true;
}

// Reads the fixed 128-byte block at the end of the file. Fields are padded with spaces or zeros,
// which TrimRight and Latin1 remove. Once the block is found, artist, album and year are
// overwritten even when empty.
bool CAudioItem::ReadId3v1() {
  if (!OpenTagFile()) return false;
  if (m_file->GetSize() < 128) return false;
  std::uint8_t tag[128];
  m_file->Seek(-128, 2);
  if (m_file->Read(tag, 128) != 128 || std::memcmp(tag, "TAG", 3) != 0) return false;
  const std::string title = TrimRight(Latin1(tag + 3, 30, 30));
  m_artist = TrimRight(Latin1(tag + 33, 30, 30));
  m_album = TrimRight(Latin1(tag + 63, 30, 30));
  m_year = TrimRight(Latin1(tag + 93, 4, 4));
  // ID3v1.1 keeps the track number in byte 126 behind a zero in byte 125.
  const bool v10 = tag[125] != 0 && tag[126] >= 32 && tag[126] <= 127;
  // The short form ends at 97 + 28 = 125, just before the zero byte and the track number.
  const std::string comment = TrimRight(Latin1(tag + 97, v10 ? 30 : 28, v10 ? 30 : 28));
  StoreTexts(title, comment);
  // A number above 148 leaves the genre as it was.
  if (tag[127] < kGenreCount) m_genre = kGenres[tag[127]];
  return true;
}

bool CAudioItem::ReadAsfTags() {
  if (!OpenTagFile()) return false;
  std::vector<std::uint8_t> head(kAsfHead);
  m_file->Seek(0, 0);
  // A file shorter than kAsfHead yields no tags, because FindGuid compares over that fixed range.
  if (m_file->Read(head.data(), static_cast<std::int64_t>(kAsfHead)) != static_cast<std::int64_t>(kAsfHead))
    return false;
  return ParseAsf(head.data(), head.size());
}

// Takes title, artist and description from the first object, then genre, album and year from the
// second. True only when the last three were all found; on false, values already stored remain.
bool CAudioItem::ParseAsf(const std::uint8_t* data, std::size_t size) {
  const std::size_t description = FindGuid(data, kContentDescriptionGuid);
  if (description < kAsfSearchEnd) {
    // Skips the GUID and the 8-byte object size that follows it.
    std::size_t at = description + 16 + 8;
    if (at + 10 > size) return false;
    std::uint16_t lengths[5];
    // Five little-endian byte lengths; the texts follow in the same order. Index 0 is the title, 1
    // the artist and 3 the description, and the last length is not used.
    for (int i = 0; i < 5; ++i) lengths[i] = static_cast<std::uint16_t>(data[at + 2 * i] | (data[at + 2 * i + 1] << 8));
    at += 10;
    std::string texts[4];
    for (int i = 0; i < 4; ++i) {
      if (lengths[i] == 0) continue;
      // The declared length may point beyond the head, so the end is clamped; a text that starts
      // beyond it then fails in ReadUtf16.
      const std::size_t end = std::min(size, at + lengths[i]);
      std::size_t next = 0;
      if (!ReadUtf16(data, at, end, texts[i], next)) return false;
      // Moves on by the declared length, not by next, so that bytes after an early terminator do
      // not shift the following texts.
      at += lengths[i];
    }
    m_artist = CutUtf8(texts[1], kTagField);
    StoreTexts(CutUtf8(texts[0], kLongText), CutUtf8(texts[3], kLongText));
  }
  const std::size_t extended = FindGuid(data, kExtendedDescriptionGuid);
  if (extended >= kAsfSearchEnd) return false;
  const std::uint8_t wm[6] = {'W', 0, 'M', 0, '/', 0};
  bool genre = false, album = false, year = false;
  // Starts behind the GUID, the object size and the 2-byte count. Entries are not walked by their
  // lengths: the loop searches byte by byte for the UTF-16 prefix "WM/".
  for (std::size_t at = extended + 16 + 8 + 2; at < kAsfScanEnd && at + 6 <= size;) {
    if (std::memcmp(data + at, wm, 6) != 0) {
      ++at;
      continue;
    }
    std::string name;
    std::size_t next = 0;
    // The name is read from behind the prefix, so "WM/Genre" arrives as "Genre".
    if (!ReadUtf16(data, at + 6, size, name, next)) return false;
    // For an unknown name the search goes on right after its terminator, through its value.
    at = next;
    std::string* target = nullptr;
    std::size_t limit = kTagField;
    if (name == "Genre") {
      target = &m_genre;
      genre = true;
    } else if (name == "AlbumTitle") {
      target = &m_album;
      album = true;
    } else if (name == "Year") {
      target = &m_year;
      limit = kYearField;
      year = true;
    }
    if (target) {
      std::string value;
      // The four skipped bytes are the value's type and length, two bytes each; the text itself is
      // read up to its zero character.
      if (at + 4 > size || !ReadUtf16(data, at + 4, size, value, next)) return false;
      *target = CutUtf8(value, limit);
      at = next;
    }
    if (genre && album && year) return true;
  }
  return false;
}

std::unique_ptr<CBaseImage> CAudioItem::GetImage(int width, int height, int bitsPerPixel,
                                                 CDDrawDisplay* /*display*/) {
  if (std::unique_ptr<CBaseImage> cover = ReadCoverArt(width, height, bitsPerPixel)) return cover;
  const std::string path = GetMusicThumbnailPath();
  if (path.empty()) return nullptr;
  std::unique_ptr<CBaseImage> picture = LoadImageFile(path.c_str(), width, height, 0, bitsPerPixel, true);
  // The text goes only onto the fallback picture, which looks the same for each file; cover art is
  // returned without it.
  if (picture) WriteMusicPictureText(*picture, m_info.m_path);
  return picture;
}
