#pragma once
// What the DVD output page shows to the eye, read from a grab of the page
// at its size: which of its ten labels stand as text on the panel where
// their groups put them (the right margin's moved right by the page's
// growth, the band's under the preview moved down), and which of its six
// buttons carry a caption (greyed or not). Shared by the page's tests and
// the whole-program driver.

#include <QColor>
#include <QImage>
#include <QRgb>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "skin/pages/graph_button.h"
#include "storyboard/dvd/dvd_output_wnd.h"

struct SDvdOutputPageShown {
    int labels = 0;
    int captions = 0;
    // The names of the labels and buttons that show nothing.
    std::vector<std::string> missing;
    static constexpr int kLabels = 10;
    static constexpr int kCaptions = 6;
};

inline SDvdOutputPageShown ReadDvdOutputPage(CDVDOutputWnd& page, const QImage& grab) {
    SDvdOutputPageShown shown;
    const int dx = grab.width() - page.GetLayout().GetDesignWidth();
    const int dy = grab.height() - page.GetLayout().GetDesignHeight();
    const struct {
        const char* rect;
        int byX;
        int byY;
    } labels[] = {
        {"Rect_Title", 0, 0},         {"Rect_OutputSetting", dx, 0}, {"Rect_Output", dx, 0},
        {"Rect_OutputFormat", dx, 0}, {"Rect_VFormat", dx, 0},       {"Rect_TFormat", dx, 0},
        {"Rect_Label", dx, 0},        {"Rect_Theme", 0, dy},         {"Rect_MenuTitle", 0, dy},
        {"Rect_Tips", 0, dy},
    };
    const auto inside = [&grab](int x, int y) { return x >= 0 && y >= 0 && x < grab.width() && y < grab.height(); };
    // A label is text on the panel: dark pixels among mostly light ones.
    for (const auto& label : labels) {
        RECT rect{};
        int dark = 0, light = 0, all = 0;
        if (page.GetLayout().FindRect(label.rect, &rect)) {
            for (int y = rect.top + label.byY; y < rect.bottom + label.byY; ++y) {
                for (int x = rect.left + label.byX; x < rect.right + label.byX; ++x) {
                    if (!inside(x, y)) continue;
                    const QColor c = grab.pixelColor(x, y);
                    const int luma = (c.red() * 30 + c.green() * 59 + c.blue() * 11) / 100;
                    dark += luma < 110;
                    light += luma > 190;
                    ++all;
                }
            }
        }
        if (dark > 12 && light * 2 > all) {
            ++shown.labels;
        } else {
            shown.missing.push_back(label.rect);
        }
    }
    // A caption is pixels set off from the button's face (past the mark of
    // the choices, inside the frame of the push buttons).
    for (const char* name : {"BurnToDisc", "CreateMenu", "BurnToHD", "Back", "Output", "Cancel"}) {
        CGraphButton* button = page.GetButton(name);
        int ink = 0;
        if (button != nullptr) {
            RECT rect{};
            button->GetWindowRect(&rect);
            page.ScreenToClient(&rect);
            rect.left += rect.right - rect.left > 150 ? 22 : 4;
            rect.right -= 4;
            rect.top += 4;
            rect.bottom -= 4;
            std::map<QRgb, int> colours;
            for (int y = rect.top; y < rect.bottom; ++y) {
                for (int x = rect.left; x < rect.right; ++x) {
                    if (inside(x, y)) ++colours[grab.pixel(x, y)];
                }
            }
            if (!colours.empty()) {
                const QColor face(std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                                      return a.second < b.second;
                                  })->first);
                for (int y = rect.top; y < rect.bottom; ++y) {
                    for (int x = rect.left; x < rect.right; ++x) {
                        if (!inside(x, y)) continue;
                        const QColor c = grab.pixelColor(x, y);
                        ink += std::abs(c.red() - face.red()) > 30 || std::abs(c.green() - face.green()) > 30 ||
                               std::abs(c.blue() - face.blue()) > 30;
                    }
                }
            }
        }
        if (ink > 15) {
            ++shown.captions;
        } else {
            shown.missing.push_back(name);
        }
    }
    return shown;
}
