#pragma once
// The look of the text buttons on the viewer pages (Slide Show, Back,
// Apply and the editor's tools): bold 11-pixel Tahoma in the pages' blue,
// one style so that the preview pane, the full-screen bar and the editor
// read alike.

class CGraphButton;

void SetViewerCaptionStyle(CGraphButton& button);
