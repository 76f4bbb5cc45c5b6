// The two print jobs of the page builder. Both send every page of the page
// list once (the printer makes the copies), show the "Printing" progress
// window with its cancel, and answer 1 only when every page went out: a
// failed StartDoc, StartPage or EndPage, a page that could not be drawn (it
// is left out, the others still go out) and the user's cancel answer 0.
//
// PrintAlbumPages draws each page into an image whose longer side is at
// most 3072 pixels and stretches it onto the printable area (COLORONCOLOR);
// PrintAlbumPagesDirect draws the page's pictures straight into the
// printer context at its resolution, without the background.

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/display/ddraw_display.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/base_image.h"
#include "imaging/pixels/blit.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/print/print_system.h"
#include "print/album/album_page.h"
#include "print/album/frame_edge_renderer.h"
#include "print/printing/print_preview.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"

namespace {

const DOCINFOA& PrintJobDocInfo() {
  static const DOCINFOA info = [] {
    DOCINFOA doc;
    doc.lpszDocName = LoadResString(IDS_PRINT_DOCUMENT);
    return doc;
  }();
  return info;
}

// The image's rows as a DIB wants them (rows padded to 4 bytes).
const void* PrintJobDibBits(CBaseImage& image, BYTE* bits, std::vector<BYTE>& packed) {
  const std::int64_t rowBytes = (static_cast<std::int64_t>(image.GetWidth()) * image.GetBitsPerPixel() + 31) / 32 * 4;
  if (image.GetPitch() == rowBytes) return bits;
  packed.resize(static_cast<std::size_t>(rowBytes * image.GetHeight()));
  const std::int64_t copy = std::min<std::int64_t>(rowBytes, image.GetPitch() < 0 ? -image.GetPitch() : image.GetPitch());
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::memcpy(packed.data() + rowBytes * y, bits + image.GetPitch() * y, static_cast<std::size_t>(copy));
  }
  return packed.data();
}

}  // namespace

SIZE PrintImageSize(int width, int height) {
  if (width > kPrintImageMaxSide || height > kPrintImageMaxSide) {
    if (width < height) {
      width = static_cast<int>(static_cast<double>(width) * kPrintImageMaxSide / height);
      height = kPrintImageMaxSide;
    } else {
      height = static_cast<int>(static_cast<double>(height) * kPrintImageMaxSide / width);
      width = kPrintImageMaxSide;
    }
  }
  return SIZE{width, height};
}

std::unique_ptr<CProgressWindow> CPrintPreview::MakeProgress() {
  CWindow* parent = m_owner != nullptr ? m_owner->GetPreviewParent() : nullptr;
  HWND owner = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
  if (m_progressFactory) return m_progressFactory(owner);
  return std::make_unique<CPrintingProgressWindow>(owner);
}

// The printer and the settings every page of a job is drawn with.
struct CPrintPreview::PrintJob {
  int deviceWidth = 0;
  int deviceHeight = 0;
  CAlbumThumbnailView* view = nullptr;
  CDDrawDisplay* display = nullptr;
  AlbumDrawOptions options;
};

int CPrintPreview::RunPrintJob(CDC* dc, int copies,
                               const std::function<PrintPageDrawer(CAlbumPage& page, const PrintJob& job)>& drawer) {
  m_cancelled = false;
  if (dc == nullptr || copies < 1) return 0;
  const DOCINFOA& info = PrintJobDocInfo();
  const int count = m_pages ? m_pages->GetPageCount() : 0;
  if (count == 0) return 0;
  std::unique_ptr<CProgressWindow> progress = MakeProgress();
  progress->SetPos(0, 100);
  CAlbumThumbnailView* view = m_view.get();
  if (view) view->ReleasePage();
  int result = 1;
  bool skipped = false;
  if (StartDoc(*dc, info) < 1) {
    result = 0;
  } else {
    PrintJob job;
    job.deviceWidth = dc->GetDeviceCaps(HORZRES);
    job.deviceHeight = dc->GetDeviceCaps(VERTRES);
    job.view = view;
    job.display = view != nullptr ? view->GetDisplay() : nullptr;
    job.options.crop = view != nullptr && view->GetCropToFit() != 0;
    job.options.fullImage = true;
    job.options.rotate = view != nullptr && view->GetRotateToFit() != 0;
    int printed = 0;
    for (int i = 0; i < count && result != 0; ++i) {
      CAlbumPageLayout* layout = m_pages->GetPage(i);
      if (layout == nullptr) continue;
      CAlbumPage page(*layout, view != nullptr ? view->GetBackColor() : kPrintViewColor, m_host);
      const PrintPageDrawer draw = drawer(page, job);
      if (!draw) {
        // Left out; the job still answers that not every page went out.
        skipped = true;
        continue;
      }
      ++printed;
      if (StartPage(*dc) < 1) {
        result = 0;
      } else {
        draw();
        if (EndPage(*dc) < 1) result = 0;
      }
      if (result != 0 && !progress->SetPos(static_cast<DWORD>(printed), static_cast<DWORD>(count))) {
        progress.reset();
        m_cancelled = true;
        result = 0;
      }
    }
    EndDoc(*dc);
  }
  progress.reset();
  if (view) {
    view->ReleasePage();
    if (view->GetSafeHwnd() != nullptr) view->ScrollToCurrent(1);
  }
  return skipped ? 0 : result;
}

int CPrintPreview::PrintAlbumPages(CDC* dc, int width, int height, int copies) {
  const SIZE image = PrintImageSize(width, height);
  const bool outlineOff = m_viewType == 0;
  return RunPrintJob(dc, copies, [&](CAlbumPage& page, const PrintJob& job) -> PrintPageDrawer {
    CFrameEdgeRenderer* renderer = job.view != nullptr ? job.view->GetEdgeRenderer() : nullptr;
    std::shared_ptr<CBaseImage> surface;
    if (job.display != nullptr && renderer != nullptr) {
      surface = job.display->CreateSurfaceImage(image.cx, image.cy, 0, true, 0);
    }
    if (!surface) return {};
    const RECT whole{0, 0, image.cx, image.cy};
    AlbumDrawOptions options = job.options;
    options.outlineOff = outlineOff;
    if (CBaseImage* background = page.LoadBackground(job.display)) BlitImage(*surface, &whole, *background, nullptr);
    page.DrawFrames(renderer, job.display, *surface, &whole, options);
    return [dc, surface, image, &job] {
      BITMAPINFOHEADER header{};
      FillBitmapInfoHeader(*surface, &header);
      CImageLock lock(*surface);
      std::vector<BYTE> packed;
      if (!lock) return;
      dc->SetStretchBltMode(COLORONCOLOR);
      dc->StretchDIBits(0, 0, job.deviceWidth, job.deviceHeight, 0, 0, image.cx, image.cy,
                        PrintJobDibBits(*surface, lock.Bits(), packed), header, {}, DIB_RGB_COLORS, SRCCOPY);
    };
  });
}

int CPrintPreview::PrintAlbumPagesDirect(CDC* dc, int width, int height, int copies) {
  return RunPrintJob(dc, copies, [&](CAlbumPage& page, const PrintJob& job) -> PrintPageDrawer {
    if (job.display == nullptr) return {};
    return [dc, &page, &job, width, height] {
      page.DrawForPrintDirect(*dc, job.deviceWidth, job.deviceHeight, job.display, RECT{0, 0, width, height},
                              job.options);
    };
  });
}
