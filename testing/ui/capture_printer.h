#pragma once
// A printer that records what a print job does, for tests: it is listed by
// the print system (platform/ui/print) while the object exists, with the
// measures the test chose (portrait; landscape exchanges them), and
// records StartDoc (with the document's name), StartPage, EndPage, EndDoc,
// AbortDoc and every StretchDIBits (destination, source size, stretch
// mode). With KeepPixels each page is drawn into an image of the printable
// size that the test reads afterwards. It fails on request at StartDoc or
// at the start of page n.
//
// UI thread only.

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/print/printer_driver_qt.h"

class CapturePrinter : public CPrintSystem {
 public:
  struct Stretch {
    RECT destination{};
    int sourceWidth = 0;
    int sourceHeight = 0;
    int stretchMode = 0;
  };
  struct Log {
    std::vector<std::string> calls;  // "StartDoc:<name>", "StartPage", "EndPage", "EndDoc", "AbortDoc"
    std::vector<Stretch> stretches;
    std::vector<QImage> pages;
    std::vector<DEVMODEA> opened;  // the DEVMODE of every context made
  };

  // physical and printable sizes, the offset of the printable area, dots
  // per inch, all for portrait paper `paper`.
  CapturePrinter(std::string name, QSize physical, QRect printable, int dpi, short paper = DMPAPER_A4,
                 bool isDefault = true)
      : m_name(std::move(name)), m_physical(physical), m_printable(printable), m_dpi(dpi), m_paper(paper),
        m_default(isDefault) {
    RegisterPrintSystem(this);
  }
  ~CapturePrinter() override { UnregisterPrintSystem(this); }
  CapturePrinter(const CapturePrinter&) = delete;
  CapturePrinter& operator=(const CapturePrinter&) = delete;

  void KeepPixels(bool keep) { m_keepPixels = keep; }
  void FailStartDoc(bool fail) { m_failStartDoc = fail; }
  // 0: never; n: the start of page n (from 1) fails.
  void FailStartPage(int page) { m_failPage = page; }
  const Log& GetLog() const { return m_log; }
  Log& GetLog() { return m_log; }
  const std::string& Name() const { return m_name; }

  std::vector<std::string> PrinterNames() override { return {m_name}; }
  std::string DefaultPrinter() override { return m_default ? m_name : std::string(); }
  DEVMODEA Defaults(const std::string& /*name*/) override {
    DEVMODEA devmode;
    devmode.dmPaperSize = m_paper;
    return devmode;
  }
  bool SupportsPaper(const std::string& /*name*/, short paper) override { return paper == m_paper; }
  std::unique_ptr<CPrinterDriver> Open(const std::string& name, const DEVMODEA& devmode) override {
    if (name != m_name) return nullptr;
    m_log.opened.push_back(devmode);
    return std::make_unique<Driver>(*this, devmode.dmOrientation == DMORIENT_LANDSCAPE);
  }

 private:
  class Driver : public CPrinterDriver {
   public:
    Driver(CapturePrinter& owner, bool landscape) : m_owner(owner), m_landscape(landscape) {}
    ~Driver() override {
      if (m_painter.isActive()) m_painter.end();
    }
    PrinterMeasures Measures() const override {
      PrinterMeasures measures;
      measures.physical = m_owner.m_physical;
      measures.printable = m_owner.m_printable;
      measures.dpi = QSize(m_owner.m_dpi, m_owner.m_dpi);
      if (m_landscape) {
        measures.physical.transpose();
        measures.printable = QRect(measures.printable.y(), measures.printable.x(), measures.printable.height(),
                                   measures.printable.width());
      }
      return measures;
    }
    bool StartDoc(const std::string& documentName) override {
      m_owner.m_log.calls.push_back("StartDoc:" + documentName);
      m_pages = 0;
      return !m_owner.m_failStartDoc;
    }
    QPainter* StartPage() override {
      m_owner.m_log.calls.push_back("StartPage");
      ++m_pages;
      if (m_owner.m_failPage == m_pages) return nullptr;
      const QSize size = m_owner.m_keepPixels ? Measures().printable.size() : QSize(1, 1);
      m_page = QImage(size, QImage::Format_RGB32);
      m_page.fill(Qt::white);
      if (!m_owner.m_keepPixels) {
        // A page the test does not look at: drawing lands on a 1 x 1 image.
        m_painter.begin(&m_page);
        m_painter.setWindow(QRect(QPoint(0, 0), Measures().printable.size()));
        return &m_painter;
      }
      m_painter.begin(&m_page);
      return &m_painter;
    }
    bool EndPage() override {
      m_owner.m_log.calls.push_back("EndPage");
      if (m_painter.isActive()) m_painter.end();
      if (m_owner.m_keepPixels) m_owner.m_log.pages.push_back(m_page);
      return true;
    }
    bool EndDoc() override {
      m_owner.m_log.calls.push_back("EndDoc");
      return true;
    }
    void AbortDoc() override {
      m_owner.m_log.calls.push_back("AbortDoc");
      if (m_painter.isActive()) m_painter.end();
    }
    void OnStretchDIBits(const RECT& destination, int sourceWidth, int sourceHeight, int stretchMode) override {
      m_owner.m_log.stretches.push_back(Stretch{destination, sourceWidth, sourceHeight, stretchMode});
    }

   private:
    CapturePrinter& m_owner;
    bool m_landscape;
    QImage m_page;
    QPainter m_painter;
    int m_pages = 0;
  };

  std::string m_name;
  QSize m_physical;
  QRect m_printable;
  int m_dpi;
  short m_paper;
  bool m_default;
  bool m_keepPixels = false;
  bool m_failStartDoc = false;
  int m_failPage = 0;
  Log m_log;
};
