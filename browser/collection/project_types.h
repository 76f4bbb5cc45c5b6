#pragma once
// The project types (the task that runs) by what the collection container
// shows for them: the disc tasks (the burn manager, and the task panel's
// recorders and disc sizes), the tasks of the collection view (DVD video,
// print, photo sharing, web album) and the export tasks (export, e-mail).

inline bool IsDiscProjectType(int type) {
  return (type >= 33 && type <= 35) || type == 37 || (type >= 193 && type <= 197);
}

inline bool IsCollectionViewProjectType(int type) { return type == 36 || type == 64 || type == 160 || type == 198; }

inline bool IsExportProjectType(int type) { return type == 199 || type == 224; }
