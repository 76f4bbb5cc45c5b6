/*
 * Turns a project's chapters into pictures and keeps them between draws. Update rebuilds the list
 * of sources by matching each chapter's start with a clip's, then drops cached pictures whose
 * source is gone. Draw works on the list the last Update left: it looks a picture up by source and
 * size, makes it on a miss and copies it out row by row. Making branches on the clip kind, and the
 * video branch goes through one frame decoder, created late and shared by the whole object.
 */
#include "storyboard/dvd/dvd_chapter_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "idl/dvd_author.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"
#include "platform/com/activation.h"
#include "playback/engine/still_element.h"
#include "playback/engine/video_clip.h"
#include "storyboard/model/story_project.h"

namespace {

// A text card without a picture of its own is this blue.
constexpr BYTE kCardBlue[3] = {200, 0, 0};  // blue, green, red

// Null when the picture has no pixel memory, so callers need to test the pointer alone.
std::unique_ptr<CImageBuffer> NewPicture(int width, int height) {
    auto picture = std::make_unique<CImageBuffer>(width, height, 32);
    if (picture->GetBits() == nullptr) return nullptr;
    return picture;
}

}  // namespace

std::string CDvdChapterPictures::Source::Key() const {
    return std::to_string(kind) + "|" + path + "|" + std::to_string(atMs);
}

// The size must stay last: Update cuts the key at its last bar to get the plain source key back,
// so "...|2000|160x120" becomes "...|2000".
std::string CDvdChapterPictures::Source::Key(int width, int height) const {
    return Key() + "|" + std::to_string(width) + "x" + std::to_string(height);
}

CDvdChapterPictures::CDvdChapterPictures(DecoderMaker makeDecoder) : m_makeDecoder(std::move(makeDecoder)) {}

CDvdChapterPictures::~CDvdChapterPictures() {
    if (m_decoder != nullptr) {
        m_decoder->Close();
        m_decoder->Release();
    }
}

int CDvdChapterPictures::Update(CStoryProject& project) {
    SStoryChapter chapters[kMaxChapters] = {};
    int count = 0;
    // A failed read counts as no chapters, which also empties the picture cache below.
    if (project.GetChapterTimes(chapters, &count, kMaxChapters) != 1) count = 0;
    count = std::clamp(count, 0, kMaxChapters);
    m_chapters.clear();
    for (int i = 0; i < count; ++i) {
        // A chapter starts where the clip that opens it starts.
        const std::uint64_t startMs = chapters[i].start / 10000u;
        // Pushed even when no clip matches, so index i here stays chapter i of the project.
        // Chapter starts come in 100 ns units: 25,000,000 gives 2500 ms, and the first clip that
        // starts at exactly 2500 is taken.
        Source source;
        for (int c = 0; c < project.GetClipCount(); ++c) {
            CTimelineElement* clip = project.GetClip(c);
            if (clip == nullptr || static_cast<std::uint64_t>(static_cast<std::uint32_t>(clip->start)) != startMs) {
                continue;
            }
            source.kind = clip->kind;
            if (auto* video = dynamic_cast<CVideoClip*>(clip)) {
                video->GetInfo(&source.path, &source.atMs, nullptr, nullptr, nullptr, nullptr, &source.frameRate,
                               nullptr, nullptr, nullptr, nullptr);
            } else if (auto* card = dynamic_cast<CTextClip*>(clip)) {
                source.path = card->GetBackgroundPath();
            } else if (const char* path = clip->GetFilePath()) {
                source.path = path;
            }
            break;
        }
        m_chapters.push_back(std::move(source));
    }
    // Pictures of sources no chapter opens with any more go.
    std::set<std::string> kept;
    for (const Source& source : m_chapters) kept.insert(source.Key());
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        it = kept.count(it->first.substr(0, it->first.rfind('|'))) != 0 ? std::next(it) : m_pictures.erase(it);
    }
    return count;
}

