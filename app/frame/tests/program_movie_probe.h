#pragma once
// The program driver's look at the movie the DVD video task writes: the
// project's layout as the render session plays it, so that the sitting can
// check the exported movie and the disc's title set against it, frame by
// frame and by its sound.

class CMainApp;

// Prints the current storyboard project, one line each:
//   "movie project length MS clips N transitions T music M"
//   "movie clip I kind K start S duration D in A out B trim TR title X file PATH"
//     (kind 1 video, 2 picture, 4 card; A and B the indexes of the
//     transitions into and out of the clip, -1 none; TR where a video
//     clip begins in its file; X 1 with a title; PATH last, as it stands)
//   "movie transition I start S duration D"
//   "movie music I start S duration D file PATH"
// False (and nothing printed) without a project.
bool PrintMovieProject(CMainApp& app);
