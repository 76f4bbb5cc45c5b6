/*
 * Maps the renderer's style number to a drawing routine, folding styles that differ only in detail
 * into one routine with a variant, a flag or the style itself. The time and duration go through
 * unchecked, so a routine that needs t inside the title has to test that itself.
 */
#include "playback/titles/title_styles.h"

#include "playback/titles/title_renderer.h"

void DrawTitleStyle(CTitleRenderer& renderer, CBaseImage& frame, int t, int d) {
  const int style = renderer.GetStyle();
  switch (style) {
    case 0: DrawTitleVerticalLeft(renderer, frame); break;
    case 1: case 2: DrawTitlePoetry(renderer, frame, style - 1); break;
    // Styles 3 to 6 become variants 0 to 3, untimed; style 35 reuses variant 0 with the timed flag
    // set.
    case 3: case 4: case 5: case 6: DrawTitleLogo(renderer, frame, style - 3, false, t, d); break;
    case 8: DrawTitleStaticBottom(renderer, frame); break;
    case 9: DrawTitleRunning(renderer, frame, t, d, true); break;
    case 10: DrawTitleFlyDiagonal(renderer, frame, t, d); break;
    case 11: DrawTitleNewsBanner(renderer, frame); break;
    case 12: DrawTitleNewsVideo(renderer, frame, t, d); break;
    case 13: DrawTitleZoomIn(renderer, frame, t, d, false); break;
    case 14: DrawTitleZoomIn(renderer, frame, t, d, true); break;
    case 15: DrawTitleMirrorFlyIn(renderer, frame, t, d); break;
    case 16: DrawTitleRollLeft(renderer, frame, t, d); break;
    case 17: DrawTitleFade(renderer, frame, t, d); break;
    case 18: case 19: DrawTitleSportsCard(renderer, frame, style - 18, t, d); break;
    case 20: case 21: case 22: case 23: case 24: case 25: DrawTitleTwoLines(renderer, frame, style, t, d); break;
    case 26: case 27: case 28: case 29: DrawTitleSegments(renderer, frame, style, t, d); break;
    case 30: case 31: case 32: case 33: case 34: DrawTitleRoll(renderer, frame, style, t, d); break;
    case 35: DrawTitleLogo(renderer, frame, 0, true, t, d); break;
    // Style 7 has no case of its own and lands here.
    default: DrawTitleCaption(renderer, frame); break;
  }
}
