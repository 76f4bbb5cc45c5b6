#pragma once
// The template thumbnail server (CLSID_DvdTemplateThumbnail): an in-process
// object that draws a menu template's picture at 140 x 77 as a 32-bit
// bottom-up packed DIB. The template is drawn by the template engine at the
// scale that brings its frame to 140 x 77 and the frame (its background
// object's place) is cut out. Pictures are kept by path and the file's
// modification time, so a template is drawn again only when its file
// changes. The DIB stays the server's and is valid until its next call.
//
// One thread at a time per object.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/server.h"
#include "platform/com/unknown.h"
#include "platform/ui/gdi/dib_types.h"

inline constexpr CLSID CLSID_DvdTemplateThumbnail = MakeGuid("{C711F3FA-14A3-4D59-A5FB-0DEBEE51E381}");

class IDvdTemplateThumbnail : public IUnknown {
 public:
    // Slot 3: the thumbnail of the template at `path` (8-bit text); S_OK
    // with the DIB, E_FAIL and null when the template cannot be drawn.
    virtual HRESULT GetThumbnail(const char* path, BITMAPINFOHEADER** dib) = 0;
};
CORVALA_DECLARE_IID(IDvdTemplateThumbnail, MakeGuid("{356E53FC-8EFB-489C-B05A-A532A9698E79}"));

class CDvdTemplateThumbnail final : public CComObjectBase<CDvdTemplateThumbnail, IDvdTemplateThumbnail> {
 public:
    static constexpr int kWidth = 140;
    static constexpr int kHeight = 77;

    HRESULT GetThumbnail(const char* path, BITMAPINFOHEADER** dib) override;
    // How many templates were drawn (answers from the cache do not count).
    int GetDrawCount() const { return m_draws; }

 private:
    struct Entry {
        std::filesystem::file_time_type time;
        std::vector<std::uint8_t> dib;
    };
    std::map<std::string, Entry> m_cache;
    int m_draws = 0;
};

// Registers CLSID_DvdTemplateThumbnail in this process (once).
void RegisterDvdTemplateThumbnailClass();
