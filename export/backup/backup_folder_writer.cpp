#include "export/backup/backup_folder_writer.h"
