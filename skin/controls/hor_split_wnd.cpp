/*
 * Binds the general split bar to one skin section and its control table; the behaviour comes from
 * the base class.
 */
#include "skin/controls/hor_split_wnd.h"

#include "skin/package/skin_requests.h"

const GraphControlRow kHorSplitControls[] = {{"Split", 3}, {}};
static_assert(sizeof(kHorSplitGroup) <= sizeof(GraphControlRow::name));

CHorSplitWnd::CHorSplitWnd(CWindow* parent) : CGraphSplitWnd(parent, kHorSplitSection, kHorSplitControls) {}

CHorSplitWnd::~CHorSplitWnd() = default;
