#pragma once
// The menu step of a DVD write: the pages of the menu template rendered
// with the titles' (or chapters') scene pictures, each page made into an
// MPEG-2 still with silence, its buttons' highlights added by spumux, and
// the dvdauthor <menus> text that plays them.

#include "components/authoring/disc_authoring_job.h"
#include "idl/dvd_author.h"

// The builder the job calls during its final write; `decoder` (held by the
// builder) gives the scene pictures from the parts.
CDiscAuthoringJob::MenuBuilder MakeMenuBuilder(IFrameDecoder* decoder);
