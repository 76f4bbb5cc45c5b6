/*
 * Turns a .qmt template file into a bottom-up 32-bit DIB of kWidth x kHeight and offers this
 * through a COM class object. GetThumbnail compares the file's modification time with its cache
 * entry and, on a miss, has a helper load, scale, draw and crop the template. The returned DIB
 * points into the object's cache, so the caller borrows it and must not free it.
 */
#include "components/menutemplate/template_thumbnail_server.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>

#include "components/menutemplate/template_engine.h"
#include "platform/com/com_runtime.h"

namespace {

struct ThumbComponentDeleter {
    void operator()(WcComponent* component) const { wcDeleteComponent(component); }
};
struct ThumbBufferDeleter {
    void operator()(K32Buffer* buffer) const { buf32Free(buffer); }
};
using ThumbBuffer = std::unique_ptr<K32Buffer, ThumbBufferDeleter>;

// The template's frame at kWidth x kHeight; null when it cannot be drawn.
ThumbBuffer DrawTemplateThumbnail(const std::string& path) {
    std::unique_ptr<WcComponent, ThumbComponentDeleter> component(wcCreateComponent());
    if (!component || !wcReadQmtToComp(component.get(), path.c_str(), 0, 0, nullptr)) return nullptr;
    int width = 0;
    int height = 0;
    if (!wcGetOriginalSize(component.get(), &width, &height) || width <= 0 || height <= 0) return nullptr;
    // Each axis gets its own percentage, so a template of other proportions is stretched to fill
    // the frame; one twice kWidth wide gets 50 horizontally.
    if (!wcSetPercent2(component.get(), 100.0 * CDvdTemplateThumbnail::kWidth / width,
                       100.0 * CDvdTemplateThumbnail::kHeight / height)) {
        return nullptr;
    }
    wcRender(component.get(), 0);
    K32Buffer* raw = nullptr;
    int info = 0;
    if (!wcGetComponentImage(component.get(), &raw, &info) || raw == nullptr) return nullptr;
    ThumbBuffer picture(raw);
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    // Objects reaching past the frame enlarge the drawn image, so the background's rectangle is
    // cut out of it; without a usable rectangle the whole image is taken.
    if (!wcGetBackgroundPosition(component.get(), &x, &y, &w, &h) || w <= 0 || h <= 0) {
        x = y = 0;
        w = picture->width;
        h = picture->height;
    }
    K32Buffer* frame = nullptr;
    if (!buf32GetBuf(picture.get(), x, y, w, h, &frame) || frame == nullptr) return nullptr;
    ThumbBuffer cut(frame);
    // GetThumbnail copies kHeight rows of kWidth pixels without checking, so any other size must
    // be resampled first.
    if (w == CDvdTemplateThumbnail::kWidth && h == CDvdTemplateThumbnail::kHeight) return cut;
    K32Buffer* scaled = nullptr;
    if (!k32BufferResampleEx(CDvdTemplateThumbnail::kWidth, CDvdTemplateThumbnail::kHeight, cut.get(), &scaled, 0, 0,
                             2) ||
        scaled == nullptr) {
        return nullptr;
    }
    return ThumbBuffer(scaled);
}

}  // namespace

HRESULT CDvdTemplateThumbnail::GetThumbnail(const char* path, BITMAPINFOHEADER** dib) {
    if (dib == nullptr) return E_POINTER;
    *dib = nullptr;
    if (path == nullptr || *path == '\0') return E_INVALIDARG;
    std::error_code error;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, error);
    if (error) return E_FAIL;
    auto found = m_cache.find(path);
    if (found != m_cache.end() && found->second.time == time) {
        *dib = reinterpret_cast<BITMAPINFOHEADER*>(found->second.dib.data());
        return S_OK;
    }
    // emplace leaves an existing key untouched, so the stale entry has to go first. This also ends
    // the life of any DIB pointer returned earlier for this path.
    if (found != m_cache.end()) m_cache.erase(found);
    ++m_draws;
    ThumbBuffer picture = DrawTemplateThumbnail(path);
    // A failed draw is not cached, so the next call tries again; m_draws has counted it all the
    // same.
    if (!picture) return E_FAIL;

    const std::size_t rowBytes = static_cast<std::size_t>(kWidth) * 4;
    Entry entry;
    entry.time = time;
    entry.dib.assign(sizeof(BITMAPINFOHEADER) + rowBytes * kHeight, 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = kWidth;
    header.biHeight = kHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = static_cast<DWORD>(rowBytes * kHeight);
    std::memcpy(entry.dib.data(), &header, sizeof(header));
    for (int row = 0; row < kHeight; ++row) {
        // A positive biHeight means bottom-up rows, so picture row 0 lands in the last DIB row, at
        // (kHeight - 1) * rowBytes behind the header.
        std::uint8_t* target = entry.dib.data() + sizeof(header) + (kHeight - 1 - row) * rowBytes;
        std::memcpy(target, picture->Row(row), rowBytes);
        // Byte 3 of each pixel is the alpha, forced to opaque whatever the drawing left there.
        for (int column = 0; column < kWidth; ++column) target[column * 4 + 3] = 0xFF;
    }
    auto placed = m_cache.emplace(path, std::move(entry)).first;
    *dib = reinterpret_cast<BITMAPINFOHEADER*>(placed->second.dib.data());
    return S_OK;
}

void RegisterDvdTemplateThumbnailClass() {
    // The function-local static registers the class on the first call only and revokes it at
    // static destruction, provided a cookie was received.
    static const struct Registration {
        DWORD cookie = 0;
        Registration() {
            CComPtr<CComClassFactory<CDvdTemplateThumbnail>> factory = CComClassFactory<CDvdTemplateThumbnail>::Make();
            CoRegisterClassObject(CLSID_DvdTemplateThumbnail, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie);
        }
        ~Registration() {
            if (cookie != 0) CoRevokeClassObject(cookie);
        }
    } registration;
}
