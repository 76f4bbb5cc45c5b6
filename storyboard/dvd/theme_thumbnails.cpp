#include "storyboard/dvd/theme_thumbnails.h"

#include <cstring>
#include <system_error>

#include "components/menutemplate/template_thumbnail_server.h"
#include "imaging/pixels/blit.h"
#include "platform/com/activation.h"
#include "libs/menurender/quolder.h"
#include "storyboard/dvd/packed_dib_copy.h"

CThemeThumbnailRenderer::CThemeThumbnailRenderer() = default;

CThemeThumbnailRenderer::~CThemeThumbnailRenderer() {
    if (m_quolder) m_quolder->fnUninitialize();
}

const BITMAPINFOHEADER* CThemeThumbnailRenderer::GetThumbnail(const std::string& templatePath) {
    std::error_code error;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(templatePath, error);
    if (error) return nullptr;
    auto found = m_cache.find(templatePath);
    if (found != m_cache.end() && found->second.time == time) {
        return reinterpret_cast<const BITMAPINFOHEADER*>(found->second.dib.data());
    }
    if (found != m_cache.end()) m_cache.erase(found);

    if (!m_quolder) {
        m_quolder = std::make_unique<CQuolder>();
    } else {
        m_quolder->fnUninitialize();
    }
    if (!m_quolder->fnInitialize(templatePath.c_str(), 0)) return nullptr;
    m_quolder->fnSetSceneText(nullptr);
    BITMAPINFOHEADER* page = nullptr;
    ++m_renders;
    if (!m_quolder->fnRenderMenuPage(&page, 0)) return nullptr;
    std::unique_ptr<CImageBuffer> copy = CopyPackedDibTopDown(page);
    if (!copy) return nullptr;
    std::unique_ptr<CImageBuffer> small = ScaleImageToFill(*copy, kThumbnailWidth, kThumbnailHeight);
    if (!small || small->GetBits() == nullptr) return nullptr;
    LONG bits = 0;
    small->GetBitCount(&bits);
    if (bits != 24 && bits != 32) return nullptr;
    std::int64_t pitch = 0;
    small->GetPitch(&pitch);

    // A 32-bit bottom-up packed DIB.
    const std::size_t rowBytes = static_cast<std::size_t>(kThumbnailWidth) * 4;
    Entry entry;
    entry.time = time;
    entry.dib.assign(sizeof(BITMAPINFOHEADER) + rowBytes * kThumbnailHeight, 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = kThumbnailWidth;
    header.biHeight = kThumbnailHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = static_cast<DWORD>(rowBytes * kThumbnailHeight);
    std::memcpy(entry.dib.data(), &header, sizeof(header));
    const int step = static_cast<int>(bits / 8);
    for (int y = 0; y < kThumbnailHeight; ++y) {
        const BYTE* source = small->GetBits() + y * pitch;
        std::uint8_t* target = entry.dib.data() + sizeof(header) + (kThumbnailHeight - 1 - y) * rowBytes;
        for (int x = 0; x < kThumbnailWidth; ++x) {
            target[x * 4 + 0] = source[x * step + 0];
            target[x * 4 + 1] = source[x * step + 1];
            target[x * 4 + 2] = source[x * step + 2];
            target[x * 4 + 3] = 0xFF;
        }
    }
    auto placed = m_cache.emplace(templatePath, std::move(entry)).first;
    return reinterpret_cast<const BITMAPINFOHEADER*>(placed->second.dib.data());
}

CTemplateServerThumbnails::CTemplateServerThumbnails() {
    // Its result is not looked at: without the server no thumbnails are drawn.
    CobindCoCreateInstance(CLSID_DvdTemplateThumbnail, nullptr, CLSCTX_INPROC_SERVER, IID_OF<IDvdTemplateThumbnail>(),
                           reinterpret_cast<void**>(&m_server));
}

CTemplateServerThumbnails::~CTemplateServerThumbnails() {
    if (m_server != nullptr) m_server->Release();
}

const BITMAPINFOHEADER* CTemplateServerThumbnails::GetThumbnail(const std::string& templatePath) {
    if (m_server == nullptr) return nullptr;
    BITMAPINFOHEADER* dib = nullptr;
    if (FAILED(m_server->GetThumbnail(templatePath.c_str(), &dib))) return nullptr;
    return dib;
}
