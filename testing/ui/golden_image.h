#pragma once
// Golden images: a window rendered offscreen at its real size, compared with
// a reviewed PNG kept beside the test sources (the folder's tests/goldens).
//
// A pixel differs when one of its channels is further than the tolerance's
// `channel` from the golden's; the comparison fails when the sizes differ or
// more than `pixels` pixels differ. On a failure the actual picture and a
// diff picture (the golden faded, differing pixels in red) are written into
// the build's test output (build/tests/golden-output/<binary>/), and their
// paths are named in the message.
//
// With CORVALA_UPDATE_GOLDENS=1 in the environment the actual picture is
// written as the golden instead (the test passes and says so); every golden
// written this way is looked over before it is committed.
//
// Text comes from the fonts the system gives the face names (the tests'
// DejaVu faces); a machine whose "Tahoma" resolves to another family draws
// other text, which the failure message names.
//
// Binaries that use it are given the paths by `corvala_golden_images` in
// cmake/CorvalaTesting.cmake. UI thread only.

#include <gtest/gtest.h>

#include <QImage>
#include <string_view>

class CWindow;

struct GoldenTolerance {
  int channel = 40;
  int pixels = 12;
};

// The window's client area as the user sees it: events pending for it are
// handled first, then the widget and its children are rendered into an
// RGB image of the window's size.
QImage GrabWindowImage(CWindow& window);

// Compares `actual` with the golden `<name>.png`.
::testing::AssertionResult MatchesGolden(const QImage& actual, std::string_view name, GoldenTolerance tolerance = {});

// GrabWindowImage, then MatchesGolden.
::testing::AssertionResult WindowMatchesGolden(CWindow& window, std::string_view name,
                                               GoldenTolerance tolerance = {});
