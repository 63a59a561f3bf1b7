#pragma once
// The program's one database-engine object. It is made the first time
// anything asks for it (in practice the first exclusive-access probe) and
// held until the program ends; every probe and compaction uses it.

#include <QString>
#include <string>

#include "jet/dao/dao.h"

namespace engine {

mervane::jet::DBEngine& DBEngineObject();

// A path as the engine takes it: the file system's own encoding.
std::string EnginePath(const QString& path);

}  // namespace engine