bool CDvdChapterPictures::Draw(int index, int width, int height, unsigned char* pixels) {
    if (index < 0 || index >= GetCount() || width <= 0 || height <= 0 || pixels == nullptr) return false;
    const Source& source = m_chapters[static_cast<std::size_t>(index)];
    const std::string key = source.Key(width, height);
    auto found = m_pictures.find(key);
    // A null result is stored as well, so a source that gave no picture is not tried again on each
    // draw, only after Update has dropped its key.
    if (found == m_pictures.end()) found = m_pictures.emplace(key, Make(source, width, height)).first;
    const CImageBuffer* picture = found->second.get();
    if (picture == nullptr) return false;
    for (int y = 0; y < height; ++y) {
        // Rows are read by the picture's own pitch but written tightly packed, width * 4 bytes
        // each, so the two offsets must not be shared.
        const BYTE* from = picture->GetBits() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->GetPitch());
        unsigned char* to = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        std::memcpy(to, from, static_cast<std::size_t>(width) * 4);
        for (int x = 0; x < width; ++x) to[x * 4 + 3] = 255;
    }
    return true;
}

std::unique_ptr<CImageBuffer> CDvdChapterPictures::Make(const Source& source, int width, int height) {
    switch (source.kind) {
        case kKindVideoClip: return MakeVideoFrame(source, width, height);
        case kKindMediaClip: {
            // As the movie shows a picture: upright, fitted into the 4:3
            // frame, black around.
            auto picture = NewPicture(width, height);
            if (!picture || source.path.empty() ||
                !LoadUprightImageFileScaled(source.path.c_str(), *picture, 4, 3, 0, true)) {
                return nullptr;
            }
            return picture;
        }
        case kKindStill: {
            auto picture = NewPicture(width, height);
            if (!picture) return nullptr;
            std::unique_ptr<CImageBuffer> background =
                source.path.empty() ? nullptr : LoadBmpFile(source.path.c_str(), -1, nullptr);
            // A card without a path, with a file that does not load or with a failed copy
            // (BlitImage gives 0) falls through to the blue fill.
            if (background && BlitImage(*picture, nullptr, *background, nullptr) != 0) return picture;
            for (int y = 0; y < height; ++y) {
                BYTE* row = picture->GetBits() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->GetPitch());
                // Sets three of the four bytes; Draw makes the alpha opaque when it copies.
                for (int x = 0; x < width; ++x) std::memcpy(row + x * 4, kCardBlue, 3);
            }
            return picture;
        }
        default: return nullptr;
    }
}

// The shared decoder is opened and closed again for each picture, so it keeps no file open between
// calls. Once Open has succeeded, the way out must pass Close, also when the picture could not be
// made.
std::unique_ptr<CImageBuffer> CDvdChapterPictures::MakeVideoFrame(const Source& source, int width, int height) {
    IFrameDecoder* decoder = Decoder();
    if (decoder == nullptr || source.path.empty() || decoder->Open(source.path.c_str()) != S_OK) return nullptr;
    auto picture = NewPicture(width, height);
    const double rate = source.frameRate > 0 ? source.frameRate : 25.0;
    // Time to the nearest frame: 2000 ms at 25 frames a second is frame 50. A source without a
    // rate is taken as 25.
    const LONG frame = static_cast<LONG>(std::lround(source.atMs * rate / 1000.0));
    const bool decoded = picture && decoder->GetFrame(frame, width, height, picture->GetBits(),
                                                      static_cast<LONG>(picture->GetPitch())) == S_OK;
    decoder->Close();
    return decoded ? std::move(picture) : nullptr;
}

IFrameDecoder* CDvdChapterPictures::Decoder() {
    // One attempt for the object's lifetime: after a failure each later call answers null at once
    // instead of creating again.
    if (m_decoderTried) return m_decoder;
    m_decoderTried = true;
    IFrameDecoder* decoder = nullptr;
    const HRESULT made = m_makeDecoder ? m_makeDecoder(&decoder)
                                       : CobindCoCreateInstance(CLSID_LFrameDecoder, nullptr, CLSCTX_INPROC_SERVER,
                                                                IID_IFrameDecoder, reinterpret_cast<void**>(&decoder));
    if (FAILED(made) && decoder != nullptr) {
        decoder->Release();
        decoder = nullptr;
    }
    m_decoder = decoder;
    return m_decoder;
}
