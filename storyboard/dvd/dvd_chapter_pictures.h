#pragma once
// CDvdChapterPictures: the pictures of the movie's chapters that the menu
// preview of the DVD output step shows in its scene slots, as the disc's
// menu will: the frame each chapter opens with. A chapter that opens with a
// picture clip shows the picture fitted into the frame (black bands); one
// that opens with a video clip its first frame (at its trim-in) through the
// frame decoder; a text card its background picture, its blue without one.
// Pictures show upright, by their Exif Orientation.
// Each picture is made when first asked for and kept while its chapter
// opens with the same source.
//
// UI thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/unknown.h"

class CImageBuffer;
class CStoryProject;
struct IFrameDecoder;

class CDvdChapterPictures {
 public:
    // Makes the frame decoder of video chapters; an empty one: the program's
    // (CLSID_LFrameDecoder through the activation entry).
    using DecoderMaker = std::function<HRESULT(IFrameDecoder** decoder)>;
    // As many chapters as a disc's menu takes.
    static constexpr int kMaxChapters = 99;

    explicit CDvdChapterPictures(DecoderMaker makeDecoder = {});
    ~CDvdChapterPictures();
    CDvdChapterPictures(const CDvdChapterPictures&) = delete;
    CDvdChapterPictures& operator=(const CDvdChapterPictures&) = delete;

    // Reads the project's chapters again; their number.
    int Update(CStoryProject& project);
    int GetCount() const { return static_cast<int>(m_chapters.size()); }
    // Fills `height` top-down rows of `width` 32-bit BGRA pixels (opaque)
    // with the picture of chapter `index` (from 0); false, the pixels left
    // alone, when the chapter has none (no such chapter, a file that cannot
    // be read).
    bool Draw(int index, int width, int height, unsigned char* pixels);

 private:
    // Where a chapter's picture comes from.
    struct Source {
        int kind = 0;
        std::string path;
        // A video's time in its file, in ms, and its frame rate.
        int atMs = 0;
        double frameRate = 0;
        // The source, and the source with the picture's size.
        std::string Key() const;
        std::string Key(int width, int height) const;
    };
    std::unique_ptr<CImageBuffer> Make(const Source& source, int width, int height);
    std::unique_ptr<CImageBuffer> MakeVideoFrame(const Source& source, int width, int height);
    IFrameDecoder* Decoder();

    DecoderMaker m_makeDecoder;
    IFrameDecoder* m_decoder = nullptr;
    bool m_decoderTried = false;
    std::vector<Source> m_chapters;
    // Pictures by source and size; null: the source gave none.
    std::map<std::string, std::unique_ptr<CImageBuffer>> m_pictures;
};
