#pragma once
// The drawing routines of the title styles, one source per group: static
// and single-line (0-11, 13-17, 35 and 36 or more), two-line (20-25), cards
// and picture-in-picture (12, 18, 19), segmented (26-29) and rolls
// (30-34). Each draws the renderer's line images onto the frame from the
// time t into the title and its duration d alone: nothing is kept between
// frames, so frames can be drawn at any time in any order.

class CBaseImage;
class CTitleRenderer;

// Calls the routine of the renderer's style (36 and above draw as 7).
void DrawTitleStyle(CTitleRenderer& renderer, CBaseImage& frame, int t, int d);

// Static and single-line styles.
void DrawTitleVerticalLeft(CTitleRenderer& renderer, CBaseImage& frame);                // 0
void DrawTitlePoetry(CTitleRenderer& renderer, CBaseImage& frame, int variant);         // 1, 2
void DrawTitleLogo(CTitleRenderer& renderer, CBaseImage& frame, int variant, bool timed, int t,
                   int d);                                                              // 3-6, 35
void DrawTitleCaption(CTitleRenderer& renderer, CBaseImage& frame);                     // 7, 36+
void DrawTitleStaticBottom(CTitleRenderer& renderer, CBaseImage& frame);                // 8
void DrawTitleRunning(CTitleRenderer& renderer, CBaseImage& frame, int t, int d, bool banner);  // 9
void DrawTitleNewsBanner(CTitleRenderer& renderer, CBaseImage& frame);                  // 11
void DrawTitleFlyDiagonal(CTitleRenderer& renderer, CBaseImage& frame, int t, int d);   // 10
void DrawTitleZoomIn(CTitleRenderer& renderer, CBaseImage& frame, int t, int d, bool flyUp);  // 13, 14
void DrawTitleMirrorFlyIn(CTitleRenderer& renderer, CBaseImage& frame, int t, int d);   // 15
void DrawTitleRollLeft(CTitleRenderer& renderer, CBaseImage& frame, int t, int d);      // 16
void DrawTitleFade(CTitleRenderer& renderer, CBaseImage& frame, int t, int d);          // 17

// Two-line styles 20 to 25.
void DrawTitleTwoLines(CTitleRenderer& renderer, CBaseImage& frame, int style, int t, int d);

// Cards and picture-in-picture.
void DrawTitleSportsCard(CTitleRenderer& renderer, CBaseImage& frame, int variant, int t, int d);  // 18, 19
void DrawTitleNewsVideo(CTitleRenderer& renderer, CBaseImage& frame, int t, int d);                // 12

// Segmented styles 26 to 29.
void DrawTitleSegments(CTitleRenderer& renderer, CBaseImage& frame, int style, int t, int d);

// Rolls 30 to 34.
void DrawTitleRoll(CTitleRenderer& renderer, CBaseImage& frame, int style, int t, int d);
