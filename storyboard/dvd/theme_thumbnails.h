#pragma once
// CThemeThumbnailRenderer: the theme list's thumbnails drawn by the menu
// page renderer: each template's first menu page in preview form, scaled
// to cover 140 x 77 and kept as a 32-bit bottom-up packed DIB. Pictures
// are kept by path and the file's modification time, so a template is
// rendered again only when its file changes; a template that does not
// render answers none (and is tried again on the next call).
//
// UI thread only (the renderer is not shared between threads).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storyboard/dvd/theme_list_view.h"

class CQuolder;
class IDvdTemplateThumbnail;

class CThemeThumbnailRenderer : public IThemeThumbnailSource {
 public:
    static constexpr int kThumbnailWidth = 140;
    static constexpr int kThumbnailHeight = 77;

    CThemeThumbnailRenderer();
    ~CThemeThumbnailRenderer() override;

    const BITMAPINFOHEADER* GetThumbnail(const std::string& templatePath) override;
    // How many pages were rendered (cached answers do not count).
    int GetRenderCount() const { return m_renders; }

 private:
    struct Entry {
        std::filesystem::file_time_type time;
        std::vector<std::uint8_t> dib;
    };
    std::unique_ptr<CQuolder> m_quolder;
    std::map<std::string, Entry> m_cache;
    int m_renders = 0;
};

// The theme list's thumbnails from the template thumbnail server, made
// through the activation entry (CLSID_DvdTemplateThumbnail). Without the
// server every answer is none (frames only).
class CTemplateServerThumbnails : public IThemeThumbnailSource {
 public:
    CTemplateServerThumbnails();
    ~CTemplateServerThumbnails() override;
    const BITMAPINFOHEADER* GetThumbnail(const std::string& templatePath) override;
    bool HasServer() const { return m_server != nullptr; }

 private:
    IDvdTemplateThumbnail* m_server = nullptr;
};
