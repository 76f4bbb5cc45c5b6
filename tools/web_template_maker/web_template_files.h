#pragma once
// The program's web templates: "Theme.cfg" with one web template for each
// shipped album template, and the files the album pages refer to, drawn
// and written here:
//   style_thumb/Common   previous.jpg, next.jpg, x.gif, stop.jpg, close.jpg,
//                        StyleThumb.js (showImage, Start, Click, Stop)
//   style_thumb/<Name>   <Name>Back_normal.jpg, <Name>Next_normal.jpg for
//                        each template with buttons of its own
//   style_film           previous.jpg, next.jpg, x.gif

#include <string>

// Writes the folder's files (the folder and its sub-folders are made);
// false when one cannot be written.
bool WriteWebTemplateFolder(const std::string& folder);
