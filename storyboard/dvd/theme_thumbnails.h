#pragma once
// The theme list's thumbnails from the template thumbnail server: each
// template's frame at 140 x 77 as a 32-bit bottom-up packed DIB, kept by
// the server by path and file time.
//
// UI thread only.

#include <string>

#include "storyboard/dvd/theme_list_view.h"

class IDvdTemplateThumbnail;

// Made through the activation entry (CLSID_DvdTemplateThumbnail); without
// the server every answer is none (frames only).
class CTemplateServerThumbnails : public IThemeThumbnailSource {
 public:
    CTemplateServerThumbnails();
    ~CTemplateServerThumbnails() override;
    const BITMAPINFOHEADER* GetThumbnail(const std::string& templatePath) override;
    bool HasServer() const { return m_server != nullptr; }

 private:
    IDvdTemplateThumbnail* m_server = nullptr;
};
