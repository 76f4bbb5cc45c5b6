#pragma once
// DrawEdge: the 3-D borders of classic controls, one pixel per edge, in the
// system colours (system_colours.h). An outer edge is drawn on the
// rectangle's outermost pixels, an inner edge inside it (or outermost when
// no outer edge is asked for).

#include "platform/ui/gdi/gdi_types.h"

class CDC;

constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;

constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_ADJUST = 0x2000;

// Draws the edges of `rect` (right and bottom excluded, as every rectangle)
// that `flags` names; with BF_ADJUST the rectangle shrinks by the edges
// drawn. FALSE for a null rectangle.
BOOL DrawEdge(CDC& dc, RECT* rect, UINT edge, UINT flags);
