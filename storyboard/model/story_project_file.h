#pragma once
// The storyboard's project file (.mws): every track of a movie project with
// its elements, written and read as plain records.
//
// Layout, all numbers little-endian:
//   0    256-byte header: "KESP", a 0 byte, u16 version 1 at 5, u32 number
//        of track-table entries at 7, zero elsewhere.
//   256  track table: one 20-byte entry per track (i32 slot, i32 id, i32
//        record count, i64 offset of the track's first record), zero after.
//   512  the records of every track, track after track in table order.
// A record starts with a 24-byte head (kind, media id, start, duration,
// attribute word, volume); the rest depends on the kind (see the sizes
// below). Video, picture and card records carry an effect type and a title
// style (-1 none) and a 284-byte title block; the title's text lines follow
// the record as fixed NUL-padded buffers, their count and size set by the
// style's group (0: exactly 1 of 1024 bytes, 1: up to 2 of 1024, 2: up to
// 101 of 260).
//
// DecodeStoryFile checks the whole file before it hands anything out: a
// wrong magic, a non-zero byte after it, another version, more than six
// table entries, records or lines past the end, a line count above its
// group's maximum or a text field without its NUL refuse the file, so a
// caller can validate a file completely before it clears anything.
// EncodeStoryFile refuses a text that does not fit its field with its NUL
// (it is never cut); a title of group 1 or 2 keeps at most its group's
// lines, a group 0 title always one. SaveStoryFile writes through a temporary file
// beside the target that replaces it only when every byte was written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace storyfile {

inline constexpr int kHeaderBytes = 256;
inline constexpr int kTableBytes = 256;
inline constexpr int kRecordsOffset = kHeaderBytes + kTableBytes;
inline constexpr int kTableEntryBytes = 20;
inline constexpr int kTrackCount = 6;
inline constexpr int kHeadBytes = 24;
inline constexpr int kPathBytes = 260;
inline constexpr int kTitleBlockBytes = 284;
inline constexpr int kVideoRecordBytes = 584;
inline constexpr int kPictureRecordBytes = 580;
inline constexpr int kMusicRecordBytes = 284;
inline constexpr int kCardRecordBytes = 320;
inline constexpr int kTransitionRecordBytes = 36;
inline constexpr int kLongLineBytes = 1024;
inline constexpr int kShortLineBytes = 260;
inline constexpr std::uint16_t kVersion = 1;

enum StoryRecordKind : std::int32_t {
    kRecordVideo = 1,
    kRecordPicture = 2,
    kRecordMusic = 3,
    kRecordCard = 4,
    kRecordTransition = 5,
};

// The bytes of one line buffer and the most lines of a title style's group.
int TitleLineBytes(int style);
int TitleMaxLines(int style);

struct SStoryTitleBlock {
    std::int32_t fontSize = 0;
    std::int32_t alignment = 0;
    std::int32_t fontStyle = 0;
    std::uint32_t backColor = 0;
    std::uint32_t textColor = 0;
    std::string family;
    std::vector<std::string> lines;

    bool operator==(const SStoryTitleBlock&) const = default;
};

struct SStoryRecord {
    std::int32_t kind = 0;
    std::int32_t mediaId = 0;
    std::int32_t start = 0;
    std::int32_t duration = 0;
    std::int32_t attribute = 0;
    std::int32_t volume = 100;
    // Video, picture and music clips.
    std::string path;
    // Video clips.
    std::int32_t inPoint = 0;
    std::int32_t sourceLength = 0;
    // Pictures and cards.
    std::int32_t frameInterval = 40;
    // Video, picture and card: -1 none.
    std::int32_t effectType = -1;
    std::int32_t titleStyle = -1;
    SStoryTitleBlock title;
    // Transitions: the type and the main-track indexes of its clips (-1 none).
    std::int32_t transitionType = 0;
    std::int32_t before = -1;
    std::int32_t after = -1;

    bool operator==(const SStoryRecord&) const = default;
};

struct SStoryTableEntry {
    std::int32_t slot = 0;
    std::int32_t id = 0;
    std::int32_t count = 0;
    std::int64_t offset = 0;
};

struct SStoryFileData {
    // The records of each table entry, in table order (at most six).
    std::vector<std::vector<SStoryRecord>> tracks;
    // The entries as read (slot, id and offset are not used for reading).
    std::vector<SStoryTableEntry> entries;
};

// The file's bytes. Writes six entries, empty tracks included (tracks
// beyond `data.tracks` are empty). False with a reason in `error` when a
// path, family or line does not fit its field with its NUL, or a kind other
// than 0 has no record form (kind 0 records are passed over). Group 0 titles
// write exactly one line (empty when they have none), the other groups at
// most their maximum.
bool EncodeStoryFile(const SStoryFileData& data, std::vector<std::uint8_t>& bytes, std::string* error = nullptr);

// Parses and checks a whole file; `data` is replaced only on success.
bool DecodeStoryFile(const std::uint8_t* bytes, std::size_t size, SStoryFileData& data,
                     std::string* error = nullptr);

// Encodes and writes through a temporary file renamed over `path`; a failure
// leaves the old file as it was.
bool SaveStoryFile(const std::string& path, const SStoryFileData& data, std::string* error = nullptr);
// Reads and decodes `path`; `data` is replaced only on success.
bool LoadStoryFile(const std::string& path, SStoryFileData& data, std::string* error = nullptr);

}  // namespace storyfile
