/*
 * Turns a packed bitmap into a newly owned top-down image by checking the header, allocating the
 * image and copying row by row.
 */
#include "storyboard/dvd/packed_dib_copy.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

std::unique_ptr<CImageBuffer> CopyPackedDibTopDown(const BITMAPINFOHEADER* dib) {
    if (dib == nullptr) return nullptr;
    const int bits = dib->biBitCount;
    if (bits != 24 && bits != 32) return nullptr;
    const int width = dib->biWidth;
    const int height = std::abs(dib->biHeight);
    if (width <= 0 || height <= 0) return nullptr;
    auto image = std::make_unique<CImageBuffer>(width, height, bits);
    if (image->GetBits() == nullptr) return nullptr;
    const std::int64_t rowBytes = CImageBuffer::RowBytesFor(width, bits);
    std::int64_t pitch = rowBytes;
    image->GetPitch(&pitch);
    // A longer header is skipped whole; a size below the plain structure counts as that structure.
    const std::size_t headerBytes = dib->biSize >= sizeof(BITMAPINFOHEADER) ? dib->biSize : sizeof(BITMAPINFOHEADER);
    const auto* rows = reinterpret_cast<const BYTE*>(dib) + headerBytes;
    const bool bottomUp = dib->biHeight > 0;
    for (int y = 0; y < height; ++y) {
        // With three bottom-up rows, output row 0 reads source row 2. Source rows advance by
        // rowBytes, output rows by the image's own pitch.
        const int sourceRow = bottomUp ? height - 1 - y : y;
        std::memcpy(image->GetBits() + y * pitch, rows + sourceRow * rowBytes, static_cast<std::size_t>(rowBytes));
    }
    return image;
}
