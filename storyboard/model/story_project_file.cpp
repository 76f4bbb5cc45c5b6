/*
 * Turns a project's tracks and records into one block of bytes and back, and moves that block to
 * and from disk. Saving encodes into memory first, with CStoryByteWriter appending fields in
 * order, and touches the disk only once the encoding succeeded. Loading runs the other way: the
 * bytes are read in, and CStoryByteReader hands out bounded pieces that the decode helpers pick
 * apart. Both directions rely on the same field order and block sizes, so a change to an encoder
 * needs the matching change in its decoder and in the size constants.
 */
#include "storyboard/model/story_project_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "library/storage/storage_io.h"
#include "playback/titles/title_renderer.h"

namespace storyfile {

namespace {

constexpr char kStoryMagic[4] = {'K', 'E', 'S', 'P'};

// The error string is optional for callers, so a null pointer just drops the text.
void SetStoryError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// Appends little-endian values to a byte vector.
class CStoryByteWriter {
 public:
    // Keeps a reference, not a copy: the vector has to outlive the writer, and it may be filled
    // directly by its owner in between.
    explicit CStoryByteWriter(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void U32(std::uint32_t value) {
        // The lowest byte goes out first whatever the machine's own byte order: 300 (0x12C)
        // becomes 2C 01 00 00.
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Zeros(std::size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    // A text in a NUL-padded field; false when it does not fit with its NUL.
    bool Text(const std::string& text, std::size_t fieldBytes) {
        // The + 1 is the NUL: a 260-byte field takes a text of 259 bytes and refuses one of 260.
        // The test comes before the first insert, so a refused text leaves the buffer as it was.
        if (text.size() + 1 > fieldBytes) return false;
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        Zeros(fieldBytes - text.size());
        return true;
    }
    std::size_t Size() const { return m_bytes.size(); }
    // Overwrites four bytes that must already exist, since nothing here grows the vector. An index
    // stays good when appends reallocate the buffer; a pointer would not.
    void PutU32At(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

 private:
    std::vector<std::uint8_t>& m_bytes;
};

// Reads little-endian values from a bounded block; every read checks the
// bytes left first.
class CStoryByteReader {
 public:
    CStoryByteReader(const std::uint8_t* bytes, std::size_t size) : m_bytes(bytes), m_size(size) {}
    std::size_t Remaining() const { return m_size - m_position; }
    std::size_t Position() const { return m_position; }
    // Returns a pointer into the caller's block and moves past it, so the result lives only as
    // long as that block. Comparing with the bytes left, instead of adding to the position, cannot
    // overflow for a huge count. On failure the position has not moved.
    const std::uint8_t* Take(std::size_t count) {
        if (count > Remaining()) return nullptr;
        const std::uint8_t* at = m_bytes + m_position;
        m_position += count;
        return at;
    }

 private:
    const std::uint8_t* m_bytes;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// Each byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up by 24
// bits would not fit a signed int. The caller must have checked that four bytes are there.
std::uint32_t StoryU32At(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}
std::int32_t StoryI32At(const std::uint8_t* at) { return static_cast<std::int32_t>(StoryU32At(at)); }
std::int64_t StoryI64At(const std::uint8_t* at) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(StoryU32At(at)) |
                                     (static_cast<std::uint64_t>(StoryU32At(at + 4)) << 32));
}

// The text of a NUL-terminated field; false when the field holds no NUL.
bool StoryTextField(const std::uint8_t* at, std::size_t fieldBytes, std::string& text) {
    // The search is limited to the field, so a missing NUL cannot lead it into the next field.
    // Whatever follows the first NUL is ignored.
    const void* nul = std::memchr(at, 0, fieldBytes);
    if (nul == nullptr) return false;
    text.assign(reinterpret_cast<const char*>(at), static_cast<const std::uint8_t*>(nul) - at);
    return true;
}

// The lines a title writes: one for group 0, at most the group's maximum
// for the others.
std::size_t StoryLinesWritten(const SStoryRecord& record) {
    // EncodeTitle stores this number and EncodeTitleLines writes that many buffers, so both have
    // to take it from here; if they differed, the reader would lose its place. A group 1 title
    // holding five lines yields 2.
    if (GetTitleStyleGroup(record.titleStyle) == 0) return 1;
    const std::size_t maximum = static_cast<std::size_t>(TitleMaxLines(record.titleStyle));
    return record.title.lines.size() < maximum ? record.title.lines.size() : maximum;
}

bool EncodeTitle(CStoryByteWriter& out, const SStoryRecord& record, std::string* error) {
    if (record.titleStyle < 0) {
        // Without a title the block is still written, because a record's fixed part has one size
        // per kind.
        out.Zeros(kTitleBlockBytes);
        return true;
    }
    const SStoryTitleBlock& title = record.title;
    out.I32(title.fontSize);
    out.I32(title.alignment);
    out.I32(title.fontStyle);
    out.U32(title.backColor);
    out.U32(title.textColor);
    if (!out.Text(title.family, kPathBytes)) {
        SetStoryError(error, "the font family \"" + title.family + "\" is longer than 259 bytes");
        return false;
    }
    // The count lands at offset 280 of the block, after five 4-byte numbers and the 260-byte
    // family, which is where DecodeTitle looks for it.
    out.I32(static_cast<std::int32_t>(StoryLinesWritten(record)));
    return true;
}

// Each line takes a full buffer however short it is: two lines of a group 1 title add 2048 bytes
// after the record.
bool EncodeTitleLines(CStoryByteWriter& out, const SStoryRecord& record, std::string* error) {
    if (record.titleStyle < 0) return true;
    const std::size_t count = StoryLinesWritten(record);
    const std::size_t lineBytes = static_cast<std::size_t>(TitleLineBytes(record.titleStyle));
    static const std::string kEmptyLine;
    for (std::size_t i = 0; i < count; ++i) {
        // Only a group 0 title without lines gets the empty string; it writes 1024 zero bytes to
        // match its count of 1.
        const std::string& line = i < record.title.lines.size() ? record.title.lines[i] : kEmptyLine;
        if (!out.Text(line, lineBytes)) {
            SetStoryError(error, "a title line is longer than " + std::to_string(lineBytes - 1) + " bytes");
            return false;
        }
    }
    return true;
}

bool EncodePath(CStoryByteWriter& out, const std::string& path, std::string* error) {
    if (out.Text(path, kPathBytes)) return true;
    SetStoryError(error, "the path \"" + path + "\" is longer than 259 bytes");
    return false;
}

// Writes the head, then the part that belongs to the kind. Video, picture and card leave the
// switch to share the effect, style and title ending, while music and transition return early
// because they have none. After a failure part of the record may already be in the buffer, so the
// caller has to discard the buffer.
bool EncodeRecord(CStoryByteWriter& out, const SStoryRecord& record, std::string* error) {
    out.I32(record.kind);
    // The field is written as 0 for kinds without a media id, so that the head keeps its 24 bytes.
    out.I32(record.kind == kRecordVideo || record.kind == kRecordPicture ? record.mediaId : 0);
    out.I32(record.start);
    out.I32(record.duration);
    out.I32(record.attribute);
    out.I32(record.volume);
    switch (record.kind) {
        case kRecordVideo:
            if (!EncodePath(out, record.path, error)) return false;
            out.I32(record.inPoint);
            out.I32(record.sourceLength);
            break;
        case kRecordPicture:
            if (!EncodePath(out, record.path, error)) return false;
            out.I32(record.frameInterval);
            break;
        case kRecordMusic:
            return EncodePath(out, record.path, error);
        case kRecordCard:
            out.I32(record.frameInterval);
            break;
        case kRecordTransition:
            out.I32(record.transitionType);
            out.I32(record.before);
            out.I32(record.after);
            return true;
        default:
            SetStoryError(error, "an element of kind " + std::to_string(record.kind) + " cannot be saved");
            return false;
    }
    out.I32(record.effectType);
    out.I32(record.titleStyle);
    return EncodeTitle(out, record, error) && EncodeTitleLines(out, record, error);
}

// The block was already taken with the record; only the lines are pulled from the reader here,
// since their number and size depend on the style and the count. With a negative style the block's
// contents are ignored and the title keeps its defaults.
bool DecodeTitle(CStoryByteReader& in, const std::uint8_t* block, SStoryRecord& record, std::string* error) {
    if (record.titleStyle < 0) return true;
    SStoryTitleBlock& title = record.title;
    title.fontSize = StoryI32At(block);
    title.alignment = StoryI32At(block + 4);
    title.fontStyle = StoryI32At(block + 8);
    title.backColor = StoryU32At(block + 12);
    title.textColor = StoryU32At(block + 16);
    if (!StoryTextField(block + 20, kPathBytes, title.family)) {
        SetStoryError(error, "a font family field has no end");
        return false;
    }
    const std::int32_t count = StoryI32At(block + 280);
    // The count comes from the file and sizes the vector below, so it is checked first. A group 1
    // title passes with 0, 1 or 2 lines and fails with 3.
    if (count < 0 || count > TitleMaxLines(record.titleStyle)) {
        SetStoryError(error, "a title has " + std::to_string(count) + " lines, more than its style keeps");
        return false;
    }
    const std::size_t lineBytes = static_cast<std::size_t>(TitleLineBytes(record.titleStyle));
    title.lines.resize(static_cast<std::size_t>(count));
    for (std::string& line : title.lines) {
        const std::uint8_t* at = in.Take(lineBytes);
        if (at == nullptr) {
            SetStoryError(error, "the file ends inside a title's lines");
            return false;
        }
        if (!StoryTextField(at, lineBytes, line)) {
            SetStoryError(error, "a title line has no end");
            return false;
        }
    }
    return true;
}

// The sizes include the head but not the title lines. A video record is 24 for the head, 260 for
// the path, 16 for four numbers and 284 for the title block, 584 in all.
int RecordBytes(std::int32_t kind) {
    switch (kind) {
        case kRecordVideo: return kVideoRecordBytes;
        case kRecordPicture: return kPictureRecordBytes;
        case kRecordMusic: return kMusicRecordBytes;
        case kRecordCard: return kCardRecordBytes;
        case kRecordTransition: return kTransitionRecordBytes;
        default: return kHeadBytes;
    }
}

// Consumes exactly one record with its title lines and leaves the reader at the head of the next.
// Records carry no length of their own, so a wrong size here would shift everything after it.
bool DecodeRecord(CStoryByteReader& in, SStoryRecord& record, std::string* error) {
    const std::uint8_t* head = in.Take(kHeadBytes);
    if (head == nullptr) {
        SetStoryError(error, "the file ends before the records its table announces");
        return false;
    }
    record.kind = StoryI32At(head);
    record.mediaId = StoryI32At(head + 4);
    record.start = StoryI32At(head + 8);
    record.duration = StoryI32At(head + 12);
    record.attribute = StoryI32At(head + 16);
    record.volume = StoryI32At(head + 20);
    // A clip, transition or music of negative length would make the
    // timeline run backwards: the clips after it would start past the end
    // of the one before them.
    const bool known = record.kind == kRecordVideo || record.kind == kRecordPicture || record.kind == kRecordMusic ||
                       record.kind == kRecordCard || record.kind == kRecordTransition;
    if (known && record.duration < 0) {
        SetStoryError(error, "a record of kind " + std::to_string(record.kind) + " has the negative duration " +
                                 std::to_string(record.duration));
        return false;
    }
    // An unknown kind takes 0 bytes here: it is accepted as a bare head, and reading goes on right
    // behind it.
    const std::uint8_t* body = in.Take(static_cast<std::size_t>(RecordBytes(record.kind) - kHeadBytes));
    if (body == nullptr) {
        SetStoryError(error, "the file ends inside a record");
        return false;
    }
    const std::uint8_t* tail = nullptr;
    switch (record.kind) {
        case kRecordVideo:
        case kRecordPicture:
        case kRecordMusic:
            if (!StoryTextField(body, kPathBytes, record.path)) {
                SetStoryError(error, "a path field has no end");
                return false;
            }
            if (record.kind == kRecordMusic) return true;
            if (record.kind == kRecordVideo) {
                record.inPoint = StoryI32At(body + 260);
                record.sourceLength = StoryI32At(body + 264);
                // Path (260) and two numbers (8) put the shared ending at 268; a picture has one
                // number, so its ending is at 264. These offsets count from the body, not from the
                // head.
                tail = body + 268;
            } else {
                record.frameInterval = StoryI32At(body + 260);
                tail = body + 264;
            }
            break;
        case kRecordCard:
            record.frameInterval = StoryI32At(body);
            tail = body + 4;
            break;
        case kRecordTransition:
            record.transitionType = StoryI32At(body);
            record.before = StoryI32At(body + 4);
            record.after = StoryI32At(body + 8);
            return true;
        default:
            return true;
    }
    record.effectType = StoryI32At(tail);
    record.titleStyle = StoryI32At(tail + 4);
    return DecodeTitle(in, tail + 8, record, error);
}

}  // namespace

// Changing a group's line size or maximum changes where the next record starts or which counts are
// accepted, so files already written may no longer read.
int TitleLineBytes(int style) { return GetTitleStyleGroup(style) == 2 ? kShortLineBytes : kLongLineBytes; }

int TitleMaxLines(int style) {
    switch (GetTitleStyleGroup(style)) {
        case 0: return 1;
        case 1: return 2;
        default: return kTitleMaxLines;
    }
}

// Builds the file in a local vector and moves it out at the end, so a failure leaves `bytes` as it
// was. The table in `data.entries` is not consulted; slots, ids, counts and offsets are worked out
// afresh.
bool EncodeStoryFile(const SStoryFileData& data, std::vector<std::uint8_t>& bytes, std::string* error) {
    if (data.tracks.size() > static_cast<std::size_t>(kTrackCount)) {
        SetStoryError(error, "a project has at most six tracks");
        return false;
    }
    // The header and the table are filled in place; the records follow.
    std::vector<std::uint8_t> file(kRecordsOffset, 0);
    CStoryByteWriter out(file);
    std::memcpy(file.data(), kStoryMagic, sizeof kStoryMagic);
    file[5] = static_cast<std::uint8_t>(kVersion & 0xFF);
    file[6] = static_cast<std::uint8_t>(kVersion >> 8);
    out.PutU32At(7, kTrackCount);
    std::array<SStoryTableEntry, kTrackCount> entries{};
    for (int slot = 0; slot < kTrackCount; ++slot) {
        SStoryTableEntry& entry = entries[static_cast<std::size_t>(slot)];
        entry.slot = slot;
        entry.id = slot;
        // This is the buffer's size before the track adds anything. If no track has records, each
        // entry gets 512.
        entry.offset = static_cast<std::int64_t>(file.size());
        if (static_cast<std::size_t>(slot) >= data.tracks.size()) continue;
        for (const SStoryRecord& record : data.tracks[static_cast<std::size_t>(slot)]) {
            if (record.kind == 0) continue;
            if (!EncodeRecord(out, record, error)) return false;
            ++entry.count;
        }
    }
    // The table is filled last because the counts and offsets are known only after the records are
    // written. Entry 2, for example, starts at 256 + 2 * 20 = 296.
    for (int slot = 0; slot < kTrackCount; ++slot) {
        const SStoryTableEntry& entry = entries[static_cast<std::size_t>(slot)];
        const std::size_t at = static_cast<std::size_t>(kHeaderBytes + slot * kTableEntryBytes);
        out.PutU32At(at, static_cast<std::uint32_t>(entry.slot));
        out.PutU32At(at + 4, static_cast<std::uint32_t>(entry.id));
        out.PutU32At(at + 8, static_cast<std::uint32_t>(entry.count));
        out.PutU32At(at + 12, static_cast<std::uint32_t>(static_cast<std::uint64_t>(entry.offset)));
        out.PutU32At(at + 16, static_cast<std::uint32_t>(static_cast<std::uint64_t>(entry.offset) >> 32));
    }
    bytes = std::move(file);
    return true;
}

bool DecodeStoryFile(const std::uint8_t* bytes, std::size_t size, SStoryFileData& data, std::string* error) {
    CStoryByteReader in(bytes, size);
    const std::uint8_t* header = in.Take(kHeaderBytes);
    if (header == nullptr) {
        SetStoryError(error, "the file is shorter than its header");
        return false;
    }
    if (std::memcmp(header, kStoryMagic, 4) != 0 || header[4] != 0) {
        SetStoryError(error, "the file is not a project file");
        return false;
    }
    const std::uint16_t version = static_cast<std::uint16_t>(header[5] | (header[6] << 8));
    if (version != kVersion) {
        SetStoryError(error, "the project file has version " + std::to_string(version));
        return false;
    }
    const std::uint32_t entryCount = StoryU32At(header + 7);
    if (entryCount > static_cast<std::uint32_t>(kTrackCount)) {
        SetStoryError(error, "the track table announces " + std::to_string(entryCount) + " entries");
        return false;
    }
    // The table area must be there in full even when fewer than six entries are announced, because
    // the records start behind it.
    const std::uint8_t* table = in.Take(kTableBytes);
    if (table == nullptr) {
        SetStoryError(error, "the file ends inside its track table");
        return false;
    }
    SStoryFileData read;
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        const std::uint8_t* at = table + i * kTableEntryBytes;
        SStoryTableEntry entry;
        entry.slot = StoryI32At(at);
        entry.id = StoryI32At(at + 4);
        entry.count = StoryI32At(at + 8);
        entry.offset = StoryI64At(at + 12);
        // Every record needs at least its head: a count the rest of the file
        // cannot hold is refused before anything is reserved for it.
        if (entry.count < 0 || static_cast<std::uint64_t>(entry.count) > (size - kRecordsOffset) / kHeadBytes) {
            // Header and table have been taken by now, so `size` is at least 512 and the
            // subtraction above cannot wrap. A file of 1000 bytes has 488 left, room for 20 heads,
            // so a count of 21 ends here.
            SetStoryError(error, "a track announces " + std::to_string(entry.count) + " records");
            return false;
        }
        read.entries.push_back(entry);
    }
    for (const SStoryTableEntry& entry : read.entries) {
        std::vector<SStoryRecord>& track = read.tracks.emplace_back();
        track.reserve(static_cast<std::size_t>(entry.count));
        // The timeline lays a track's records end to end in milliseconds of
        // an int: a track whose records together last longer than that
        // (about 24 days) would wrap its later clips' times around.
        std::int64_t length = 0;
        for (std::int32_t r = 0; r < entry.count; ++r) {
            SStoryRecord& record = track.emplace_back();
            if (!DecodeRecord(in, record, error)) return false;
            // DecodeRecord lets an unknown kind keep a negative duration; it counts as 0 here so
            // that it cannot shorten the sum.
            length += std::max<std::int64_t>(record.duration, 0);
            // The start is widened before the addition: 2147483000 plus 1000 gives 2147484000,
            // which is above the int limit and is refused instead of wrapping.
            const std::int64_t end = std::int64_t{record.start} + std::max<std::int64_t>(record.duration, 0);
            if (length > std::numeric_limits<std::int32_t>::max() || end > std::numeric_limits<std::int32_t>::max()) {
                SetStoryError(error, "a track lasts longer than the timeline can hold");
                return false;
            }
        }
    }
    data = std::move(read);
    return true;
}

bool SaveStoryFile(const std::string& path, const SStoryFileData& data, std::string* error) {
    if (path.empty()) {
        SetStoryError(error, "no path to save to");
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!EncodeStoryFile(data, bytes, error)) return false;
    CReplaceFile file(path);
    if (!file.Open()) {
        SetStoryError(error, "cannot create a file beside " + path);
        return false;
    }
    const std::int64_t written = file.Stream().Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Commit is reached only after a full write, so a short write can never replace the target.
    if (written != static_cast<std::int64_t>(bytes.size()) || !file.Commit()) {
        file.Abandon();
        SetStoryError(error, "cannot write " + path);
        return false;
    }
    return true;
}

bool LoadStoryFile(const std::string& path, SStoryFileData& data, std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (path.empty() || LoadFileBytes(path, bytes) != FileLoad::kRead) {
        SetStoryError(error, "cannot read " + path);
        return false;
    }
    return DecodeStoryFile(bytes.data(), bytes.size(), data, error);
}

}  // namespace storyfile
